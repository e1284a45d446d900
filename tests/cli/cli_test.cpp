// The command line, run as a user runs it: the built program on small folder
// trees, its output compared byte for byte.
#include "cli/exec_morvane.h"
#include "support/temp_tree.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

struct RunSetup {
    std::string cwd;          // empty: the test's own
    std::string stdoutPath;   // empty: captured
    bool withoutDisplay = false;
    bool withDisplay = false;  // DISPLAY is set (to a display that need not exist)
    bool removeCwd = false;   // the current folder is deleted before the start
    rlim_t spareFiles = 0;    // non-zero: the limit of open descriptors is this many above those open
    rlim_t hardSpareFiles = 0; // non-zero: the hard limit is this many above those open (default: the soft one)
};

Result RunMorvane(const std::vector<std::string>& args, const RunSetup& setup = {})
{
    test::TempDir capture;
    const std::string outPath = setup.stdoutPath.empty() ? capture / "out" : setup.stdoutPath;
    const std::string errPath = capture / "err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(120);
        close(out);
        close(err);
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0)
            _exit(121);
        if (setup.removeCwd && rmdir(setup.cwd.c_str()) != 0)
            _exit(123);
        if (setup.spareFiles != 0) {
            rlim_t open = 0;
            for (int fd = 0; fd < 1024; ++fd) { // those that outlive exec
                const int flags = fcntl(fd, F_GETFD);
                open += flags != -1 && !(flags & FD_CLOEXEC);
            }
            const rlim_t hard = setup.hardSpareFiles != 0 ? setup.hardSpareFiles : setup.spareFiles;
            const rlimit rl{open + setup.spareFiles, open + hard};
            if (setrlimit(RLIMIT_NOFILE, &rl) != 0)
                _exit(124);
        }
        // A watchdog: a program that never ends fails the test.
        alarm(120);
        if (setup.withoutDisplay) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("QT_QPA_PLATFORM");
        }
        if (setup.withDisplay)
            setenv("DISPLAY", ":0", 1);
        test::ExecMorvane(args);
    }
    Result r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    if (setup.stdoutPath.empty())
        r.out = test::ReadFile(outPath);
    r.err = test::ReadFile(errPath);
    return r;
}

// root/a/big.bin 3000, root/a/sub/x.txt 100, root/b/y.txt 5000, root/top.txt 10.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteFile(m_dir / "root/a/big.bin", 3000);
        test::WriteFile(m_dir / "root/a/sub/x.txt", 100);
        test::WriteFile(m_dir / "root/b/y.txt", 5000);
        test::WriteFile(m_dir / "root/top.txt", 10);
        m_root = m_dir / "root";
    }
    // One report line: the name part padded to the name column of a report
    // whose widest entry is the root label.
    std::string Line(const std::string& left, std::size_t leftColumns, const std::string& right) const
    {
        const std::size_t width = 3 + m_root.size();
        return left + std::string(width - leftColumns + 1, ' ') + right + "\r\n";
    }
    std::string PlainReport(const std::string& label) const
    {
        const std::size_t width = 3 + label.size();
        auto line = [&](const std::string& left, std::size_t columns, const std::string& right) {
            return left + std::string(width - columns + 1, ' ') + right + "\r\n";
        };
        return line("□ " + label, 3 + label.size(), "8,110 BYTES 100.0% 4 Files")
               + line("├□ b", 6, "5,000 BYTES  61.7% 1 Files")
               + line("├□ a", 6, "3,100 BYTES  38.2% 2 Files")
               + line("│├□ Files", 12, "3,000 BYTES  37.0% 1 Files")
               + line("│└□ sub", 10, "  100 BYTES   1.2% 1 Files")
               + line("└□ Files", 10, "   10 BYTES   0.1% 1 Files");
    }

    test::TempDir m_dir;
    std::string m_root;
};

TEST_F(Cli, TextReportOfAFolder)
{
    const Result r = RunMorvane({"--text", "--plain", m_root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, PlainReport(m_root));
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, CsvToStandardOutputAndToAFile)
{
    const std::string expected = "Root,Folder1,Folder2,Level,Size,Percentage,FileNumber\r\n"
                                 + m_root + ",,,0,8110,100.0,4\r\n"
                                 + m_root + ",b,,1,5000, 61.7,1\r\n"
                                 + m_root + ",a,,1,3100, 38.2,2\r\n"
                                 + m_root + ",a,Files,2,3000, 37.0,1\r\n"
                                 + m_root + ",a,sub,2,100,  1.2,1\r\n"
                                 + m_root + ",Files,,1,10,  0.1,1\r\n";
    Result r = RunMorvane({"--csv=-", "--plain", m_root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);

    const std::string file = m_dir / "out.csv";
    test::WriteText(file, std::string(20000, 'x')); // replaced, not overwritten in part
    r = RunMorvane({"--plain", "--csv", file, "--text", m_root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadFile(file), expected);
    EXPECT_EQ(r.out, PlainReport(m_root));
}

TEST_F(Cli, CsvInsideTheSurveyedFolderDoesNotCountItself)
{
    const std::string file = m_root + "/a/self.csv";
    const Result r = RunMorvane({"--csv", file, "--plain", "--depth=0", m_root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadFile(file), "Root,Level,Size,Percentage,FileNumber\r\n" + m_root + ",0,8110,100.0,4\r\n");
}

TEST_F(Cli, FilesDepthSortAndUnit)
{
    Result r = RunMorvane({"--csv=-", "--plain", "--files", m_root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Root,Folder1,Folder2,Folder3,Level,Size,Percentage,FileNumber\r\n"
                     + m_root + ",,,,0,8110,100.0,4\r\n"
                     + m_root + ",b,,,1,5000, 61.7,1\r\n"
                     + m_root + ",b,y.txt,,2,5000, 61.7,1\r\n"
                     + m_root + ",a,,,1,3100, 38.2,2\r\n"
                     + m_root + ",a,big.bin,,2,3000, 37.0,1\r\n"
                     + m_root + ",a,sub,,2,100,  1.2,1\r\n"
                     + m_root + ",a,sub,x.txt,3,100,  1.2,1\r\n"
                     + m_root + ",top.txt,,,1,10,  0.1,1\r\n");

    // Only the root is expanded; sizes in KiB; by name.
    r = RunMorvane({"--text", "--plain", "--depth=1", "--unit=k1024", "--sort=name", m_root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Line("□ " + m_root, 3 + m_root.size(), "   8K BYTES 100.0% 4 Files")
                         + Line("├■ a", 6, "   3K BYTES  38.2% 2 Files")
                         + Line("├□ b", 6, "   5K BYTES  61.7% 1 Files")
                         + Line("└□ Files", 10, "   0K BYTES   0.1% 1 Files"));

    r = RunMorvane({"--text", "--plain", "--depth", "0", m_root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "■ " + m_root + " 8,110 BYTES 100.0% 4 Files\r\n");
}

TEST_F(Cli, ClusterSizes)
{
    // Simulated clusters of 512 bytes: 3072 + 512 + 5120 + 512.
    Result r = RunMorvane({"--csv=-", "--depth=0", "--cluster-size=512", m_root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Root,Level,Size,Percentage,FileNumber\r\n" + m_root + ",0,9216,100.0,4\r\n");
    EXPECT_NE(r.err.find("morvane: "), std::string::npos) << "the simulation is announced";

    // --plain ignores the clusters.
    r = RunMorvane({"--csv=-", "--depth=0", "--cluster-size=512", "--plain", m_root});
    EXPECT_EQ(r.out, "Root,Level,Size,Percentage,FileNumber\r\n" + m_root + ",0,8110,100.0,4\r\n");

    // Against the drive's capacity the root's share is below 100 %.
    r = RunMorvane({"--csv=-", "--depth=0", "--base=drive", m_root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(",100.0,"), std::string::npos) << r.out;
}

TEST_F(Cli, PathsAreMadeAbsoluteAndLinksFollowed)
{
    RunSetup inDir;
    inDir.cwd = m_dir.Path();
    Result r = RunMorvane({"--text", "--plain", "./root/../root/"}, inDir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, PlainReport(m_root));

    inDir.cwd = m_root + "/a/sub";
    r = RunMorvane({"--text", "--plain", "../.."}, inDir);
    EXPECT_EQ(r.out, PlainReport(m_root));

    // No PATH: the current folder.
    inDir.cwd = m_root;
    r = RunMorvane({"--text", "--plain"}, inDir);
    EXPECT_EQ(r.out, PlainReport(m_root));

    // A link to a folder: surveyed through the link, labelled as given.
    const std::string link = m_dir / "link";
    ASSERT_EQ(symlink(m_root.c_str(), link.c_str()), 0);
    r = RunMorvane({"--text", "--plain", link});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected = PlainReport(link);
    EXPECT_EQ(r.out, expected);
}

TEST_F(Cli, WithoutADisplayTheReportIsPrinted)
{
    RunSetup setup;
    setup.withoutDisplay = true;
    const Result r = RunMorvane({"--plain", m_root}, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, PlainReport(m_root));
}

// The program built without the window prints the report even where a window
// could open, and says so in its help.
TEST_F(Cli, ABuildWithoutTheWindowPrintsTheReport)
{
    if (MORVANE_WITH_WINDOW)
        GTEST_SKIP() << "this build opens the window";
    RunSetup setup;
    setup.withDisplay = true;
    Result r = RunMorvane({"--plain", m_root}, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, PlainReport(m_root));
    r = RunMorvane({"--help"});
    EXPECT_NE(r.out.find("has no window"), std::string::npos) << r.out;
}

TEST_F(Cli, FoldersThatCannotBeSurveyed)
{
    struct Case {
        std::string path, message;
    } cases[] = {
        {m_dir / "missing", "No such file or directory"},
        {m_root + "/top.txt", "not a folder"},
        {m_dir / "dangling", "No such file or directory"},
    };
    ASSERT_EQ(symlink((m_dir / "nowhere").c_str(), (m_dir / "dangling").c_str()), 0);
    for (const Case& c : cases) {
        const Result r = RunMorvane({"--text", c.path});
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_NE(r.err.find("morvane: "), std::string::npos) << c.path;
        EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }

    // A folder the user may not read.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
    test::MakeDirs(m_dir / "locked");
    ASSERT_EQ(chmod((m_dir / "locked").c_str(), 0), 0);
    const std::string locked = m_dir / "locked";
    const int child = test::RunUnprivileged([&locked] {
        const Result r = RunMorvane({"--text", locked});
        return r.status == 1 && r.out.empty() && r.err.find("Permission denied") != std::string::npos;
    });
    EXPECT_EQ(child, 0);
}

TEST_F(Cli, DeletedCurrentFolderIsNeverResolvedFromElsewhere)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--csv=-", "."}, {"--text", "sub/.."}, {"--text"}, {"--plain", "."}}) {
        RunSetup gone;
        gone.cwd = m_dir / "gone";
        test::MakeDirs(gone.cwd);
        gone.removeCwd = true;
        gone.withoutDisplay = true;
        const Result r = RunMorvane(args, gone);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_NE(r.err.find("morvane: cannot determine the current folder"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("--help"), std::string::npos) << r.err;
    }
}

TEST_F(Cli, LowDescriptorLimitsGiveTheSameResult)
{
    const Result full = RunMorvane({"--csv=-", "--plain", "--files", m_root});
    ASSERT_EQ(full.status, 0);
    // One spare descriptor (for the loader) fails with a message, any two or
    // more give the whole result.
    for (rlim_t limit : {1, 2, 3, 4, 5, 8, 13, 61}) {
        RunSetup low;
        low.spareFiles = limit;
        const Result r = RunMorvane({"--csv=-", "--plain", "--files", m_root}, low);
        if (limit < 2) {
            EXPECT_EQ(r.status, 1) << limit;
            EXPECT_EQ(r.out, "") << limit;
            EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << limit << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << limit << r.err;
            EXPECT_EQ(r.out, full.out) << limit;
            EXPECT_EQ(r.err, "") << limit;
        }
    }
}

TEST_F(Cli, TheProgramRaisesTheSoftDescriptorLimitAtItsStart)
{
    const Result full = RunMorvane({"--csv=-", "--plain", "--files", m_root});
    ASSERT_EQ(full.status, 0);
    // One spare descriptor below a higher hard limit: the program takes the
    // hard limit before it walks, so the survey is whole.
    RunSetup low;
    low.spareFiles = 1;
    low.hardSpareFiles = 64;
    const Result r = RunMorvane({"--csv=-", "--plain", "--files", m_root}, low);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, full.out);
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, FoldersNotEnteredAreNamedAndCounted)
{
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(m_root.c_str(), 0755), 0);
    test::WriteFile(m_root + "/locked/hidden", 999);
    test::WriteFile(m_root + "/b/shut/inner", 999);
    ASSERT_EQ(chmod((m_root + "/locked").c_str(), 0), 0);
    ASSERT_EQ(chmod((m_root + "/b/shut").c_str(), 0), 0);
    const std::string root = m_root;
    const int child = test::RunUnprivileged([&root] {
        const Result r = RunMorvane({"--csv=-", "--plain", "--depth=0", root});
        const std::string expectedErr = "morvane: cannot read '" + root + "/b/shut': Permission denied\n"
                                        "morvane: cannot read '" + root + "/locked': Permission denied\n"
                                        "morvane: 2 folders were not entered (zero totals)\n";
        const std::string expectedOut = "Root,Level,Size,Percentage,FileNumber\r\n" + root + ",0,8110,100.0,4\r\n";
        // The order of the two folders is the order of the walk.
        const std::string swapped = "morvane: cannot read '" + root + "/locked': Permission denied\n"
                                    "morvane: cannot read '" + root + "/b/shut': Permission denied\n"
                                    "morvane: 2 folders were not entered (zero totals)\n";
        return r.status == 0 && r.out == expectedOut && (r.err == expectedErr || r.err == swapped);
    });
    EXPECT_EQ(child, 0);
    chmod((m_root + "/locked").c_str(), 0755);
    chmod((m_root + "/b/shut").c_str(), 0755);
}

TEST_F(Cli, OutputThatCannotBeWritten)
{
    RunSetup full;
    full.stdoutPath = "/dev/full";
    Result r = RunMorvane({"--text", m_root}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    r = RunMorvane({"--csv=-", m_root}, full);
    EXPECT_EQ(r.status, 1);

    r = RunMorvane({"--csv=/dev/full", m_root});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;

    r = RunMorvane({"--csv", m_dir / "no/such/folder.csv", m_root});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no/such/folder.csv"), std::string::npos) << r.err;
}

TEST_F(Cli, ControlCharactersInPathsDoNotReachTheTerminal)
{
    // An escape sequence or a line break in a name must not act on the
    // terminal that shows the message, nor split the message.
    const std::string missing = m_dir / "gone\x1b]0;title\x07\nnext";
    const Result r = RunMorvane({"--text", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find("gone\uFFFD]0;title\uFFFD\uFFFDnext"), std::string::npos) << r.err;
}

TEST(CliUsage, ErrorsHelpAndVersion)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},          {"-x"},
        {"--unit=k999"},      {"--unit="},
        {"--cluster-size=0"}, {"--cluster-size=-4"},
        {"--cluster-size=4294967296"},
        {"--cluster-size=1k"}, {"--depth=-1"},
        {"--depth=x"},        {"--sort=date"},
        {"--base=half"},      {"--text=yes"},
        {"--csv"},            {"--csv="},
        {"/one", "/two"},     {""},
    };
    for (const auto& args : bad) {
        const Result r = RunMorvane(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find("morvane: "), std::string::npos) << args[0];
    }

    Result r = RunMorvane({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: morvane [OPTION]... [PATH]\n", 0), 0u) << r.out;
    for (const char* option : {"--text", "--csv=FILE", "--unit=", "--plain", "--cluster-size=N", "--compressed",
                               "--files", "--sort=", "--depth=N", "--base=", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    r = RunMorvane({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("morvane ") + MORVANE_VERSION_STRING + "\n");
    // "--" ends the options: a folder may be called "--text".
    r = RunMorvane({"--text", "--", "--text"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--text"), std::string::npos);
}

} // namespace
} // namespace morvane
