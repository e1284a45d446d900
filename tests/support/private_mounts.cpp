#include "support/private_mounts.h"

#include <csignal>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvane::test {

std::string RunInChild(const std::function<std::string()>& body, int watchdogSeconds)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string result = body();
        (void)!write(fds[1], result.data(), result.size());
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    bool hung = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, watchdogSeconds * 1000) == 0) {
            hung = true;
            break;
        }
        char buf[512];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (hung)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (hung)
        return "HUNG";
    if (!WIFEXITED(status))
        out += "child crashed";
    return out;
}

std::string RunWithPrivateMounts(const std::function<std::string()>& body)
{
    return RunInChild([&body] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("SKIP");
        return body();
    });
}

} // namespace morvane::test
