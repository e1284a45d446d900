#pragma once
// One piece of work on a std::thread of its own, for one owner (a window,
// a dialog, a command-line run):
//   - the owner starts the thread and joins it (Join, or the destructor,
//     which aborts first); the thread is never detached;
//   - Abort is the one way to stop the work: it raises the flag the work
//     polls and wakes the work when it waits for the owner's answer to a
//     notice;
//   - the notice handshake: the work hands a question to the owner and
//     waits (AwaitAnswer) until the owner answers or the job is aborted;
//   - an exception escaping the work (out of memory included) ends the run
//     as failed, with its reason, never as an abort or a crash; the work
//     can also end itself as failed (Fail);
//   - progress goes through a CBatchBox: the work adds to the pending batch,
//     the owner takes it on its own schedule.
// Threads: Start, Join, End, FailureReason on the owner's thread; Abort,
// Answer, AbortRequested, AbortCount on any thread; AwaitAnswer and Fail
// on the job's thread.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace morvane {

enum class JobEnd { Completed, Aborted, Failed };

class CBackgroundJob {
public:
    using Work = std::function<void(CBackgroundJob& job)>;
    // Runs on the job's thread as its very last act, after the work has
    // returned or thrown: the owner posts "finished" to its own thread from
    // here. It must not throw and must not join the job.
    using Done = std::function<void()>;

    CBackgroundJob() = default;
    // Aborts a running job and joins its thread.
    ~CBackgroundJob();
    CBackgroundJob(const CBackgroundJob&) = delete;
    CBackgroundJob& operator=(const CBackgroundJob&) = delete;

    // Starts `work` on a new thread with the abort count back at 0. False
    // when the thread of an earlier start has not been joined yet.
    bool Start(Work work, Done done = {});
    // Waits for the thread to end (Abort first to hurry it); nothing to do
    // when no thread is out.
    void Join();
    // A thread has been started and not joined yet.
    bool Started() const { return m_thread.joinable(); }

    // Asks the work to stop: counts the request and wakes a waiting notice.
    void Abort();
    bool AbortRequested() const { return m_abort.load() != 0; }
    // How many aborts have been asked for in this run: a stage that must
    // still run after an abort of the stage before (the sort of a partial
    // survey) stops only when the count has grown since it began.
    int AbortCount() const { return m_abort.load(); }
    // What the engine's walks poll: nonzero, stop.
    const std::atomic<int>& AbortFlag() const { return m_abort; }

    // Job's thread: `raise` hands the notice to the owner, who answers it
    // later with Answer. Returns the answer, or nothing when the job is
    // aborted before or while it waits (`raise` is not called when the job
    // was aborted already).
    std::optional<int> AwaitAnswer(const std::function<void()>& raise);
    // Owner: answers the notice that waits; ignored when none waits.
    void Answer(int answer = 0);
    bool NoticeOpen() const;

    // Job's thread: the run has failed for `reason` (shown to the user); the
    // work should return after this.
    void Fail(std::string reason);

    // After Join: how the last run ended. A failure outranks an abort.
    JobEnd End() const;
    // After Join, when End() is Failed: why, in words for the user.
    const std::string& FailureReason() const { return m_failure; }

private:
    void Run(const Work& work, const Done& done);

    std::thread m_thread;
    std::atomic<int> m_abort{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_noticeOpen = false;   // guarded by m_mutex
    std::optional<int> m_answer; // guarded by m_mutex
    // Written by the job's thread, read by the owner after the join.
    bool m_failed = false;
    std::string m_failure;
};

// The progress a job has made since the owner last looked: the job changes
// the pending batch under a lock, the owner takes it whole (on a timer, so a
// fast job cannot flood the owner's thread).
template <class Batch>
class CBatchBox {
public:
    // Any thread: `change(Batch&)` runs under the lock.
    template <class Change>
    void Update(Change&& change)
    {
        std::lock_guard lock(m_mutex);
        change(m_pending);
    }
    // Takes the pending batch; the next one starts as `carry(taken)` (what
    // stays true from batch to batch), or empty.
    template <class Carry>
    Batch Take(Carry&& carry)
    {
        std::lock_guard lock(m_mutex);
        Batch taken = std::move(m_pending);
        m_pending = carry(static_cast<const Batch&>(taken));
        return taken;
    }
    Batch Take()
    {
        return Take([](const Batch&) { return Batch{}; });
    }

private:
    std::mutex m_mutex;
    Batch m_pending; // guarded by m_mutex
};

} // namespace morvane
