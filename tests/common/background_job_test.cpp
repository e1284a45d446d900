// The background job: its thread, its one abort, the notice handshake, how
// a run ends (completed, aborted, failed by an exception or by the work
// itself), and the batch box.
#include "common/background_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace morvane {
namespace {

using namespace std::chrono_literals;

// A safety limit for waits on the job's thread: a hang, not a speed test.
constexpr auto kHang = 20s;

// Spins (with short sleeps) until `done` holds; false after the safety limit.
template <class Done>
bool Eventually(Done done)
{
    // The deadline is fixed once, so a condition that never holds ends after kHang and not sooner
    // or later.
    const auto until = std::chrono::steady_clock::now() + kHang;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// AwaitAnswer calls the raise callback and then blocks until it is answered or aborted. An abort
// makes it return an empty optional.
TEST(BackgroundJob, AbortWakesTheWorkWaitingForAnAnswer)
{
    CBackgroundJob job;
    std::atomic<bool> raised{false};
    std::promise<std::optional<int>> answer;
    auto got = answer.get_future();
    // The owner never answers: only the abort can end the wait.
    ASSERT_TRUE(job.Start([&](CBackgroundJob& j) {
        answer.set_value(j.AwaitAnswer([&] { raised = true; }));
    }));
    // Both conditions are needed: raise being called alone does not prove the notice is open and
    // the work is waiting, and the Abort must land during that wait.
    ASSERT_TRUE(Eventually([&] { return raised.load() && job.NoticeOpen(); }));
    job.Abort();
    const bool woke = got.wait_for(kHang) == std::future_status::ready;
    // Without this answer the job's thread would keep waiting, and the Join in the destructor
    // would hang the test run.
    if (!woke)
        job.Answer(7); // release the thread so that the test ends
    ASSERT_TRUE(woke) << "the abort did not wake the waiting work";
    EXPECT_FALSE(got.get().has_value());
    job.Join();
    // After the join the run ends as Aborted and the notice is closed again.
    EXPECT_EQ(job.End(), JobEnd::Aborted);
    EXPECT_FALSE(job.NoticeOpen());
}

// Two notices in a row: each raise happens once, and the check waits for both the count and the
// open notice before answering, so each answer reaches its own wait.
TEST(BackgroundJob, TheOwnersAnswerReachesTheWork)
{
    CBackgroundJob job;
    std::vector<std::optional<int>> answers;
    std::atomic<int> raised{0};
    job.Start([&](CBackgroundJob& j) {
        answers.push_back(j.AwaitAnswer([&] { ++raised; }));
        answers.push_back(j.AwaitAnswer([&] { ++raised; }));
    });
    ASSERT_TRUE(Eventually([&] { return raised.load() == 1 && job.NoticeOpen(); }));
    job.Answer(3);
    ASSERT_TRUE(Eventually([&] { return raised.load() == 2 && job.NoticeOpen(); }));
    job.Answer(0);
    job.Join();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::optional<int>(3));
    EXPECT_EQ(answers[1], std::optional<int>(0));
    EXPECT_EQ(job.End(), JobEnd::Completed);
}

TEST(BackgroundJob, AnAnswerGivenAtOnceOrWithNoNoticeOpen)
{
    CBackgroundJob job;
    std::optional<int> answer;
    // No notice is open, so this answer is dropped; the work later gets 9, not 5.
    job.Answer(5); // nothing waits: ignored
    job.Start([&](CBackgroundJob& j) {
        // The owner answers from within `raise`, before the work waits.
        answer = j.AwaitAnswer([&j] { j.Answer(9); });
    });
    job.Join();
    EXPECT_EQ(answer, std::optional<int>(9));
}

// The go flag holds the work back until after Abort, so AwaitAnswer starts with the abort already
// set. It then returns empty without calling raise.
TEST(BackgroundJob, AbortedBeforeTheNoticeTheOwnerIsNotAsked)
{
    CBackgroundJob job;
    bool raised = false;
    std::optional<int> answer = 1;
    std::atomic<bool> go{false};
    job.Start([&](CBackgroundJob& j) {
        while (!go.load())
            std::this_thread::sleep_for(1ms);
        answer = j.AwaitAnswer([&] { raised = true; });
    });
    job.Abort();
    go = true;
    job.Join();
    EXPECT_FALSE(raised);
    EXPECT_FALSE(answer.has_value());
}

struct EndCase {
    const char* name;
    std::function<void(CBackgroundJob&)> work;
    // When set, the work first waits for AbortRequested, so the abort always comes before the
    // work's own effect.
    bool abort; // the owner aborts once the work has begun
    JobEnd end;
    std::string reason;
};

class BackgroundJobEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(BackgroundJobEnd, RunEndsAsExpected)
{
    const EndCase& c = GetParam();
    CBackgroundJob job;
    std::atomic<bool> begun{false}, done{false};
    job.Start(
        [&](CBackgroundJob& j) {
            begun = true;
            if (c.abort)
                Eventually([&j] { return j.AbortRequested(); });
            c.work(j);
        },
        [&] { done = true; });
    if (c.abort) {
        ASSERT_TRUE(Eventually([&] { return begun.load(); }));
        job.Abort();
    }
    job.Join();
    EXPECT_TRUE(done.load()) << "the end callback runs after a throw too";
    EXPECT_EQ(job.End(), c.end);
    EXPECT_EQ(job.FailureReason(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundJobEnd,
    ::testing::Values(
        EndCase{"completed", [](CBackgroundJob&) {}, false, JobEnd::Completed, ""},
        EndCase{"aborted", [](CBackgroundJob&) {}, true, JobEnd::Aborted, ""},
        EndCase{"out_of_memory", [](CBackgroundJob&) { throw std::bad_alloc(); }, false, JobEnd::Failed,
                "メモリが足りません。"},
        EndCase{"exception", [](CBackgroundJob&) { throw std::runtime_error("disk on fire"); }, false,
                JobEnd::Failed, "disk on fire"},
        EndCase{"not_an_exception", [](CBackgroundJob&) { throw 42; }, false, JobEnd::Failed,
                "原因不明のエラーが起きました。"},
        EndCase{"failed_by_the_work", [](CBackgroundJob& j) { j.Fail("Too many open files"); }, false,
                JobEnd::Failed, "Too many open files"},
        EndCase{"first_reason_counts",
                [](CBackgroundJob& j) {
                    // Only the first Fail sets the reason; the second leaves "first".
                    j.Fail("first");
                    j.Fail("second");
                },
                false, JobEnd::Failed, "first"},
        // The user must hear of a failure even when they had asked to stop.
        EndCase{"failure_outranks_abort", [](CBackgroundJob&) { throw std::bad_alloc(); }, true, JobEnd::Failed,
                "メモリが足りません。"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(BackgroundJob, SecondStartWaitsForTheJoinAndBeginsAfresh)
{
    CBackgroundJob job;
    std::atomic<bool> release{false};
    ASSERT_TRUE(job.Start([&](CBackgroundJob& j) {
        Eventually([&] { return release.load(); });
        j.Fail("broken");
    }));
    EXPECT_TRUE(job.Started());
    // Start refuses while the first run is out, returning false. Both Abort calls are counted,
    // giving 2.
    EXPECT_FALSE(job.Start([](CBackgroundJob&) {})); // the first is still out
    job.Abort();
    job.Abort();
    EXPECT_EQ(job.AbortCount(), 2);
    release = true;
    job.Join();
    // Join clears Started. The next Start resets the abort count to 0, the end to Completed and
    // the reason to empty.
    EXPECT_FALSE(job.Started());
    EXPECT_EQ(job.End(), JobEnd::Failed);

    int counted = -1;
    ASSERT_TRUE(job.Start([&counted](CBackgroundJob& j) { counted = j.AbortCount(); }));
    job.Join();
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(job.End(), JobEnd::Completed);
    EXPECT_EQ(job.FailureReason(), "");
}

// Leaving the scope must abort the wait and join the thread: finished being true shows that the
// work ran on past AwaitAnswer before the destructor returned.
TEST(BackgroundJob, DestructorAbortsAndJoins)
{
    std::atomic<bool> finished{false};
    std::atomic<bool> waiting{false};
    {
        CBackgroundJob job;
        job.Start([&](CBackgroundJob& j) {
            // Waits for an answer that never comes: only the destructor's abort ends it.
            waiting = true;
            j.AwaitAnswer([] {});
            finished = true;
        });
        ASSERT_TRUE(Eventually([&] { return waiting.load() && job.NoticeOpen(); }));
    }
    EXPECT_TRUE(finished.load());
}

struct Progress {
    int files = 0;
    std::vector<std::string> names;
    int percent = -1;
};

TEST(BatchBox, TakesWhatWasAddedAndCarriesWhatIsAskedFor)
{
    CBatchBox<Progress> box;
    box.Update([](Progress& p) {
        p.files += 2;
        p.names.push_back("a");
        p.percent = 40;
    });
    box.Update([](Progress& p) {
        p.files += 3;
        p.names.push_back("b");
    });
    const auto carryPercent = [](const Progress& taken) {
        Progress next;
        next.percent = taken.percent;
        return next;
    };
    // Take returns everything added since the last Take: the sum 2+3=5, both names and percent 40.
    // It then refills the box with what the callback makes from that, here only percent.
    Progress first = box.Take(carryPercent);
    EXPECT_EQ(first.files, 5);
    EXPECT_EQ(first.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(first.percent, 40);
    Progress second = box.Take();
    EXPECT_EQ(second.files, 0);
    EXPECT_TRUE(second.names.empty());
    EXPECT_EQ(second.percent, 40); // carried over
    // Take without a callback refills the box with a default Progress, so the carried 40 is gone
    // and percent is back to -1.
    EXPECT_EQ(box.Take().percent, -1);
}

// Each Update adds 1 while the main thread keeps taking. The sum of the takes, plus a last Take
// after the join, must equal kAdds, so no addition is lost or counted twice between an Update and
// a Take.
TEST(BatchBox, NothingIsLostBetweenAWriterAndATaker)
{
    CBatchBox<Progress> box;
    constexpr int kAdds = 20000;
    std::atomic<bool> written{false};
    std::thread writer([&box, &written] {
        for (int i = 0; i < kAdds; ++i)
            box.Update([](Progress& p) { ++p.files; });
        written = true;
    });
    long total = 0;
    while (!written.load())
        total += box.Take().files;
    writer.join();
    total += box.Take().files;
    EXPECT_EQ(total, kAdds);
}

} // namespace
} // namespace morvane
