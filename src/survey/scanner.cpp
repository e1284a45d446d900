#include "survey/scanner.h"

#include "platform/dir_reader.h"
#include "survey/morvane_doc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <queue>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace morvane {

double RoundUpToClusters(double size, std::uint32_t clusterSize)
{
    if (clusterSize <= 1)
        return size;
    const double cluster = static_cast<double>(clusterSize);
    const double q = size / cluster;
    double n = std::trunc(q);
    if (q - n > 0)
        n += 1;
    return cluster * n;
}

namespace {

// How the walk is split between threads.
//
// Reader threads open, enumerate and stat whole directories ("jobs") and keep
// the results; the calling thread (the assembler) walks the tree depth first
// over those results and talks to the sink, so every sink call happens on the
// caller's thread in exactly the order a single-threaded walk gives. Readers
// always take the pending job that the depth-first walk will need first (the
// smallest pre-order key). When the assembler needs a job that no reader has
// started, it reads it itself, so the walk never waits for a full window.
//
// A directory's descriptor stays open until all its subdirectories have been
// opened relative to it, then it is closed. The look-ahead is bounded in
// directories, buffered entries and open descriptors.

enum class EntryType : std::uint8_t {
    File,
    Folder,       // entered: `extra` is the slot of its job in `children`
    FolderClosed, // shown with zero totals: unreadable, mount point, loop
};

struct Entry {
    std::uint32_t nameOffset = 0;
    std::uint16_t nameLength = 0;
    EntryType type = EntryType::File;
    std::int32_t extra = -1; // Folder: child slot; File: hard link slot or -1
    std::uint64_t bytes = 0; // File: length, or the bytes occupied on disk
};

struct FileId {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    bool operator==(const FileId&) const = default;
};
struct FileIdHash {
    std::size_t operator()(const FileId& id) const { return std::hash<std::uint64_t>()(id.ino * 0x9e3779b97f4a7c15ULL ^ id.dev); }
};

enum class JobState : std::uint8_t { Pending, Running, Done };

struct Job {
    ~Job()
    {
        if (fd >= 0)
            close(fd);
    }
    std::shared_ptr<Job> parent; // keeps the ancestor chain and the parent's descriptor alive
    std::string name;            // relative to the parent (the root: its path)
    std::uint32_t ordinal = 0;   // place among the parent's subfolders
    std::size_t depth = 0;       // levels below the root
    FileId id;
    int fd = -1;
    std::atomic<int> pendingOpens{0}; // subdirectories not yet opened relative to fd

    // Guarded by the scanner's mutex.
    JobState state = JobState::Pending;
    bool byReader = false; // counted in the look-ahead window

    // Written by the reading thread, read by the assembler once Done.
    std::vector<Entry> entries;
    std::string names;
    std::vector<std::shared_ptr<Job>> children;
    std::vector<FileId> links;
};
using JobPtr = std::shared_ptr<Job>;

// True when `a` comes before `b` in the depth-first (pre-order) walk. Walks
// up the parent chains to where they meet, so a job costs no memory per level
// of its depth (a copy of the path of ordinals would cost the square of the
// depth on a deep chain of folders).
bool PreorderBefore(const Job* a, const Job* b)
{
    const Job* x = a;
    const Job* y = b;
    while (x->depth > y->depth)
        x = x->parent.get();
    while (y->depth > x->depth)
        y = y->parent.get();
    if (x == y)
        return a->depth < b->depth; // an ancestor comes before its subtree
    while (x->parent != y->parent) {
        x = x->parent.get();
        y = y->parent.get();
    }
    return x->ordinal < y->ordinal;
}

struct LaterKey {
    bool operator()(const JobPtr& a, const JobPtr& b) const { return PreorderBefore(b.get(), a.get()); }
};

constexpr std::size_t kMaxDepth = INT16_MAX;
constexpr std::size_t kWakeBatch = 64;

class ParallelScanner {
public:
    ParallelScanner(const ScanOptions& options, ScanSink& sink) : m_opt(options), m_sink(sink)
    {
        m_realCluster = options.realClusterSize ? options.realClusterSize : 1;
        if (options.totalClusters > options.freeClusters)
            m_usedClusters = options.totalClusters - options.freeClusters;
    }

    ~ParallelScanner()
    {
        // Normally done at the end of run(); here when a sink call threw.
        stopReaders();
        breakCycles(std::exchange(m_leftovers, {}));
    }
    ParallelScanner(const ParallelScanner&) = delete;
    ParallelScanner& operator=(const ParallelScanner&) = delete;

    ScanCounters run(const std::string& path, std::string_view label);

private:
    struct Frame {
        JobPtr job;
        std::size_t next = 0;
        std::int32_t index = 0;
        std::int16_t depth = 0;
        std::size_t pathLength = 0;
        double bytes = 0;
        double allocated = 0;
        std::int32_t files = 0;
        std::int32_t subfolders = 0;
    };

    void readJob(const JobPtr& job, std::vector<char>& buffer);
    void publish(const JobPtr& job); // with m_mutex held
    void obtain(const JobPtr& job);
    void readerLoop();
    bool windowOpen() const;
    bool assemblerMayGo() const; // with m_mutex held
    int percent() const;
    std::int32_t enterFolder(std::string_view name, std::int32_t parentIndex, std::int16_t depth, int image);
    void finishFrame(Frame& frame);
    // A file entry or a "Files" summary below the folder of `frame`.
    void appendPage(EntryKind kind, std::string_view name, const Frame& frame, double bytes, double allocated,
                    std::int32_t files);
    void stopReaders();
    void breakCycles(std::vector<JobPtr> jobs);

    const ScanOptions& m_opt;
    ScanSink& m_sink;
    std::uint32_t m_realCluster = 1;
    std::uint64_t m_usedClusters = 0;
    std::uint64_t m_rootDev = 0;

    std::mutex m_mutex;
    std::condition_variable m_workCv; // readers: work or window space
    std::condition_variable m_doneCv; // assembler: a job is done
    std::priority_queue<JobPtr, std::vector<JobPtr>, LaterKey> m_pending;
    std::size_t m_ahead = 0;    // jobs started by readers and not yet taken by the assembler
    std::size_t m_buffered = 0; // their entries
    std::size_t m_running = 0;  // jobs being read by readers
    std::size_t m_idleReaders = 0; // readers sleeping on m_workCv
    std::size_t m_ready = 0;    // jobs read by readers and not yet taken
    const Job* m_waitingFor = nullptr; // the job the assembler sleeps on
    std::atomic<std::size_t> m_openFds{0};
    std::size_t m_maxAhead = 1024;
    std::size_t m_maxBuffered = std::size_t(1) << 17;
    std::size_t m_fdBudget = 1024;
    bool m_stop = false;
    std::atomic<bool> m_cancel{false}; // readers: drop the rest of the listing
    std::vector<std::thread> m_readers;

    // Assembler state.
    std::string m_path;
    std::int32_t m_nextIndex = 0;
    ScanCounters m_counters;
    std::unordered_set<FileId, FileIdHash> m_seenLinks;
    std::vector<JobPtr> m_leftovers;
};

bool IsAncestorOrSelf(const Job* job, const FileId& id)
{
    for (; job; job = job->parent.get())
        if (job->id == id)
            return true;
    return false;
}

void ParallelScanner::readJob(const JobPtr& job, std::vector<char>& buffer)
{
    if (job->parent) {
        Job& parent = *job->parent;
        job->fd = OpenDirectoryAt(parent.fd, job->name.c_str(), false);
        if (job->fd >= 0)
            ++m_openFds;
        if (parent.pendingOpens.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            close(parent.fd);
            parent.fd = -1;
            --m_openFds;
        }
    }
    if (job->fd < 0)
        return; // unreadable: no entries

    // Entries of a folder lie one level below it: a subfolder is entered only
    // when its own entries still fit the 16-bit depth.
    const bool mayDescend = job->depth + 1 < kMaxDepth;
    job->entries.reserve(32);
    job->names.reserve(512);
    DirStream stream(job->fd, buffer);
    DirStream::Entry e;
    EntryStat st;
    while (stream.next(e)) {
        // An abort makes the rest of the listing useless: the assembler tests
        // the same flag before every entry it takes.
        if (m_cancel.load(std::memory_order_relaxed)
            || (m_opt.abortFlag && m_opt.abortFlag->load(std::memory_order_relaxed) != 0))
            break;
        const bool ok = StatEntryAt(job->fd, e.name.data(), st);
        const bool isDir = ok ? st.isDirectory : e.type == DirStream::Type::Directory;
        Entry out;
        out.nameOffset = static_cast<std::uint32_t>(job->names.size());
        out.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(e.name.size(), UINT16_MAX));
        job->names.append(e.name.data(), out.nameLength);
        if (isDir) {
            const FileId id{st.dev, st.ino};
            if (ok && mayDescend && st.dev == m_rootDev && !IsAncestorOrSelf(job.get(), id)) {
                auto child = std::make_shared<Job>();
                child->parent = job;
                child->name.assign(e.name);
                child->ordinal = static_cast<std::uint32_t>(job->children.size());
                child->depth = job->depth + 1;
                child->id = id;
                out.type = EntryType::Folder;
                out.extra = static_cast<std::int32_t>(job->children.size());
                job->children.push_back(std::move(child));
            } else {
                out.type = EntryType::FolderClosed;
            }
        } else {
            out.type = EntryType::File;
            if (ok) {
                out.bytes = m_opt.countCompressed ? st.blocks * 512 : st.size;
                if (st.nlink > 1 && m_opt.countLinksOnce) {
                    out.extra = static_cast<std::int32_t>(job->links.size());
                    job->links.push_back({st.dev, st.ino});
                }
            }
        }
        job->entries.push_back(out);
    }
    job->pendingOpens.store(static_cast<int>(job->children.size()), std::memory_order_release);
    if (job->children.empty()) {
        close(job->fd);
        job->fd = -1;
        --m_openFds;
    }
}

void ParallelScanner::publish(const JobPtr& job)
{
    job->state = JobState::Done;
    if (job->byReader)
        m_buffered += job->entries.size();
    for (const JobPtr& child : job->children)
        m_pending.push(child);
    if (job->byReader) {
        --m_running;
        ++m_ready;
    }
    if (m_waitingFor && assemblerMayGo())
        m_doneCv.notify_one();
    // Wake only as many sleeping readers as there are new jobs: a wake-up that
    // finds nothing to do costs as much as a stat.
    for (std::size_t i = 0, n = std::min(job->children.size(), m_idleReaders); i < n; ++i)
        m_workCv.notify_one();
}

bool ParallelScanner::assemblerMayGo() const
{
    // The assembler waits for the job it needs; once that is done it sleeps on
    // until a batch of jobs is ready or the readers cannot go on without it,
    // so both sides run for a while instead of handing over every directory.
    if (m_waitingFor->state != JobState::Done)
        return false;
    return m_ready >= kWakeBatch || !windowOpen() || (m_running == 0 && m_pending.empty());
}

bool ParallelScanner::windowOpen() const
{
    return m_ahead < m_maxAhead && m_buffered < m_maxBuffered && m_openFds.load(std::memory_order_relaxed) < m_fdBudget;
}

void ParallelScanner::readerLoop()
{
    std::vector<char> buffer;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_stop && (m_pending.empty() || !windowOpen())) {
            if (m_waitingFor && assemblerMayGo())
                m_doneCv.notify_one();
            ++m_idleReaders;
            m_workCv.wait(lock, [this] { return m_stop || (!m_pending.empty() && windowOpen()); });
            --m_idleReaders;
        }
        if (m_stop)
            return;
        JobPtr job = m_pending.top();
        m_pending.pop();
        if (job->state != JobState::Pending)
            continue; // taken by the assembler meanwhile
        job->state = JobState::Running;
        job->byReader = true;
        ++m_ahead;
        ++m_running;
        lock.unlock();
        readJob(job, buffer);
        lock.lock();
        publish(job);
    }
}

void ParallelScanner::obtain(const JobPtr& job)
{
    std::unique_lock lock(m_mutex);
    if (job->state == JobState::Pending) {
        job->state = JobState::Running;
        lock.unlock();
        static thread_local std::vector<char> buffer;
        readJob(job, buffer);
        lock.lock();
        publish(job);
    } else {
        m_waitingFor = job.get();
        m_doneCv.wait(lock, [this] { return assemblerMayGo(); });
        m_waitingFor = nullptr;
    }
    if (job->byReader) {
        --m_ready;
        --m_ahead;
        m_buffered -= job->entries.size();
        if (m_idleReaders > 0)
            m_workCv.notify_one();
    }
}

int ParallelScanner::percent() const
{
    if (m_usedClusters == 0)
        return -1;
    const unsigned __int128 p = static_cast<unsigned __int128>(m_counters.clustersCounted) * 100 / m_usedClusters;
    return p > 100 ? 100 : static_cast<int>(p);
}

std::int32_t ParallelScanner::enterFolder(std::string_view name, std::int32_t parentIndex, std::int16_t depth,
                                          int image)
{
    m_sink.folderEntered(m_path, percent());
    ScanEntry entry;
    entry.kind = EntryKind::Folder;
    entry.name = name;
    entry.index = m_nextIndex++;
    entry.parentIndex = parentIndex;
    entry.depth = depth;
    entry.image = image;
    m_sink.appendEntry(entry);
    return entry.index;
}

void ParallelScanner::appendPage(EntryKind kind, std::string_view name, const Frame& f, double bytes,
                                 double allocated, std::int32_t files)
{
    ScanEntry entry;
    entry.kind = kind;
    entry.name = name;
    entry.index = m_nextIndex++;
    entry.parentIndex = f.index;
    entry.depth = static_cast<std::int16_t>(f.depth + 1);
    entry.image = kImagePage;
    entry.totalBytes = bytes;
    entry.allocatedBytes = allocated;
    entry.fileCount = files;
    m_sink.appendEntry(entry);
}

void ParallelScanner::finishFrame(Frame& f)
{
    m_sink.addDirectFiles(f.index, f.bytes, f.allocated, f.files);
    m_counters.files += f.files;
    m_counters.folders += f.subfolders;
    if (f.subfolders > 0 && f.allocated > 0 && !m_opt.showFiles) {
        appendPage(EntryKind::FilesSummary, kFilesEntryName, f, f.bytes, f.allocated, f.files);
    }
    // Children left over by an abort still point back at this job.
    if (std::any_of(f.job->children.begin(), f.job->children.end(), [](const JobPtr& c) { return c != nullptr; }))
        m_leftovers.push_back(f.job);
    else {
        f.job->entries = {};
        f.job->names = {};
        f.job->children = {};
        f.job->links = {};
    }
    m_path.resize(f.pathLength);
}

void ParallelScanner::stopReaders()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cancel.store(true);
    m_workCv.notify_all();
    for (std::thread& t : m_readers)
        t.join();
    m_readers.clear();
    m_pending = {};
}

void ParallelScanner::breakCycles(std::vector<JobPtr> jobs)
{
    while (!jobs.empty()) {
        JobPtr job = std::move(jobs.back());
        jobs.pop_back();
        for (JobPtr& child : job->children)
            if (child)
                jobs.push_back(std::move(child));
        job->children.clear();
    }
}

ScanCounters ParallelScanner::run(const std::string& path, std::string_view label)
{
    m_path = path;
    const std::int32_t rootIndex = enterFolder(label, -1, 0, m_opt.rootImage);

    auto root = std::make_shared<Job>();
    root->name = path;
    root->fd = OpenDirectoryAt(AT_FDCWD, path.c_str(), true);
    EntryStat rootStat;
    if (root->fd < 0 || !StatFd(root->fd, rootStat)) {
        m_sink.addDirectFiles(rootIndex, 0, 0, 0);
        return m_counters;
    }
    ++m_openFds;
    m_rootDev = rootStat.dev;
    root->id = {rootStat.dev, rootStat.ino};

    RaiseOpenFileLimit();
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        m_fdBudget = std::clamp<std::size_t>(rl.rlim_cur / 4, 16, 4096);
    unsigned threads = m_opt.readThreads;
    if (threads == 0) {
        // Readers spend much of a cold walk waiting for the disk, so there are
        // more of them than cores; with a warm cache each one past about two
        // per core costs more in switching than it gains (measured on two
        // cores: 4 readers 0.48 s hot / 2.7 s cold, 8 readers 0.52 s / 2.4 s).
        threads = std::clamp(2 * std::thread::hardware_concurrency(), 4u, 16u);
    }
    for (unsigned i = 0; i < threads; ++i)
        m_readers.emplace_back([this] { readerLoop(); });

    const std::atomic<int>* abortFlag = m_opt.abortFlag;
    bool aborted = false;
    std::vector<Frame> stack;
    obtain(root);
    stack.push_back(Frame{root, 0, rootIndex, 0, path.size()});
    root.reset();
    while (!stack.empty()) {
        Frame& f = stack.back();
        Job& job = *f.job;
        if (!aborted && abortFlag && abortFlag->load(std::memory_order_relaxed) != 0)
            aborted = true;
        if (aborted || f.next == job.entries.size()) {
            finishFrame(f);
            stack.pop_back();
            continue;
        }
        const Entry& e = job.entries[f.next++];
        const std::string_view name(job.names.data() + e.nameOffset, e.nameLength);
        if (e.type == EntryType::File) {
            double bytes = static_cast<double>(e.bytes);
            if (e.extra >= 0 && !m_seenLinks.insert(job.links[e.extra]).second)
                bytes = 0; // another name of a file already counted
            const double allocated = RoundUpToClusters(bytes, m_opt.roundingClusterSize);
            f.bytes += bytes;
            f.allocated += allocated;
            ++f.files;
            m_counters.clustersCounted += static_cast<std::uint64_t>(allocated / m_realCluster);
            if (m_opt.showFiles) {
                appendPage(EntryKind::File, name, f, bytes, allocated, 1);
            }
            continue;
        }
        ++f.subfolders;
        const std::size_t pathLength = m_path.size();
        if (m_path.empty() || m_path.back() != '/')
            m_path += '/';
        m_path.append(name);
        const auto depth = static_cast<std::int16_t>(f.depth + 1);
        const std::int32_t index = enterFolder(name, f.index, depth, 0);
        if (e.type == EntryType::FolderClosed) {
            m_sink.addDirectFiles(index, 0, 0, 0);
            m_path.resize(pathLength);
            continue;
        }
        JobPtr child = std::move(job.children[e.extra]);
        obtain(child);
        stack.push_back(Frame{std::move(child), 0, index, depth, pathLength}); // invalidates f
    }

    stopReaders();
    breakCycles(std::exchange(m_leftovers, {}));
    return m_counters;
}

} // namespace

ScanCounters ScanFolder(const std::string& path, std::string_view label, const ScanOptions& options,
                        ScanSink& sink)
{
    ParallelScanner scanner(options, sink);
    return scanner.run(path, label);
}

} // namespace morvane
