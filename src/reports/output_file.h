#pragma once
// An output file for the reports: a std::ostream over a file descriptor that
// remembers the first write error, so that a full disk or a closed pipe is
// reported as a failure instead of being lost in a stream buffer.
#include <memory>
#include <ostream>
#include <string>

namespace morvane {

class OutputFile {
public:
    OutputFile();
    ~OutputFile(); // closes without reporting; call finish() to learn the outcome
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates `path` for writing; "-" is standard output, which is
    // written to but never closed. False (and error()) when it cannot be opened.
    bool open(const std::string& path);
    // Valid between a successful open() and finish().
    std::ostream& stream();
    // Flushes, makes a regular file durable (fsync) and closes it. True only
    // when every byte was written and nothing failed on the way.
    bool finish();
    // errno of the first failure, 0 when none.
    int error() const;

private:
    class Buffer;
    std::unique_ptr<Buffer> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
    int m_fd = -1;
    bool m_ownsFd = false;
    int m_error = 0;
};

} // namespace morvane
