#pragma once
// The interface side of a CBackgroundJob: what the job does on its thread
// reaches the interface thread as queued signals. While the job runs a timer
// asks the owner to take its pending batch (BatchDue), so progress arrives
// coalesced however fast the job goes; a notice the job raises arrives as
// NoticeRaised and is answered with AnswerNotice; the end arrives as
// Finished, after the thread has been joined.
//
// Ownership: the relay owns the job. Its destructor aborts and joins, so an
// owner holding the relay by value or unique_ptr never outlives its thread,
// and nothing the job posts reaches a destroyed owner. Dialogs that offer
// an abort get a signal connected to Abort, never the job itself.
#include "common/background_job.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace morvane {

class CJobRelay : public QObject {
    Q_OBJECT
public:
    explicit CJobRelay(QObject* parent = nullptr);
    ~CJobRelay() override;

    // Starts `work` on the job's thread and the batch timer. False while a
    // run is out (from Start until Finished has been emitted).
    bool Start(CBackgroundJob::Work work);
    bool Running() const { return m_running; }
    // The one abort of the job.
    void Abort() { m_job.Abort(); }
    CBackgroundJob& Job() { return m_job; }
    const CBackgroundJob& Job() const { return m_job; }

    // Job's thread: raises NoticeRaised(text) on the interface thread and
    // waits for AnswerNotice; nothing when the job is aborted meanwhile.
    std::optional<int> AskOwner(const QString& text);
    // Interface thread: the owner's answer to the notice that waits.
    void AnswerNotice(int answer = 0) { m_job.Answer(answer); }

    // Milliseconds between two BatchDue while the job runs.
    void SetBatchInterval(int ms) { m_timer.setInterval(ms); }

signals:
    // Take the pending batch now (also once after the job's end, before Finished).
    void BatchDue();
    void NoticeRaised(const QString& text);
    // The thread has been joined; Job().End() tells how the run ended.
    void Finished();

private:
    void OnDone();

    CBackgroundJob m_job;
    QTimer m_timer;
    bool m_running = false;
};

} // namespace morvane
