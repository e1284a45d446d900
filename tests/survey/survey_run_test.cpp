#include "survey/survey_run.h"

#include "platform/volumes.h"
#include "survey/morvane_doc.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteFile;
using test::RunWithPrivateMounts;

struct RecordingObserver : SurveyObserver {
    std::vector<std::string> notices;
    std::vector<std::pair<std::string, int>> scans;
    void Notice(const std::string& text) override { notices.push_back(text); }
    void Scanning(std::string_view path, int percent) override { scans.emplace_back(std::string(path), percent); }
};

struct CountingSink : ScanSink {
    int entries = 0;
    int directFiles = 0;
    int entered = 0;
    void AppendEntry(const ScanEntry&) override { ++entries; }
    void AddDirectFiles(std::int32_t, double, double, std::int32_t files) override { directFiles += files; }
    void FolderEntered(std::string_view, int) override { ++entered; }
};

// root/f0 (1 byte), root/a/{f1,f2}, root/a/b/f3, root/c (empty).
void MakeSampleTree(const std::string& root)
{
    WriteFile(root + "/f0", 1);
    WriteFile(root + "/a/f1", 10);
    WriteFile(root + "/a/f2", 5000);
    WriteFile(root + "/a/b/f3", 0);
    MakeDirs(root + "/c");
}

// The volume's own cluster size, as the run must find it.
std::uint32_t RealClusterOf(const std::string& path)
{
    struct statvfs v;
    if (statvfs(VolumeRootOf(path).c_str(), &v) != 0)
        return 1;
    return v.f_frsize < 2 ? 1 : static_cast<std::uint32_t>(v.f_frsize);
}

TEST(SimulationNotice, ReadsAsOneLine)
{
    EXPECT_EQ(SimulationNotice(4096, 8192),
              "今回の調査はｸﾗｽﾀｻｲｽﾞをｼﾐｭﾚｰﾄしています。本当のサイズ:4096ﾊﾞｲﾄ/ｸﾗｽﾀ  ｼﾐｭﾚｰﾄｻｲｽﾞ:8192ﾊﾞｲﾄ/ｸﾗｽﾀ");
    EXPECT_EQ(SimulationNotice(1, 512),
              "今回の調査はｸﾗｽﾀｻｲｽﾞをｼﾐｭﾚｰﾄしています。本当のサイズ:1ﾊﾞｲﾄ/ｸﾗｽﾀ  ｼﾐｭﾚｰﾄｻｲｽﾞ:512ﾊﾞｲﾄ/ｸﾗｽﾀ");
}

TEST(SurveyRun, NoticesAndClusterSlotBySimulation)
{
    TempDir dir;
    MakeSampleTree(dir.Path());
    const std::uint32_t real = RealClusterOf(dir.Path());
    ASSERT_GE(real, 2u) << "the temporary folder's volume reports no cluster size";
    struct Case {
        std::uint32_t simulated;
        std::uint32_t slot;
        bool notice;
    };
    const Case cases[] = {
        {0, real, false},
        {real, real, false},
        {real * 2, real * 2, true},
        {512, 512, real != 512},
    };
    for (const Case& c : cases) {
        CMorvaneDoc doc;
        RecordingObserver observer;
        SurveyRequest request;
        request.targetPath = dir.Path();
        request.simulatedClusterSize = c.simulated;
        const SurveyOutcome outcome = RunSurvey(request, doc, observer);
        EXPECT_EQ(outcome.roundingClusterSize, c.slot) << c.simulated;
        EXPECT_FALSE(outcome.aborted);
        if (c.notice) {
            ASSERT_EQ(observer.notices.size(), 1u) << c.simulated;
            EXPECT_EQ(observer.notices[0], SimulationNotice(real, c.simulated));
        } else {
            EXPECT_TRUE(observer.notices.empty()) << c.simulated;
        }
        // The 1-byte file takes one whole rounding cluster.
        ASSERT_FALSE(doc.records.empty());
        EXPECT_DOUBLE_EQ(doc.records[0].totalBytes, 1 + 10 + 5000);
        EXPECT_DOUBLE_EQ(doc.records[0].allocatedBytes,
                         RoundUpToClusters(1, c.slot) + RoundUpToClusters(10, c.slot)
                             + RoundUpToClusters(5000, c.slot));
        EXPECT_EQ(doc.clusterSize, real); // the volume's, whatever is simulated
    }
}

TEST(SurveyRun, WritesTheFigures)
{
    TempDir dir;
    MakeSampleTree(dir.Path());
    DriveGeometry before;
    ASSERT_TRUE(QueryDriveSpace(VolumeRootOf(dir.Path()), before));

    CMorvaneDoc doc;
    doc.totalFiles = -1;
    doc.totalFolders = -1;
    RecordingObserver observer;
    SurveyRequest request;
    request.targetPath = dir.Path();
    RunSurvey(request, doc, observer);

    EXPECT_EQ(doc.clusterSize, before.ClusterSize());
    EXPECT_DOUBLE_EQ(doc.volumeCapacity, before.Capacity());
    EXPECT_DOUBLE_EQ(doc.baseCapacity, before.Capacity());
    // Other programs write to the same volume meanwhile.
    EXPECT_NEAR(doc.usedCapacity, before.Used(), before.Capacity() * 0.01);
    EXPECT_EQ(doc.totalFiles, 4);
    EXPECT_EQ(doc.totalFolders, 3);

    ASSERT_FALSE(doc.records.empty());
    const FolderRecord& root = doc.records[0];
    EXPECT_EQ(doc.Name(root), dir.Path());
    EXPECT_EQ(root.fileCount, doc.totalFiles);
    EXPECT_EQ(root.parentIndex, -1);
    // A folder of /tmp is no volume root: the plain folder picture, no bar.
    EXPECT_EQ(doc.tree.Image(root.treeItem), kImageFolder);
    EXPECT_TRUE(doc.tree.IsExpanded(root.treeItem));
    ASSERT_FALSE(observer.scans.empty());
    EXPECT_EQ(observer.scans.front().first, dir.Path());
    for (const auto& s : observer.scans)
        EXPECT_EQ(s.second, -1) << s.first;
    EXPECT_TRUE(observer.notices.empty());
}

TEST(SurveyRun, OptionBits)
{
    TempDir dir;
    MakeSampleTree(dir.Path());
    struct Case {
        unsigned bits;
        std::size_t records;     // folders 4 + files or "Files" summaries
        bool folderNames;
    };
    const Case cases[] = {
        {0, 4 + 2, true},                           // "Files" under root and under a
        {kOptShowFiles, 4 + 4, true},               // every file an entry
        {kOptNoShowFolder, 4 + 2, false},
        {kOptNoShowFolder | kOptShowFiles | kOptCompressed, 4 + 4, false},
    };
    for (const Case& c : cases) {
        CMorvaneDoc doc;
        RecordingObserver observer;
        SurveyRequest request;
        request.targetPath = dir.Path();
        request.optionBits = c.bits;
        RunSurvey(request, doc, observer);
        EXPECT_EQ(doc.records.size(), c.records) << c.bits;
        EXPECT_EQ(doc.totalFiles, 4) << c.bits;
        if (c.folderNames) {
            EXPECT_EQ(observer.scans.size(), 4u) << c.bits;
        } else {
            // Not a volume root: no percentage to show either.
            EXPECT_TRUE(observer.scans.empty()) << c.bits;
        }
    }
}

TEST(SurveyRun, AbortAtOnceStillYieldsTheRoot)
{
    TempDir dir;
    MakeSampleTree(dir.Path());
    std::atomic<int> abort{1};
    CMorvaneDoc doc;
    RecordingObserver observer;
    SurveyRequest request;
    request.targetPath = dir.Path();
    request.abortFlag = &abort;
    const SurveyOutcome outcome = RunSurvey(request, doc, observer);
    EXPECT_TRUE(outcome.aborted);
    ASSERT_EQ(doc.records.size(), 1u);
    EXPECT_EQ(doc.Name(doc.records[0]), dir.Path());
    EXPECT_EQ(doc.totalFiles, 0);
    EXPECT_EQ(doc.totalFolders, 0);
    EXPECT_DOUBLE_EQ(doc.records[0].totalBytes, 0);
    EXPECT_FALSE(doc.tree.IsExpanded(doc.records[0].treeItem));
    EXPECT_GE(outcome.roundingClusterSize, 1u);
    EXPECT_GT(doc.volumeCapacity, 0); // the figures are written all the same
}

TEST(SurveyRun, UnknownVolumeTellsOnceAndCountsPlainSizes)
{
    TempDir dir;
    const std::string missing = dir / "gone";
    for (const std::uint32_t simulated : {0u, 4096u}) {
        CMorvaneDoc doc;
        RecordingObserver observer;
        SurveyRequest request;
        request.targetPath = missing;
        request.simulatedClusterSize = simulated;
        const SurveyOutcome outcome = RunSurvey(request, doc, observer);
        ASSERT_GE(observer.notices.size(), 1u);
        EXPECT_EQ(observer.notices[0], kClusterQueryFailedNotice);
        if (simulated == 0) {
            EXPECT_EQ(observer.notices.size(), 1u);
            EXPECT_EQ(outcome.roundingClusterSize, 1u);
        } else {
            ASSERT_EQ(observer.notices.size(), 2u);
            EXPECT_EQ(observer.notices[1], SimulationNotice(1, 4096));
            EXPECT_EQ(outcome.roundingClusterSize, 4096u);
        }
        EXPECT_EQ(doc.clusterSize, 0u);
        EXPECT_DOUBLE_EQ(doc.volumeCapacity, 0);
        EXPECT_DOUBLE_EQ(doc.usedCapacity, 0);
        ASSERT_EQ(doc.records.size(), 1u); // the root that could not be opened
        EXPECT_EQ(doc.totalFiles, 0);
    }
}

TEST(SurveyRun, ExtraSinkSeesTheWalkAndOldRecordsGo)
{
    TempDir dir;
    MakeSampleTree(dir.Path());
    CMorvaneDoc doc;
    doc.AppendRecord("left over", 0, -1, kRootLevel, 0);
    RecordingObserver observer;
    CountingSink extra;
    SurveyRequest request;
    request.targetPath = dir.Path();
    RunSurvey(request, doc, observer, &extra);
    EXPECT_EQ(static_cast<std::size_t>(extra.entries), doc.records.size());
    EXPECT_EQ(extra.directFiles, 4);
    EXPECT_EQ(extra.entered, 4);
    EXPECT_EQ(doc.Name(doc.records[0]), dir.Path());
    EXPECT_EQ(doc.tree.ChildCount(kRootLevel), 1u);
}

TEST(SurveyRun, EmptyFolderRootStaysClosed)
{
    TempDir dir;
    CMorvaneDoc doc;
    RecordingObserver observer;
    SurveyRequest request;
    request.targetPath = dir.Path();
    RunSurvey(request, doc, observer);
    ASSERT_EQ(doc.records.size(), 1u);
    EXPECT_FALSE(doc.tree.IsExpanded(doc.records[0].treeItem));
    EXPECT_EQ(doc.totalFolders, 0);
}

// A whole tmpfs volume, mounted in a mount namespace of a child process so
// that nothing stays mounted whatever happens. Skipped where that is not
// allowed.

TEST(SurveyRun, WholeTmpfsVolume)
{
    TempDir dir;
    const std::string mnt = dir / "ram disk";
    MakeDirs(mnt);
    const std::string failures = RunWithPrivateMounts([&] {
        std::string failures;
        if (mount("morvane-test", mnt.c_str(), "tmpfs", 0, "size=8m") != 0)
            return std::string("SKIP");
        MakeSampleTree(mnt);
        WriteFile(mnt + "/big", 2 * 1024 * 1024);
        const auto page = static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE));

        CMorvaneDoc doc;
        RecordingObserver observer;
        SurveyRequest request;
        request.targetPath = mnt;
        const SurveyOutcome outcome = RunSurvey(request, doc, observer);
        CHILD_CHECK(observer.notices.empty());
        CHILD_CHECK(outcome.roundingClusterSize == page);
        CHILD_CHECK(doc.clusterSize == page);
        CHILD_CHECK(doc.volumeCapacity == 8.0 * 1024 * 1024);
        CHILD_CHECK(doc.usedCapacity >= 2.0 * 1024 * 1024);
        CHILD_CHECK(doc.totalFiles == 5);
        CHILD_CHECK(doc.totalFolders == 3);
        CHILD_CHECK(!doc.records.empty() && doc.tree.Image(doc.records[0].treeItem) == kImageRamDisk);
        // A whole volume moves the bar.
        bool sawPercent = false;
        for (const auto& s : observer.scans)
            sawPercent = sawPercent || (s.second >= 0 && s.second <= 100);
        CHILD_CHECK(sawPercent);

        // The names stay hidden, the bar still moves.
        CMorvaneDoc quiet;
        RecordingObserver quietObserver;
        request.optionBits = kOptNoShowFolder;
        RunSurvey(request, quiet, quietObserver);
        CHILD_CHECK(!quietObserver.scans.empty());
        for (const auto& s : quietObserver.scans)
            CHILD_CHECK(s.first.empty() && s.second >= 0);

        // A folder on it is no volume root.
        CMorvaneDoc sub;
        RecordingObserver subObserver;
        request.targetPath = mnt + "/a";
        request.optionBits = 0;
        RunSurvey(request, sub, subObserver);
        CHILD_CHECK(!sub.records.empty() && sub.tree.Image(sub.records[0].treeItem) == kImageFolder);
        CHILD_CHECK(sub.clusterSize == page);
        return failures;
    });
    if (failures == "SKIP")
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(failures, "");
}

} // namespace
} // namespace morvane
