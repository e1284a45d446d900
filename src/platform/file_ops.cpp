/*
 * Copies or moves a list of source-to-target items on Linux, working through descriptors of open
 * parent folders (openat, fstatat, renameat and the like) so that each step names a single entry.
 * RunFileOperation builds a Runner. If a progress callback is given, the Runner first walks every
 * source to total the entries and bytes. It then sends each item through CopyEntry or MoveEntry,
 * which recurse through CopyFolder and end in WriteEntry and CopyData for each entry that is not a
 * folder. The Runner holds the state shared across items: the stop flag, the "for all" overwrite
 * answers, the copy call that worked, the adaptive chunk size, and the mount boundary that
 * StartItem sets before each item. Errors are collected in the result rather than thrown, and a
 * stop ends the run after the step in progress.
 */
#include "platform/file_ops.h"

#include "common/path_utils.h"
#include "platform/dir_reader.h"
#include "platform/mount_boundary.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace morvane {

namespace {

// Bytes per copy call; cancel and progress are looked at between calls. The
// size follows the speed of the last calls so that one takes about
// kChunkTarget: large on fast disks (fewer calls), small on a slow stick or
// network share (a cancel is seen soon).
constexpr std::size_t kMinChunk = 64u << 10;
// The chunk starts at 1 MiB and FitChunk keeps it between 64 KiB and 64 MiB, aiming for about 20
// ms per call (see FitChunk for the arithmetic).
constexpr std::size_t kFirstChunk = 1u << 20;
constexpr std::size_t kMaxChunk = 64u << 20;
constexpr auto kChunkTarget = std::chrono::milliseconds(20);
constexpr std::size_t kMaxReadBuffer = 8u << 20; // the buffer of the read/write fallback
// Because the check happens only at multiples of this count, a folder with fewer than 1024 names
// is always listed to the end.
constexpr std::size_t kListCancelEvery = 1024; // names between cancel checks while listing a folder
// Bounds the climb in IsAncestorOrSelf, so it ends even if ".." never reaches a folder that is its
// own parent.
constexpr int kMaxClimb = 4096;          // ".." steps when looking for a folder among a path's ancestors

// Closes a descriptor when it goes.
class Fd {
public:
    // -1 means "no descriptor"; Reset and Close only close a value that is >= 0, so destroying an
    // empty Fd does nothing.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    int Get() const { return m_fd; }
    // Hands the descriptor out without closing it; the caller then owns it, as IsAncestorOrSelf
    // does when it moves one Fd into another.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    bool Valid() const { return m_fd >= 0; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports a failed close (delayed write errors on NFS).
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Device plus inode identifies an entry whatever its name or hard link; this is used to refuse
// copying onto itself and to find ancestors.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names in an open folder, "." and ".." left out. False on a read error
// or when `cancel` is set while a large folder is listed.
bool ListNames(int dirFd, std::vector<std::string>& names, const std::atomic<bool>* cancel)
{
    names.clear();
    // A fresh descriptor is opened because fdopendir takes ownership of it and closedir closes it;
    // the caller's dirFd stays open and its read position is untouched.
    const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    // readdir returns null both at the end and on an error, so errno is reset before each call and
    // only a nonzero value afterwards marks a failure.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        names.emplace_back(e->d_name);
        // On a cancel, `names` keeps what was read so far, but the false return makes callers
        // treat the list as unusable.
        if (cancel && names.size() % kListCancelEvery == 0 && cancel->load(std::memory_order_relaxed)) {
            ::closedir(dir);
            return false;
        }
        errno = 0;
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// Fallback order for copying data: CopyRange moves down from Range to SendFile to ReadWrite when a
// call reports it cannot serve this pair of files.
enum class CopyMethod { Range, SendFile, ReadWrite };

class Runner {
public:
    // The options and result are held by reference and must outlive the Runner. m_asRoot decides
    // whether owners are copied, because only root may give files to other users.
    Runner(const FileOpOptions& options, FileOpResult& result)
        : m_opt(options), m_res(result), m_asRoot(::geteuid() == 0)
    {
    }

    // Called only when a progress callback exists, since the totals serve nothing else.
    void Measure(const std::vector<FileOpItem>& items);
    void Run(const FileOpItem& item);
    bool Stopped() const { return m_stop; }
    void Finish();

private:
    void MeasureAt(int dirFd, const std::string& name, const std::string& path, int depth);
    // The mount boundary of one item (FileOpItem::mountRoot).
    void StartItem(const FileOpItem& item);
    // True when the folder `name` in `dirFd` (full path `path`) lies on
    // another mount than the item's mount root: made empty, not entered.
    bool OnOtherMount(int dirFd, const std::string& name, const std::string& path) const;
    bool CheckCancel();
    // Code 0 is for kinds that carry no system error number.
    void Error(const std::string& path, FileOpErrorKind kind, int code = 0)
    {
        m_res.errors.push_back({path, kind, code});
    }
    void Report(const std::string& path);

    // Each returns true when the entry is completely done (or skipped on the
    // user's word); false after an error or a cancel.
    bool CopyEntry(int srcDir, const std::string& srcName, const std::string& srcPath,
                   const struct stat& st, int dstDir, const std::string& dstName,
                   const std::string& dstPath);
    bool MoveEntry(int srcDir, const std::string& srcName, const std::string& srcPath,
                   const struct stat& st, int dstDir, const std::string& dstName,
                   const std::string& dstPath, bool crossDevice);
    bool CopyFolder(int srcDir, const std::string& srcName, const std::string& srcPath,
                    const struct stat& st, int dstDir, const std::string& dstName,
                    const std::string& dstPath, bool exists, bool move, bool crossDevice,
                    bool enter = true);
    // Writes a non-folder entry under `dstName` (which must not exist).
    bool WriteEntry(int srcDir, const std::string& srcName, const std::string& srcPath,
                    const struct stat& st, int dstDir, const std::string& dstName,
                    const std::string& dstPath);
    bool CopyData(int in, int out, const struct stat& st, const std::string& srcPath);
    bool CopyRange(int in, int out, off_t offset, off_t length, const std::string& srcPath);
    // Doubles the chunk after a quick full chunk, shrinks it after a slow one.
    void FitChunk(std::chrono::steady_clock::duration took);
    void KeepAttributes(int fd, const struct stat& st);
    // A folder made by this run gets its source's attributes once its
    // contents are in (or the run stops): never left private and writable.
    void KeepAttributesIfNew(int fd, const struct stat& st, bool existed)
    {
        if (!existed)
            KeepAttributes(fd, st);
    }

    enum class Decision { Replace, Skip, Cancel, Unasked };
    Decision Ask(const std::string& srcPath, const std::string& dstPath, bool srcFolder, bool dstFolder);
    // Asks about a file target that already exists. Empty: go on and replace it;
    // otherwise the step ends with that result (skipped, refused or cancelled).
    // skippedBytes counts as done when the user skips.
    std::optional<bool> SettleExisting(const std::string& srcPath, const std::string& dstPath,
                                       std::uint64_t skippedBytes);
    std::string TempNameFor(int dstDir, const std::string& name);

    const FileOpOptions& m_opt;
    FileOpResult& m_res;
    FileOpProgress m_prog;
    bool m_asRoot;
    // Set by the cancel flag or by a Cancel answer; once set, every later step returns false and
    // the run loop stops.
    bool m_stop = false;
    // The "for all" answers last for the rest of the run, across items.
    bool m_replaceAll = false;
    bool m_skipAll = false;
    // Persists across files, so a fallback found for one file serves the next file from the same
    // source device.
    CopyMethod m_method = CopyMethod::Range;
    dev_t m_methodFrom = 0, m_methodTo = 0; // the device pair m_method was found for
    std::vector<char> m_buf;
    // Also persists across files, so each new file starts at the speed the previous one reached.
    std::size_t m_chunk = kFirstChunk;
    // Added to m_res.bytesDone only when the file completes.
    std::uint64_t m_fileBytes = 0; // written into the file being copied
    MountBoundary m_mounts;
    bool m_boundary = false;    // the current item has a mount root
    std::string m_mountRoot;
    std::string m_mountPrefix;  // the mount root with one trailing slash
    unsigned m_tempCounter = 0;
};

bool Runner::CheckCancel()
{
    // Once the flag has been seen, m_stop stays true even if the flag is cleared later.
    if (!m_stop && m_opt.cancel && m_opt.cancel->load(std::memory_order_relaxed)) {
        m_stop = true;
        m_res.cancelled = true;
    }
    return m_stop;
}

void Runner::Report(const std::string& path)
{
    if (!m_opt.progress)
        return;
    // An empty path (from Finish) marks the end of the run.
    m_prog.current = path;
    m_opt.progress(m_prog);
}

// Counts every entry, folders and links included, but adds bytes only for regular files, matching
// what CopyRange adds to bytesDone. Entries that cannot be stat'ed or listed are simply left out
// of the totals.
void Runner::MeasureAt(int dirFd, const std::string& name, const std::string& path, int depth)
{
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    ++m_prog.entriesTotal;
    if (S_ISREG(st.st_mode))
        m_prog.bytesTotal += static_cast<std::uint64_t>(st.st_size);
    // A folder deeper than 10000 levels, or one on another mount, is counted but not entered; the
    // second matches CopyEntry, which makes such a folder empty.
    if (!S_ISDIR(st.st_mode) || depth > 10000 || CheckCancel() || OnOtherMount(dirFd, name, path))
        return;
    // O_NOFOLLOW: if the folder was replaced by a link since fstatat, the open fails and the entry
    // is skipped.
    Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    if (!sub.Valid() || !ListNames(sub.Get(), names, m_opt.cancel))
        return;
    for (const auto& n : names)
        MeasureAt(sub.Get(), n, PathJoin(path, n), depth + 1);
}

void Runner::Measure(const std::vector<FileOpItem>& items)
{
    for (const auto& item : items) {
        // Each item's own boundary is set, so the measured tree matches what Run will walk.
        StartItem(item);
        MeasureAt(AT_FDCWD, item.source, item.source, 0);
    }
}

void Runner::StartItem(const FileOpItem& item)
{
    // Cleared first, so an item with no mountRoot, or with a root that cannot be stat'ed, gets no
    // boundary instead of inheriting the previous item's.
    m_boundary = false;
    EntryStat root;
    if (item.mountRoot.empty() || !StatEntryAt(AT_FDCWD, item.mountRoot.c_str(), root))
        return;
    m_mounts.SetRoot(item.mountRoot, root);
    m_mountRoot = item.mountRoot;
    // For example, "/media/x" becomes "/media/x/", and "/" stays "/".
    m_mountPrefix = item.mountRoot.back() == '/' ? item.mountRoot : item.mountRoot + "/";
    m_boundary = true;
}

bool Runner::OnOtherMount(int dirFd, const std::string& name, const std::string& path) const
{
    // The mount root itself is entered, whatever it lies on.
    if (!m_boundary || path == m_mountRoot || path.size() <= m_mountPrefix.size()
        || path.compare(0, m_mountPrefix.size(), m_mountPrefix) != 0)
        return false;
    EntryStat st;
    // If stat fails, the folder is treated as being on the same mount and is entered.
    if (!StatEntryAt(dirFd, name.c_str(), st))
        return false;
    return m_mounts.IsMountPoint(st, [&] { return path.substr(m_mountPrefix.size()); });
}

void Runner::Finish()
{
    // Forces the counters to the totals so that a complete run ends at 100% even where counted
    // steps differ from the measured ones; a folder moved by one rename, for example, counts once
    // while Measure counted everything inside it.
    if (!m_stop && m_res.errors.empty()) {
        m_prog.bytesDone = m_prog.bytesTotal;
        m_prog.entriesDone = m_prog.entriesTotal;
    }
    Report({});
}

// "For all" answers are given without calling back. With no callback the result is Unasked, and
// the caller decides what that means.
Runner::Decision Runner::Ask(const std::string& srcPath, const std::string& dstPath, bool srcFolder,
                             bool dstFolder)
{
    if (m_replaceAll)
        return Decision::Replace;
    if (m_skipAll)
        return Decision::Skip;
    if (!m_opt.askOverwrite)
        return Decision::Unasked;
    switch (m_opt.askOverwrite(OverwriteQuestion{srcPath, dstPath, srcFolder, dstFolder})) {
    case OverwriteChoice::Replace:
        return Decision::Replace;
    case OverwriteChoice::ReplaceAll:
        m_replaceAll = true;
        return Decision::Replace;
    case OverwriteChoice::Skip:
        return Decision::Skip;
    case OverwriteChoice::SkipAll:
        m_skipAll = true;
        return Decision::Skip;
    case OverwriteChoice::Cancel:
        break;
    }
    // Reached by Cancel, and by any choice that the switch does not return for.
    m_stop = true;
    m_res.cancelled = true;
    return Decision::Cancel;
}

// Folder clashes never reach this point, so both flags are passed as false. A Skip adds
// skippedBytes to bytesDone so progress moves on as if the file had been copied.
std::optional<bool> Runner::SettleExisting(const std::string& srcPath, const std::string& dstPath,
                                           std::uint64_t skippedBytes)
{
    switch (Ask(srcPath, dstPath, false, false)) {
    case Decision::Cancel:
        return false;
    case Decision::Unasked:
        // With no one to ask, an existing file is never replaced; the clash becomes an error and
        // the entry fails.
        Error(dstPath, FileOpErrorKind::NoOverwriteAnswer);
        return false;
    case Decision::Skip:
        ++m_res.skipped;
        ++m_prog.entriesDone;
        m_prog.bytesDone += skippedBytes;
        Report(srcPath);
        return true;
    case Decision::Replace:
        break;
    }
    return std::nullopt;
}

// Example: "report.pdf" in process 4242 on the first call gives ".report.pdf.morvane-4242-1". The
// counter rises until lstat reports ENOENT, so the name returned was free when checked.
std::string Runner::TempNameFor(int dstDir, const std::string& name)
{
    // Short enough for NAME_MAX whatever the original length.
    std::string base = name.size() > 180 ? name.substr(0, 180) : name;
    for (;;) {
        std::string tmp = "." + base + ".morvane-" + std::to_string(::getpid()) + "-" +
                          std::to_string(++m_tempCounter);
        struct stat st;
        if (::fstatat(dstDir, tmp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return tmp;
    }
}

void Runner::KeepAttributes(int fd, const struct stat& st)
{
    // Owner first: changing it clears the set-id bits that fchmod then restores.
    if (m_asRoot && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // A file system without owners (vfat): the copy keeps ours.
    }
    ::fchmod(fd, st.st_mode & 07777);
    // Index 0 is the access time and index 1 the modification time, both taken from the source.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

void Runner::FitChunk(std::chrono::steady_clock::duration took)
{
    // Example: 1 MiB in 5 ms (under 10 ms) doubles to 2 MiB. 1 MiB in 80 ms (over 40 ms) becomes 1
    // MiB × 20 / 80 = 256 KiB, but never less than 64 KiB. Between 10 and 40 ms the size is
    // unchanged. The target's millisecond count is multiplied by 1e6 to match the nanoseconds of
    // `took`.
    if (took < kChunkTarget / 2)
        m_chunk = std::min(m_chunk * 2, kMaxChunk);
    else if (took > kChunkTarget * 2) // slow: at once down to what fits the target
        m_chunk = std::max(static_cast<std::size_t>(static_cast<double>(m_chunk) * kChunkTarget.count() * 1e6
                                                    / static_cast<double>(std::chrono::nanoseconds(took).count())),
                           kMinChunk);
}

bool Runner::CopyRange(int in, int out, off_t offset, off_t length, const std::string& srcPath)
{
    // Data from [offset, offset + length) lands at the same offset in `out`, so the holes that
    // CopyData skips between ranges stay holes.
    off_t inPos = offset;
    off_t outPos = offset;
    off_t left = length;
    while (left > 0) {
        if (CheckCancel())
            return false;
        // Each call asks for the current chunk or what is left, whichever is smaller.
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(left, static_cast<off_t>(m_chunk)));
        const auto started = std::chrono::steady_clock::now();
        ssize_t n = -1;
        if (m_method == CopyMethod::Range) {
            n = ::copy_file_range(in, &inPos, out, &outPos, want, 0);
            // These errors mean the call cannot serve this pair of files; `continue` retries the
            // same chunk with the next method, and that choice stays in m_method.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EBADF || errno == EPERM)) {
                m_method = CopyMethod::SendFile;
                continue;
            }
        } else if (m_method == CopyMethod::SendFile) {
            // sendfile writes at the output's file position, so the position is moved to outPos
            // first; sendfile itself advances inPos.
            if (::lseek(out, outPos, SEEK_SET) != outPos)
                n = -1;
            else
                n = ::sendfile(out, in, &inPos, want);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                m_method = CopyMethod::ReadWrite;
                continue;
            }
            if (n > 0)
                outPos += n;
        } else {
            // The buffer only grows and is capped at 8 MiB, so a larger chunk is copied over
            // several turns of the loop.
            if (m_buf.size() < std::min(want, kMaxReadBuffer))
                m_buf.resize(std::min(want, kMaxReadBuffer));
            n = ::pread(in, m_buf.data(), std::min(want, m_buf.size()), inPos);
            if (n > 0) {
                ssize_t written = 0;
                // pwrite may write less than asked, so it is repeated until all n bytes read are
                // written.
                while (written < n) {
                    const ssize_t w = ::pwrite(out, m_buf.data() + written, static_cast<std::size_t>(n - written),
                                               outPos + written);
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        Error(srcPath, FileOpErrorKind::System, errno);
                        return false;
                    }
                    written += w;
                }
                inPos += n;
                outPos += n;
            }
        }
        if (n < 0) {
            // An interrupted call retries the same chunk.
            if (errno == EINTR)
                continue;
            Error(srcPath, FileOpErrorKind::System, errno);
            return false;
        }
        if (n == 0)
            break; // the source got shorter while we copied: keep what it held
        // Only full chunks are timed; a short final read would look fast and inflate the chunk.
        if (static_cast<std::size_t>(n) == want)
            FitChunk(std::chrono::steady_clock::now() - started);
        left -= n;
        m_prog.bytesDone += static_cast<std::uint64_t>(n);
        m_fileBytes += static_cast<std::uint64_t>(n);
        // No report after the last chunk, because the caller reports the finished entry.
        if (left > 0)
            Report(srcPath);
    }
    return true;
}

bool Runner::CopyData(int in, int out, const struct stat& st, const std::string& srcPath)
{
    const off_t size = st.st_size;
    // Start every device pair with the fastest call; keep what worked for it.
    if (m_methodFrom != st.st_dev || m_methodTo == 0) {
        struct stat outSt;
        m_method = CopyMethod::Range;
        m_methodFrom = st.st_dev;
        m_methodTo = ::fstat(out, &outSt) == 0 ? outSt.st_dev : 1;
    }
    // st_blocks counts 512-byte units. Example: a 10 MiB file with 4096 blocks holds 2 MiB of
    // data, so it is sparse. A fully allocated file is copied as one range.
    const bool sparse = static_cast<off_t>(st.st_blocks) * 512 < size;
    if (!sparse)
        return CopyRange(in, out, 0, size, srcPath);
    off_t pos = 0;
    while (pos < size) {
        // Walks data runs with SEEK_DATA and SEEK_HOLE and copies each run at its own offset.
        // ENXIO means only a hole remains; any other failure, such as a file system without hole
        // support, copies the rest as one range.
        const off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // only a hole is left
            return CopyRange(in, out, pos, size - pos, srcPath);
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        if (!CopyRange(in, out, data, hole - data, srcPath))
            return false;
        pos = hole;
    }
    // Copying only the data runs leaves a trailing hole unwritten, so the length is set
    // explicitly.
    if (::ftruncate(out, size) != 0) {
        Error(srcPath, FileOpErrorKind::System, errno);
        return false;
    }
    return true;
}

bool Runner::WriteEntry(int srcDir, const std::string& srcName, const std::string& srcPath,
                        const struct stat& st, int dstDir, const std::string& dstName,
                        const std::string& dstPath)
{
    if (S_ISLNK(st.st_mode)) {
        // For a link, st_size is the length of its target. The extra byte means a result shorter
        // than the buffer proves nothing was cut off; a size of 0 starts the buffer at 256 bytes.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlinkat(srcDir, srcName.c_str(), link.data(), link.size());
            if (n < 0) {
                Error(srcPath, FileOpErrorKind::System, errno);
                return false;
            }
            if (static_cast<std::size_t>(n) < link.size()) {
                link.resize(static_cast<std::size_t>(n));
                break;
            }
            // A full buffer may be truncated, so the buffer doubles and the read is repeated.
            link.resize(link.size() * 2);
        }
        if (::symlinkat(link.c_str(), dstDir, dstName.c_str()) != 0) {
            Error(dstPath, FileOpErrorKind::System, errno);
            return false;
        }
        if (m_asRoot)
            ::fchownat(dstDir, dstName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(dstDir, dstName.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        // Fifos, sockets and device nodes are made anew, as cp -a does.
        if (::mknodat(dstDir, dstName.c_str(), st.st_mode & (S_IFMT | 07777), st.st_rdev) != 0) {
            Error(dstPath, FileOpErrorKind::System, errno);
            return false;
        }
        if (m_asRoot)
            ::fchownat(dstDir, dstName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
        ::fchmodat(dstDir, dstName.c_str(), st.st_mode & 07777, 0);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(dstDir, dstName.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    Fd in(::openat(srcDir, srcName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.Valid()) {
        Error(srcPath, FileOpErrorKind::System, errno);
        return false;
    }
    // O_EXCL makes the call fail if the name exists, so nothing is ever written through an
    // existing file or link. The mode stays 0600 until KeepAttributes sets the source's mode once
    // the data is in.
    Fd out(::openat(dstDir, dstName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.Valid()) {
        Error(dstPath, FileOpErrorKind::System, errno);
        return false;
    }
    // Reset so that the result counts only this file's bytes.
    m_fileBytes = 0;
    bool ok = CopyData(in.Get(), out.Get(), st, srcPath);
    if (ok)
        KeepAttributes(out.Get(), st);
    // A write error can surface only at close, so that result decides whether the copy is kept.
    if (!out.Close() && ok) {
        Error(dstPath, FileOpErrorKind::System, errno);
        ok = false;
    }
    if (!ok)
        ::unlinkat(dstDir, dstName.c_str(), 0); // never leave a part of a file behind
    else
        m_res.bytesDone += m_fileBytes; // only what complete files hold
    return ok;
}

// Copies a folder by name, recursing through CopyEntry or MoveEntry on the open descriptors. With
// `exists` set it merges into the target folder. With `enter` false it makes the folder but leaves
// it empty. The folder is counted before its contents.
bool Runner::CopyFolder(int srcDir, const std::string& srcName, const std::string& srcPath,
                        const struct stat& st, int dstDir, const std::string& dstName,
                        const std::string& dstPath, bool exists, bool move, bool crossDevice,
                        bool enter)
{
    Fd src(::openat(srcDir, srcName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!src.Valid()) {
        Error(srcPath, FileOpErrorKind::System, errno);
        return false;
    }
    // A new folder stays private and writable until its contents are in.
    if (!exists && ::mkdirat(dstDir, dstName.c_str(), 0700) != 0) {
        Error(dstPath, FileOpErrorKind::System, errno);
        return false;
    }
    Fd dst(::openat(dstDir, dstName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dst.Valid()) {
        Error(dstPath, FileOpErrorKind::System, errno);
        return false;
    }
    ++m_res.foldersDone;
    ++m_prog.entriesDone;
    Report(srcPath);

    std::vector<std::string> names;
    bool ok = true;
    // After a read error that is not a cancel, the names read before the error are still
    // processed, and the folder as a whole fails.
    if (enter && !ListNames(src.Get(), names, m_opt.cancel)) {
        if (CheckCancel()) {
            KeepAttributesIfNew(dst.Get(), st, exists);
            return false;
        }
        // errno may no longer hold the listing's error, so EIO stands in when it is 0.
        Error(srcPath, FileOpErrorKind::System, errno ? errno : EIO);
        ok = false;
    }
    // A child skipped during a move stays in the source, so the source folder cannot be removed; a
    // later ENOTEMPTY is then no error.
    const std::uint64_t skippedBefore = m_res.skipped;
    for (const auto& name : names) {
        if (CheckCancel()) {
            KeepAttributesIfNew(dst.Get(), st, exists);
            return false;
        }
        const std::string childSrc = PathJoin(srcPath, name);
        const std::string childDst = PathJoin(dstPath, name);
        struct stat cst;
        if (::fstatat(src.Get(), name.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) {
            Error(childSrc, FileOpErrorKind::System, errno);
            ok = false;
            continue;
        }
        const bool done = move ? MoveEntry(src.Get(), name, childSrc, cst, dst.Get(), name, childDst, crossDevice)
                               : CopyEntry(src.Get(), name, childSrc, cst, dst.Get(), name, childDst);
        // One failed child fails the folder, but the remaining children are still tried.
        ok = done && ok;
        // A cancel or Cancel answer inside a child ends this folder at once, still giving a newly
        // made folder its attributes.
        if (m_stop) {
            KeepAttributesIfNew(dst.Get(), st, exists);
            return false;
        }
    }
    KeepAttributesIfNew(dst.Get(), st, exists);
    // Only a move in which every child succeeded tries to remove the source folder, and
    // AT_REMOVEDIR refuses a folder that is not empty.
    if (move && ok) {
        if (::unlinkat(srcDir, srcName.c_str(), AT_REMOVEDIR) != 0 &&
            !(errno == ENOTEMPTY && m_res.skipped != skippedBefore)) {
            Error(srcPath, FileOpErrorKind::System, errno);
            ok = false;
        }
    }
    return ok;
}

bool Runner::CopyEntry(int srcDir, const std::string& srcName, const std::string& srcPath,
                       const struct stat& st, int dstDir, const std::string& dstName,
                       const std::string& dstPath)
{
    if (CheckCancel())
        return false;
    struct stat dt;
    const bool exists = ::fstatat(dstDir, dstName.c_str(), &dt, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && SameFile(st, dt)) {
        Error(dstPath, FileOpErrorKind::OntoItself);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (exists && !S_ISDIR(dt.st_mode)) {
            Error(dstPath, FileOpErrorKind::TypeClash);
            return false;
        }
        // `crossDevice` has no effect when copying. A source folder on another mount yields an
        // empty target folder.
        return CopyFolder(srcDir, srcName, srcPath, st, dstDir, dstName, dstPath, exists, false, false,
                          !OnOtherMount(srcDir, srcName, srcPath));
    }
    bool ok;
    if (!exists) {
        ok = WriteEntry(srcDir, srcName, srcPath, st, dstDir, dstName, dstPath);
    } else {
        if (S_ISDIR(dt.st_mode)) {
            Error(dstPath, FileOpErrorKind::TypeClash);
            return false;
        }
        // A skip counts a regular file's size as done, and 0 for other entries, because Measure
        // counted bytes only for regular files.
        if (auto settled = SettleExisting(srcPath, dstPath,
                                          S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0))
            return *settled;
        // The old file goes only when the new one is complete.
        const std::string tmp = TempNameFor(dstDir, dstName);
        // Written to a temporary name beside the target, so the rename replaces the old file in
        // one step.
        ok = WriteEntry(srcDir, srcName, srcPath, st, dstDir, tmp, dstPath);
        if (ok && ::renameat(dstDir, tmp.c_str(), dstDir, dstName.c_str()) != 0) {
            Error(dstPath, FileOpErrorKind::System, errno);
            ::unlinkat(dstDir, tmp.c_str(), 0);
            ok = false;
        }
    }
    if (ok) {
        ++m_res.filesDone;
        ++m_prog.entriesDone;
        Report(srcPath);
    }
    return ok;
}

bool Runner::MoveEntry(int srcDir, const std::string& srcName, const std::string& srcPath,
                       const struct stat& st, int dstDir, const std::string& dstName,
                       const std::string& dstPath, bool crossDevice)
{
    if (CheckCancel())
        return false;
    if (!crossDevice) {
        // RENAME_NOREPLACE makes the rename atomic and never overwrites. EEXIST leads to the clash
        // checks and a question. EINVAL or ENOSYS means the file system lacks the flag, and the
        // checks below run before a plain rename. EXDEV switches to copying.
        if (::renameat2(srcDir, srcName.c_str(), dstDir, dstName.c_str(), RENAME_NOREPLACE) == 0) {
            // A folder moved by rename counts once in foldersDone; its contents are not counted,
            // and Finish completes the progress.
            if (S_ISDIR(st.st_mode))
                ++m_res.foldersDone;
            else
                ++m_res.filesDone;
            return true;
        }
        if (errno == EXDEV) {
            crossDevice = true;
        } else if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
            Error(srcPath, FileOpErrorKind::System, errno);
            return false;
        }
    }
    struct stat dt;
    const bool exists = ::fstatat(dstDir, dstName.c_str(), &dt, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && SameFile(st, dt)) {
        Error(dstPath, FileOpErrorKind::OntoItself);
        return false;
    }
    // Refuses both a folder onto a file and a file onto a folder.
    if (exists && S_ISDIR(st.st_mode) != S_ISDIR(dt.st_mode)) {
        Error(dstPath, FileOpErrorKind::TypeClash);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (!exists && !crossDevice) {
            // The file system refused the no-replace flag: a plain rename is safe
            // now that we know the target is free.
            if (::renameat(srcDir, srcName.c_str(), dstDir, dstName.c_str()) == 0) {
                ++m_res.foldersDone;
                return true;
            }
            if (errno != EXDEV) {
                Error(srcPath, FileOpErrorKind::System, errno);
                return false;
            }
            crossDevice = true;
        }
        // Merge into the existing folder, or copy across volumes, entry by entry.
        return CopyFolder(srcDir, srcName, srcPath, st, dstDir, dstName, dstPath, exists, true, crossDevice);
    }
    if (exists) {
        // Skipping a move adds no bytes to progress.
        if (auto settled = SettleExisting(srcPath, dstPath, 0))
            return *settled;
    }
    if (!crossDevice) {
        // The user has agreed to replace, so a plain rename atomically replaces the existing file.
        if (::renameat(srcDir, srcName.c_str(), dstDir, dstName.c_str()) == 0) {
            ++m_res.filesDone;
            ++m_prog.entriesDone;
            Report(srcPath);
            return true;
        }
        if (errno != EXDEV) {
            Error(srcPath, FileOpErrorKind::System, errno);
            return false;
        }
    }
    // Across volumes: a complete copy first, then the source goes.
    const std::string tmp = exists ? TempNameFor(dstDir, dstName) : dstName;
    if (!WriteEntry(srcDir, srcName, srcPath, st, dstDir, tmp, dstPath))
        return false;
    if (exists && ::renameat(dstDir, tmp.c_str(), dstDir, dstName.c_str()) != 0) {
        Error(dstPath, FileOpErrorKind::System, errno);
        ::unlinkat(dstDir, tmp.c_str(), 0);
        return false;
    }
    // The source goes only after the copy is complete; if unlinking fails, both copies remain and
    // an error is recorded.
    if (::unlinkat(srcDir, srcName.c_str(), 0) != 0) {
        Error(srcPath, FileOpErrorKind::System, errno);
        return false;
    }
    ++m_res.filesDone;
    ++m_prog.entriesDone;
    Report(srcPath);
    return true;
}

// True when the folder (dev, ino) is `dirFd` or one of its ancestors.
bool IsAncestorOrSelf(int dirFd, const struct stat& folder)
{
    // Compares the real folders by device and inode while climbing through "..". Example: moving
    // /a to /a/b/c climbs from /a/b to /a and finds the match. O_PATH is enough because the
    // descriptors are only stat'ed and climbed from.
    Fd cur(::openat(dirFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int step = 0; cur.Valid() && step < kMaxClimb; ++step) {
        struct stat st;
        if (::fstat(cur.Get(), &st) != 0)
            return false;
        if (SameFile(st, folder))
            return true;
        Fd up(::openat(cur.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat ust;
        if (!up.Valid() || ::fstat(up.Get(), &ust) != 0 || SameFile(ust, st))
            return false; // reached the root
        cur.Reset(up.Release());
    }
    return false;
}

// The source is lstat'ed, so a link is moved or copied as a link. Both paths are split into an
// opened parent folder and a last name, and all later steps work relative to these descriptors.
void Runner::Run(const FileOpItem& item)
{
    if (CheckCancel())
        return;
    StartItem(item);
    struct stat st;
    if (::fstatat(AT_FDCWD, item.source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Error(item.source, FileOpErrorKind::System, errno);
        return;
    }
    // A bare name lies in the current folder. (push_back, not = ".": GCC 12
    // warns of a memcpy overlap that cannot happen in the assignment.)
    std::string srcParent = PathParent(item.source);
    if (srcParent.empty())
        srcParent.push_back('.');
    const std::string srcName = PathLastComponent(item.source);
    std::string dstParent = PathParent(item.target);
    if (dstParent.empty())
        dstParent.push_back('.');
    const std::string dstName = PathLastComponent(item.target);
    // The source parent serves only as a base for the *at calls, so O_PATH suffices; the target
    // parent is opened for reading.
    Fd srcDir(::open(srcParent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A last component of "/" or an empty one has no parent entry to work on and is reported as
    // EINVAL.
    if (!srcDir.Valid() || srcName == "/" || srcName.empty()) {
        Error(item.source, FileOpErrorKind::System, srcDir.Valid() ? EINVAL : errno);
        return;
    }
    Fd dstDir(::open(dstParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dstDir.Valid() || dstName == "/" || dstName.empty()) {
        Error(item.target, FileOpErrorKind::System, dstDir.Valid() ? EINVAL : errno);
        return;
    }
    // Prevents endless recursion when a folder is copied or moved into itself or below itself.
    if (S_ISDIR(st.st_mode) && IsAncestorOrSelf(dstDir.Get(), st)) {
        Error(item.target, FileOpErrorKind::IntoItself);
        return;
    }
    struct stat parentSt;
    // If the devices differ, or fstat fails, MoveEntry skips the rename and copies.
    const bool sameDevice = ::fstat(dstDir.Get(), &parentSt) == 0 && parentSt.st_dev == st.st_dev;
    if (m_opt.mode == FileOpMode::Move)
        MoveEntry(srcDir.Get(), srcName, item.source, st, dstDir.Get(), dstName, item.target, !sameDevice);
    else
        CopyEntry(srcDir.Get(), srcName, item.source, st, dstDir.Get(), dstName, item.target);
}

} // namespace

// Example: "/home/u/a.txt" with folder "/tmp" gives the target "/tmp/a.txt".
std::vector<FileOpItem> ItemsInto(const std::vector<std::string>& sources, std::string_view folder)
{
    std::vector<FileOpItem> items;
    items.reserve(sources.size());
    for (const auto& s : sources)
        items.push_back({s, PathJoin(folder, PathLastComponent(s))});
    return items;
}

FileOpResult RunFileOperation(const std::vector<FileOpItem>& items, const FileOpOptions& options)
{
    FileOpResult result;
    Runner runner(options, result);
    // Totals are measured only when someone will see progress.
    if (options.progress)
        runner.Measure(items);
    for (const auto& item : items) {
        runner.Run(item);
        // A stop (cancel or Cancel answer) ends the run after the current item; errors alone do
        // not.
        if (runner.Stopped())
            break;
    }
    runner.Finish();
    // Skipped entries do not count against `ok`; only a cancel or a recorded error does.
    result.ok = !result.cancelled && result.errors.empty();
    return result;
}

// Produces "path: words". System errors use strerror of their code; the other kinds have a fixed
// message each.
std::string DescribeFileOpError(const FileOpError& error)
{
    std::string words;
    switch (error.kind) {
    case FileOpErrorKind::System:
        words = std::strerror(error.code);
        break;
    case FileOpErrorKind::OntoItself:
        words = "コピー元とコピー先が同じです";
        break;
    case FileOpErrorKind::IntoItself:
        words = "フォルダをそれ自身またはそのサブフォルダの中へはコピーできません";
        break;
    case FileOpErrorKind::TypeClash:
        words = "同じ名前のファイルまたはフォルダがあるため置き換えられません";
        break;
    case FileOpErrorKind::NoOverwriteAnswer:
        words = "同じ名前のファイルが既にあります";
        break;
    }
    return error.path + ": " + words;
}

} // namespace morvane
