// Ctrl+C and SIGTERM reaching the running program while it exports: the
// previous CSV file stays as it was and no temporary file is left. The
// program is held at a known point, never raced: in the survey by a terminal
// whose output is stopped (its progress line waits), and with the new file
// written but not yet in place by stopping it at its first fsync.
#include "cli/exec_morvane.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

// The child's side of a start: standard output to /dev/null, standard error
// to `errFd`, a watchdog, then the program itself.
[[noreturn]] void ExecMorvane(const std::vector<std::string>& args, int errFd)
{
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(errFd, 2) < 0)
        _exit(120);
    alarm(120); // a program that never ends fails the test
    test::ExecMorvane(args);
}

// The system call the process's main thread waits in ("1 0x2 ..." is a
// write to standard error), or "" when it has ended (not reaped yet).
std::string WaitingIn(pid_t pid)
{
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
        return {};
    return test::ReadFile("/proc/" + std::to_string(pid) + "/syscall");
}

class CliInterrupt : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 20; ++i)
            test::WriteFile(m_dir / ("root/d" + std::to_string(i) + "/f.bin"), 1000 + i);
        m_root = m_dir / "root";
        m_out = m_dir / "out/old.csv";
    }
    void WriteOld() { test::WriteText(m_out, m_old); }
    void ExpectOldFileAlone(int sig)
    {
        EXPECT_EQ(test::ReadFile(m_out), m_old) << strsignal(sig);
        EXPECT_EQ(test::FolderNames(m_dir / "out"), std::vector<std::string>{"old.csv"}) << strsignal(sig);
    }

    test::TempDir m_dir;
    std::string m_root, m_out;
    const std::string m_old = "Root,Level,Size,Percentage,FileNumber\r\n/old,0,1,100.0,1\r\n";
};

TEST_F(CliInterrupt, DuringTheSurvey)
{
    for (int sig : {SIGINT, SIGTERM}) {
        WriteOld();
        // A terminal whose output is stopped: the first progress line of the
        // survey waits in write() until the signal comes.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(tcflow(terminal, TCOOFF), 0);

        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(master);
            ExecMorvane({"--csv=" + m_out, "--plain", m_root}, terminal);
        }
        close(terminal);
        std::string waiting;
        for (int i = 0; i < 6000; ++i) { // the watchdog ends the child long before
            waiting = WaitingIn(pid);
            if (waiting.empty() || waiting.rfind("1 0x2 ", 0) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(waiting.rfind("1 0x2 ", 0), 0u) << "not held in the survey: " << waiting;
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(master);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        ExpectOldFileAlone(sig);
    }
}

TEST_F(CliInterrupt, WithTheNewFileWrittenButNotInPlace)
{
    for (int sig : {SIGINT, SIGTERM}) {
        WriteOld();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                _exit(125);
            ExecMorvane({"--csv=" + m_out, "--plain", m_root}, 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 125)
            GTEST_SKIP() << "no ptrace here";
        ASSERT_TRUE(WIFSTOPPED(status)) << status; // stopped after exec
        ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);

        // Stop at the entry of the first fsync: the new CSV is written to
        // its temporary file and about to be made durable and renamed.
        bool atFsync = false;
        int pass = 0;
        while (!atFsync) {
            ASSERT_EQ(ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass))), 0);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSTOPPED(status)) << "ended before any fsync: " << status;
            pass = 0;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                pass = WSTOPSIG(status); // a signal of its own: deliver it
                continue;
            }
            __ptrace_syscall_info info{};
            ASSERT_GT(ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info), 0);
            atFsync = info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_fsync;
        }
        const std::vector<std::string> names = test::FolderNames(m_dir / "out");
        EXPECT_EQ(names.size(), 2u) << "the new file is written beside the old one";
        EXPECT_EQ(test::ReadFile(m_out), m_old);

        kill(pid, sig);
        ASSERT_EQ(ptrace(PTRACE_DETACH, pid, nullptr, nullptr), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        ExpectOldFileAlone(sig);
    }
}

} // namespace
} // namespace morvane
