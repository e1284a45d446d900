// The backup survey on real trees: sources and destination on tmpfs volumes
// of this test's own (4,096-byte clusters), figures worked out by hand.
#include "backup/backup_survey.h"
#include "backup/backup_layout.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <ftw.h>
#include <mutex>
#include <thread>
#include <sys/mount.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::RunWithPrivateMounts;
using test::TempDir;
using test::WriteFile;

TEST(ClusterRounding, Table)
{
    struct Case {
        std::uint64_t length;
        std::uint64_t cluster;
        std::int64_t expected;
    };
    const Case cases[] = {
        {0, 4096, 0},
        {1, 4096, 4096},
        {4096, 4096, 4096},
        {4097, 4096, 8192},
        {5000, 512, 5120},
        {1, 32768, 32768},
        {1, 1, 1},
        {12345, 0, 12345},
        {(1ULL << 44) + 1, 4096, (1LL << 44) + 4096}, // a count of clusters beyond 32 bits
        {~0ULL, 4096, INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundUpToClusterBytes(c.length, c.cluster), c.expected) << c.length << " / " << c.cluster;
}

// Runs `body(src, dst)` with two fresh tmpfs volumes mounted at src and dst.
template <typename Body>
void WithVolumes(Body body)
{
    if (sysconf(_SC_PAGESIZE) != 4096)
        GTEST_SKIP() << "figures worked out for 4,096-byte tmpfs clusters";
    TempDir dir;
    const std::string src = dir / "src";
    const std::string dst = dir / "dst";
    MakeDirs(src);
    MakeDirs(dst);
    const std::string failures = RunWithPrivateMounts([&] {
        if (mount("morvane-src", src.c_str(), "tmpfs", 0, "size=64m") != 0
            || mount("morvane-dst", dst.c_str(), "tmpfs", 0, "size=64m") != 0)
            return std::string("SKIP");
        return body(src, dst);
    });
    if (failures == "SKIP")
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(failures, "");
}

// src/data/photos/a.jpg 1, src/data/photos/sub/b.jpg 5000, src/data/photos/zero 0,
// src/data/f.txt 4096, src/empty/
void MakeSources(const std::string& src)
{
    WriteFile(src + "/data/photos/a.jpg", 1);
    WriteFile(src + "/data/photos/sub/b.jpg", 5000);
    WriteFile(src + "/data/photos/zero", 0);
    WriteFile(src + "/data/f.txt", 4096);
    MakeDirs(src + "/empty");
}

TEST(BackupSurvey, FiguresByDestinationClusterSize)
{
    WithVolumes([](const std::string& src, const std::string& dst) {
        std::string failures;
        MakeSources(src);
        struct Case {
            std::uint32_t cluster;
            std::int64_t photosAtDest;
            std::int64_t fileAtDest;
        };
        const Case cases[] = {
            {512, 512 + 5120, 4096},
            {4096, 4096 + 8192, 4096},
            {32768, 32768 + 32768, 32768},
            {1, 1 + 5000, 4096},
        };
        for (const auto& c : cases) {
            CBackupSurvey survey;
            survey.destination = dst;
            survey.destinationCluster = c.cluster;
            survey.overwriteCheck = true; // nothing there yet
            const auto figs = survey.Run({src + "/data/photos", src + "/data/f.txt", src + "/empty", src + "/none"});
            CHILD_CHECK(figs.size() == 4u);
            CHILD_CHECK(figs[0].size == 4096 + 8192);
            CHILD_CHECK(figs[0].sizeAtDestination == c.photosAtDest);
            CHILD_CHECK(figs[0].increment == c.photosAtDest);
            CHILD_CHECK(figs[1].size == 4096);
            CHILD_CHECK(figs[1].sizeAtDestination == c.fileAtDest);
            CHILD_CHECK(figs[1].increment == c.fileAtDest);
            for (std::size_t i = 2; i < 4; ++i) {
                CHILD_CHECK(figs[i].size == 0 && figs[i].sizeAtDestination == 0 && figs[i].increment == 0);
            }
            for (const auto& f : figs)
                CHILD_CHECK(f.surveyed);
        }
        return failures;
    });
}

TEST(BackupSurvey, OverwriteCheckFollowsTheLayout)
{
    WithVolumes([](const std::string& src, const std::string& dst) {
        std::string failures;
        MakeSources(src);
        WriteFile(src + "/one/x", 1);
        // Destination files where each layout puts the sources.
        WriteFile(dst + "/off/photos/a.jpg", 8192);      // replaces 1 byte: frees one cluster
        WriteFile(dst + "/off/photos/sub/b.jpg", 100);   // replaced by 5000 bytes
        MakeDirs(dst + "/off/photos/zero");              // a folder of the file's name: not replaced
        WriteFile(dst + "/off/x", 8192);                 // the file candidate's place
        WriteFile(dst + "/on" + src + "/data/photos/a.jpg", 8192);
        WriteFile(dst + "/on" + src + "/one/x", 12288);
        struct Case {
            const char* dest;
            bool full;
            bool check;
            std::int64_t photosGrowth;
            std::int64_t fileGrowth;
        };
        const Case cases[] = {
            {"/off", false, true, (4096 + 8192) - 8192 - 4096, 4096 - 8192},
            {"/off", false, false, 4096 + 8192, 4096},
            {"/on", true, true, (4096 + 8192) - 8192, 4096 - 12288},
            {"/on", false, true, 4096 + 8192, 4096},     // the other layout finds nothing there
            {"/off", true, true, 4096 + 8192, 4096},
            {"/missing", false, true, 4096 + 8192, 4096}, // no destination yet: check off
        };
        for (const auto& c : cases) {
            CBackupSurvey survey;
            survey.destination = dst + c.dest;
            survey.destinationCluster = 4096;
            survey.overwriteCheck = c.check;
            survey.fullSourcePaths = c.full;
            const auto figs = survey.Run({src + "/data/photos", src + "/one/x"});
            CHILD_CHECK(figs.size() == 2u);
            CHILD_CHECK(figs[0].sizeAtDestination == 4096 + 8192);
            CHILD_CHECK(figs[0].increment == c.photosGrowth);
            CHILD_CHECK(figs[1].sizeAtDestination == 4096);
            CHILD_CHECK(figs[1].increment == c.fileGrowth);
            if (figs[0].increment != c.photosGrowth || figs[1].increment != c.fileGrowth)
                failures += std::string("  case ") + c.dest + " full=" + std::to_string(c.full) + ": "
                            + std::to_string(figs[0].increment) + " " + std::to_string(figs[1].increment) + "\n";
            CHILD_CHECK(figs[0].surveyed && figs[1].surveyed);
        }
        return failures;
    });
}

TEST(BackupSurvey, EveryNameOfAHardLinkedFileAndLinksAsThemselves)
{
    WithVolumes([](const std::string& src, const std::string& dst) {
        std::string failures;
        WriteFile(src + "/links/h1", 5000);
        CHILD_CHECK(link((src + "/links/h1").c_str(), (src + "/links/h2").c_str()) == 0);
        const std::string target(3000, 't');
        CHILD_CHECK(symlink(target.c_str(), (src + "/links/s").c_str()) == 0);
        CHILD_CHECK(symlink((src + "/links").c_str(), (src + "/dirlink").c_str()) == 0);
        CBackupSurvey survey;
        survey.destination = dst;
        survey.destinationCluster = 512;
        const auto figs = survey.Run({src + "/links", src + "/dirlink"});
        // Two copies of 5000 bytes, and a link of 3000 bytes copied as a link.
        CHILD_CHECK(figs[0].size == 2 * 8192 + 4096);
        CHILD_CHECK(figs[0].sizeAtDestination == 2 * 5120 + 3072);
        // A link given as candidate is one file of its own length, not its folder.
        const auto linkLength = static_cast<std::int64_t>((src + "/links").size());
        CHILD_CHECK(figs[1].size == 4096);
        CHILD_CHECK(figs[1].sizeAtDestination == (linkLength + 511) / 512 * 512);
        return failures;
    });
}

TEST(BackupSurvey, AbortLeavesTheRestNotSurveyed)
{
    WithVolumes([](const std::string& src, const std::string& dst) {
        std::string failures;
        MakeSources(src);
        for (int i = 0; i < 20; ++i)
            WriteFile(src + "/second/d" + std::to_string(i) + "/f", 10);
        WriteFile(src + "/third/f", 10);
        std::atomic<int> abortFlag{0};
        std::vector<std::string> entered;
        CBackupSurvey survey;
        survey.destination = dst;
        survey.destinationCluster = 4096;
        survey.abortFlag = &abortFlag;
        survey.folderEntered = [&](std::string_view path) {
            entered.emplace_back(path);
            if (path.rfind(src + "/second/d", 0) == 0)
                abortFlag = 1;
        };
        const auto figs = survey.Run({src + "/data", src + "/second", src + "/third"});
        CHILD_CHECK(figs.size() == 3u);
        CHILD_CHECK(figs[0].surveyed);
        CHILD_CHECK(figs[0].sizeAtDestination == 4096 + 8192 + 4096);
        CHILD_CHECK(!figs[1].surveyed);
        CHILD_CHECK(!figs[2].surveyed);
        CHILD_CHECK(figs[2].size == 0 && figs[2].sizeAtDestination == 0 && figs[2].increment == 0);
        for (const std::string& p : entered)
            CHILD_CHECK(p.rfind(src + "/third", 0) != 0);
        // The walk stops at once: none of the later folders of the second source.
        CHILD_CHECK(entered.size() == 3 /*data, photos, sub*/ + 2 /*second, the first d*/);

        abortFlag = 1;
        const auto none = survey.Run({src + "/data"});
        CHILD_CHECK(none.size() == 1u && !none[0].surveyed);
        return failures;
    });
}

// Every regular file below `root`, each rounded up to whole 4,096-byte clusters.
std::int64_t FilesAt4096(const std::string& root)
{
    static std::int64_t sum;
    sum = 0;
    nftw(root.c_str(), [](const char*, const struct stat* st, int type, FTW*) {
        if (type == FTW_F && S_ISREG(st->st_mode))
            sum += (st->st_size + 4095) / 4096 * 4096;
        return 0;
    }, 16, FTW_PHYS);
    return sum;
}

TEST(BackupSurvey, TheCopyLeavesWhatTheSurveyCountedMountsBelowACandidateEmpty)
{
    WithVolumes([](const std::string& src, const std::string& dst) {
        std::string failures;
        WriteFile(src + "/data/a", 1);
        WriteFile(src + "/data/sub/b", 5000);
        MakeDirs(src + "/data/inner");
        MakeDirs(src + "/data/bound");
        WriteFile(src + "/elsewhere/c", 9000);
        if (mount("morvane-inner", (src + "/data/inner").c_str(), "tmpfs", 0, "size=8m") != 0
            || mount((src + "/elsewhere").c_str(), (src + "/data/bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("SKIP");
        WriteFile(src + "/data/inner/big", 100000);
        for (const bool full : {false, true}) {
            const std::string dest = dst + (full ? "/full" : "/short");
            MakeDirs(dest);
            CBackupSurvey survey;
            survey.destination = dest;
            survey.destinationCluster = 4096;
            survey.fullSourcePaths = full;
            const auto figs = survey.Run({src + "/data"});
            CHILD_CHECK(figs.size() == 1u && figs[0].surveyed);
            CHILD_CHECK(figs[0].sizeAtDestination == 4096 + 8192); // a and sub/b only
            for (const BackupCopyStep& step : PlanBackupCopy({src + "/data"}, dest, full)) {
                MakeDirs(step.target);
                CHILD_CHECK(RunFileOperation(BackupCopyItems(step), {}).ok);
            }
            const std::string copied = full ? dest + src + "/data" : dest + "/data";
            CHILD_CHECK(FilesAt4096(dest) == figs[0].sizeAtDestination);
            struct stat st {};
            CHILD_CHECK(lstat((copied + "/inner").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
            CHILD_CHECK(lstat((copied + "/inner/big").c_str(), &st) != 0);
            CHILD_CHECK(lstat((copied + "/bound").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
            CHILD_CHECK(lstat((copied + "/bound/c").c_str(), &st) != 0);
            // The survey again, now with the copy there: nothing grows.
            survey.overwriteCheck = true;
            const auto again = survey.Run({src + "/data"});
            CHILD_CHECK(again[0].increment == 0);
        }
        return failures;
    });
}

TEST(BackupSurvey, AnAbortIsNotHeldUpByADestinationLookUpThatHangs)
{
    TempDir dir;
    for (int i = 0; i < 50; ++i) {
        WriteFile(dir / ("src/d/f" + std::to_string(i)), 10);
        WriteFile(dir / ("dest/src/d/f" + std::to_string(i)), 10); // where the copy would put them
    }
    // In a child with a watchdog: a survey that waited for the look-up would never end.
    const std::string result = test::RunInChild([&] {
        std::string failures;
        // A look-up that hangs, as one on a dead network share does, until the
        // child ends; it tells when it has begun.
        struct Latch {
            std::mutex mutex;
            std::condition_variable cv;
            bool entered = false;
            int lookups = 0;
        };
        auto latch = std::make_shared<Latch>();
        std::atomic<int> abortFlag{0};
        CBackupSurvey survey;
        survey.destination = dir / "dest";
        survey.destinationCluster = 4096;
        survey.overwriteCheck = true;
        survey.abortFlag = &abortFlag;
        survey.destinationLookup = [latch](int, const char*, std::uint64_t&) {
            std::unique_lock lock(latch->mutex);
            latch->entered = true;
            ++latch->lookups;
            latch->cv.notify_all();
            latch->cv.wait(lock, [] { return false; });
            return false;
        };
        std::thread aborter([&] {
            std::unique_lock lock(latch->mutex);
            latch->cv.wait(lock, [&] { return latch->entered; });
            abortFlag = 1;
        });
        const auto figs = survey.Run({dir / "src"});
        int lookups = 0;
        {
            std::lock_guard lock(latch->mutex);
            lookups = latch->lookups;
            latch->entered = true; // lets the aborter go also when no look-up began
        }
        latch->cv.notify_all();
        aborter.join();
        CHILD_CHECK(lookups >= 1);
        CHILD_CHECK(figs.size() == 1u);
        CHILD_CHECK(!figs[0].surveyed);
        return failures;
    }, 60);
    EXPECT_EQ(result, "");
}

TEST(DestinationProbe, ATmpfsFolderAndWhatIsNotOne)
{
    WithVolumes([](const std::string& src, const std::string& dst) {
        std::string failures;
        MakeDirs(dst + "/sub");
        const DestinationInfo info = ProbeDestination(dst + "/sub");
        CHILD_CHECK(info.isFolder && info.measured);
        CHILD_CHECK(info.type == DriveType::RamDisk);
        CHILD_CHECK(info.clusterSize == 4096u);
        CHILD_CHECK(info.totalBytes == 64u * 1024 * 1024);
        CHILD_CHECK(info.freeBytes <= info.totalBytes && info.freeBytes > 60u * 1024 * 1024);
        WriteFile(src + "/file", 1);
        for (const std::string& p : {src + "/file", src + "/none", std::string("relative"), std::string()}) {
            const DestinationInfo not_ = ProbeDestination(p);
            CHILD_CHECK(!not_.isFolder && !not_.measured && not_.clusterSize == 0u);
        }
        return failures;
    });
}

} // namespace
} // namespace morvane
