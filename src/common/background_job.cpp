#include "common/background_job.h"

#include <exception>
#include <new>
#include <utility>

namespace morvane {

CBackgroundJob::~CBackgroundJob()
{
    if (Started()) {
        Abort();
        Join();
    }
}

bool CBackgroundJob::Start(Work work, Done done)
{
    if (Started())
        return false;
    m_abort.store(0);
    {
        std::lock_guard lock(m_mutex);
        m_noticeOpen = false;
        m_answer.reset();
    }
    m_failed = false;
    m_failure.clear();
    m_thread = std::thread([this, work = std::move(work), done = std::move(done)] { Run(work, done); });
    return true;
}

void CBackgroundJob::Run(const Work& work, const Done& done)
{
    try {
        work(*this);
    } catch (const std::bad_alloc&) {
        Fail("メモリが足りません。");
    } catch (const std::exception& e) {
        Fail(e.what());
    } catch (...) {
        Fail("原因不明のエラーが起きました。");
    }
    if (done)
        done();
}

void CBackgroundJob::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CBackgroundJob::Abort()
{
    {
        // Under the lock, so a worker between its test of the flag and its
        // wait cannot miss the wake-up.
        std::lock_guard lock(m_mutex);
        m_abort.fetch_add(1);
    }
    m_cv.notify_all();
}

std::optional<int> CBackgroundJob::AwaitAnswer(const std::function<void()>& raise)
{
    {
        std::lock_guard lock(m_mutex);
        if (AbortRequested())
            return std::nullopt;
        m_noticeOpen = true;
        m_answer.reset();
    }
    // Outside the lock: `raise` may post to the owner, which may answer at once.
    raise();
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_answer.has_value() || AbortRequested(); });
    m_noticeOpen = false;
    if (!m_answer)
        return std::nullopt;
    return std::exchange(m_answer, std::nullopt);
}

void CBackgroundJob::Answer(int answer)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_noticeOpen)
            return;
        m_answer = answer;
    }
    m_cv.notify_all();
}

bool CBackgroundJob::NoticeOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_noticeOpen;
}

void CBackgroundJob::Fail(std::string reason)
{
    if (m_failed)
        return; // the first reason is the one that counts
    m_failed = true;
    m_failure = std::move(reason);
}

JobEnd CBackgroundJob::End() const
{
    if (m_failed)
        return JobEnd::Failed;
    return AbortRequested() ? JobEnd::Aborted : JobEnd::Completed;
}

} // namespace morvane
