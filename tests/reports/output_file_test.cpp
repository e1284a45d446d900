// Report files are replaced only by complete new ones.
#include "reports/output_file.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

using test::TempDir;

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool Write(const std::string& path, const std::string& text)
{
    OutputFile f;
    if (!f.open(path))
        return false;
    f.stream() << text;
    return f.finish();
}

TEST(OutputFileTest, ReplacesWhatThePathNames)
{
    TempDir dir;
    const std::string old(5000, 'o');
    test::WriteText(dir / "plain.csv", old);
    ASSERT_EQ(chmod((dir / "plain.csv").c_str(), 0640), 0);
    test::WriteText(dir / "target.csv", old);
    ASSERT_EQ(chmod((dir / "target.csv").c_str(), 0604), 0);
    ASSERT_EQ(symlink("target.csv", (dir / "link.csv").c_str()), 0);
    ASSERT_EQ(symlink("sub/made.csv", (dir / "dangling.csv").c_str()), 0);
    test::MakeDirs(dir / "sub");
    const mode_t oldMask = umask(027);

    struct Case {
        std::string path;    // what is written
        std::string written; // where the text lands
        unsigned mode;
    } cases[] = {
        {dir / "plain.csv", dir / "plain.csv", 0640},    // kept permissions, shorter text
        {dir / "new.csv", dir / "new.csv", 0640},        // 0666 less the umask
        {dir / "link.csv", dir / "target.csv", 0604},    // the link's target is replaced
        {dir / "dangling.csv", dir / "sub/made.csv", 0640}, // a dangling link makes its target
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Write(c.path, "new text\r\n")) << c.path;
        EXPECT_EQ(test::ReadFile(c.written), "new text\r\n") << c.path;
        EXPECT_EQ(ModeOf(c.written), c.mode) << c.path;
    }
    umask(oldMask);
    struct stat st {};
    ASSERT_EQ(lstat((dir / "link.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(lstat((dir / "dangling.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Nothing else was left in the folders.
    EXPECT_EQ(test::FolderNames(dir.Path()),
              (std::vector<std::string>{"dangling.csv", "link.csv", "new.csv", "plain.csv", "sub", "target.csv"}));
    EXPECT_EQ(test::FolderNames(dir / "sub"), std::vector<std::string>{"made.csv"});

    // Not regular files: written directly, never replaced.
    EXPECT_TRUE(Write("/dev/null", "x"));
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
}

TEST(OutputFileTest, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    const std::string old = "the previous export\r\n";
    test::WriteText(dir / "out.csv", old);
    test::MakeDirs(dir / "folder.csv");

    // Given up before the end (an exception, a closed window).
    {
        OutputFile f;
        ASSERT_TRUE(f.open(dir / "out.csv"));
        f.stream() << std::string(100000, 'n');
        f.stream().flush();
        EXPECT_EQ(test::FolderNames(dir.Path()).size(), 3u) << "the temporary file exists while writing";
    }
    EXPECT_EQ(test::ReadFile(dir / "out.csv"), old);

    // Names that cannot be written.
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {dir / "missing/out.csv", ENOENT},
        {dir / "folder.csv", EISDIR},
        {"/dev/full", ENOSPC},
    };
    for (const Case& c : cases) {
        OutputFile f;
        const bool opened = f.open(c.path);
        if (opened) {
            f.stream() << std::string(200000, 'x');
            EXPECT_FALSE(f.finish()) << c.path;
        }
        EXPECT_EQ(f.error(), c.error) << c.path;
        EXPECT_EQ(OutputFile::CanWrite(c.path), c.path == "/dev/full") << c.path;
    }
    EXPECT_EQ(test::ReadFile(dir / "out.csv"), old);
    EXPECT_EQ(test::FolderNames(dir.Path()), (std::vector<std::string>{"folder.csv", "out.csv"}));
}

TEST(OutputFileTest, FullDiskLeavesTheOldFile)
{
    TempDir dir;
    const std::string mnt = dir / "small";
    test::MakeDirs(mnt);
    const std::string failures = test::RunWithPrivateMounts([&] {
        std::string failures;
        if (mount("none", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("SKIP");
        const std::string old(20000, 'o');
        test::WriteText(mnt + "/out.csv", old);
        // 16 pages: the 5 of the old file and the new ones fit only for the last.
        for (std::size_t size : {500000u, 60000u, 30000u}) {
            OutputFile f;
            CHILD_CHECK(f.open(mnt + "/out.csv"));
            f.stream() << std::string(size, 'n');
            const bool ok = f.finish();
            CHILD_CHECK(ok == (size == 30000u));
            if (!ok) {
                CHILD_CHECK(f.error() == ENOSPC);
                CHILD_CHECK(test::ReadFile(mnt + "/out.csv") == old);
            }
            CHILD_CHECK(test::FolderNames(mnt) == std::vector<std::string>{"out.csv"});
        }
        CHILD_CHECK(test::ReadFile(mnt + "/out.csv") == std::string(30000, 'n'));
        umount2(mnt.c_str(), MNT_DETACH);
        return failures;
    });
    if (failures == "SKIP")
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(failures, "");
}

// Ctrl+C or SIGTERM while the new file is being written: the process ends
// as the signal ends it, the old file is whole and the temporary file gone.
TEST(OutputFileTest, InterruptLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir / "out.csv";
    const std::string old = "old\r\n";
    for (int sig : {SIGINT, SIGTERM}) {
        test::WriteText(path, old);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            OutputFile::InstallInterruptCleanup();
            OutputFile f;
            if (!f.open(path))
                _exit(3);
            f.stream() << std::string(300000, 'n');
            f.stream().flush();
            (void)!write(ready[1], "r", 1);
            alarm(60); // a watchdog, should the signal never come
            for (;;)
                pause();
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        EXPECT_EQ(test::FolderNames(dir.Path()).size(), 2u) << "the temporary file exists while writing";
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(test::ReadFile(path), old) << sig;
        EXPECT_EQ(test::FolderNames(dir.Path()), std::vector<std::string>{"out.csv"}) << sig;
    }
}

} // namespace
} // namespace morvane
