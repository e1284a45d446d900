#pragma once
// One survey on its own std::thread. The worker fills a CMorvaneDoc of its
// own; the interface thread never touches it until the run has finished and
// the thread has been joined (takeResult). While the run goes on, what the
// interface may show (the root, the first-level folders as they are found,
// the folder being scanned, the percentage) is collected under a mutex and
// handed over as immutable batches by a timer on the interface thread, so a
// fast scan cannot flood the event loop.
//
// Notices (cluster size unknown, simulation) are raised as a signal on the
// interface thread; the worker blocks until AcknowledgeNotice() or until it
// is aborted. The abort flag stops the walk at its next entry.
#include "survey/morvane_doc.h"
#include "survey/survey_run.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morvane {

// What changed since the previous batch.
struct SurveyBatch {
    bool hasRoot = false;       // the root entry arrived (first batch that has it)
    std::string rootLabel;
    int rootImage = 0;
    std::vector<std::string> newFolders; // first-level folders, in discovery order
    bool hasFolder = false;
    std::string folder;         // the folder being scanned
    int percent = -1;           // -1: no bar
    bool sorting = false;       // the walk has ended; the result is being sorted
};

class CSurveyWorker : public QObject {
    Q_OBJECT
public:
    explicit CSurveyWorker(QObject* parent = nullptr);
    // Aborts a running survey and joins its thread.
    ~CSurveyWorker() override;

    // Starts a survey; false when one is running already. The request's
    // abort flag is replaced by the worker's own. The result is sorted in
    // `sortMode` on the worker, so the interface only adopts it.
    bool Start(SurveyRequest request, int displayByCluster, SortMode sortMode);
    bool Running() const { return m_running; }
    void Abort();
    std::atomic<int>& AbortFlag() { return m_abort; }
    // The pending changes (interface thread).
    SurveyBatch TakeBatch();
    // After finished(): the survey's document and outcome.
    CMorvaneDoc TakeResult() { return std::move(m_doc); }
    SurveyOutcome Outcome() const { return m_outcome; }
    // The user has closed the notice: the survey goes on.
    void AcknowledgeNotice();
    // Interval of the batch timer.
    void SetBatchInterval(int ms) { m_timer.setInterval(ms); }

signals:
    void Progressed(const morvane::SurveyBatch& batch);
    void NoticeRaised(const QString& text);
    void Finished();

private:
    class Sink;
    class Observer;
    void Run(SurveyRequest request, SortMode sortMode);
    void NoteScanning(std::string_view path, int percent); // worker thread
    void RaiseNotice(const std::string& text);              // worker thread; blocks
    void Flush();
    void OnThreadDone();

    std::thread m_thread;
    bool m_running = false;
    std::atomic<int> m_abort{0};
    CMorvaneDoc m_doc;
    SurveyOutcome m_outcome;
    QTimer m_timer;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    SurveyBatch m_pending;   // guarded by m_mutex
    bool m_noticeOpen = false; // guarded by m_mutex
};

} // namespace morvane
