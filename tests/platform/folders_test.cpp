/*
 * Tests the folder helpers CurrentFolder, ReadSubfolderNames, CanOpenFolder and GvfsRoot against
 * real temporary trees. ScopedChdir and ScopedEnv change the process-wide current folder and
 * environment for one test and put them back in their destructors. RealPath resolves links with
 * realpath, so expected paths match what the kernel reports. Permission cases run their checks
 * through test::RunUnprivileged, and the test expects status 0.
 */
#include "platform/folders.h"
#include "platform/volumes.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteText;

// The test's current folder while it lives; the old one back afterwards.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& folder)
    {
        char buf[4096];
        // If getcwd fails, for example on a path longer than the buffer, the destructor returns to
        // "/".
        m_old = getcwd(buf, sizeof buf) ? buf : "/";
        // Tests ASSERT on Ok() before relying on the new folder.
        m_ok = chdir(folder.c_str()) == 0;
    }
    // The destructor cannot report a failed chdir, so its result is discarded.
    ~ScopedChdir() { (void)!chdir(m_old.c_str()); }
    bool Ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

// An environment variable set (or unset) while the object lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        // A null value unsets the variable; an empty string sets it to empty, which is different.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Restores the old value, or unsets the variable if it was not set before; a variable that was
    // set to empty counts as set.
    ~ScopedEnv() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }

private:
    // Only the pointer is stored, so the name's storage must outlive the object.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

std::string RealPath(const std::string& path)
{
    // With a null buffer realpath allocates the result, freed below; an empty string means it
    // failed.
    char* real = realpath(path.c_str(), nullptr);
    std::string result = real ? real : "";
    std::free(real);
    return result;
}

TEST(CurrentFolder, IsTheFolderTheProcessIsIn)
{
    TempDir tmp;
    const std::string deep = tmp / "a b/ｶﾀｶﾅ/c";
    MakeDirs(deep);
    ScopedChdir in(deep);
    ASSERT_TRUE(in.Ok());
    int error = -1;
    // $TMPDIR may itself be a link: the kernel answers with the real path.
    EXPECT_EQ(CurrentFolder(&error), RealPath(deep));
    // -1 is a value no errno takes, so it shows the slot was not written.
    EXPECT_EQ(error, -1); // untouched on success
}

TEST(CurrentFolder, DeletedFolderIsAnErrorNotAPath)
{
    TempDir tmp;
    const std::string gone = tmp / "gone";
    MakeDirs(gone);
    ScopedChdir in(gone);
    ASSERT_TRUE(in.Ok());
    // The process stays inside the folder after it is removed.
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    int error = 0;
    EXPECT_EQ(CurrentFolder(&error), "");
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(CurrentFolder(), ""); // without an error slot
}

TEST(CurrentFolder, PathLongerThanTheFirstBuffer)
{
    TempDir tmp;
    // Five components of 200 bytes: about 1000 bytes, beyond the first try.
    std::string deep = tmp.Path();
    for (int i = 0; i < 5; ++i)
        deep += "/" + std::string(200, char('a' + i));
    MakeDirs(deep);
    ScopedChdir in(deep);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(CurrentFolder(), RealPath(deep));
}

TEST(ReadSubfolderNames, FoldersOnlyLinksAreNotFolders)
{
    TempDir tmp;
    MakeDirs(tmp / "top/Photos");
    MakeDirs(tmp / "top/photos");
    MakeDirs(tmp / "top/.hidden");
    MakeDirs(tmp / "top/with space/inner");
    MakeDirs(tmp / "top/line\nbreak");
    // Names with a line break or an unusual byte must come back byte for byte.
    MakeDirs(tmp / "top/bad\xff" "byte");
    WriteText(tmp / "top/file.txt", "x");
    // Links to folders and to files, and the fifo, must all be left out of the names.
    ASSERT_EQ(symlink((tmp / "top/Photos").c_str(), (tmp / "top/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "top/file.txt").c_str(), (tmp / "top/link-to-file").c_str()), 0);
    ASSERT_EQ(mkfifo((tmp / "top/fifo").c_str(), 0600), 0);

    std::vector<std::string> names;
    int error = 0;
    ASSERT_TRUE(ReadSubfolderNames(tmp / "top", names, &error));
    EXPECT_EQ(error, 0);
    // Sorted because directory order is unspecified; Photos and photos are both kept.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {".hidden", "Photos", "bad\xff" "byte", "line\nbreak", "photos",
                                               "with space"};
    EXPECT_EQ(names, expected);
}

TEST(ReadSubfolderNames, EmptyFolderAndLinkedFolder)
{
    TempDir tmp;
    MakeDirs(tmp / "empty");
    MakeDirs(tmp / "real/sub");
    ASSERT_EQ(symlink((tmp / "real").c_str(), (tmp / "via-link").c_str()), 0);
    std::vector<std::string> names;
    EXPECT_TRUE(ReadSubfolderNames(tmp / "empty", names));
    EXPECT_TRUE(names.empty());
    // A link given as the folder itself is followed, as a typed path is.
    EXPECT_TRUE(ReadSubfolderNames(tmp / "via-link", names));
    EXPECT_EQ(names, std::vector<std::string>{"sub"});
}

TEST(ReadSubfolderNames, FolderThatCannotBeOpened)
{
    TempDir tmp;
    WriteText(tmp / "plain", "x");
    struct Case {
        const char* what;
        std::string path;
        int error;
    } const cases[] = {
        {"missing", tmp / "missing", ENOENT},
        {"a file", tmp / "plain", ENOTDIR},
        {"below a file", tmp / "plain/sub", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeded with "kept" to show that a failed call neither clears nor changes the vector.
        std::vector<std::string> names{"kept"};
        int error = 0;
        EXPECT_FALSE(ReadSubfolderNames(c.path, names, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(names, std::vector<std::string>{"kept"}); // appended to, never cleared
    }
}

TEST(ReadSubfolderNames, UnreadableFolderForAnOrdinaryUser)
{
    TempDir tmp;
    MakeDirs(tmp / "locked/inside");
    // tmp is opened so the unprivileged body can reach locked, which mode 0 then makes unreadable.
    ASSERT_EQ(chmod(tmp.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((tmp / "locked").c_str(), 0), 0);
    const std::string locked = tmp / "locked";
    const int status = test::RunUnprivileged([&locked] {
        std::vector<std::string> names;
        int error = 0;
        return !ReadSubfolderNames(locked, names, &error) && error == EACCES && names.empty() &&
               !CanOpenFolder(locked);
    });
    EXPECT_EQ(status, 0);
}

TEST(CanOpenFolder, WhatCountsAsAFolder)
{
    TempDir tmp;
    MakeDirs(tmp / "dir");
    WriteText(tmp / "file", "x");
    ASSERT_EQ(symlink((tmp / "dir").c_str(), (tmp / "dirlink").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "nowhere").c_str(), (tmp / "dangling").c_str()), 0);
    struct Case {
        std::string path;
        bool open;
    } const cases[] = {
        {tmp / "dir", true}, {tmp / "dirlink", true}, {tmp / "file", false},
        {tmp / "dangling", false}, {tmp / "missing", false}, {"/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanOpenFolder(c.path), c.open) << c.path;
}

TEST(GvfsRoot, EmptyRuntimeVariableIsNoFolder)
{
    // An empty value must not become "/gvfs" (a folder anybody could make).
    TempDir tmp;
    // XDG_RUNTIME_DIR set to empty rather than unset.
    ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    ScopedChdir in(tmp.Path());
    // With the current folder at tmp, a relative "gvfs" would resolve to this folder if an empty
    // prefix were used.
    MakeDirs(tmp / "gvfs"); // a relative "gvfs" would be found here
    EXPECT_EQ(GvfsRoot(), "");
}

} // namespace
} // namespace morvane
