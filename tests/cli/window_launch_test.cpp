// `morvane` in a build with the window links no Qt: it opens the window by
// starting `morvane-window` in its own place, found beside it or where the
// installation puts it, and says why when it cannot. Run on copies of the
// built launcher in temporary folders, with stand-in window programs that
// record how they were started.
#include "support/temp_tree.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Null-terminated pointers into `strings`, for execve; made before a fork,
// since the child of a threaded process may not allocate.
std::vector<char*> ExecArray(const std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Runs `argv` (argv[0]: the program's path) from `cwd` with exactly `env`.
// A watchdog kills a program that never ends (status -1).
RunResult RunWith(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd)
{
    test::TempDir capture;
    const std::string outPath = capture / "out", errPath = capture / "err";
    std::vector<char*> a = ExecArray(argv), e = ExecArray(env);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(120);
        ::alarm(120);
        ::execve(a[0], a.data(), e.data());
        ::_exit(122);
    }
    RunResult r;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.out = test::ReadFile(outPath);
    r.err = test::ReadFile(errPath);
    return r;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A copy of the built `morvane` at <tmp>/bin/morvane, alone: an installed
// layout (<tmp>/libexec/morvane/morvane-window is where it looks second).
class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MakeDirs(m_tmp / "bin");
        std::filesystem::copy_file(MORVANE_EXECUTABLE, m_launcher);
        ASSERT_EQ(::chmod(m_launcher.c_str(), 0755), 0);
        test::MakeDirs(m_work + "/sub dir");
    }
    // A stand-in window program at `rel` below the temporary folder: it
    // writes its own path, its arguments, its folder and a variable of its
    // environment to "record", one a line, and ends with status 7.
    void StandIn(const std::string& rel, mode_t mode = 0755) const
    {
        const std::string path = m_tmp / rel;
        test::MakeDirs(std::filesystem::path(path).parent_path().string());
        test::WriteText(path, "#!/bin/sh\n"
                              "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                              "  pwd; printf '%s\\n' \"$MORVANE_TEST_MARK\"; } > " + m_tmp / "record" + "\n"
                              "exit 7\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    std::vector<std::string> Env(bool display = true) const
    {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + m_tmp.Path(), "MORVANE_TEST_MARK=kept"};
        if (display)
            env.push_back("DISPLAY=:0");
        return env;
    }

    test::TempDir m_tmp;
    const std::string m_launcher = m_tmp / "bin/morvane";
    const std::string m_work = m_tmp / "work";
};

TEST_F(Launcher, TheWindowProgramTakesOverWithTheSameArgumentsFolderAndEnvironment)
{
    if (!MORVANE_WITH_WINDOW)
        GTEST_SKIP() << "a build without the window prints the report instead";
    struct Case {
        const char* what;
        std::vector<std::string> standIns;
        const char* winner;
    };
    const Case cases[] = {
        {"beside the launcher (the build tree)", {"bin/morvane-window"}, "bin/morvane-window"},
        {"installed", {"libexec/morvane/morvane-window"}, "libexec/morvane/morvane-window"},
        {"both: the one beside wins", {"libexec/morvane/morvane-window", "bin/morvane-window"}, "bin/morvane-window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RemoveTree(m_tmp / "libexec");
        std::filesystem::remove(m_tmp / "bin/morvane-window");
        std::filesystem::remove(m_tmp / "record");
        for (const std::string& rel : c.standIns)
            StandIn(rel);
        const RunResult r = RunWith({m_launcher, "--", "sub dir"}, Env(), m_work);
        // The stand-in's own status: the launcher's process became it.
        EXPECT_EQ(r.status, 7) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> expected = {m_tmp / c.winner, "--", "sub dir", m_work, "kept"};
        EXPECT_EQ(Lines(test::ReadFile(m_tmp / "record")), expected);
    }
}

TEST_F(Launcher, AWindowProgramThatCannotStartIsNamedWithTheReason)
{
    if (!MORVANE_WITH_WINDOW)
        GTEST_SKIP() << "a build without the window prints the report instead";
    const std::string beside = m_tmp / "bin/morvane-window";
    const std::string installed = m_tmp / "libexec/morvane/morvane-window";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string message;
    };
    const Case cases[] = {
        {"none anywhere", [] {},
         "morvane: cannot open the window: " + beside + ": No such file or directory\n"
             "morvane: cannot open the window: " + installed + ": No such file or directory\n"},
        {"beside, not executable", [&] { StandIn("bin/morvane-window", 0644); },
         "morvane: cannot open the window: " + beside + ": Permission denied\n"},
        {"installed, not executable", [&] { StandIn("libexec/morvane/morvane-window", 0644); },
         "morvane: cannot open the window: " + installed + ": Permission denied\n"},
        {"a folder of that name", [&] { test::MakeDirs(beside); },
         "morvane: cannot open the window: " + beside + ": Permission denied\n"},
        {"not a program", [&] { test::WriteText(beside, "\x7f\x01\x02\x03 not a program");
                                 ::chmod(beside.c_str(), 0755); },
         "morvane: cannot open the window: " + beside + ": Exec format error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RemoveTree(m_tmp / "libexec");
        std::filesystem::remove_all(beside);
        c.make();
        const RunResult r = RunWith({m_launcher, m_work}, Env(), m_work);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(std::filesystem::exists(m_tmp / "record"));
    }
}

// What needs no window needs no window program either.
TEST_F(Launcher, TheCommandLineRunsWithoutTheWindowProgram)
{
    test::WriteFile(m_work + "/sub dir/f", 3);
    const RunResult version = RunWith({m_launcher, "--version"}, Env(), m_work);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("morvane ", 0), 0u) << version.out;
    const RunResult csv = RunWith({m_launcher, "--csv=" + m_tmp / "out.csv", "sub dir"}, Env(), m_work);
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(test::ReadFile(m_tmp / "out.csv").find("sub dir"), std::string::npos);
    // Without a display: the report, as in a build without the window.
    const RunResult report = RunWith({m_launcher, "sub dir"}, Env(false), m_work);
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out.rfind("□ " + m_work + "/sub dir ", 0), 0u) << report.out;
}

std::string ReadLink(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return error ? std::string() : target.string();
}

// The built launcher, run where a window can open (Qt's offscreen platform),
// becomes the built window program: its process image, with the launcher's
// arguments. The window never closes on its own; the test ends it.
TEST(LauncherInTheBuildTree, BecomesTheWindowProgram)
{
    const std::string window = MORVANE_WINDOW_EXECUTABLE;
    if (window.empty())
        GTEST_SKIP() << "a build without the window";
    test::TempDir tmp;
    test::MakeDirs(tmp / "survey/a");
    const std::vector<std::string> args = {MORVANE_EXECUTABLE, tmp / "survey"};
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + tmp.Path(),
                                          "XDG_CONFIG_HOME=" + tmp / "config", "XDG_RUNTIME_DIR=" + tmp.Path(),
                                          "QT_QPA_PLATFORM=offscreen"};
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 0700), 0);
    std::vector<char*> a = ExecArray(args), e = ExecArray(env);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::chdir(tmp.Path().c_str()) != 0)
            ::_exit(120);
        // A low soft limit of open files, which the window must not keep.
        rlimit rl{};
        if (::getrlimit(RLIMIT_NOFILE, &rl) != 0)
            ::_exit(123);
        rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 256);
        if (::setrlimit(RLIMIT_NOFILE, &rl) != 0)
            ::_exit(124);
        ::execve(a[0], a.data(), e.data());
        ::_exit(122);
    }
    ASSERT_GT(pid, 0);
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string expected = std::filesystem::weakly_canonical(window).string();
    std::string image, cmdline, limits;
    bool ended = false;
    // Bounded: a launcher that neither becomes the window nor ends fails
    // after two minutes, however loaded the machine is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        image = ReadLink(proc + "/exe");
        // The new image is named a moment before its arguments are in
        // place: an empty command line means the exec is not done yet.
        if (image == expected) {
            cmdline = test::ReadFile(proc + "/cmdline");
            limits = test::ReadFile(proc + "/limits");
            if (!cmdline.empty())
                break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_FALSE(ended) << "the launcher ended instead of opening the window";
    EXPECT_EQ(image, expected);
    EXPECT_EQ(cmdline, args[0] + '\0' + args[1] + '\0');
    // The walk keeps many folders open: the window runs with the soft limit
    // of open files raised to the hard one ("Max open files  SOFT  HARD  files").
    const std::size_t line = limits.find("Max open files");
    ASSERT_NE(line, std::string::npos) << limits;
    std::istringstream fields(limits.substr(line + 14));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, hard);
}

} // namespace
} // namespace morvane
