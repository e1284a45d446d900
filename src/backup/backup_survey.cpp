#include "backup/backup_survey.h"

#include "backup/backup_layout.h"
#include "survey/scanner.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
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

// An open destination folder, shared by the walk and the stat batches.
struct DirFd {
    explicit DirFd(int f) : fd(f) {}
    ~DirFd()
    {
        if (fd >= 0)
            close(fd);
    }
    DirFd(const DirFd&) = delete;
    DirFd& operator=(const DirFd&) = delete;
    int fd;
};
using DirFdPtr = std::shared_ptr<const DirFd>;

using DestinationLookup = std::function<bool(int dirFd, const char* name, std::uint64_t& length)>;

// A file (not a folder) named `name` in `dirFd`, and its length.
bool LookUpDestinationFile(int dirFd, const char* name, std::uint64_t& length)
{
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return false;
    length = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// Looks up, on a few threads of its own, the destination files that copies
// would replace, and adds up what they occupy there. The order of the look-ups
// does not matter (only the sum is kept), so the walk hands over one batch of
// names per folder and goes on. Finish() waits for every batch.
//
// An abort is seen between look-ups; a look-up that does not come back (a
// dead network share) is left behind after an abort: the threads are
// detached and own their state, so Finish() returns at once and they end
// when the system lets them. They never read the caller's abort flag, which
// may be gone by then; the walk's thread passes it on.
class DestinationStats {
public:
    DestinationStats(std::uint32_t cluster, const std::atomic<int>* abortFlag, DestinationLookup lookup)
        : m_state(std::make_shared<State>()), m_abort(abortFlag)
    {
        m_state->cluster = cluster;
        m_state->lookup = lookup ? std::move(lookup) : DestinationLookup(LookUpDestinationFile);
        m_state->running = kThreads;
        for (int i = 0; i < kThreads; ++i)
            std::thread([state = m_state] { Work(*state); }).detach();
    }
    ~DestinationStats() { Finish(); }
    DestinationStats(const DestinationStats&) = delete;
    DestinationStats& operator=(const DestinationStats&) = delete;

    void Submit(DirFdPtr dir, std::vector<std::string> names)
    {
        State& s = *m_state;
        std::unique_lock lock(s.mutex);
        // Bounded hand-over; the workers drain the queue until Finish().
        while (s.queue.size() >= kMaxQueued) {
            if (Aborted()) {
                s.stop = true;
                return; // the figures are dropped anyway
            }
            s.roomCv.wait_for(lock, kPoll);
        }
        s.queue.push_back({std::move(dir), std::move(names)});
        s.workCv.notify_one();
    }
    // Bytes (rounded to the destination's clusters) of the files found; after
    // an abort, of those found so far.
    std::int64_t Finish()
    {
        State& s = *m_state;
        std::unique_lock lock(s.mutex);
        if (s.done)
            return s.found.load(); // finished before
        s.done = true;
        s.workCv.notify_all();
        while (s.running > 0) {
            if (Aborted()) {
                s.stop = true;
                s.queue.clear(); // closes the folders they hold
                s.workCv.notify_all();
                s.doneCv.wait_for(lock, kGrace, [&] { return s.running == 0; });
                break; // what is still running is left behind
            }
            s.doneCv.wait_for(lock, kPoll, [&] { return s.running == 0; });
        }
        return s.found.load();
    }

private:
    static constexpr int kThreads = 3;
    static constexpr std::size_t kMaxQueued = 64; // each holds a descriptor open
    static constexpr auto kPoll = std::chrono::milliseconds(10);  // how often a wait looks at the abort flag
    static constexpr auto kGrace = std::chrono::milliseconds(20); // for look-ups under way after an abort
    struct Batch {
        DirFdPtr dir;
        std::vector<std::string> names;
    };
    struct State {
        std::uint32_t cluster = 0;
        DestinationLookup lookup;
        std::mutex mutex;
        std::condition_variable workCv;
        std::condition_variable roomCv;
        std::condition_variable doneCv;
        std::deque<Batch> queue;
        bool done = false;
        int running = 0; // workers not yet ended
        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> found{0};
    };

    bool Aborted() const { return m_abort && m_abort->load(std::memory_order_relaxed) != 0; }

    static void Work(State& s)
    {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(s.mutex);
                s.workCv.wait(lock, [&] { return s.done || !s.queue.empty(); });
                if (s.queue.empty()) {
                    --s.running; // done and drained
                    s.doneCv.notify_all();
                    return;
                }
                batch = std::move(s.queue.front());
                s.queue.pop_front();
                s.roomCv.notify_one();
            }
            std::int64_t found = 0;
            for (const std::string& name : batch.names) {
                if (s.stop.load(std::memory_order_relaxed))
                    break;
                std::uint64_t length = 0;
                if (s.lookup(batch.dir->fd, name.c_str(), length))
                    found += RoundUpToClusterBytes(length, s.cluster);
            }
            s.found.fetch_add(found);
        }
    }

    std::shared_ptr<State> m_state;
    const std::atomic<int>* m_abort;
};

// Adds the scanner's file entries to one source's figures. The destination
// folder matching each source folder is opened while the walk is inside it;
// the names of its files go to DestinationStats in one batch per folder.
class BackupSink : public ScanSink {
public:
    BackupSink(BackupSurveyFigures& figures, std::uint32_t sourceCluster, std::uint32_t destCluster,
               int destRootFd, DestinationStats* stats, const std::function<void(std::string_view)>& entered)
        : m_fig(figures), m_srcCluster(sourceCluster), m_dstCluster(destCluster), m_destRootFd(destRootFd),
          m_stats(stats), m_entered(entered)
    {
    }
    ~BackupSink() override { Flush(); }

    void AppendEntry(const ScanEntry& e) override
    {
        if (e.kind == EntryKind::Folder) {
            Flush();
            DirFdPtr dir;
            if (m_stats) {
                int fd = -1;
                if (e.depth == 0) {
                    fd = m_destRootFd >= 0 ? fcntl(m_destRootFd, F_DUPFD_CLOEXEC, 0) : -1;
                } else if (!m_stack.empty() && m_stack.back().dir) {
                    m_name.assign(e.name);
                    fd = openat(m_stack.back().dir->fd, m_name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                }
                if (fd >= 0)
                    dir = std::make_shared<const DirFd>(fd);
            }
            m_stack.push_back({e.index, std::move(dir)});
            return;
        }
        if (e.kind != EntryKind::File || e.totalBytes < 0)
            return;
        const auto length = static_cast<std::uint64_t>(e.totalBytes);
        const std::int64_t atDest = RoundUpToClusterBytes(length, m_dstCluster);
        m_fig.size += RoundUpToClusterBytes(length, m_srcCluster);
        m_fig.sizeAtDestination += atDest;
        m_fig.increment += atDest;
        if (!m_stack.empty() && m_stack.back().dir) {
            if (m_batchDir != m_stack.back().dir) {
                Flush();
                m_batchDir = m_stack.back().dir;
            }
            m_batch.emplace_back(e.name);
        }
    }

    void AddDirectFiles(std::int32_t index, double, double, std::int32_t) override
    {
        // Called when a folder's walk ends: leave its destination folder.
        if (!m_stack.empty() && m_stack.back().index == index) {
            Flush();
            m_stack.pop_back();
        }
    }

    void FolderEntered(std::string_view path, int) override
    {
        if (m_entered)
            m_entered(path);
    }

private:
    struct Level {
        std::int32_t index;
        DirFdPtr dir;
    };
    void Flush()
    {
        if (!m_batch.empty() && m_batchDir && m_stats)
            m_stats->Submit(m_batchDir, std::exchange(m_batch, {}));
        m_batch.clear();
        m_batchDir.reset();
    }

    BackupSurveyFigures& m_fig;
    std::uint32_t m_srcCluster;
    std::uint32_t m_dstCluster;
    int m_destRootFd;
    DestinationStats* m_stats;
    const std::function<void(std::string_view)>& m_entered;
    std::vector<Level> m_stack;
    std::string m_name;
    DirFdPtr m_batchDir;
    std::vector<std::string> m_batch;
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
        std::optional<DestinationStats> stats;
        if (destRootFd >= 0)
            stats.emplace(destinationCluster, abortFlag, destinationLookup);
        {
            BackupSink sink(fig, srcCluster, destinationCluster, destRootFd, stats ? &*stats : nullptr,
                            folderEntered);
            ScanFolder(source, source, options, sink);
        } // the sink hands over its last batch
        if (stats)
            fig.increment -= stats->Finish();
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
    if (info.type == DriveType::Unknown)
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
