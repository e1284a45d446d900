// Where a backup puts each file, the copies that produce it, and the refusal
// of a destination that overlaps a candidate.
#include "backup/backup_layout.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;

TEST(BackupLayout, TargetPathTable)
{
    struct Case {
        const char* dest;
        const char* candidate;
        const char* file;
        bool full;
        PathSyntax syntax;
        const char* expected;
    };
    const auto P = PathSyntax::Posix;
    const auto W = PathSyntax::Windows;
    const Case cases[] = {
        {"/b", "/data/photos", "/data/photos/a/b.jpg", false, P, "/b/photos/a/b.jpg"},
        {"/b", "/data/photos", "/data/photos/a/b.jpg", true, P, "/b/data/photos/a/b.jpg"},
        {"/b", "/data/photos", "/data/photos", false, P, "/b/photos"},
        {"/b", "/data/photos", "/data/photos", true, P, "/b/data/photos"},
        {"/b", "/", "/etc/x", false, P, "/b/etc/x"},
        {"/b", "/", "/etc/x", true, P, "/b/etc/x"},
        {"/b", "/", "/", false, P, "/b"},
        {"/b", "/data/f.txt", "/data/f.txt", false, P, "/b/f.txt"},
        {"/b", "/data/f.txt", "/data/f.txt", true, P, "/b/data/f.txt"},
        {"/b/", "/data/photos", "/data/photos/x", false, P, "/b/photos/x"},
        {"/", "/data/photos", "/data/photos/x", true, P, "/data/photos/x"},
        {"E:\\Backup", "C:\\data\\photos", "C:\\data\\photos\\a\\b.jpg", false, W, "E:\\Backup\\photos\\a\\b.jpg"},
        {"E:\\Backup", "C:\\data\\photos", "C:\\data\\photos\\a\\b.jpg", true, W, "E:\\Backup\\data\\photos\\a\\b.jpg"},
        {"E:\\Backup", "C:\\", "C:\\x\\y", false, W, "E:\\Backup\\x\\y"},
        {"E:\\Backup", "C:\\", "C:\\x\\y", true, W, "E:\\Backup\\x\\y"},
        {"E:\\Backup", "C:\\data\\f.txt", "C:\\data\\f.txt", false, W, "E:\\Backup\\f.txt"},
        {"E:\\Backup", "C:\\data\\f.txt", "C:\\data\\f.txt", true, W, "E:\\Backup\\data\\f.txt"},
        {"E:\\", "C:\\data\\photos", "C:\\data\\photos\\a", false, W, "E:\\photos\\a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupTargetPath(c.dest, c.candidate, c.file, c.full, c.syntax), c.expected)
            << c.candidate << " " << c.file << " full=" << c.full;
}

TEST(BackupLayout, DriveAndDirectoryParts)
{
    EXPECT_EQ(DrivePart("C:\\data\\photos", PathSyntax::Windows), "C:");
    EXPECT_EQ(DirectoryPart("C:\\data\\photos", PathSyntax::Windows), "\\data\\");
    EXPECT_EQ(DirectoryPart("C:\\", PathSyntax::Windows), "\\");
    EXPECT_EQ(DrivePart("/data/photos", PathSyntax::Posix), "");
    EXPECT_EQ(DirectoryPart("/data/photos", PathSyntax::Posix), "/data/");
    EXPECT_EQ(DirectoryPart("/", PathSyntax::Posix), "/");
    // A trail byte 0x5C of a double-byte character is no separator.
    EXPECT_EQ(DirectoryPart("C:\\d\\\x83\x5c", PathSyntax::Windows), "\\d\\");
}

TEST(BackupLayout, CopyPlanBothSettings)
{
    const std::vector<std::string> cands{"/data/photos", "/music", "/data/f.txt"};
    const auto off = PlanBackupCopy(cands, "/b", false);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].target, "/b");
    EXPECT_EQ(off[0].sources, cands);
    EXPECT_EQ(off[0].mountRoots, cands); // each candidate is where its walk starts
    const auto items = BackupCopyItems(off[0]);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].source, "/data/photos");
    EXPECT_EQ(items[0].target, "/b/photos");
    EXPECT_EQ(items[0].mountRoot, "/data/photos");
    EXPECT_EQ(items[2].target, "/b/f.txt");

    const auto on = PlanBackupCopy(cands, "/b", true);
    ASSERT_EQ(on.size(), 3u);
    EXPECT_EQ(on[0].target, "/b/data");
    EXPECT_EQ(on[0].sources, std::vector<std::string>{"/data/photos"});
    EXPECT_EQ(on[1].target, "/b");
    EXPECT_EQ(on[1].sources, std::vector<std::string>{"/music"});
    EXPECT_EQ(on[2].target, "/b/data");
    EXPECT_EQ(on[2].sources, std::vector<std::string>{"/data/f.txt"});

    EXPECT_TRUE(PlanBackupCopy({}, "/b", false).empty());
    EXPECT_TRUE(PlanBackupCopy({}, "/b", true).empty());
}

TEST(BackupLayout, TheRootStandsForItsEntries)
{
    for (const bool full : {false, true}) {
        const auto plan = PlanBackupCopy({"/"}, "/b", full);
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].target, "/b");
        ASSERT_FALSE(plan[0].sources.empty());
        // The survey walks "/" as one tree: mounts below it are not entered.
        EXPECT_EQ(plan[0].mountRoots, std::vector<std::string>(plan[0].sources.size(), "/"));
        for (const std::string& s : plan[0].sources) {
            EXPECT_NE(s, "/");
            EXPECT_EQ(s.rfind('/'), 0u) << s; // one level below the root
        }
    }
}

TEST(BackupLayout, DestinationOverlapTable)
{
    TempDir dir;
    MakeDirs(dir / "data/photos/in");
    MakeDirs(dir / "other");
    ASSERT_EQ(symlink((dir / "data/photos").c_str(), (dir / "link").c_str()), 0);
    const std::vector<std::string> cands{dir / "data/photos", dir / "music"};
    struct Case {
        std::string dest;
        std::string expected;
    };
    const Case cases[] = {
        {dir / "data/photos", dir / "data/photos"},
        {dir / "data/photos/in", dir / "data/photos"},
        {dir / "data/photos/new/deeper", dir / "data/photos"},
        {dir / "data", dir / "data/photos"},
        {dir.Path(), dir / "data/photos"},
        {"/", dir / "data/photos"},
        {dir / "music/x", dir / "music"},
        {dir / "link/in", dir / "data/photos"},        // through a symbolic link
        {dir / "link/not-yet", dir / "data/photos"},   // not made yet, below a link
        {dir / "data/photosx", ""},
        {dir / "other", ""},
        {dir / "other/new", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindDestinationOverlap(cands, c.dest), c.expected) << c.dest;
}

} // namespace
} // namespace morvane
