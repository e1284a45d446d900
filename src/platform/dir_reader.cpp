#include "platform/dir_reader.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace morvane {

namespace {

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

constexpr unsigned kStatMaskWithoutTimes = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE
                                          | STATX_BLOCKS | STATX_INO | STATX_NLINK | STATX_MNT_ID;
constexpr unsigned kStatMask = kStatMaskWithoutTimes | STATX_MTIME;

void FromStatx(const struct statx& sx, EntryStat& out)
{
    out.isDirectory = S_ISDIR(sx.stx_mode);
    out.mode = sx.stx_mode;
    out.uid = sx.stx_uid;
    out.gid = sx.stx_gid;
    out.size = sx.stx_size;
    out.blocks = sx.stx_blocks;
    const bool timed = (sx.stx_mask & STATX_MTIME) != 0;
    out.mtime = timed ? sx.stx_mtime.tv_sec : 0;
    out.mtimeNsec = timed ? sx.stx_mtime.tv_nsec : 0;
    out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.ino = sx.stx_ino;
    out.nlink = sx.stx_nlink;
    out.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    out.mountRootKnown = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    out.mountRoot = out.mountRootKnown && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

} // namespace

int OpenDirectoryAt(int parentFd, const char* name, bool followLinks)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    int fd;
    do
        fd = openat(parentFd, name, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool DirStream::Next(Entry& entry)
{
    for (;;) {
        if (m_pos >= m_len) {
            if (m_end || m_failed)
                return false;
            if (m_buf.size() < 32768)
                m_buf.resize(32768);
            const long n = syscall(SYS_getdents64, m_fd, m_buf.data(), m_buf.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                m_failed = true;
                m_error = errno;
                return false;
            }
            if (n == 0) {
                m_end = true;
                return false;
            }
            m_pos = 0;
            m_len = static_cast<std::size_t>(n);
        }
        const auto* d = reinterpret_cast<const LinuxDirent64*>(m_buf.data() + m_pos);
        m_pos += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        entry.name = std::string_view(name);
        entry.type = d->d_type == DT_DIR ? Type::Directory : d->d_type == DT_UNKNOWN ? Type::Unknown : Type::Other;
        return true;
    }
}

bool StatEntryAt(int dirFd, const char* name, EntryStat& out, StatFields fields)
{
    struct statx sx;
    const unsigned mask = fields == StatFields::All ? kStatMask : kStatMaskWithoutTimes;
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0)
        return false;
    FromStatx(sx, out);
    return true;
}

bool StatFd(int fd, EntryStat& out)
{
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, kStatMask, &sx) != 0)
        return false;
    FromStatx(sx, out);
    return true;
}

void RaiseOpenFileLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct rlimit rl;
        if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
            rl.rlim_cur = rl.rlim_max;
            setrlimit(RLIMIT_NOFILE, &rl);
        }
    });
}

std::size_t FreeDescriptors()
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return 0;
    const std::size_t limit = rl.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : rl.rlim_cur;
    std::size_t open = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* d = readdir(dir))
            if (d->d_name[0] != '.')
                ++open;
        closedir(dir);
        --open; // the listing's own descriptor
    } else {
        // No /proc, or not even one descriptor left to read it: count by
        // asking each number below the limit (bounded: this is a fallback).
        for (int fd = 0; fd < static_cast<int>(std::min<std::size_t>(limit, 65536)); ++fd)
            if (fcntl(fd, F_GETFD) != -1)
                ++open;
    }
    return limit > open ? limit - open : 0;
}

} // namespace morvane
