#pragma once
// An output file for the reports, replaced only by a complete new one.
//
// A regular file (or a name not taken yet) is written to a temporary file in
// the same folder, made durable (fsync) and renamed over the old one by
// finish(); on any failure, on destruction without finish() and on an
// interrupt (see InstallInterruptCleanup) the temporary file is removed and
// the old file stays as it was. A symbolic link is followed to its target,
// which is replaced; the old file's permissions are kept (a new file gets
// 0666 less the umask). "-" is standard output, written to but never closed;
// anything else that is not a regular file (/dev/null, a FIFO, a terminal)
// is written directly. The stream remembers the first write error, so a full
// disk or a closed pipe is reported instead of being lost in a buffer.
#include <memory>
#include <ostream>
#include <string>

namespace morvane {

class OutputFile {
public:
    OutputFile();
    ~OutputFile(); // without finish(): the temporary file goes, nothing is replaced
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts writing `path`. False (and error()) when it cannot be written.
    bool open(const std::string& path);
    // Valid between a successful open() and finish().
    std::ostream& stream();
    // Flushes, makes the data durable and puts it in place. True only when
    // every byte was written and the file was replaced (or written).
    bool finish();
    // errno of the first failure, 0 when none.
    int error() const;

    // Whether open(path) would succeed, without leaving anything behind:
    // for a check before a long survey, so that a bad name costs nothing and
    // nothing new lies in the folder while it is surveyed. False with errno.
    static bool CanWrite(const std::string& path);

    // Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the
    // output files being written before the process ends as the signal
    // would end it (the command line calls this once).
    static void InstallInterruptCleanup();

private:
    class Buffer;
    void discard();
    std::unique_ptr<Buffer> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
    int m_fd = -1;
    bool m_ownsFd = false;
    int m_error = 0;
    std::string m_target; // the file to replace; empty: written directly
    std::string m_temp;   // the temporary file while it exists
    int m_slot = -1;      // its place in the interrupt cleanup list
    bool m_keepMode = false;
    unsigned m_mode = 0;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
};

} // namespace morvane
