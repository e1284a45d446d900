#pragma once
// Low-level directory reading on Linux: a directory file descriptor read with
// getdents64 in large batches, and statx of an entry relative to it without
// following symbolic links. Names are the raw bytes the file system holds.
// Neither class is thread-safe; each reading thread owns its own objects.
#include <cstdint>
#include <string_view>
#include <vector>

namespace morvane {

// Opens a folder for reading. `parentFd` may be AT_FDCWD with an absolute or
// relative `name`. With `followLinks` false, a symbolic link fails to open.
// Returns the descriptor or -1 (errno set).
int OpenDirectoryAt(int parentFd, const char* name, bool followLinks);

// Enumerates one open directory. The descriptor stays owned by the caller.
class DirStream {
public:
    enum class Type : std::uint8_t { Unknown, Directory, Other };
    struct Entry {
        std::string_view name; // NUL-terminated in the buffer (name.data()[size] == 0)
        Type type = Type::Unknown;
    };

    // `buffer` is reused between streams of the same thread.
    DirStream(int fd, std::vector<char>& buffer) : m_fd(fd), m_buf(buffer) {}
    // The next entry other than "." and ".."; false at the end or on a read
    // error (failed() tells which).
    bool Next(Entry& entry);
    bool Failed() const { return m_failed; }
    int Error() const { return m_error; } // errno of the failed read
    // After a failure that may pass (ENOMEM): the next call reads again.
    void ClearFailure() { m_failed = false; m_error = 0; }

private:
    int m_fd;
    std::vector<char>& m_buf;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_failed = false;
    int m_error = 0;
    bool m_end = false;
};

struct EntryStat {
    bool isDirectory = false;
    std::uint32_t mode = 0;   // type and permission bits, as st_mode
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint64_t size = 0;   // logical length in bytes
    std::uint64_t blocks = 0; // 512-byte units really occupied
    std::int64_t mtime = 0;   // last modification, seconds since the epoch
    std::uint32_t mtimeNsec = 0;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint32_t nlink = 1;
    // The mount the entry lies on; 0 when the kernel does not say (before 5.8).
    std::uint64_t mountId = 0;
    // The entry is the root of a mount (a mount point seen from its parent).
    // False when the kernel cannot tell; mountRootKnown says whether it can.
    bool mountRoot = false;
    bool mountRootKnown = false;
};

// What a stat asks for. Asking for times is not free: where the file system
// keeps fine-grained times, the kernel marks each inode whose times were read
// (a write to every inode of a survey), so a walk that needs only sizes and
// identities leaves them out (mtime then reads 0).
enum class StatFields { All, WithoutTimes };

// statx of `name` relative to `dirFd`, the entry itself (links not followed,
// automounts not triggered). False when the entry cannot be queried.
bool StatEntryAt(int dirFd, const char* name, EntryStat& out, StatFields fields = StatFields::All);
// The same for an open descriptor.
bool StatFd(int fd, EntryStat& out);

// Raises the soft limit of open descriptors to the hard limit (once).
void RaiseOpenFileLimit();
// How many more descriptors this process may open now: the soft limit less
// the descriptors already open.
std::size_t FreeDescriptors();

} // namespace morvane
