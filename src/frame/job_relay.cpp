#include "frame/job_relay.h"

#include <QMetaObject>

namespace morvane {

CJobRelay::CJobRelay(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, &CJobRelay::BatchDue);
}

CJobRelay::~CJobRelay()
{
    m_timer.stop();
    // What the thread posts to this object from now on is dropped with it.
    m_job.Abort();
    m_job.Join();
}

bool CJobRelay::Start(CBackgroundJob::Work work)
{
    if (m_running)
        return false;
    if (!m_job.Start(std::move(work),
                     [this] { QMetaObject::invokeMethod(this, &CJobRelay::OnDone, Qt::QueuedConnection); }))
        return false;
    m_running = true;
    m_timer.start();
    return true;
}

std::optional<int> CJobRelay::AskOwner(const QString& text)
{
    return m_job.AwaitAnswer([this, text] {
        QMetaObject::invokeMethod(this, [this, text] { emit NoticeRaised(text); }, Qt::QueuedConnection);
    });
}

void CJobRelay::OnDone()
{
    m_job.Join(); // the thread's last act was the post that brought us here
    m_timer.stop();
    m_running = false;
    emit BatchDue();
    emit Finished();
}

} // namespace morvane
