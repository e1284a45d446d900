/*
 * Checks the folder scanner against a plain recursive walk and against the document it fills.
 * ScanFolder walks a root, reports each folder and file to a ScanSink and returns ScanCounters.
 * RecordingSink logs every sink call as an Event, so whole walks compare with ReferenceWalk, while
 * DocumentSink fills a CMorvaneDoc whose records ExpectConsistent and Find inspect. Trees are
 * built on disk with the TempDir helpers, MakeMixedTree and MakeChain before each scan. The cases
 * cover order under any reader count, a stalled sink, cluster rounding, hard and symbolic links,
 * odd names, long paths, unreadable roots and folders, aborts, progress percents, mounts and the
 * depth limit.
 */
#include "survey/morvane_doc.h"
#include "survey/scanner.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <set>
#include <mutex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

using test::TempDir;
using test::WriteFile;
using test::WriteSparseFile;

// Every sink call, in order.
struct Event {
    // 'A' rows copy every ScanEntry field listed here; 'D' rows fill only index, bytes, allocated
    // and files and leave the rest at their defaults, so the defaulted == compares both kinds
    // exactly.
    char what = 'A'; // 'A' appendEntry, 'D' addDirectFiles
    EntryKind kind = EntryKind::Folder;
    std::string name;
    std::int32_t index = 0;
    std::int32_t parentIndex = 0;
    int depth = 0;
    int image = 0;
    double bytes = 0;
    double allocated = 0;
    std::int32_t files = 0;
    bool operator==(const Event&) const = default;
};

// Prints every field, so a failed ASSERT_EQ on two event vectors shows which call differs and how.
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << e.what << " kind=" << int(e.kind) << " '" << e.name << "' #" << e.index << " parent=" << e.parentIndex
              << " depth=" << e.depth << " image=" << e.image << " " << e.bytes << "/" << e.allocated << " files="
              << e.files;
}

// Logs every AppendEntry and AddDirectFiles call in arrival order, plus each entered folder with
// its progress percent; it can also raise an abort flag or stall the walk.
class RecordingSink : public ScanSink {
public:
    void AppendEntry(const ScanEntry& e) override
    {
        events.push_back({'A', e.kind, std::string(e.name), e.index, e.parentIndex, e.depth, e.image, e.totalBytes,
                          e.allocatedBytes, e.fileCount});
        // Counts entries down from abortAfter and stores 1 in *flag on the entry that reaches
        // zero, so the scanner sees the abort right after that entry; flag must point somewhere
        // whenever abortAfter is positive, and zero or less turns it off.
        if (abortAfter > 0 && --abortAfter == 0)
            flag->store(1);
    }
    void AddDirectFiles(std::int32_t index, double bytes, double allocated, std::int32_t files) override
    {
        // A direct-files call names its folder only by index; the other fields stay zero to match
        // the rows ReferenceWalk records.
        events.push_back({'D', EntryKind::Folder, {}, index, 0, 0, 0, bytes, allocated, files});
    }
    void FolderEntered(std::string_view path, int percent) override
    {
        entered.emplace_back(path);
        percents.push_back(percent);
        // The sleep runs inside the sink call, so the thread delivering it is held for the whole
        // pause; pauseAtFolder 0 never matches, because entered already holds a path here.
        if (entered.size() == pauseAtFolder)
            std::this_thread::sleep_for(pause);
    }
    std::vector<Event> events;
    std::vector<std::string> entered;
    std::vector<int> percents;
    int abortAfter = 0;
    std::atomic<int>* flag = nullptr;
    // A slow consumer: the walk stops here for `pause` at this folder (1 = the root).
    std::size_t pauseAtFolder = 0;
    std::chrono::milliseconds pause{0};
};

// The walk as a plain recursive readdir + lstat would do it, for comparison.
struct ReferenceWalk {
    bool showFiles = false;
    // 4096 matches the default of Options(), so reference and scanner round alike.
    std::uint32_t cluster = 4096;
    std::vector<Event> events;
    std::int32_t next = 0;

    // Emits entries in the order the scanner is held to: the folder's 'A' row first with the next
    // index, then its children in readdir order (subfolders recursively, files as rows of their
    // own when showFiles), then one 'D' row with the sums of its direct files, and last a 'Files'
    // summary. Indices are taken in emission order, so a summary's index comes after its folder's
    // whole subtree.
    void Folder(const std::string& path, const std::string& name, std::int32_t parent, int depth, int image)
    {
        const std::int32_t index = next++;
        events.push_back({'A', EntryKind::Folder, name, index, parent, depth, image, 0, 0, 0});
        double bytes = 0, allocated = 0;
        std::int32_t files = 0, subfolders = 0;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* d = readdir(dir)) {
                const std::string n = d->d_name;
                if (n == "." || n == "..")
                    continue;
                struct stat st;
                // lstat, not stat: a symbolic link counts as a file of its own size and is never
                // followed.
                ASSERT_EQ(lstat((path + "/" + n).c_str(), &st), 0);
                // Subfolders add nothing to the direct sums; their totals live in their own rows.
                if (S_ISDIR(st.st_mode)) {
                    ++subfolders;
                    Folder(path + "/" + n, n, index, depth + 1, 0);
                    continue;
                }
                const double size = static_cast<double>(st.st_size);
                // Allocation is rounded per file: ten 100-byte files at cluster 4096 show 1000
                // bytes but 40960 allocated.
                const double alloc = RoundUpToClusters(size, cluster);
                bytes += size;
                allocated += alloc;
                ++files;
                if (showFiles)
                    events.push_back({'A', EntryKind::File, n, next++, index, depth + 1, kImagePage, size, alloc, 1});
            }
            closedir(dir);
        }
        events.push_back({'D', EntryKind::Folder, {}, index, 0, 0, 0, bytes, allocated, files});
        // A summary needs both subfolders and some allocated space in direct files: a folder of
        // files alone, or one whose only direct files are empty, gets none, and with showFiles the
        // file rows replace it.
        if (subfolders > 0 && allocated > 0 && !showFiles)
            events.push_back({'A', EntryKind::FilesSummary, "Files", next++, index, depth + 1, kImagePage, bytes,
                              allocated, files});
    }
};

// One size serves both as the real cluster, in which clustersCounted is measured, and as the
// rounding of allocated space; RoundingAndClusterCounting sets them apart.
ScanOptions Options(std::uint32_t cluster = 4096)
{
    ScanOptions o;
    o.realClusterSize = cluster;
    o.roundingClusterSize = cluster;
    return o;
}

struct Survey {
    CMorvaneDoc doc;
    ScanCounters counters;
};

// The path is both root and label, so the root record's name is the full path.
std::unique_ptr<Survey> SurveyDoc(const std::string& path, ScanOptions options = Options())
{
    auto s = std::make_unique<Survey>();
    DocumentSink sink(s->doc);
    s->counters = ScanFolder(path, path, options, sink);
    return s;
}

// Record index of the entry whose parent is `parent` and whose name is `name`.
std::int32_t Find(const CMorvaneDoc& doc, std::int32_t parent, std::string_view name)
{
    // Linear scan returning the first match; -1 means no record has that parent and name.
    for (std::size_t i = 0; i < doc.records.size(); ++i)
        if (doc.records[i].parentIndex == parent && doc.Name(doc.records[i]) == name)
            return static_cast<std::int32_t>(i);
    return -1;
}

// With files shown one by one: every folder's totals are the sums over its
// file entries and subfolders; the counters match the entries.
void ExpectConsistent(const CMorvaneDoc& doc, const ScanCounters& counters)
{
    // Rebuilds each folder's totals from its direct children and compares them with what the
    // document stored.
    const std::size_t n = doc.records.size();
    std::vector<double> bytes(n, 0), allocated(n, 0);
    std::vector<std::int32_t> files(n, 0);
    std::int32_t folders = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const FolderRecord& r = doc.records[i];
        // Records are stored parent before child, so every parentIndex points backwards and depth
        // grows by exactly one per level.
        ASSERT_LT(r.parentIndex, static_cast<std::int32_t>(i));
        ASSERT_EQ(r.depth, doc.records[r.parentIndex].depth + 1);
        // A record is a folder unless its image is a file image; the root at index 0 is left out,
        // as counters.folders leaves it out.
        const bool folder = !IsFileImage(doc.tree.Image(r.treeItem));
        folders += folder;
        bytes[r.parentIndex] += r.totalBytes;
        allocated[r.parentIndex] += r.allocatedBytes;
        files[r.parentIndex] += r.fileCount;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const FolderRecord& r = doc.records[i];
        // File records carry their own size, not a sum of children, so they have nothing to check.
        if (IsFileImage(doc.tree.Image(r.treeItem)))
            continue;
        EXPECT_DOUBLE_EQ(r.totalBytes, bytes[i]) << doc.Name(r);
        EXPECT_DOUBLE_EQ(r.allocatedBytes, allocated[i]) << doc.Name(r);
        EXPECT_EQ(r.fileCount, files[i]) << doc.Name(r);
    }
    EXPECT_EQ(doc.records[0].fileCount, counters.files);
    EXPECT_EQ(folders, counters.folders);
}

// A tree with some of everything: nested folders, empty folders, files of
// several sizes, folders with files only.
void MakeMixedTree(const std::string& root, int folders, int files)
{
    std::vector<std::string> dirs{root};
    unsigned x = 12345;
    // A fixed linear congruential generator seeded with 12345 builds the same tree on every run,
    // so a failure reproduces.
    auto rnd = [&x](unsigned n) { x = x * 1103515245u + 12345u; return (x >> 8) % n; };
    for (int i = 0; i < folders; ++i) {
        // Each new folder goes under a randomly chosen existing one, giving nesting of varied
        // depth and leaving some folders empty.
        dirs.push_back(dirs[rnd(dirs.size())] + "/d" + std::to_string(i));
        test::MakeDirs(dirs.back());
    }
    for (int i = 0; i < files; ++i)
        WriteFile(dirs[rnd(dirs.size())] + "/f" + std::to_string(i), rnd(3) == 0 ? 0 : rnd(9000));
}

TEST(RoundUpToClustersTest, Cases)
{
    // Worked case: 5e9 / 4096 = 1220703.125 clusters, rounded up to 1220704, times 4096 gives
    // 5000003584. A cluster of 0 or 1 leaves the size as it is, and 1e15 + 1 still rounds exactly
    // to the next 512 in a double.
    struct Case {
        double size;
        std::uint32_t cluster;
        double expected;
    } cases[] = {
        {1, 4096, 4096},         {0, 4096, 0},       {4096, 4096, 4096},   {4097, 4096, 8192},
        {5e9, 4096, 5000003584}, {1, 32768, 32768},  {12345, 0, 12345},    {12345, 1, 12345},
        {1e15 + 1, 512, 1e15 + 512},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundUpToClusters(c.size, c.cluster), c.expected) << c.size << " / " << c.cluster;
}

TEST(ScannerTest, SameOrderAsPlainWalkForEveryThreadCount)
{
    TempDir dir;
    MakeMixedTree(dir.Path(), 150, 1200);
    // The reference is built once per display mode and must match the scanner event for event,
    // index and depth included, at each reader count.
    for (bool showFiles : {false, true}) {
        ReferenceWalk ref;
        ref.showFiles = showFiles;
        // Label "ROOT", no parent and image 3, matching rootImage set below.
        ref.Folder(dir.Path(), "ROOT", -1, 0, 3);
        for (unsigned threads : {1u, 2u, 4u, 7u}) {
            RecordingSink sink;
            ScanOptions o = Options();
            o.showFiles = showFiles;
            o.readThreads = threads;
            o.rootImage = 3;
            const ScanCounters c = ScanFolder(dir.Path(), "ROOT", o, sink);
            ASSERT_EQ(sink.events, ref.events) << "threads " << threads << " files " << showFiles;
            EXPECT_EQ(c.files, 1200);
            EXPECT_EQ(c.folders, 150);
            double allocated = 0;
            for (const Event& e : ref.events)
                allocated += e.what == 'D' ? e.allocated : 0;
            // clustersCounted is the sum of every direct allocation in 4096-byte clusters; each
            // allocation is already a multiple of 4096, so the division is exact.
            EXPECT_EQ(c.clustersCounted, static_cast<std::uint64_t>(allocated / 4096));
        }
    }
}

// Readers run ahead of a slow sink only so far; once that look-ahead is full
// they wait until most of it has been taken, then go on. Thousands of small
// folders fill it many times over while the sink stalls at the start. A
// single reader that finds nothing more to take wakes the assembler itself.
TEST(ScannerTest, ASlowSinkGetsTheWholeWalkInOrder)
{
    TempDir dir;
    // 30 folders a0..a29, each with 100 subfolders b0..b99 holding one file of a * 100 + b bytes:
    // 3000 files and 30 + 3000 = 3030 folders.
    for (int a = 0; a < 30; ++a)
        for (int b = 0; b < 100; ++b) {
            const std::string folder = dir.Path() + "/a" + std::to_string(a) + "/b" + std::to_string(b);
            test::MakeDirs(folder);
            WriteFile(folder + "/f", static_cast<std::size_t>(a * 100 + b));
        }
    ReferenceWalk ref;
    ref.Folder(dir.Path(), "ROOT", -1, 0, 3);
    for (unsigned threads : {1u, 2u, 4u}) {
        RecordingSink sink;
        // Stalls 300 ms at the first folder entered after the root, while readers keep listing
        // ahead of it.
        sink.pauseAtFolder = 2;
        sink.pause = std::chrono::milliseconds(300);
        ScanOptions o = Options();
        o.readThreads = threads;
        o.rootImage = 3;
        const ScanCounters c = ScanFolder(dir.Path(), "ROOT", o, sink);
        ASSERT_EQ(sink.events, ref.events) << "threads " << threads;
        EXPECT_EQ(c.files, 3000);
        EXPECT_EQ(c.folders, 3030);
    }
}

// Readers of a warm cache run one per core; when listing a folder keeps
// them waiting (a cold disk, here a pause before every listing), the readers
// standing by join in, and the walk is still the same.
TEST(ScannerTest, ReadersStandingByJoinWhenTheDiskIsSlow)
{
    // At least 2, so the check below asks for three or more listing threads even on a single core.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    if (cores >= 16)
        GTEST_SKIP() << "no reader stands by on " << cores << " cores";
    TempDir dir;
    MakeMixedTree(dir.Path(), 300, 600);
    ReferenceWalk ref;
    ref.Folder(dir.Path(), "ROOT", -1, 0, 3);

    std::mutex mutex;
    std::set<std::thread::id> readers;
    // Calls to beforeListing on the thread that called ScanFolder are left out, so readers holds
    // only other threads.
    const std::thread::id assembler = std::this_thread::get_id();
    RecordingSink sink;
    ScanOptions o = Options();
    o.rootImage = 3;
    // Slows every listing by 2 ms and records each distinct thread that lists a folder.
    o.beforeListing = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex);
        if (std::this_thread::get_id() != assembler)
            readers.insert(std::this_thread::get_id());
    };
    const ScanCounters c = ScanFolder(dir.Path(), "ROOT", o, sink);
    ASSERT_EQ(sink.events, ref.events);
    EXPECT_EQ(c.folders, 300);
    // More distinct listing threads than cores shows that readers beyond one per core joined in.
    EXPECT_GT(readers.size(), cores);
}

TEST(ScannerTest, DocumentTotalsAreConsistent)
{
    TempDir dir;
    MakeMixedTree(dir.Path(), 60, 500);
    for (bool showFiles : {false, true}) {
        ScanOptions o = Options();
        o.showFiles = showFiles;
        auto s = SurveyDoc(dir.Path(), o);
        EXPECT_EQ(s->counters.files, 500);
        EXPECT_EQ(s->counters.folders, 60);
        EXPECT_EQ(s->doc.Name(s->doc.records[0]), dir.Path());
        if (showFiles) {
            ExpectConsistent(s->doc, s->counters);
            // With file rows shown, no 'Files' summary may appear at any level.
            EXPECT_EQ(Find(s->doc, -1, "Files"), -1);
            for (std::size_t i = 0; i < s->doc.records.size(); ++i)
                EXPECT_NE(s->doc.Name(s->doc.records[i]), "Files");
        }
    }
}

TEST(ScannerTest, EmptyFolderYieldsOnlyTheRoot)
{
    TempDir dir;
    RecordingSink sink;
    const ScanCounters c = ScanFolder(dir.Path(), "label", Options(), sink);
    // An empty root gives exactly its own entry and an all-zero direct-files call; with no cluster
    // totals set, the progress percent is -1.
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0], (Event{'A', EntryKind::Folder, "label", 0, -1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sink.events[1], (Event{'D', EntryKind::Folder, {}, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.files, 0);
    EXPECT_EQ(c.folders, 0);
    EXPECT_EQ(sink.entered, std::vector<std::string>{dir.Path()});
    EXPECT_EQ(sink.percents, std::vector<int>{-1});
}

TEST(ScannerTest, FilesSummaryRules)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> files; // relative path, size (-1: folder)
        bool expectFiles;
        double bytes;
    } cases[] = {
        {"files without subfolders", {{"a", 10}, {"b", 20}}, false, 0},
        {"one subfolder and one file", {{"sub", -1}, {"a", 10}}, true, 10},
        {"subfolder and empty files", {{"sub", -1}, {"a", 0}, {"b", 0}}, false, 0},
        {"subfolder with files only inside", {{"sub/x", 5}}, false, 0},
        {"subfolder, empty and non-empty file", {{"sub", -1}, {"a", 0}, {"b", 7}}, true, 7},
    };
    // Each case builds its own tree, so a summary can only come from the root's direct files.
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& [rel, size] : c.files) {
            if (size < 0)
                test::MakeDirs(dir / rel);
            else
                WriteFile(dir / rel, size);
        }
        auto s = SurveyDoc(dir.Path());
        const std::int32_t files = Find(s->doc, 0, "Files");
        EXPECT_EQ(files >= 0, c.expectFiles) << c.what;
        if (files >= 0) {
            const FolderRecord& r = s->doc.records[files];
            EXPECT_EQ(r.totalBytes, c.bytes) << c.what;
            // A non-empty file of at most 4096 bytes rounds to one cluster and empty files add
            // none: 0 + 7 bytes gives 4096.
            EXPECT_EQ(r.allocatedBytes, 4096) << c.what;
            EXPECT_EQ(r.depth, 1);
            // The summary takes the last index, after every record of the root's subtree.
            EXPECT_EQ(static_cast<std::size_t>(files), s->doc.records.size() - 1) << "follows the subtree";
            EXPECT_EQ(s->doc.tree.Image(r.treeItem), kImagePage);
        }
        // No summary anywhere below the root either.
        for (std::size_t i = 1; i < s->doc.records.size(); ++i)
            if (static_cast<std::int32_t>(i) != files) {
                EXPECT_NE(s->doc.Name(s->doc.records[i]), "Files") << c.what;
            }
    }
}

TEST(ScannerTest, RoundingAndClusterCounting)
{
    TempDir dir;
    WriteFile(dir / "one", 1);
    WriteFile(dir / "zero", 0);
    WriteSparseFile(dir / "big", 5000000000ULL);
    {
        auto s = SurveyDoc(dir.Path());
        const FolderRecord& root = s->doc.records[0];
        // 1 + 0 + 5000000000 bytes; allocated is 4096 for the 1-byte file, 0 for the empty one and
        // 1220704 clusters for the sparse one.
        EXPECT_EQ(root.totalBytes, 5000000001.0);
        EXPECT_EQ(root.allocatedBytes, 4096 + 5000003584.0);
        EXPECT_EQ(root.fileCount, 3);
        // One cluster for the 1-byte file plus 1220704 for the big one.
        EXPECT_EQ(s->counters.clustersCounted, 1u + 5000003584ULL / 4096);
    }
    {
        TempDir one;
        WriteFile(one / "one", 1);
        ScanOptions o = Options(4096);
        // Rounding to 32768 while the real cluster is 4096: the 1-byte file shows 32768 allocated,
        // and clustersCounted measures that in real clusters, 32768 / 4096 = 8.
        o.roundingClusterSize = 32768;
        auto s = SurveyDoc(one.Path(), o);
        EXPECT_EQ(s->doc.records[0].allocatedBytes, 32768);
        EXPECT_EQ(s->doc.records[0].totalBytes, 1);
        EXPECT_EQ(s->counters.clustersCounted, 8u);
    }
    {
        ScanOptions o = Options(0); // unknown cluster size: plain sizes
        auto s = SurveyDoc(dir.Path(), o);
        // With cluster 0 allocation equals bytes: 1 + 0 + 5000000000.
        EXPECT_EQ(s->doc.records[0].allocatedBytes, 5000000001.0);
    }
}

TEST(ScannerTest, ShowFilesGivesEveryFileAnEntry)
{
    TempDir dir;
    WriteFile(dir / "a", 100);
    WriteFile(dir / "sub/b", 0);
    ScanOptions o = Options();
    o.showFiles = true;
    auto s = SurveyDoc(dir.Path(), o);
    // Root, a, sub and sub/b.
    ASSERT_EQ(s->doc.records.size(), 4u);
    const std::int32_t sub = Find(s->doc, 0, "sub");
    const std::int32_t a = Find(s->doc, 0, "a");
    const std::int32_t b = Find(s->doc, sub, "b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(s->doc.records[a].fileCount, 1);
    EXPECT_EQ(s->doc.records[a].totalBytes, 100);
    EXPECT_EQ(s->doc.records[a].allocatedBytes, 4096);
    EXPECT_EQ(s->doc.records[b].fileCount, 1);
    EXPECT_EQ(s->doc.records[b].depth, 2);
    EXPECT_EQ(s->doc.tree.Image(s->doc.records[b].treeItem), kImagePage);
    // The root counts a and sub/b; sub counts only b.
    EXPECT_EQ(s->doc.records[0].fileCount, 2);
    EXPECT_EQ(s->doc.records[sub].fileCount, 1);
}

TEST(ScannerTest, HardLinksCountOnce)
{
    TempDir dir;
    WriteFile(dir / "a/first", 10000);
    test::MakeDirs(dir / "b");
    // One inode under three names: a/first, b/second and a/third.
    ASSERT_EQ(link((dir / "a/first").c_str(), (dir / "b/second").c_str()), 0);
    ASSERT_EQ(link((dir / "a/first").c_str(), (dir / "a/third").c_str()), 0);
    ScanOptions o = Options();
    o.showFiles = true;
    auto s = SurveyDoc(dir.Path(), o);
    EXPECT_EQ(s->doc.records[0].totalBytes, 10000);
    // 10000 bytes round up to three 4096-byte clusters, 12288, counted once for all three names,
    // while fileCount still counts each name.
    EXPECT_EQ(s->doc.records[0].allocatedBytes, 12288);
    EXPECT_EQ(s->doc.records[0].fileCount, 3);
    EXPECT_EQ(s->counters.files, 3);
    // The first name met in the walk carries the size.
    const double a = s->doc.records[Find(s->doc, 0, "a")].totalBytes;
    const double b = s->doc.records[Find(s->doc, 0, "b")].totalBytes;
    // Which folder carries the size depends on walk order, so only the sum is fixed.
    EXPECT_EQ(a + b, 10000);
    ExpectConsistent(s->doc, s->counters);
}

TEST(ScannerTest, ManyHardLinkedFilesEachCountOnce)
{
    // Thousands of files with a second name in another folder (as a copy
    // made with links leaves them): the set of those seen grows many times.
    TempDir dir;
    test::MakeDirs(dir / "b");
    for (int i = 0; i < 3000; ++i) {
        // Appended, not "f" + ...: GCC 12 reports a false memcpy overlap there.
        std::string name(1, 'f');
        name += std::to_string(i);
        WriteFile(dir / ("a/" + name), static_cast<std::uint64_t>(i % 7 + 1));
        ASSERT_EQ(link((dir / ("a/" + name)).c_str(), (dir / ("b/" + name)).c_str()), 0);
    }
    ScanOptions o = Options();
    // Rounding to 1 leaves allocation equal to size, so only byte totals matter here.
    o.roundingClusterSize = 1;
    auto s = SurveyDoc(dir.Path(), o);
    // 428 rounds of 1..7 bytes (28 each) and 1+2+3+4 bytes: 11,994 bytes once.
    EXPECT_EQ(s->doc.records[0].totalBytes, 11994);
    EXPECT_EQ(s->counters.files, 6000); // every name is a file
    const double a = s->doc.records[Find(s->doc, 0, "a")].totalBytes;
    const double b = s->doc.records[Find(s->doc, 0, "b")].totalBytes;
    EXPECT_EQ(a + b, 11994);
}

TEST(ScannerTest, SymbolicLinksAreNotFollowed)
{
    TempDir dir;
    WriteFile(dir / "target/big", 50000);
    // Four links: to a folder, to a file, to nothing, and one back to its own folder.
    ASSERT_EQ(symlink("target", (dir / "dirlink").c_str()), 0);
    ASSERT_EQ(symlink("target/big", (dir / "filelink").c_str()), 0);
    ASSERT_EQ(symlink("nowhere/at/all", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink(".", (dir / "target/self").c_str()), 0);
    ScanOptions o = Options();
    o.showFiles = true;
    auto s = SurveyDoc(dir.Path(), o);
    const std::int32_t link = Find(s->doc, 0, "dirlink");
    ASSERT_GE(link, 0);
    EXPECT_TRUE(IsFileImage(s->doc.tree.Image(s->doc.records[link].treeItem)));
    // A link's size is the length of its target text: 'target/big' is 10 bytes, 'nowhere/at/all'
    // 14 and '.' 1.
    EXPECT_EQ(s->doc.records[link].totalBytes, 6); // "target"
    EXPECT_EQ(s->doc.records[Find(s->doc, 0, "filelink")].totalBytes, 10);
    EXPECT_EQ(s->doc.records[Find(s->doc, 0, "dangling")].totalBytes, 14);
    EXPECT_EQ(s->doc.records[0].totalBytes, 50000 + 6 + 10 + 14 + 1);
    // Only target is a folder; the files are big and the four links.
    EXPECT_EQ(s->counters.folders, 1);
    EXPECT_EQ(s->counters.files, 5);
}

TEST(ScannerTest, CompressedSizeIsTheOccupiedSpace)
{
    TempDir dir;
    WriteSparseFile(dir / "sparse", 6ULL << 30); // over 4 GiB, no data blocks
    WriteFile(dir / "dense", 10000);
    struct stat sparse, dense;
    ASSERT_EQ(lstat((dir / "sparse").c_str(), &sparse), 0);
    ASSERT_EQ(lstat((dir / "dense").c_str(), &dense), 0);
    {
        auto s = SurveyDoc(dir.Path());
        // Without countCompressed the apparent sizes count: 6 GiB + 10000.
        EXPECT_EQ(s->doc.records[0].totalBytes, double(6ULL << 30) + 10000);
    }
    ScanOptions o = Options();
    o.countCompressed = true;
    auto s = SurveyDoc(dir.Path(), o);
    // countCompressed switches to st_blocks * 512, so the sparse file adds almost nothing and the
    // total stays under 1 MiB.
    EXPECT_EQ(s->doc.records[0].totalBytes, double(sparse.st_blocks + dense.st_blocks) * 512);
    EXPECT_LT(s->doc.records[0].totalBytes, 1 << 20);
    EXPECT_EQ(s->doc.records[0].fileCount, 2);
}

TEST(ScannerTest, OddNamesKeepTheirBytes)
{
    TempDir dir;
    // Commas, quotes, a newline, non-ASCII text, bytes that are not valid UTF-8, leading dots and
    // dash, and a tab must all come through unchanged.
    const std::vector<std::string> names = {"a,b", "say \"hi\"", "line\nbreak", "日本語のﾌｧｲﾙ", std::string("bad\xff\xfe", 5),
                                            "...", ".hidden", "-dash", "tab\there"};
    for (const std::string& n : names)
        WriteFile(dir / n, 3);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0); // a system entry: a file of size 0
    // A folder with an odd name must still be entered and its content found.
    test::MakeDirs(dir / "フォルダ\xc3");
    WriteFile(dir / "フォルダ\xc3/inner", 5);
    ScanOptions o = Options();
    o.showFiles = true;
    auto s = SurveyDoc(dir.Path(), o);
    for (const std::string& n : names)
        EXPECT_GE(Find(s->doc, 0, n), 0) << n;
    const std::int32_t folder = Find(s->doc, 0, "フォルダ\xc3");
    ASSERT_GE(folder, 0);
    EXPECT_GE(Find(s->doc, folder, "inner"), 0);
    EXPECT_GE(Find(s->doc, 0, "pipe"), 0);
    // The nine names plus the fifo and inner.
    EXPECT_EQ(s->counters.files, static_cast<std::int32_t>(names.size()) + 2);
    // Nine names of 3 bytes plus inner's 5; the fifo adds 0.
    EXPECT_EQ(s->doc.records[0].totalBytes, 3.0 * names.size() + 5);
}

TEST(ScannerTest, DotDotDotIsAFolder)
{
    TempDir dir;
    // '...' is an ordinary name, not '.' or '..'; hidden folders .a and .a/.b are entered too,
    // giving 3 folders and 20 + 30 bytes.
    WriteFile(dir / ".../x", 20);
    WriteFile(dir / ".a/.b/z", 30);
    auto s = SurveyDoc(dir.Path());
    const std::int32_t dots = Find(s->doc, 0, "...");
    ASSERT_GE(dots, 0);
    EXPECT_EQ(s->doc.records[dots].totalBytes, 20);
    EXPECT_EQ(s->doc.records[0].totalBytes, 50);
    EXPECT_EQ(s->counters.folders, 3);
}

// A chain of `segment` folders below `root`, `levels` deep, with the file
// `file` holding `content` in the deepest one. Built level by level through
// descriptors, so neither the path length nor the number of open descriptors
// limits it.
void MakeChain(const std::string& root, int levels, const std::string& segment = "d",
               const char* file = "f", std::string_view content = "x")
{
    // The ASSERT macros return from this helper, not from the calling test, so a failed build
    // still lets the test go on.
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(fd, segment.c_str(), 0755), 0);
        const int next = openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int leaf = openat(fd, file, O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(leaf, 0);
    ASSERT_EQ(write(leaf, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(leaf);
    close(fd);
}

TEST(ScannerTest, PathsLongerThanPathMax)
{
    TempDir dir;
    const std::string segment(200, 'n');
    // 40 × (200 + 1) bytes is far beyond PATH_MAX.
    const int levels = 40; // 8000 bytes of path
    MakeChain(dir.Path(), levels, segment, "deep.txt", "12345");

    RecordingSink sink;
    ScanOptions o = Options();
    o.showFiles = true;
    const ScanCounters c = ScanFolder(dir.Path(), dir.Path(), o, sink);
    EXPECT_EQ(c.folders, levels);
    EXPECT_EQ(c.files, 1);
    // With files shown, events run root, the 40 folders, then the file, before any direct-files
    // row: index levels + 1 is the file, at depth 41.
    const Event& deep = sink.events[levels + 1];
    EXPECT_EQ(deep.name, "deep.txt");
    EXPECT_EQ(deep.depth, levels + 1);
    EXPECT_EQ(deep.bytes, 5);
    // The deepest entered path is reported whole.
    EXPECT_GT(sink.entered.back().size(), 8000u);

    CMorvaneDoc doc;
    DocumentSink docSink(doc);
    ScanFolder(dir.Path(), dir.Path(), o, docSink);
    EXPECT_EQ(doc.records[0].totalBytes, 5);
    // records[levels] is the deepest folder; its 5 bytes are carried up to the root.
    EXPECT_EQ(doc.records[levels].totalBytes, 5);
}

TEST(ScannerTest, UnreadableFolderKeepsItsEntry)
{
    TempDir dir;
    // The root must stay traversable for the unprivileged child.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    WriteFile(dir / "open/a", 100);
    WriteFile(dir / "closed/secret", 5000);
    WriteFile(dir / "closed/deeper/more", 5000);
    WriteFile(dir / "top", 1);
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0), 0);
    const std::string root = dir.Path();
    // Runs without root privileges, since root reads a mode-0 folder anyway; the lambda's result
    // decides the status checked below.
    const int status = test::RunUnprivileged([&root] {
        CMorvaneDoc doc;
        DocumentSink sink(doc);
        const ScanCounters c = ScanFolder(root, root, Options(), sink);
        const std::int32_t closed = Find(doc, 0, "closed");
        // closed is shown with zero totals and nothing below it; folders are open and closed,
        // files open/a and top, 100 + 1 bytes.
        return closed > 0 && doc.records[closed].totalBytes == 0 && doc.records[closed].fileCount == 0
               && c.folders == 2 && c.files == 2 && doc.records[0].totalBytes == 101
               && Find(doc, closed, "deeper") < 0;
    });
    EXPECT_EQ(status, 0);
    // Restores the mode so TempDir can remove the tree.
    chmod((dir / "closed").c_str(), 0755);
}

TEST(ScannerTest, RootThatCannotBeOpened)
{
    TempDir dir;
    WriteFile(dir / "plain", 10);
    // A missing path and a regular file both fail to open as folders.
    for (const std::string& path : {dir / "missing", dir / "plain"}) {
        RecordingSink sink;
        const ScanCounters c = ScanFolder(path, "x", Options(), sink);
        // Still the labelled root entry and its all-zero direct-files row.
        ASSERT_EQ(sink.events.size(), 2u) << path;
        EXPECT_EQ(sink.events[0].name, "x");
        EXPECT_EQ(sink.events[1], (Event{'D', EntryKind::Folder, {}, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(c.files, 0);
        EXPECT_EQ(c.folders, 0);
    }
}

TEST(ScannerTest, AbortAtOnceLeavesTheRoot)
{
    TempDir dir;
    MakeMixedTree(dir.Path(), 20, 100);
    // The flag is set before the scan starts.
    std::atomic<int> flag{1};
    ScanOptions o = Options();
    o.abortFlag = &flag;
    RecordingSink sink;
    const ScanCounters c = ScanFolder(dir.Path(), dir.Path(), o, sink);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[1], (Event{'D', EntryKind::Folder, {}, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.files, 0);
    EXPECT_EQ(c.folders, 0);
}

// Counts every entry in /proc/self/fd, '.', '..' and the listing's own descriptor included; those
// extra three are the same on each call, so two counts compare correctly.
std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

TEST(ScannerTest, AbortInTheMiddleKeepsTotalsConsistent)
{
    TempDir dir;
    // Counted before any scan, to check after all eight scans that none left a descriptor open.
    const std::size_t descriptors = OpenDescriptors();
    MakeMixedTree(dir.Path(), 300, 3000);
    for (int after : {2, 50, 700, 2000}) {
        for (bool showFiles : {true, false}) {
            std::atomic<int> flag{0};
            ScanOptions o = Options();
            o.abortFlag = &flag;
            o.showFiles = showFiles;
            RecordingSink rec;
            rec.abortAfter = after;
            rec.flag = &flag;
            CMorvaneDoc doc;
            DocumentSink docSink(doc);
            TeeSink tee(rec, docSink);
            const ScanCounters c = ScanFolder(dir.Path(), dir.Path(), o, tee);
            // Every folder entered gets its direct files exactly once.
            std::map<std::int32_t, int> direct;
            std::int32_t folderEntries = 0;
            for (const Event& e : rec.events) {
                if (e.what == 'D')
                    ++direct[e.index];
                else if (e.kind == EntryKind::Folder)
                    ++folderEntries;
            }
            // Every folder shown, even after the abort, gets exactly one direct-files row.
            EXPECT_EQ(static_cast<std::int32_t>(direct.size()), folderEntries);
            for (const auto& [index, n] : direct)
                EXPECT_EQ(n, 1) << index;
            // Without file rows the walk may end before the countdown runs out; when files are
            // shown or the flag fired, the abort must have cut the file count.
            if (showFiles || flag.load() != 0) {
                EXPECT_EQ(flag.load(), 1);
                EXPECT_LT(c.files, 3000) << after;
                if (showFiles) { // closing a folder adds no entry when files are shown
                    EXPECT_EQ(rec.events.size() - direct.size(), static_cast<std::size_t>(after));
                }
            }
            // The root entry is not counted among folders.
            EXPECT_EQ(folderEntries - 1, c.folders);
            if (showFiles)
                ExpectConsistent(doc, c);
            else
                EXPECT_EQ(doc.records[0].fileCount, c.files);
        }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "every directory descriptor is closed";
}

TEST(ScannerTest, ProgressPercentOfUsedClusters)
{
    TempDir dir;
    WriteFile(dir / "a/x", 8192);
    WriteFile(dir / "b/y", 8192);
    ScanOptions o = Options();
    // Used clusters: 10 - 6 = 4.
    o.totalClusters = 10;
    o.freeClusters = 6; // 4 used
    RecordingSink sink;
    ScanFolder(dir.Path(), dir.Path(), o, sink);
    // Three folders are entered: root, a and b. Each 8192-byte file takes 2 clusters, so percents
    // go 0 at the root, 0 at the second folder with nothing counted yet, and 50 at the third after
    // the first one's 2 of 4.
    ASSERT_EQ(sink.percents.size(), 3u);
    EXPECT_EQ(sink.percents[0], 0);
    EXPECT_EQ(sink.percents[1], 0);
    EXPECT_EQ(sink.percents[2], 50);
    // Entered paths are full paths below the root.
    EXPECT_EQ(sink.entered[1].substr(0, dir.Path().size() + 1), dir.Path() + "/");
}

TEST(ScannerTest, MountPointsAndLoopsAreNotEntered)
{
    TempDir dir;
    WriteFile(dir / "mnt/under", 7777);
    WriteFile(dir / "loop/file", 10);
    WriteFile(dir / "top", 20);
    // Mounting tmpfs needs privilege; the mount hides mnt/under, and inside lands on the new file
    // system.
    if (mount("none", (dir / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount here";
    WriteFile(dir / "mnt/inside", 3000);
    // Binding the root into its own loop folder makes a cycle.
    const bool bound = mount(dir.Path().c_str(), (dir / "loop").c_str(), nullptr, MS_BIND, nullptr) == 0;
    auto s = SurveyDoc(dir.Path());
    // Unmounted before any assertion, so a failing ASSERT cannot leave mounts behind.
    umount2((dir / "mnt").c_str(), MNT_DETACH);
    if (bound)
        umount2((dir / "loop").c_str(), MNT_DETACH);
    const std::int32_t mnt = Find(s->doc, 0, "mnt");
    ASSERT_GE(mnt, 0);
    EXPECT_EQ(s->doc.records[mnt].totalBytes, 0);
    EXPECT_EQ(s->doc.records[mnt].fileCount, 0);
    if (bound) {
        const std::int32_t loop = Find(s->doc, 0, "loop");
        ASSERT_GE(loop, 0);
        EXPECT_EQ(s->doc.records[loop].fileCount, 0);
        // Only top's 20 bytes: neither mounted folder is entered; the two folders counted are mnt
        // and loop.
        EXPECT_EQ(s->doc.records[0].totalBytes, 20);
        EXPECT_EQ(s->counters.folders, 2);
    }
}

// Records the folders left closed, with the reason.
class NotEnteredSink : public RecordingSink {
public:
    void FolderNotEntered(std::string_view path, int error) override { notEntered.emplace_back(path, error); }
    std::vector<std::pair<std::string, int>> notEntered;
};

TEST(ScannerTest, FoldersAtTheDeepestLevelAreShownButNotEntered)
{
    // A chain root/d/d/.../d of `levels` folders with the file f (1 byte) in
    // the last one, walked with every file an entry.
    const struct {
        // A folder at depth deepestLevel is shown but not entered and is reported with kTooDeep,
        // while a file at that depth is still shown: with limit 3 and 6 levels, folders at depths
        // 1 to 3 appear and the third is closed.
        int deepestLevel, levels;
        int maxDepth, folders, files;
        int closedAt; // the level of the folder reported too deep; 0: none
    } cases[] = {
        {3, 6, 3, 3, 0, 3},     // stops at the limit
        {3, 3, 3, 3, 0, 3},     // the last folder at the limit: its file is not seen
        {3, 2, 3, 2, 1, 0},     // the file itself at the limit: all entered
        {1, 4, 1, 1, 0, 1},     // only the root is entered
        {0, 2, 1, 1, 0, 1},     // below 1: taken as 1
        {40000, 3, 4, 3, 1, 0}, // above the 16-bit depth: taken as 32767
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("deepest level " + std::to_string(c.deepestLevel) + ", " + std::to_string(c.levels) + " levels");
        TempDir dir;
        MakeChain(dir.Path(), c.levels);
        NotEnteredSink sink;
        ScanOptions o = Options();
        o.showFiles = true;
        o.deepestLevel = c.deepestLevel;
        const ScanCounters counters = ScanFolder(dir.Path(), dir.Path(), o, sink);

        // Every entry lies one level below its parent.
        std::vector<int> depthOf;
        int maxDepth = 0;
        for (const Event& e : sink.events) {
            if (e.what != 'A')
                continue;
            ASSERT_GE(e.depth, 0) << e;
            if (e.parentIndex >= 0) {
                // depthOf is indexed by entry index, which works because 'A' rows arrive in index
                // order from 0.
                ASSERT_EQ(e.depth, depthOf[e.parentIndex] + 1) << e;
            }
            depthOf.push_back(e.depth);
            maxDepth = std::max(maxDepth, e.depth);
        }
        EXPECT_EQ(maxDepth, c.maxDepth);
        EXPECT_EQ(counters.folders, c.folders);
        EXPECT_EQ(counters.files, c.files);
        std::string closed = dir.Path();
        for (int i = 0; i < c.closedAt; ++i)
            closed += "/d";
        // The closed folder's path is the root followed by closedAt '/d' segments.
        const auto expected = c.closedAt > 0 ? std::vector<std::pair<std::string, int>>{{closed, kTooDeep}}
                                             : std::vector<std::pair<std::string, int>>{};
        EXPECT_EQ(sink.notEntered, expected);
        EXPECT_EQ(counters.notEntered, c.closedAt > 0 ? 1 : 0);
    }
}

TEST(ScannerTest, TheDeepestLevelIsWhatARecordsDepthHolds)
{
    // A record's depth is 16 bits: 32767 levels below the root at most.
    EXPECT_EQ(kDeepestLevel, 32767);
    // The default options allow the full 32767 levels.
    EXPECT_EQ(ScanOptions{}.deepestLevel, 32767);
    EXPECT_EQ(std::numeric_limits<decltype(FolderRecord::depth)>::max(), 32767);
    EXPECT_EQ(std::numeric_limits<decltype(ScanEntry::depth)>::max(), 32767);
}

} // namespace
} // namespace morvane
