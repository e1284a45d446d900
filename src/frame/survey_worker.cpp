#include "frame/survey_worker.h"

#include <cstring>

namespace morvane {

// Collects the root and the first-level folders for the live tree.
class CSurveyWorker::Sink : public ScanSink {
public:
    Sink(CSurveyWorker& w, const CBackgroundJob& job) : m_w(w), m_job(job) {}
    void AppendEntry(const ScanEntry& e) override
    {
        if (e.kind == EntryKind::Folder && m_w.m_stageHook)
            m_w.m_stageHook(m_job, Stage::Walk, e.name);
        if (e.depth > 1 || (e.depth == 1 && e.kind != EntryKind::Folder))
            return;
        m_w.m_box.Update([&e](SurveyBatch& b) {
            if (e.depth == 0) {
                b.hasRoot = true;
                b.rootLabel = std::string(e.name);
                b.rootImage = e.image;
            } else {
                b.newFolders.emplace_back(e.name);
            }
        });
    }
    void AddDirectFiles(std::int32_t, double, double, std::int32_t) override {}

private:
    CSurveyWorker& m_w;
    const CBackgroundJob& m_job;
};

class CSurveyWorker::Observer : public SurveyObserver {
public:
    explicit Observer(CSurveyWorker& w) : m_w(w) {}
    // An abort while the notice waits lets the walk see the flag at once.
    void Notice(const std::string& text) override { m_w.m_relay.AskOwner(QString::fromStdString(text)); }
    void Scanning(std::string_view path, int percent) override
    {
        m_w.m_box.Update([&](SurveyBatch& b) {
            if (!path.empty()) {
                b.hasFolder = true;
                b.folder.assign(path);
            }
            if (percent >= 0) {
                b.hasFolder = true;
                b.percent = percent;
            }
        });
    }

private:
    CSurveyWorker& m_w;
};

CSurveyWorker::CSurveyWorker(QObject* parent) : QObject(parent)
{
    connect(&m_relay, &CJobRelay::BatchDue, this, &CSurveyWorker::Flush);
    connect(&m_relay, &CJobRelay::NoticeRaised, this, &CSurveyWorker::NoticeRaised);
    connect(&m_relay, &CJobRelay::Finished, this, &CSurveyWorker::Finished);
}

// The relay, the last member, aborts and joins the job before the rest goes.
CSurveyWorker::~CSurveyWorker() = default;

bool CSurveyWorker::Start(SurveyRequest request, int displayByCluster, SortMode sortMode)
{
    if (Running())
        return false;
    m_doc = CMorvaneDoc();
    m_doc.displayByCluster = displayByCluster;
    m_outcome = {};
    m_sorted = false;
    m_box.Take();
    return m_relay.Start([this, request = std::move(request), sortMode](CBackgroundJob& job) {
        Run(job, request, sortMode);
    });
}

void CSurveyWorker::Run(CBackgroundJob& job, SurveyRequest request, SortMode sortMode)
{
    request.abortFlag = &job.AbortFlag();
    Sink sink(*this, job);
    Observer observer(*this);
    m_outcome = RunSurvey(request, m_doc, observer, &sink);
    if (m_outcome.failure != 0) {
        // Out of descriptors or memory: what was found is not the whole.
        job.Fail(std::strerror(m_outcome.failure));
        return;
    }
    m_box.Update([](SurveyBatch& b) { b.sorting = true; });
    // An aborted walk still sorts what it found; an abort from now on (the
    // window closing, "中断" pressed again) stops the sort.
    const int abortsBefore = job.AbortCount();
    std::function<void(std::string_view)> onFolder;
    if (m_stageHook)
        onFolder = [this, &job](std::string_view label) { m_stageHook(job, Stage::Sort, label); };
    m_sorted = SortTree(m_doc, sortMode, onFolder, [&job, abortsBefore] { return job.AbortCount() != abortsBefore; });
}

SurveyBatch CSurveyWorker::TakeBatch()
{
    // The percentage stays until a new one comes.
    return m_box.Take([](const SurveyBatch& taken) {
        SurveyBatch next;
        next.percent = taken.percent;
        return next;
    });
}

void CSurveyWorker::Flush()
{
    SurveyBatch batch = TakeBatch();
    if (batch.hasRoot || batch.hasFolder || batch.sorting || !batch.newFolders.empty())
        emit Progressed(batch);
}

} // namespace morvane
