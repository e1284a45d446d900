// walk_floor DIR [THREADS]
//
// The least a survey can do: THREADS (default 2) threads list folders with
// getdents64 and stat every entry with statx relative to the folder's
// descriptor, adding up the sizes; no records, no order, no output but the
// total. Timed against `du -s DIR` it shows how near the survey is to what
// the kernel's work alone costs on this machine.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct LinuxDirent64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<std::string> g_pending;
int g_busy = 0;
std::atomic<std::uint64_t> g_bytes{0};
std::atomic<std::uint64_t> g_files{0};

void Walk()
{
    std::vector<char> buffer(1 << 16);
    std::vector<std::string> found;
    std::uint64_t bytes = 0, files = 0;
    for (;;) {
        std::string dir;
        {
            std::unique_lock lock(g_mutex);
            g_cv.wait(lock, [] { return !g_pending.empty() || g_busy == 0; });
            if (g_pending.empty())
                break; // nothing left and nobody can add more
            dir = std::move(g_pending.back());
            g_pending.pop_back();
            ++g_busy;
        }
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (long n; fd >= 0 && (n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size())) > 0;) {
            for (long at = 0; at < n;) {
                const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
                at += d->reclen;
                if (std::strcmp(d->name, ".") == 0 || std::strcmp(d->name, "..") == 0)
                    continue;
                struct statx sx;
                if (statx(fd, d->name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE, &sx) != 0)
                    continue;
                if (S_ISDIR(sx.stx_mode))
                    found.push_back(dir + "/" + d->name);
                else {
                    bytes += sx.stx_size;
                    ++files;
                }
            }
        }
        if (fd >= 0)
            close(fd);
        std::lock_guard lock(g_mutex);
        for (std::string& f : found)
            g_pending.push_back(std::move(f));
        found.clear();
        --g_busy;
        g_cv.notify_all();
    }
    g_bytes += bytes;
    g_files += files;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: walk_floor DIR [THREADS]\n");
        return 2;
    }
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    g_pending.emplace_back(argv[1]);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(Walk);
    for (std::thread& t : pool)
        t.join();
    std::printf("%llu bytes in %llu files\n", static_cast<unsigned long long>(g_bytes.load()),
                static_cast<unsigned long long>(g_files.load()));
    return 0;
}
