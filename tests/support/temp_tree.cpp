#include "support/temp_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace morvane::test {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/morvane-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

TempDir::~TempDir() { RemoveTree(m_path); }

void MakeDirs(const std::string& path)
{
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                throw std::runtime_error("mkdir failed: " + part);
        }
    }
}

static void MakeParent(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        MakeDirs(path.substr(0, slash));
}

void WriteFile(const std::string& path, std::uint64_t size)
{
    MakeParent(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk(65536, 'x');
    for (std::uint64_t left = size; left > 0;) {
        const std::uint64_t n = left < chunk.size() ? left : chunk.size();
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    if (!out)
        throw std::runtime_error("write failed: " + path);
}

void WriteText(const std::string& path, const std::string& text)
{
    MakeParent(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("write failed: " + path);
}

void WriteSparseFile(const std::string& path, std::uint64_t size)
{
    MakeParent(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
        throw std::runtime_error("sparse file failed: " + path);
    close(fd);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static void RemoveAt(int parentFd, const char* name)
{
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Maybe unreadable: give it its permissions back and try once more.
        fchmodat(parentFd, name, 0700, 0);
        const int again = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (again < 0) {
            unlinkat(parentFd, name, 0);
            return;
        }
        close(again);
        RemoveAt(parentFd, name);
        return;
    }
    fchmod(fd, 0700);
    DIR* dir = fdopendir(fd);
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            names.emplace_back(e->d_name);
    }
    for (const auto& n : names) {
        struct stat st;
        if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            RemoveAt(fd, n.c_str());
        else
            unlinkat(fd, n.c_str(), 0);
    }
    closedir(dir);
    unlinkat(parentFd, name, AT_REMOVEDIR);
}

void RemoveTree(const std::string& path)
{
    if (path.empty() || path == "/")
        return;
    RemoveAt(AT_FDCWD, path.c_str());
}

bool IsRoot() { return geteuid() == 0; }

int RunUnprivileged(const std::function<bool()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr), setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFromFifo(const std::string& fifo)
{
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return "(cannot open the FIFO)";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::string text;
    bool writerSeen = false;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) < 0 && errno != EINTR)
            break;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, std::size_t(n));
            writerSeen = true;
        } else if (n == 0 && (writerSeen || (p.revents & POLLHUP))) {
            break; // the writer closed
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return text;
}

ScopedHome::ScopedHome(const std::string& home)
{
    const char* old = getenv("HOME");
    m_hadHome = old != nullptr;
    m_oldHome = old ? old : "";
    const char* xdg = getenv("XDG_DATA_HOME");
    m_hadXdg = xdg != nullptr;
    m_oldXdg = xdg ? xdg : "";
    MakeDirs(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
}

ScopedHome::~ScopedHome()
{
    if (m_hadHome)
        setenv("HOME", m_oldHome.c_str(), 1);
    else
        unsetenv("HOME");
    if (m_hadXdg)
        setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
}

std::vector<std::string> FolderNames(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace morvane::test
