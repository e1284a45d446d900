#pragma once
// One survey as a background job (CJobRelay). The job fills a CMorvaneDoc
// of its own and sorts it; the interface thread never touches that
// document until Finished, when the thread has been joined (TakeResult).
// While the job runs, what the interface may show (the root, the
// first-level folders as they are found, the folder being scanned, the
// percentage, the sort) is collected in a batch box and handed over as
// immutable batches on the relay's timer.
//
// Notices (cluster size unknown, simulation) are raised as NoticeRaised;
// the job waits until AcknowledgeNotice() or an abort. Abort() is the one
// abort: it stops the walk at its next entry, wakes a waiting notice, and
// stops a sort that was already running when it came.
#include "common/background_job.h"
#include "frame/job_relay.h"
#include "survey/morvane_doc.h"
#include "survey/survey_run.h"

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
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
    // abort flag is replaced by the job's own. The result is sorted in
    // `sortMode` on the job's thread, so the interface only adopts it.
    bool Start(SurveyRequest request, int displayByCluster, SortMode sortMode);
    bool Running() const { return m_relay.Running(); }
    void Abort() { m_relay.Abort(); }
    const CBackgroundJob& Job() const { return m_relay.Job(); }
    // The pending changes (interface thread).
    SurveyBatch TakeBatch();
    // After Finished: the survey's document and outcome, how the job ended
    // (a failure's reason in Job().FailureReason()), and whether the sort
    // ran to its end (false: an abort stopped it, the order is partial).
    CMorvaneDoc TakeResult() { return std::move(m_doc); }
    SurveyOutcome Outcome() const { return m_outcome; }
    JobEnd End() const { return m_relay.Job().End(); }
    bool Sorted() const { return m_sorted; }
    // The user has closed the notice: the survey goes on.
    void AcknowledgeNotice() { m_relay.AnswerNotice(); }
    // Interval of the batch timer.
    void SetBatchInterval(int ms) { m_relay.SetBatchInterval(ms); }

    // Where the job stands, for a stage hook.
    enum class Stage { Walk, Sort };
    // Called on the job's thread with every folder the walk enters (its
    // name) and every folder the sort orders (its label). It may block
    // until the job is aborted, or throw (the run then fails). Tests hold a
    // survey at a known point with it. Set before Start.
    using StageHook = std::function<void(const CBackgroundJob& job, Stage stage, std::string_view folder)>;
    void SetStageHook(StageHook hook) { m_stageHook = std::move(hook); }

signals:
    void Progressed(const morvane::SurveyBatch& batch);
    void NoticeRaised(const QString& text);
    void Finished();

private:
    class Sink;
    class Observer;
    void Run(CBackgroundJob& job, SurveyRequest request, SortMode sortMode); // job's thread
    void Flush();

    CBatchBox<SurveyBatch> m_box;
    StageHook m_stageHook;
    // Written by the job's thread, read after Finished.
    CMorvaneDoc m_doc;
    SurveyOutcome m_outcome;
    bool m_sorted = false;
    // Last: destroyed first, so the job is aborted and joined while
    // everything it uses is still there.
    CJobRelay m_relay;
};

} // namespace morvane
