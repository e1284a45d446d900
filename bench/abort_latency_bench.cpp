// How long the backup survey and the backup copy take to stop after an abort:
//   abort_latency_bench TREE WORK [RUNS]
// The survey of TREE (overwrite check on, against WORK/dest, which may hold a
// copy of TREE) is aborted at several points of its run; so is the copy of a
// 1 GiB file made in WORK. Prints, per run, the milliseconds from setting the
// flag to the call's return (for the copy: that includes removing the part
// written, which the file system may take a while over; the time until the
// last chunk was written is printed apart), and the largest of them.
#include "backup/backup_layout.h"
#include "backup/backup_survey.h"
#include "platform/file_ops.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Starts `body` on a thread, sets the flag after `delay`, and returns the
// milliseconds from then until `body` returned (-1: it had ended before).
template <typename Flag, typename Body>
double AbortAfter(Flag& flag, std::chrono::milliseconds delay, Body body, Clock::time_point* setAt = nullptr)
{
    std::atomic<bool> done{false};
    Clock::time_point end;
    std::thread worker([&] {
        body();
        end = Clock::now();
        done = true;
    });
    std::this_thread::sleep_for(delay);
    const Clock::time_point set = Clock::now();
    const bool early = done;
    flag = 1;
    if (setAt)
        *setAt = set;
    worker.join();
    return early ? -1 : Ms(end - set);
}

bool MakeBigFile(const std::string& path, std::uint64_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31 + 7); // not a hole, not zeros
    bool ok = true;
    for (std::uint64_t done = 0; ok && done < size; done += block.size())
        ok = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    return close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace morvane;
    if (argc < 3) {
        std::fprintf(stderr, "usage: abort_latency_bench TREE WORK [RUNS]\n");
        return 2;
    }
    const std::string tree = argv[1];
    const std::string work = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    mkdir(work.c_str(), 0755);
    const std::string dest = work + "/dest";
    mkdir(dest.c_str(), 0755);

    double worstSurvey = 0;
    for (int r = 0; r < runs; ++r) {
        for (const int delay : {20, 100, 200, 300, 400, 600, 800}) {
            std::atomic<int> abort{0};
            CBackupSurvey survey;
            survey.destination = dest;
            survey.destinationCluster = 4096;
            survey.overwriteCheck = true;
            survey.fullSourcePaths = false;
            survey.abortFlag = &abort;
            const double ms = AbortAfter(abort, std::chrono::milliseconds(delay), [&] { survey.Run({tree}); });
            std::printf("survey abort after %4d ms: %s%.1f ms\n", delay, ms < 0 ? "(had ended) " : "", ms);
            worstSurvey = std::max(worstSurvey, ms);
        }
    }

    const std::string big = work + "/big.bin";
    if (!MakeBigFile(big, 1ull << 30)) {
        std::fprintf(stderr, "cannot make %s\n", big.c_str());
        return 1;
    }
    double worstCopy = 0;
    double worstStop = 0;
    for (int r = 0; r < runs; ++r) {
        for (const int delay : {20, 300, 1000}) {
            std::atomic<bool> cancel{false};
            std::atomic<Clock::rep> lastChunk{0};
            FileOpOptions options;
            options.progress = [&](const FileOpProgress& p) {
                if (!p.current.empty()) // the last call, with no path, comes after the clean-up
                    lastChunk = Clock::now().time_since_epoch().count();
            };
            options.cancel = &cancel;
            options.askOverwrite = [](const OverwriteQuestion&) { return OverwriteChoice::ReplaceAll; };
            FileOpResult result;
            Clock::time_point set;
            const double ms = AbortAfter(cancel, std::chrono::milliseconds(delay), [&] {
                result = RunFileOperation({{big, dest + "/big.bin"}}, options);
            }, &set);
            const double stopMs = Ms(Clock::time_point(Clock::duration(lastChunk.load())) - set);
            struct stat st;
            const bool left = stat((dest + "/big.bin").c_str(), &st) == 0;
            std::printf("copy abort after %4d ms: %s%.1f ms (last chunk %.1f ms after), %llu bytes copied%s\n",
                        delay, ms < 0 ? "(had ended) " : "", ms, stopMs,
                        static_cast<unsigned long long>(result.bytesDone),
                        left && result.cancelled ? " (PART LEFT BEHIND)" : "");
            worstCopy = std::max(worstCopy, ms);
            worstStop = std::max(worstStop, stopMs);
            unlink((dest + "/big.bin").c_str());
        }
    }
    unlink(big.c_str());
    std::printf("worst: survey %.1f ms, copy %.1f ms (last chunk %.1f ms after the abort)\n", worstSurvey,
                worstCopy, worstStop);
    return 0;
}
