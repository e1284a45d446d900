#include "frame/survey_worker.h"

#include <QMetaObject>
#include <exception>

namespace morvane {

// Collects the root and the first-level folders for the live tree.
class CSurveyWorker::Sink : public ScanSink {
public:
    explicit Sink(CSurveyWorker& w) : m_w(w) {}
    void AppendEntry(const ScanEntry& e) override
    {
        if (e.depth > 1 || (e.depth == 1 && e.kind != EntryKind::Folder))
            return;
        std::lock_guard lock(m_w.m_mutex);
        if (e.depth == 0) {
            m_w.m_pending.hasRoot = true;
            m_w.m_pending.rootLabel = std::string(e.name);
            m_w.m_pending.rootImage = e.image;
        } else {
            m_w.m_pending.newFolders.emplace_back(e.name);
        }
    }
    void AddDirectFiles(std::int32_t, double, double, std::int32_t) override {}

private:
    CSurveyWorker& m_w;
};

class CSurveyWorker::Observer : public SurveyObserver {
public:
    explicit Observer(CSurveyWorker& w) : m_w(w) {}
    void Notice(const std::string& text) override { m_w.RaiseNotice(text); }
    void Scanning(std::string_view path, int percent) override { m_w.NoteScanning(path, percent); }

private:
    CSurveyWorker& m_w;
};

CSurveyWorker::CSurveyWorker(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, &CSurveyWorker::Flush);
}

CSurveyWorker::~CSurveyWorker()
{
    m_timer.stop();
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_abort.store(1);
            m_noticeOpen = false;
        }
        m_cv.notify_all();
        m_thread.join();
    }
}

bool CSurveyWorker::Start(SurveyRequest request, int displayByCluster, SortMode sortMode)
{
    if (m_running)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_abort.store(0);
    m_doc = CMorvaneDoc();
    m_doc.displayByCluster = displayByCluster;
    m_outcome = {};
    {
        std::lock_guard lock(m_mutex);
        m_pending = {};
        m_noticeOpen = false;
    }
    request.abortFlag = &m_abort;
    m_timer.start();
    m_thread = std::thread([this, request, sortMode] { Run(request, sortMode); });
    return true;
}

void CSurveyWorker::Run(SurveyRequest request, SortMode sortMode)
{
    Sink sink(*this);
    Observer observer(*this);
    try {
        m_outcome = RunSurvey(request, m_doc, observer, &sink);
        {
            std::lock_guard lock(m_mutex);
            m_pending.sorting = true;
        }
        SortTree(m_doc, sortMode);
    } catch (const std::exception&) {
        // Out of memory and the like: keep what was found, end as an aborted run.
        m_outcome.aborted = true;
    }
    QMetaObject::invokeMethod(this, &CSurveyWorker::OnThreadDone, Qt::QueuedConnection);
}

void CSurveyWorker::NoteScanning(std::string_view path, int percent)
{
    std::lock_guard lock(m_mutex);
    if (!path.empty()) {
        m_pending.hasFolder = true;
        m_pending.folder.assign(path);
    }
    if (percent >= 0) {
        m_pending.hasFolder = true;
        m_pending.percent = percent;
    }
}

void CSurveyWorker::RaiseNotice(const std::string& text)
{
    std::unique_lock lock(m_mutex);
    if (m_abort.load())
        return;
    m_noticeOpen = true;
    const QString message = QString::fromStdString(text);
    QMetaObject::invokeMethod(this, [this, message] { emit NoticeRaised(message); }, Qt::QueuedConnection);
    m_cv.wait(lock, [this] { return !m_noticeOpen || m_abort.load() != 0; });
    m_noticeOpen = false;
}

void CSurveyWorker::Abort()
{
    {
        std::lock_guard lock(m_mutex);
        m_abort.store(1);
    }
    m_cv.notify_all();
}

void CSurveyWorker::AcknowledgeNotice()
{
    {
        std::lock_guard lock(m_mutex);
        m_noticeOpen = false;
    }
    m_cv.notify_all();
}

SurveyBatch CSurveyWorker::TakeBatch()
{
    std::lock_guard lock(m_mutex);
    SurveyBatch batch = std::move(m_pending);
    m_pending = {};
    m_pending.percent = batch.percent;
    return batch;
}

void CSurveyWorker::Flush()
{
    SurveyBatch batch = TakeBatch();
    if (batch.hasRoot || batch.hasFolder || batch.sorting || !batch.newFolders.empty())
        emit Progressed(batch);
}

void CSurveyWorker::OnThreadDone()
{
    if (m_thread.joinable())
        m_thread.join();
    m_timer.stop();
    Flush();
    m_running = false;
    emit Finished();
}

} // namespace morvane
