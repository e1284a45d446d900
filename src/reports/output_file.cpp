#include "reports/output_file.h"

#include "platform/link_target.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvane {

// Collects bytes and hands them to write(2) in large pieces. Partial writes
// and EINTR are retried; any other failure is kept and makes the stream bad.
class OutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : m_fd(fd), m_data(std::size_t(1) << 16)
    {
        setp(m_data.data(), m_data.data() + m_data.size());
    }
    int error() const { return m_error; }

protected:
    int_type overflow(int_type ch) override
    {
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (m_error)
            return 0;
        if (n <= epptr() - pptr()) {
            traits_type::copy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        if (!drain())
            return 0;
        if (n < epptr() - pptr()) {
            traits_type::copy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        return writeAll(s, static_cast<std::size_t>(n)) ? n : 0;
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain()
    {
        if (m_error)
            return false;
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        setp(m_data.data(), m_data.data() + m_data.size());
        return n == 0 || writeAll(m_data.data(), n);
    }
    bool writeAll(const char* s, std::size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(m_fd, s, n);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                return false;
            }
            if (w == 0) {
                m_error = EIO;
                return false;
            }
            s += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    int m_fd;
    std::vector<char> m_data;
    int m_error = 0;
};

namespace {

// Temporary files being written, for the signal handler: each slot holds a
// path owned by a live OutputFile (a copy made before it is published).
constexpr int kCleanupSlots = 16;
std::atomic<const char*> g_tempFiles[kCleanupSlots];

int RegisterTemp(const char* path)
{
    for (int i = 0; i < kCleanupSlots; ++i) {
        const char* none = nullptr;
        if (g_tempFiles[i].compare_exchange_strong(none, path))
            return i;
    }
    return -1;
}

void UnregisterTemp(int slot)
{
    if (slot >= 0)
        g_tempFiles[slot].store(nullptr);
}

extern "C" void RemoveTempFilesAndDie(int sig)
{
    for (auto& slot : g_tempFiles)
        if (const char* path = slot.exchange(nullptr))
            ::unlink(path); // async-signal-safe
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

unsigned CurrentUmask()
{
    // /proc tells it without changing it (umask(2) would, for every thread).
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 022;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(f);
        return mask & 0777;
    }
    return 022;
}

// Creates a temporary file next to `target`: ".NAME.XXXXXX".
int CreateTempFor(const std::string& target, std::string& temp)
{
    temp = FolderOf(target) + "/." + NameOf(target);
    if (NameOf(target).size() > 200)
        temp.resize(temp.size() - (NameOf(target).size() - 200)); // room for the suffix within NAME_MAX
    temp += ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        temp.clear();
    return fd;
}

} // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    m_stream.reset();
    m_buffer.reset();
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    if (!m_temp.empty()) {
        UnregisterTemp(m_slot);
        m_slot = -1;
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

bool OutputFile::open(const std::string& path)
{
    discard();
    m_error = 0;
    m_target.clear();
    if (path == "-") {
        m_fd = STDOUT_FILENO;
        m_ownsFd = false;
    } else {
        const std::string target = FollowLinks(path);
        if (target.empty()) {
            m_error = errno;
            return false;
        }
        struct stat st {};
        const bool exists = ::stat(target.c_str(), &st) == 0;
        if (!exists && errno != ENOENT) {
            m_error = errno;
            return false;
        }
        if (exists && S_ISDIR(st.st_mode)) {
            m_error = EISDIR;
            return false;
        }
        if (exists && !S_ISREG(st.st_mode)) {
            // A device, a FIFO, a terminal: nothing to replace.
            m_fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (m_fd < 0) {
                m_error = errno;
                return false;
            }
        } else {
            if (exists && ::access(target.c_str(), W_OK) != 0) {
                m_error = errno; // a read-only file stays read-only
                return false;
            }
            m_fd = CreateTempFor(target, m_temp);
            if (m_fd < 0) {
                m_error = errno;
                return false;
            }
            m_slot = RegisterTemp(m_temp.c_str());
            m_target = target;
            m_keepMode = exists;
            m_mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
            m_uid = st.st_uid;
            m_gid = st.st_gid;
        }
        m_ownsFd = true;
    }
    m_buffer = std::make_unique<Buffer>(m_fd);
    m_stream = std::make_unique<std::ostream>(m_buffer.get());
    return true;
}

std::ostream& OutputFile::stream() { return *m_stream; }

int OutputFile::error() const
{
    if (m_error)
        return m_error;
    return m_buffer ? m_buffer->error() : 0;
}

bool OutputFile::CanWrite(const std::string& path)
{
    if (path == "-")
        return true;
    const std::string target = FollowLinks(path);
    if (target.empty())
        return false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (::access(target.c_str(), W_OK) != 0)
            return false;
        if (!S_ISREG(st.st_mode))
            return true;
    } else if (errno != ENOENT) {
        return false;
    }
    std::string temp;
    const int fd = CreateTempFor(target, temp);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(temp.c_str());
    return true;
}

void OutputFile::InstallInterruptCleanup()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = RemoveTempFilesAndDie;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

bool OutputFile::finish()
{
    if (!m_stream)
        return false;
    m_stream->flush();
    bool ok = m_stream->good() && m_buffer->error() == 0;
    int err = m_buffer->error();
    m_stream.reset();
    m_buffer.reset();
    auto failWith = [&](int e) {
        if (ok) {
            ok = false;
            err = e;
        }
    };
    if (ok) {
        // A regular file is only known to be written once the data reached
        // the disk: delayed allocation and network file systems report a
        // full disk here, not at write().
        struct stat st {};
        if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(m_fd) != 0 && errno != EINVAL)
            failWith(errno);
    }
    if (ok && !m_temp.empty()) {
        if (::fchmod(m_fd, m_mode) != 0)
            failWith(errno);
        if (m_keepMode && geteuid() == 0)
            (void)!::fchown(m_fd, m_uid, m_gid); // root replacing someone's file keeps it theirs
    }
    if (m_ownsFd) {
        if (::close(m_fd) != 0)
            failWith(errno);
        m_fd = -1;
        m_ownsFd = false;
    }
    if (ok && !m_temp.empty()) {
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            failWith(errno);
        } else {
            UnregisterTemp(m_slot);
            m_slot = -1;
            m_temp.clear();
            // The new name survives a crash once the folder is on disk too.
            const int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
    }
    if (!ok) {
        if (!m_error)
            m_error = err ? err : EIO;
        discard();
    }
    return ok;
}

} // namespace morvane
