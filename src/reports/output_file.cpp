#include "reports/output_file.h"

#include <cerrno>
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

OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    if (m_stream)
        m_stream->flush();
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
}

bool OutputFile::open(const std::string& path)
{
    if (path == "-") {
        m_fd = STDOUT_FILENO;
        m_ownsFd = false;
    } else {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_error = errno;
            return false;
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

bool OutputFile::finish()
{
    if (!m_stream)
        return false;
    m_stream->flush();
    bool ok = m_stream->good() && m_buffer->error() == 0;
    int err = m_buffer->error();
    if (ok) {
        // A regular file is only known to be written once the data reached
        // the disk: delayed allocation and network file systems report a
        // full disk here, not at write().
        struct stat st {};
        if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(m_fd) != 0 && errno != EINVAL) {
            ok = false;
            err = errno;
        }
    }
    if (m_ownsFd) {
        if (::close(m_fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        m_fd = -1;
        m_ownsFd = false;
    }
    if (!ok && !m_error)
        m_error = err ? err : EIO;
    m_stream.reset();
    m_buffer.reset();
    return ok;
}

} // namespace morvane
