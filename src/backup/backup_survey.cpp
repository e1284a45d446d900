#include "backup/backup_survey.h"

#include "backup/backup_layout.h"
#include "survey/scanner.h"

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace morvane {

std::int64_t RoundUpToClusterBytes(std::uint64_t length, std::uint64_t clusterSize)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t rounded = length;
    if (clusterSize > 1) {
        const std::uint64_t count = length / clusterSize + (length % clusterSize != 0 ? 1 : 0);
        rounded = count > kMax / clusterSize ? kMax : count * clusterSize;
    }
    return static_cast<std::int64_t>(rounded > kMax ? kMax : rounded);
}

namespace {

std::uint32_t ClusterOf(const std::string& path)
{
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0 || vfs.f_frsize == 0 || vfs.f_frsize > UINT32_MAX)
        return 1;
    return static_cast<std::uint32_t>(vfs.f_frsize);
}

// Adds the scanner's file entries to one source's figures. The destination
// folder matching each source folder is kept open while the walk is inside
// it, so that the overwrite check is one fstatat per file.
class BackupSink : public ScanSink {
public:
    BackupSink(BackupSurveyFigures& figures, std::uint32_t sourceCluster, std::uint32_t destCluster,
               int destRootFd, const std::function<void(std::string_view)>& entered)
        : m_fig(figures), m_srcCluster(sourceCluster), m_dstCluster(destCluster), m_destRootFd(destRootFd),
          m_entered(entered)
    {
    }
    ~BackupSink() override
    {
        for (const Level& l : m_stack)
            CloseFd(l.destFd);
    }

    void appendEntry(const ScanEntry& e) override
    {
        if (e.kind == EntryKind::Folder) {
            int fd = -1;
            if (e.depth == 0) {
                fd = m_destRootFd >= 0 ? dup(m_destRootFd) : -1;
            } else if (!m_stack.empty() && m_stack.back().destFd >= 0) {
                m_name.assign(e.name);
                fd = openat(m_stack.back().destFd, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            m_stack.push_back({e.index, fd});
            return;
        }
        if (e.kind != EntryKind::File || e.totalBytes < 0)
            return;
        const auto length = static_cast<std::uint64_t>(e.totalBytes);
        const std::int64_t atDest = RoundUpToClusterBytes(length, m_dstCluster);
        m_fig.size += RoundUpToClusterBytes(length, m_srcCluster);
        m_fig.sizeAtDestination += atDest;
        m_fig.increment += atDest;
        if (!m_stack.empty() && m_stack.back().destFd >= 0) {
            m_name.assign(e.name);
            struct stat st;
            if (fstatat(m_stack.back().destFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                m_fig.increment -= RoundUpToClusterBytes(static_cast<std::uint64_t>(st.st_size), m_dstCluster);
        }
    }

    void addDirectFiles(std::int32_t index, double, double, std::int32_t) override
    {
        // Called when a folder's walk ends: leave its destination folder.
        if (!m_stack.empty() && m_stack.back().index == index) {
            CloseFd(m_stack.back().destFd);
            m_stack.pop_back();
        }
    }

    void folderEntered(std::string_view path, int) override
    {
        if (m_entered)
            m_entered(path);
    }

private:
    struct Level {
        std::int32_t index;
        int destFd;
    };
    static void CloseFd(int fd)
    {
        if (fd >= 0)
            close(fd);
    }

    BackupSurveyFigures& m_fig;
    std::uint32_t m_srcCluster;
    std::uint32_t m_dstCluster;
    int m_destRootFd;
    const std::function<void(std::string_view)>& m_entered;
    std::vector<Level> m_stack;
    std::string m_name;
};

bool Aborted(const std::atomic<int>* flag)
{
    return flag && flag->load(std::memory_order_relaxed) != 0;
}

} // namespace

BackupSurveyFigures CBackupSurvey::Measure(const std::string& source, bool checkOverwrite) const
{
    BackupSurveyFigures fig;
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) {
        fig.surveyed = true; // nothing there: nothing to copy
        return fig;
    }
    const std::uint32_t srcCluster = ClusterOf(source);
    const std::string target = BackupTargetPath(destination, source, source, fullSourcePaths);
    if (!S_ISDIR(st.st_mode)) {
        // A single file (or a symbolic link, copied as a link).
        const auto length = static_cast<std::uint64_t>(st.st_size);
        fig.size = RoundUpToClusterBytes(length, srcCluster);
        fig.sizeAtDestination = RoundUpToClusterBytes(length, destinationCluster);
        fig.increment = fig.sizeAtDestination;
        struct stat old;
        if (checkOverwrite && lstat(target.c_str(), &old) == 0 && !S_ISDIR(old.st_mode))
            fig.increment -= RoundUpToClusterBytes(static_cast<std::uint64_t>(old.st_size), destinationCluster);
        fig.surveyed = true;
        return fig;
    }
    const int destRootFd =
        checkOverwrite ? open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    ScanOptions options;
    options.realClusterSize = srcCluster;
    options.roundingClusterSize = 1; // exact lengths: the sink rounds for both volumes
    options.showFiles = true;
    options.countLinksOnce = false;
    options.abortFlag = abortFlag;
    options.readThreads = readThreads;
    {
        BackupSink sink(fig, srcCluster, destinationCluster, destRootFd, folderEntered);
        ScanFolder(source, source, options, sink);
    }
    if (destRootFd >= 0)
        close(destRootFd);
    fig.surveyed = !Aborted(abortFlag);
    return fig;
}

std::vector<BackupSurveyFigures> CBackupSurvey::Run(const std::vector<std::string>& sources) const
{
    std::vector<BackupSurveyFigures> out(sources.size());
    struct stat st;
    const bool checkOverwrite = overwriteCheck && stat(destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (Aborted(abortFlag))
            break;
        out[i] = Measure(sources[i], checkOverwrite);
    }
    return out;
}

DestinationInfo ProbeDestination(const std::string& path)
{
    DestinationInfo info;
    struct stat st;
    if (path.empty() || path.front() != '/' || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return info;
    info.isFolder = true;
    const std::string root = VolumeRootOf(path);
    info.type = root.empty() ? DriveType::Fixed : GetDriveType(root);
    if (info.type == DriveType::Unknown || info.type == DriveType::NoRootDir)
        info.type = DriveType::Fixed;
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0 || vfs.f_frsize == 0 || vfs.f_frsize > UINT32_MAX)
        return info;
    info.measured = true;
    info.clusterSize = static_cast<std::uint32_t>(vfs.f_frsize);
    info.totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    info.freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return info;
}

} // namespace morvane
