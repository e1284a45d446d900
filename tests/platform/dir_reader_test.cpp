#include "platform/dir_reader.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteText;

void SetTimes(const std::string& path, std::int64_t seconds, long nanoseconds)
{
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(DirReader, EntriesCarryTypeModeOwnerTimeAndSize)
{
    TempDir dir;
    WriteText(dir / "data.txt", "0123456789"); // 10 bytes
    ASSERT_EQ(chmod((dir / "data.txt").c_str(), 0640), 0);
    SetTimes(dir / "data.txt", 1600000000, 123456789);
    MakeDirs(dir / "sub");
    ASSERT_EQ(chmod((dir / "sub").c_str(), 0750), 0);
    SetTimes(dir / "sub", 1000000000, 0);
    ASSERT_EQ(symlink("data.txt", (dir / "link").c_str()), 0); // target name: 8 bytes
    SetTimes(dir / "link", 1200000000, 5);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    SetTimes(dir / "pipe", 0, 0);

    const struct Case {
        const char* name;
        std::uint32_t mode;
        bool isDirectory;
        std::int64_t mtime;
        std::uint32_t mtimeNsec;
        std::uint64_t size; // ~0: not checked (a folder's length is the file system's)
    } cases[] = {
        {"data.txt", S_IFREG | 0640, false, 1600000000, 123456789, 10},
        {"sub", S_IFDIR | 0750, true, 1000000000, 0, ~std::uint64_t(0)},
        {"link", S_IFLNK | 0777, false, 1200000000, 5, 8}, // the link itself, not followed
        {"pipe", S_IFIFO | 0600, false, 0, 0, 0},
    };
    const int fd = OpenDirectoryAt(AT_FDCWD, dir.Path().c_str(), true);
    ASSERT_GE(fd, 0);
    // Without times (the survey's walk) everything else is the same.
    for (StatFields fields : {StatFields::All, StatFields::WithoutTimes}) {
        for (const Case& c : cases) {
            EntryStat st;
            ASSERT_TRUE(StatEntryAt(fd, c.name, st, fields)) << c.name;
            EXPECT_EQ(st.mode, c.mode) << c.name;
            EXPECT_EQ(st.isDirectory, c.isDirectory) << c.name;
            if (fields == StatFields::All) {
                EXPECT_EQ(st.mtime, c.mtime) << c.name;
                EXPECT_EQ(st.mtimeNsec, c.mtimeNsec) << c.name;
            }
            EXPECT_EQ(st.uid, getuid()) << c.name;
            EXPECT_EQ(st.gid, getgid()) << c.name;
            if (c.size != ~std::uint64_t(0)) {
                EXPECT_EQ(st.size, c.size) << c.name;
            }
            struct stat ls {};
            ASSERT_EQ(lstat((dir / c.name).c_str(), &ls), 0);
            EXPECT_EQ(st.ino, ls.st_ino) << c.name;
            EXPECT_EQ(st.dev, ls.st_dev) << c.name;
            EXPECT_EQ(st.nlink, ls.st_nlink) << c.name;
            EXPECT_EQ(st.blocks, static_cast<std::uint64_t>(ls.st_blocks)) << c.name;
        }
    }
    EntryStat st;
    EXPECT_FALSE(StatEntryAt(fd, "missing", st));

    // The same record through an open descriptor.
    const int file = open((dir / "data.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_TRUE(StatFd(file, st));
    EXPECT_EQ(st.mode, S_IFREG | 0640u);
    EXPECT_EQ(st.mtime, 1600000000);
    EXPECT_EQ(st.size, 10u);
    close(file);
    close(fd);
}

TEST(DirReader, ListsEveryNameOnceAcrossManyReads)
{
    // More names than one read of the buffer holds (32 KiB): 300 records of
    // over 200 bytes each.
    TempDir dir;
    std::set<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        std::string name = std::to_string(i) + "-" + std::string(200, 'n');
        WriteText(dir / name, "");
        expected.insert(name);
    }
    MakeDirs(dir / "folder");
    expected.insert("folder");
    const int fd = OpenDirectoryAt(AT_FDCWD, dir.Path().c_str(), true);
    ASSERT_GE(fd, 0);
    std::vector<char> buffer;
    DirStream stream(fd, buffer);
    DirStream::Entry e;
    std::multiset<std::string> seen;
    while (stream.Next(e)) {
        EXPECT_EQ(e.name.data()[e.name.size()], '\0');
        seen.insert(std::string(e.name));
        if (e.name == "folder") {
            EXPECT_NE(e.type, DirStream::Type::Other);
        }
    }
    EXPECT_FALSE(stream.Failed());
    EXPECT_EQ(seen, std::multiset<std::string>(expected.begin(), expected.end())); // no "." or ".."
    close(fd);

    // A link to a folder does not open as a folder unless links are followed.
    ASSERT_EQ(symlink("folder", (dir / "to-folder").c_str()), 0);
    EXPECT_LT(OpenDirectoryAt(AT_FDCWD, (dir / "to-folder").c_str(), false), 0);
    const int followed = OpenDirectoryAt(AT_FDCWD, (dir / "to-folder").c_str(), true);
    EXPECT_GE(followed, 0);
    if (followed >= 0)
        close(followed);
}

} // namespace
} // namespace morvane
