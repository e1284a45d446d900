// Where the scanner stops: at mounts of the same file system (bind mounts),
// and under a low limit of open descriptors (exact totals, or a failure with
// the error, and always an end). Each case runs in a child process (a private
// mount table; a limit that cannot be raised again once lowered) watched by
// a watchdog, so a hang fails the test instead of stopping the suite.
#include "platform/volumes.h"
#include "survey/scanner.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

using test::TempDir;
using test::WriteFile;

struct Totals {
    long files = -1;
    long folders = -1;
    double bytes = -1;
    int failure = -1;
    long notEntered = -1;
    bool operator==(const Totals&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Totals& t)
{
    return os << "files=" << t.files << " folders=" << t.folders << " bytes=" << t.bytes << " failure=" << t.failure
              << " notEntered=" << t.notEntered;
}

// Sums the root's totals; may take every free descriptor at entry `hogAt`.
class TotalsSink : public ScanSink {
public:
    void AppendEntry(const ScanEntry& e) override
    {
        if (++m_entries == hogAt && hog)
            hog();
        (void)e;
    }
    void AddDirectFiles(std::int32_t, double bytes, double, std::int32_t) override { total += bytes; }
    void FolderNotEntered(std::string_view path, int error) override
    {
        ++notEntered;
        notEnteredPaths.emplace_back(path);
        (void)error;
    }
    std::vector<std::string> notEnteredPaths;
    std::function<void()> hog;
    int hogAt = 5;
    double total = 0;
    long notEntered = 0;

private:
    int m_entries = 0;
};

std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
        --n;
    }
    return n;
}

Totals Parse(const std::string& text)
{
    Totals t;
    std::istringstream in(text);
    in >> t.files >> t.folders >> t.bytes >> t.failure >> t.notEntered;
    return t;
}

// Limits the child to its open descriptors plus `spare` (soft and hard, so
// the scanner cannot raise it), then surveys `root`.
std::string SurveyWithSpareDescriptors(const std::string& root, std::size_t spare, unsigned threads,
                                       std::function<void(TotalsSink&)> prepare = {})
{
    const rlim_t limit = OpenDescriptors() + spare;
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0)
        return "setrlimit failed";
    ScanOptions o;
    o.readThreads = threads;
    TotalsSink sink;
    if (prepare)
        prepare(sink);
    const ScanCounters c = ScanFolder(root, root, o, sink);
    std::ostringstream out;
    out << c.files << " " << c.folders << " " << sink.total << " " << c.failure << " " << c.notEntered;
    return out.str();
}

// 30 branches of 6 nested folders with a 100-byte file in each, a 100-byte
// file at the top and a chain of 25 folders with 200-byte names (a path
// longer than PATH_MAX) ending in a 7-byte file.
// Files: 1 + 180 + 1 = 182; folders: 30 * (1 + 6) + 25 = 235; bytes: 181 * 100 + 7.
void MakeFixture(const std::string& root)
{
    WriteFile(root + "/top", 100);
    for (int b = 0; b < 30; ++b) {
        std::string path = root + "/b" + std::to_string(b);
        for (int level = 0; level < 6; ++level) {
            path += "/l" + std::to_string(level);
            WriteFile(path + "/f", 100);
        }
    }
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string segment(200, 'z');
    for (int i = 0; i < 25; ++i) {
        mkdirat(fd, segment.c_str(), 0755);
        const int next = openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    const int leaf = openat(fd, "deep", O_WRONLY | O_CREAT, 0644);
    (void)!write(leaf, "1234567", 7);
    close(leaf);
    close(fd);
}

const Totals kComplete{182, 235, 18107, 0, 0};

TEST(ScannerBoundariesTest, LowDescriptorLimitGivesExactTotalsOrFails)
{
    TempDir dir;
    MakeFixture(dir.Path());
    struct Case {
        std::size_t spare;
        unsigned threads;
        Totals expected;
    } cases[] = {
        // Not even two descriptors for the walk: it fails at once with the error.
        {0, 0, {0, 0, 0, EMFILE, 0}},
        {1, 4, {0, 0, 0, EMFILE, 0}},
        // Two or more: every folder reached, whatever the readers' count.
        {2, 0, kComplete},  {3, 4, kComplete},  {4, 1, kComplete},  {5, 0, kComplete},
        {8, 4, kComplete},  {13, 8, kComplete}, {40, 0, kComplete}, {61, 4, kComplete},
    };
    for (const Case& c : cases) {
        const std::string root = dir.Path();
        const std::string out =
            test::RunInChild([&] { return SurveyWithSpareDescriptors(root, c.spare, c.threads); });
        ASSERT_NE(out, "HUNG") << "spare " << c.spare << " threads " << c.threads;
        EXPECT_EQ(Parse(out), c.expected) << "spare " << c.spare << " threads " << c.threads << ": " << out;
    }
}

// Something else in the process takes every free descriptor, before the walk
// opens the root (entry 1) or after it has begun (entry 5): the walk waits
// for a descriptor and completes when they come back, or fails with EMFILE
// when they never do. No folder is ever taken for unreadable.
TEST(ScannerBoundariesTest, DescriptorsTakenDuringTheWalk)
{
    TempDir dir;
    MakeFixture(dir.Path());
    struct Case {
        bool giveBack;
        int hogAt;
        unsigned threads;
    } cases[] = {
        {true, 1, 1}, {true, 5, 1}, {true, 5, 4}, {false, 1, 1}, {false, 1, 4}, {false, 5, 4},
    };
    for (const Case& c : cases) {
        const std::string root = dir.Path();
        const std::string out = test::RunInChild([&] {
            return SurveyWithSpareDescriptors(root, 40, c.threads, [c](TotalsSink& sink) {
                sink.hogAt = c.hogAt;
                sink.hog = [c] {
                    auto* taken = new std::vector<int>;
                    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                        taken->push_back(fd);
                    if (c.giveBack) {
                        std::thread([taken] {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            for (int fd : *taken)
                                close(fd);
                        }).detach();
                    }
                };
            });
        });
        const std::string label = "give back " + std::to_string(c.giveBack) + " at " + std::to_string(c.hogAt)
                                  + " threads " + std::to_string(c.threads) + ": " + out;
        ASSERT_NE(out, "HUNG") << label;
        const Totals t = Parse(out);
        EXPECT_EQ(t.notEntered, 0) << label;
        if (c.giveBack) {
            EXPECT_EQ(t, kComplete) << label;
        } else if (c.hogAt == 1) {
            // Not even the root could be opened.
            EXPECT_EQ(t, (Totals{0, 0, 0, EMFILE, 0})) << label;
        } else {
            // Readers may have listed everything before the descriptors went.
            EXPECT_TRUE(t == kComplete || (t.failure == EMFILE && t.files < kComplete.files)) << label;
        }
    }
}

// A folder bind-mounted below the root lies on the same file system (same
// device number) but is another mount: shown with zero totals, not entered,
// not reported; the folder it was bound from counts as usual.
TEST(ScannerBoundariesTest, BindMountsOfTheSameFileSystemAreNotEntered)
{
    TempDir dir;
    WriteFile(dir / "root/data/big", 50000);
    WriteFile(dir / "root/top", 10);
    test::MakeDirs(dir / "root/view");
    test::MakeDirs(dir / "root/deeper/view2");
    WriteFile(dir / "outside/other", 777);
    const std::string root = dir / "root";
    struct Case {
        std::string source, target;
    } cases[] = {
        {root + "/data", root + "/view"},              // a sibling bound below the root
        {dir / "outside", root + "/deeper/view2"},     // from outside, two levels down
        {root + "/data/big", root + "/top"},           // a file bound over a file: a file of its own size
    };
    const std::string failures = test::RunWithPrivateMounts([&] {
        std::string failures;
        for (const Case& c : cases)
            if (mount(c.source.c_str(), c.target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return std::string("SKIP");
        struct stat a {}, b {};
        CHILD_CHECK(stat((root + "/data").c_str(), &a) == 0 && stat((root + "/view").c_str(), &b) == 0);
        CHILD_CHECK(a.st_dev == b.st_dev); // the case the device number cannot tell
        for (unsigned threads : {0u, 1u, 4u}) {
            ScanOptions o;
            o.readThreads = threads;
            TotalsSink sink;
            const ScanCounters c = ScanFolder(root, root, o, sink);
            // data/big 50000 + top (now the bound 50000-byte file) 50000.
            CHILD_CHECK(sink.total == 100000);
            CHILD_CHECK(c.files == 2);
            CHILD_CHECK(c.folders == 4); // data, view, deeper, view2
            CHILD_CHECK(c.notEntered == 0);
            CHILD_CHECK(c.failure == 0);
        }
        return failures;
    });
    if (failures == "SKIP")
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(failures, "");
}

// Without mount ids from the kernel (before 5.8) the mount table tells the
// mount points: a bind mount is found by its device and inode and told from
// the folder it was bound from by its path.
TEST(ScannerBoundariesTest, WithoutKernelMountIdsTheMountTableTellsBindMounts)
{
    TempDir dir;
    WriteFile(dir / "root/data/big", 50000);
    WriteFile(dir / "root/data2/small", 30); // "data" is a prefix of its name
    test::MakeDirs(dir / "root/view");
    test::MakeDirs(dir / "root/deeper/view2");
    WriteFile(dir / "outside/other", 777);
    const std::string root = dir / "root";
    const std::string failures = test::RunWithPrivateMounts([&] {
        std::string failures;
        if (mount((root + "/data").c_str(), (root + "/view").c_str(), nullptr, MS_BIND, nullptr) != 0
            || mount((dir / "outside").c_str(), (root + "/deeper/view2").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("SKIP");
        for (unsigned threads : {1u, 4u}) {
            ScanOptions o;
            o.readThreads = threads;
            o.mountTableOnly = true; // the system's table, read as an old kernel makes the scanner read it
            TotalsSink sink;
            const ScanCounters c = ScanFolder(root, root, o, sink);
            CHILD_CHECK(sink.total == 50030); // data/big and data2/small, nothing through view or view2
            CHILD_CHECK(c.files == 2);
            CHILD_CHECK(c.folders == 5); // data, data2, view, deeper, view2
            CHILD_CHECK(c.notEntered == 0);
        }
        return failures;
    });
    if (failures == "SKIP")
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(failures, "");
}

// The mount table's paths decide, not their likeness: a listed folder is not
// entered, a folder whose name starts with a listed one is, and paths outside
// the root or the root itself change nothing. The table is read only when the
// kernel cannot tell mounts apart.
TEST(ScannerBoundariesTest, MountTablePathsDecideWhatIsAMountPoint)
{
    TempDir dir;
    WriteFile(dir / "root/b/f", 200);
    WriteFile(dir / "root/b2/f", 400);
    WriteFile(dir / "root/a/inner/f", 50);
    WriteFile(dir / "root/a/f", 100);
    const std::string root = dir / "root";
    struct Case {
        bool tableOnly;
        std::vector<std::string> mountPoints;
        double total;
        std::int32_t folders;
    } cases[] = {
        {true, {}, 750, 4},
        {true, {root + "/b"}, 550, 4},
        {true, {root + "/b2"}, 350, 4},
        {true, {root + "/a/inner", root + "/b"}, 500, 4},
        {true, {root + "/a"}, 600, 3}, // a shown, inner never seen
        {true, {root, dir.Path(), "/", dir / "elsewhere/b"}, 750, 4},
        {false, {root + "/b"}, 750, 4}, // the kernel tells: no table
    };
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct statx sx {};
    ASSERT_EQ(statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx), 0);
    close(fd);
    const bool kernelTells = (sx.stx_mask & STATX_MNT_ID) || (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT);
    for (const Case& c : cases) {
        if (!c.tableOnly && !kernelTells)
            continue; // an old kernel: the table is read in every case
        for (unsigned threads : {1u, 4u}) {
            ScanOptions o;
            o.readThreads = threads;
            o.mountTableOnly = c.tableOnly;
            std::vector<MountEntry> table(c.mountPoints.size());
            for (std::size_t i = 0; i < table.size(); ++i)
                table[i].mountPoint = c.mountPoints[i];
            o.mountTable = &table;
            TotalsSink sink;
            const ScanCounters counters = ScanFolder(root, root, o, sink);
            EXPECT_EQ(sink.total, c.total) << c.tableOnly << " " << ::testing::PrintToString(c.mountPoints);
            EXPECT_EQ(counters.folders, c.folders) << ::testing::PrintToString(c.mountPoints);
            EXPECT_EQ(counters.notEntered, 0);
        }
    }
}

} // namespace
} // namespace morvane
