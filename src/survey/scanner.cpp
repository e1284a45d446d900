#include "survey/scanner.h"

#include "platform/dir_reader.h"
#include "platform/mount_boundary.h"
#include "platform/volumes.h"
#include "survey/morvane_doc.h"
#include "survey/walk_key.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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
// Descriptors: every reading thread (readers and the assembler) may hold two
// at a time; the rest of the budget, taken from the process's real limit, is
// for directories kept open after their listing so that their subfolders can
// be opened relative to them ("retained" until the last one is opened). When
// no retained ancestor is left, a folder is reached by opening its chain of
// names from the nearest open ancestor or from the root path, checking each
// step's device and inode. So no thread ever waits for a descriptor held by
// another, and the walk works within any limit of two or more descriptors.
// EMFILE, ENFILE and ENOMEM (from elsewhere in the process, or the system)
// are waited out for a while and then stop the walk with the error, never
// taken for an unreadable folder.

enum class EntryType : std::uint8_t {
    File,
    Folder,       // entered: `extra` is the slot of its job in `children`
    FolderClosed, // zero totals: `extra` is 0 (mount point, loop), an errno or kTooDeep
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

// The identities of the hard-linked files counted so far. Open addressing in
// one array: a node per file would cost an allocation and a free per file,
// and a tree where every file has a second name has as many as files.
class FileIdSet {
public:
    // True when `id` was not in the set (it is now).
    bool Insert(const FileId& id)
    {
        if (id == FileId{}) { // the mark of a free slot, kept aside
            const bool fresh = !m_hasZero;
            m_hasZero = true;
            return fresh;
        }
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Grow();
        for (std::size_t i = Slot(id);; i = (i + 1) & (m_slots.size() - 1)) {
            FileId& slot = m_slots[i];
            if (slot == FileId{}) {
                slot = id;
                ++m_count;
                return true;
            }
            if (slot == id)
                return false;
        }
    }

private:
    std::size_t Slot(const FileId& id) const
    {
        // Fibonacci hashing: the high bits of the product, as many as the
        // table needs.
        const std::uint64_t h = (id.ino ^ (id.dev * 0xff51afd7ed558ccdULL)) * 0x9e3779b97f4a7c15ULL;
        return static_cast<std::size_t>(h >> (64 - m_bits));
    }
    void Grow()
    {
        std::vector<FileId> old = std::exchange(m_slots, {});
        m_bits = old.empty() ? 10 : m_bits + 1;
        m_slots.assign(std::size_t(1) << m_bits, FileId{});
        m_count = 0;
        for (const FileId& id : old)
            if (!(id == FileId{}))
                Insert(id);
    }

    std::vector<FileId> m_slots;
    std::size_t m_count = 0;
    unsigned m_bits = 0;
    bool m_hasZero = false;
};

enum class JobState : std::uint8_t { Pending, Running, Done };

struct Job {
    ~Job()
    {
        if (fd >= 0)
            close(fd);
    }
    std::shared_ptr<Job> parent; // keeps the ancestor chain alive
    std::string name;            // relative to the parent (the root: its path)
    std::uint32_t ordinal = 0;   // place among the parent's subfolders
    std::size_t depth = 0;       // levels below the root
    FileId id;
    WalkKey key; // compares jobs without walking up their parent chains

    // Guarded by the scanner's mutex.
    JobState state = JobState::Pending;
    bool byReader = false;       // counted in the look-ahead window
    int fd = -1;                 // open while retained (fdRefs > 0)
    int fdRefs = 0;              // 1 while subfolders wait to be opened, + threads opening below it
    std::uint32_t pendingOpens = 0; // subfolders not yet opened relative to fd

    // Written by the reading thread, read by the assembler once Done.
    int error = 0; // errno: the folder could not be opened or listed
    std::vector<Entry> entries;
    std::string names;
    std::vector<std::shared_ptr<Job>> children;
    std::vector<FileId> links;
    // Files summed by the reader: those with one name when files are not
    // listed one by one. The assembler needs no entry for them, so their
    // names are not kept and it reads no line of memory per file.
    double fileBytes = 0;
    double fileAllocated = 0;
    std::int32_t fileCount = 0;
    std::uint64_t fileClusters = 0;
};
using JobPtr = std::shared_ptr<Job>;

// The containers of a finished job, emptied, for a job still to be read:
// the assembler frees what readers allocated, and a free on another thread
// than the allocation's is the slow path of the allocator, so the memory goes
// back to the readers instead.
struct JobBuffers {
    std::vector<Entry> entries;
    std::string names;
    std::vector<JobPtr> children;
};
// Sets kept for reuse, and the largest kept (a huge folder's buffers are freed).
constexpr std::size_t kSpareBuffers = 1024;
constexpr std::size_t kSpareEntriesMax = 4096;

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

// A job waiting for a reader, with its key beside it: the heap compares keys
// without reaching into the jobs, which lie all over memory.
struct PendingJob {
    WalkKey key;
    JobPtr job;
};

struct LaterKey {
    bool operator()(const PendingJob& a, const PendingJob& b) const
    {
        const int order = WalkKey::Compare(b.key, a.key);
        return order == 2 ? PreorderBefore(b.job.get(), a.job.get()) : order < 0;
    }
};

static_assert(kDeepestLevel == INT16_MAX, "entry depths are 16-bit");
constexpr std::size_t kWakeBatch = 64;
// Jobs between two looks of a reader at how often it had to wait.
constexpr std::size_t kDiskCheckJobs = 16;
// Waiting out a lack of descriptors or memory: this many pauses of growing
// length (about 5 s in all) before the walk gives up.
constexpr int kResourceRetries = 12;

// An entry as statx reports it on a kernel that cannot tell mounts apart.
EntryStat AsOldKernelSees(EntryStat st)
{
    st.mountId = 0;
    st.mountRoot = false;
    st.mountRootKnown = false;
    return st;
}

bool IsResourceError(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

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
        // Normally done at the end of Run(); here when a sink call threw.
        StopReaders();
        if (m_root)
            m_leftovers.push_back(std::exchange(m_root, {}));
        BreakCycles(std::exchange(m_leftovers, {}));
    }
    ParallelScanner(const ParallelScanner&) = delete;
    ParallelScanner& operator=(const ParallelScanner&) = delete;

    ScanCounters Run(const std::string& path, std::string_view label);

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

    // The reading of one job, in three steps: choose where to open it from
    // (with m_mutex held), open and list it (without), Publish (with).
    Job* PinBase(const Job& job);
    int OpenJob(Job& job, Job* base);
    void ReadJob(const JobPtr& job, Job* base, std::vector<char>& buffer);
    void Publish(const JobPtr& job, Job* base, std::vector<int>& toClose);
    void Unpin(Job* job, std::vector<int>& toClose);
    static void CloseAll(std::vector<int>& fds);
    // An EMFILE/ENFILE/ENOMEM: false when the walk should stop trying.
    bool WaitForResource(int err, int& attempt);
    void Fail(int err);
    bool Cancelled() const;
    bool IsMountPoint(const Job& parent, std::string_view name, const EntryStat& st) const;

    void Obtain(const JobPtr& job);
    // `watch`: this reader tells when the readers wait for the disk.
    void ReaderLoop(bool watch);
    void StandByToRead();
    bool WindowOpen() const;  // with m_mutex held: readers may start another job
    bool WindowShut();        // with m_mutex held: readers are to stop taking jobs
    // With m_mutex held. `readersIdle`: no reader is reading, so no Publish()
    // is coming to wake the assembler later.
    bool AssemblerMayGo(bool readersIdle) const;
    int Percent() const;
    std::int32_t EnterFolder(std::string_view name, std::int32_t parentIndex, std::int16_t depth, int image);
    void NotEntered(std::string_view path, int error);
    // Adds a file of `bytes` to a folder's sums and the real clusters it takes
    // to `clusters`; returns the bytes it occupies. Readers and the assembler
    // both sum files: one arithmetic, so the totals are the same either way.
    double AddFile(double bytes, double& sumBytes, double& sumAllocated, std::int32_t& files,
                   std::uint64_t& clusters) const
    {
        const double allocated = RoundUpToClusters(bytes, m_opt.roundingClusterSize);
        sumBytes += bytes;
        sumAllocated += allocated;
        ++files;
        clusters += static_cast<std::uint64_t>(allocated / m_realCluster);
        return allocated;
    }
    // A frame for a job the readers are done with, its summed files counted.
    Frame OpenFrame(JobPtr job, std::int32_t index, std::int16_t depth, std::size_t pathLength);
    void FinishFrame(Frame& frame);
    // A file entry or a "Files" summary below the folder of `frame`.
    void AppendPage(EntryKind kind, std::string_view name, const Frame& frame, double bytes, double allocated,
                    std::int32_t files);
    void StopReaders();
    void BreakCycles(std::vector<JobPtr> jobs);

    const ScanOptions& m_opt;
    ScanSink& m_sink;
    std::uint32_t m_realCluster = 1;
    std::uint64_t m_usedClusters = 0;
    // The root's mount; folders on other mounts are not entered.
    MountBoundary m_mounts;
    JobPtr m_root;

    std::mutex m_mutex;
    std::condition_variable m_workCv; // readers: work or window space
    std::condition_variable m_doneCv; // assembler: a job is done
    std::condition_variable m_standbyCv; // readers standing by: m_diskBound or m_stop
    bool m_diskBound = false; // the readers were seen waiting for the disk (set once)
    // A heap (LaterKey) of the jobs no reader has started, in the walk's order.
    std::vector<PendingJob> m_pending;
    std::size_t m_ahead = 0;    // jobs started by readers and not yet taken by the assembler
    std::size_t m_buffered = 0; // their entries
    std::size_t m_running = 0;  // jobs being read by readers
    std::size_t m_idleReaders = 0; // readers sleeping on m_workCv
    const Job* m_waitingFor = nullptr; // the job the assembler sleeps on; cleared by its wake-up
    std::size_t m_doneWhileAsleep = 0; // jobs readers finished since the assembler went to sleep
    std::size_t m_retained = 0;  // directories kept open for their subfolders
    std::size_t m_retainMax = 0; // what the descriptor budget leaves for them
    std::size_t m_maxAhead = 1024;
    std::size_t m_maxBuffered = std::size_t(1) << 17;
    bool m_windowShut = false; // see WindowShut()
    bool m_stop = false;
    std::atomic<bool> m_cancel{false}; // readers: drop the rest of the listing
    std::atomic<int> m_failure{0};
    std::vector<std::thread> m_readers;

    // Assembler state.
    std::string m_path;
    std::int32_t m_nextIndex = 0;
    ScanCounters m_counters;
    FileIdSet m_seenLinks;
    std::vector<JobPtr> m_leftovers;
    std::vector<JobBuffers> m_returned; // finished jobs' buffers, for m_spare
    std::vector<JobBuffers> m_spare;    // guarded by m_mutex: for readers to take
};

// Gives a job about to be read the emptied buffers of a finished one.
void TakeSpareBuffers(Job& job, std::vector<JobBuffers>& spare)
{
    if (spare.empty())
        return;
    JobBuffers& b = spare.back();
    job.entries = std::move(b.entries);
    job.names = std::move(b.names);
    job.children = std::move(b.children);
    spare.pop_back();
}

bool IsAncestorOrSelf(const Job* job, const FileId& id)
{
    for (; job; job = job->parent.get())
        if (job->id == id)
            return true;
    return false;
}

bool ParallelScanner::Cancelled() const
{
    return m_cancel.load(std::memory_order_relaxed)
           || (m_opt.abortFlag && m_opt.abortFlag->load(std::memory_order_relaxed) != 0);
}

void ParallelScanner::Fail(int err)
{
    int none = 0;
    m_failure.compare_exchange_strong(none, err);
    m_cancel.store(true);
}

bool ParallelScanner::WaitForResource(int err, int& attempt)
{
    if (!IsResourceError(err) || Cancelled())
        return false;
    if (attempt >= kResourceRetries) {
        Fail(err);
        return false;
    }
    {
        // Keep fewer directories open from now on: the limit is nearer than
        // it looked at the start.
        std::lock_guard lock(m_mutex);
        m_retainMax = std::min(m_retainMax, m_retained / 2);
    }
    // A descriptor or memory freed elsewhere sends no signal here: the pause
    // itself is the wake-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(10) * (1 << std::min(attempt, 5)));
    ++attempt;
    return !Cancelled();
}

Job* ParallelScanner::PinBase(const Job& job)
{
    for (Job* a = job.parent.get(); a; a = a->parent.get()) {
        if (a->fd >= 0) {
            ++a->fdRefs;
            return a;
        }
    }
    return nullptr;
}

void ParallelScanner::Unpin(Job* job, std::vector<int>& toClose)
{
    if (--job->fdRefs == 0) {
        toClose.push_back(job->fd);
        job->fd = -1;
        --m_retained;
    }
}

void ParallelScanner::CloseAll(std::vector<int>& fds)
{
    for (int fd : fds)
        close(fd);
    fds.clear();
}

int ParallelScanner::OpenJob(Job& job, Job* base)
{
    int attempt = 0;
    auto openAt = [&](int dirFd, const char* name, bool follow) {
        for (;;) {
            const int fd = OpenDirectoryAt(dirFd, name, follow);
            if (fd >= 0 || !WaitForResource(errno, attempt))
                return fd;
        }
    };
    if (!job.parent) { // the root, opened by Run()
        const int fd = job.fd;
        job.fd = -1;
        return fd;
    }
    if (base == job.parent.get()) { // the usual way: relative to the open parent
        const int fd = openAt(base->fd, job.name.c_str(), false);
        if (fd < 0)
            job.error = errno;
        return fd;
    }

    // Down the chain of names from `base` (or the root path), each step
    // checked against the device and inode seen when it was listed.
    static thread_local std::vector<const Job*> chain;
    chain.clear();
    for (const Job* j = &job; j != base && j->parent; j = j->parent.get())
        chain.push_back(j);
    int cur = -1;
    bool owned = false;
    if (base) {
        cur = base->fd;
    } else {
        cur = openAt(AT_FDCWD, m_root->name.c_str(), true);
        owned = true;
        EntryStat st;
        if (cur >= 0 && (!StatFd(cur, st) || FileId{st.dev, st.ino} != m_root->id)) {
            close(cur);
            cur = -1;
            errno = ENOENT;
        }
    }
    for (auto it = chain.rbegin(); cur >= 0 && it != chain.rend(); ++it) {
        const int next = openAt(cur, (*it)->name.c_str(), false);
        const int err = errno;
        if (owned)
            close(cur);
        cur = next;
        owned = true;
        EntryStat st;
        if (cur >= 0 && (!StatFd(cur, st) || FileId{st.dev, st.ino} != (*it)->id)) {
            close(cur); // moved or replaced since it was listed
            cur = -1;
            errno = ENOENT;
        } else if (cur < 0) {
            errno = err;
        }
    }
    if (cur < 0)
        job.error = errno;
    return cur;
}

bool ParallelScanner::IsMountPoint(const Job& parent, std::string_view name, const EntryStat& st) const
{
    return m_mounts.IsMountPoint(m_opt.mountTableOnly ? AsOldKernelSees(st) : st, [&] {
        std::string rel(name);
        for (const Job* j = &parent; j->parent; j = j->parent.get())
            rel.insert(0, j->name + "/");
        return rel;
    });
}

void ParallelScanner::ReadJob(const JobPtr& jobPtr, Job* base, std::vector<char>& buffer)
{
    Job& job = *jobPtr;
    if (m_opt.beforeListing)
        m_opt.beforeListing();
    const int fd = OpenJob(job, base);
    if (fd < 0)
        return; // unreadable: no entries, job.error tells why

    // Entries of a folder lie one level below it: a subfolder is entered only
    // when its own entries still fit the deepest level.
    const bool mayDescend = job.depth + 1 < static_cast<std::size_t>(std::clamp(m_opt.deepestLevel, 1, kDeepestLevel));
    const bool sumFiles = !m_opt.showFiles;
    job.entries.reserve(32);
    job.names.reserve(512);
    int attempt = 0;
    DirStream stream(fd, buffer);
    DirStream::Entry e;
    EntryStat st;
    for (;;) {
        if (!stream.Next(e)) {
            if (stream.Failed() && WaitForResource(stream.Error(), attempt)) {
                stream.ClearFailure();
                continue;
            }
            if (stream.Failed() && !IsResourceError(stream.Error()))
                job.error = stream.Error(); // listed in part
            break;
        }
        // An abort makes the rest of the listing useless: the assembler tests
        // the same flag before every entry it takes.
        if (Cancelled())
            break;
        bool ok = StatEntryAt(fd, e.name.data(), st, StatFields::WithoutTimes);
        while (!ok && WaitForResource(errno, attempt))
            ok = StatEntryAt(fd, e.name.data(), st, StatFields::WithoutTimes);
        const bool isDir = ok ? st.isDirectory : e.type == DirStream::Type::Directory;
        if (!isDir && sumFiles && !(ok && st.nlink > 1 && m_opt.countLinksOnce)) {
            const double bytes = ok ? static_cast<double>(m_opt.countCompressed ? st.blocks * 512 : st.size) : 0;
            AddFile(bytes, job.fileBytes, job.fileAllocated, job.fileCount, job.fileClusters);
            continue;
        }
        Entry out;
        out.nameOffset = static_cast<std::uint32_t>(job.names.size());
        out.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(e.name.size(), UINT16_MAX));
        job.names.append(e.name.data(), out.nameLength);
        if (isDir) {
            const FileId id{st.dev, st.ino};
            out.type = EntryType::FolderClosed;
            out.extra = 0;
            if (!ok) {
                out.extra = errno; // vanished, or cannot be looked at
            } else if (IsMountPoint(job, e.name, st) || IsAncestorOrSelf(&job, id)) {
                // another volume or a loop: shown, not entered, by design
            } else if (!mayDescend) {
                out.extra = kTooDeep;
            } else {
                auto child = std::make_shared<Job>();
                child->parent = jobPtr;
                child->name.assign(e.name);
                child->ordinal = static_cast<std::uint32_t>(job.children.size());
                child->depth = job.depth + 1;
                child->key = job.key.Child(child->ordinal);
                child->id = id;
                out.type = EntryType::Folder;
                out.extra = static_cast<std::int32_t>(job.children.size());
                job.children.push_back(std::move(child));
            }
        } else {
            out.type = EntryType::File;
            if (ok) {
                out.bytes = m_opt.countCompressed ? st.blocks * 512 : st.size;
                if (st.nlink > 1 && m_opt.countLinksOnce) {
                    out.extra = static_cast<std::int32_t>(job.links.size());
                    job.links.push_back({st.dev, st.ino});
                }
            }
        }
        job.entries.push_back(out);
    }
    job.fd = fd; // retained or closed by Publish()
}

void ParallelScanner::Publish(const JobPtr& job, Job* base, std::vector<int>& toClose)
{
    if (base) {
        if (base == job->parent.get() && --base->pendingOpens == 0)
            Unpin(base, toClose); // every subfolder opened: the holder's reference
        Unpin(base, toClose);
    }
    if (job->fd >= 0) {
        if (!job->children.empty() && m_retained < m_retainMax) {
            job->fdRefs = 1;
            job->pendingOpens = static_cast<std::uint32_t>(job->children.size());
            ++m_retained;
        } else {
            toClose.push_back(job->fd);
            job->fd = -1;
        }
    }
    job->state = JobState::Done;
    if (job->byReader)
        m_buffered += job->entries.size();
    for (const JobPtr& child : job->children) {
        m_pending.push_back({child->key, child});
        std::push_heap(m_pending.begin(), m_pending.end(), LaterKey{});
    }
    if (job->byReader) {
        --m_running;
        ++m_doneWhileAsleep;
    }
    if (m_waitingFor && AssemblerMayGo(false)) {
        m_waitingFor = nullptr; // one wake-up: later jobs need not knock again
        m_doneCv.notify_one();
    }
    // Wake only as many sleeping readers as there are new jobs: a wake-up that
    // finds nothing to do costs as much as a stat.
    for (std::size_t i = 0, n = m_windowShut ? 0 : std::min(job->children.size(), m_idleReaders); i < n; ++i)
        m_workCv.notify_one();
}

bool ParallelScanner::AssemblerMayGo(bool readersIdle) const
{
    // The assembler waits for the job it needs; once that is done it sleeps on
    // while readers are busy, until they have finished a batch of jobs since
    // it went to sleep or the window is full, so both sides run for a while
    // instead of handing over every directory. (Counting the jobs ready in
    // all would not do: those beyond a gap in the walk's order stay ready
    // while the assembler waits at the gap, and it would wake for every job.)
    // Publish() re-checks these as each job is done; the last reader to go
    // idle wakes the assembler, since no Publish() follows. (A reader that
    // finishes a job and takes the next at once is not idle: with a single
    // reader, waking on every finished job would hand over every directory.)
    if (m_waitingFor->state != JobState::Done)
        return false;
    return m_doneWhileAsleep >= kWakeBatch || m_windowShut || !WindowOpen() || readersIdle;
}

bool ParallelScanner::WindowOpen() const
{
    return m_ahead < m_maxAhead && m_buffered < m_maxBuffered;
}

bool ParallelScanner::WindowShut()
{
    // Once full, the window stays shut until the assembler has taken half of
    // it: readers reopening it a job at a time would each need a wake-up.
    if (!m_windowShut && !WindowOpen())
        m_windowShut = true;
    else if (m_windowShut && m_ahead <= m_maxAhead / 2 && m_buffered <= m_maxBuffered / 2)
        m_windowShut = false;
    return m_windowShut;
}

void ParallelScanner::StandByToRead()
{
    {
        std::unique_lock lock(m_mutex);
        m_standbyCv.wait(lock, [this] { return m_stop || m_diskBound; });
        if (m_stop)
            return;
    }
    ReaderLoop(false);
}

void ParallelScanner::ReaderLoop(bool watch)
{
    std::vector<char> buffer;
    std::vector<int> toClose;
    // Every kDiskCheckJobs jobs a watching reader counts the times it had to
    // wait (voluntary context switches): a reader of a warm cache hardly
    // ever waits, one that waits at least every other job is held by the
    // disk (or finds no work, when another reader standing by costs nothing).
    long waitsBefore = 0;
    std::size_t jobsSinceCheck = 0;
    if (watch) {
        struct rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        waitsBefore = usage.ru_nvcsw;
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (watch && !m_diskBound && jobsSinceCheck >= kDiskCheckJobs) {
            struct rusage usage {};
            getrusage(RUSAGE_THREAD, &usage);
            if (usage.ru_nvcsw - waitsBefore >= static_cast<long>(kDiskCheckJobs / 2)) {
                m_diskBound = true;
                m_standbyCv.notify_all();
            }
            waitsBefore = usage.ru_nvcsw;
            jobsSinceCheck = 0;
        }
        if (!m_stop && (m_pending.empty() || WindowShut())) {
            if (!toClose.empty()) { // not kept across a sleep
                lock.unlock();
                CloseAll(toClose);
                lock.lock();
                continue;
            }
            if (m_waitingFor && m_running == 0 && AssemblerMayGo(true)) {
                m_waitingFor = nullptr;
                m_doneCv.notify_one();
            }
            ++m_idleReaders;
            // Woken by Publish() (new jobs, window not shut) or Obtain()
            // (the window reopened); m_windowShut changes only there.
            m_workCv.wait(lock, [this] { return m_stop || (!m_pending.empty() && !m_windowShut); });
            --m_idleReaders;
        }
        if (m_stop) {
            lock.unlock();
            CloseAll(toClose);
            return;
        }
        // Moved out, not copied: a count of references shared between threads
        // costs a cache line each time it changes.
        std::pop_heap(m_pending.begin(), m_pending.end(), LaterKey{});
        JobPtr job = std::move(m_pending.back().job);
        m_pending.pop_back();
        if (job->state != JobState::Pending)
            continue; // taken by the assembler meanwhile
        job->state = JobState::Running;
        job->byReader = true;
        TakeSpareBuffers(*job, m_spare);
        ++m_ahead;
        ++m_running;
        // Pass the wake-up on while there is more to take.
        if (m_idleReaders > 0 && !m_pending.empty() && !WindowShut())
            m_workCv.notify_one();
        Job* base = PinBase(*job);
        lock.unlock();
        // The previous job's descriptors, closed outside the lock and before
        // this job opens any, so a reader still holds at most two.
        CloseAll(toClose);
        ReadJob(job, base, buffer);
        ++jobsSinceCheck;
        lock.lock();
        Publish(job, base, toClose);
    }
}

void ParallelScanner::Obtain(const JobPtr& job)
{
    std::unique_lock lock(m_mutex);
    const bool readHere = job->state == JobState::Pending;
    if (readHere) {
        job->state = JobState::Running;
        TakeSpareBuffers(*job, m_returned);
    }
    // Hand the buffers of finished jobs over while the lock is held anyway.
    while (!m_returned.empty() && m_spare.size() < kSpareBuffers) {
        m_spare.push_back(std::move(m_returned.back()));
        m_returned.pop_back();
    }
    if (readHere) {
        Job* base = PinBase(*job);
        lock.unlock();
        static thread_local std::vector<char> buffer;
        ReadJob(job, base, buffer);
        std::vector<int> toClose;
        lock.lock();
        Publish(job, base, toClose);
        lock.unlock();
        CloseAll(toClose);
        return; // read here: not in the readers' window
    }
    // A job already read is taken at once: the batch rule below is for an
    // assembler that has caught up with the readers, not for one that has
    // folders ready (sleeping then let the look-ahead fill and stop them).
    if (job->state != JobState::Done) {
        m_waitingFor = job.get();
        m_doneWhileAsleep = 0;
        if (!AssemblerMayGo(m_running == 0))
            m_doneCv.wait(lock, [this] { return m_waitingFor == nullptr; });
        m_waitingFor = nullptr;
    }
    if (job->byReader) {
        --m_ahead;
        m_buffered -= job->entries.size();
        if (m_windowShut && !WindowShut())
            m_workCv.notify_all();
    }
}

int ParallelScanner::Percent() const
{
    if (m_usedClusters == 0)
        return -1;
    const unsigned __int128 p = static_cast<unsigned __int128>(m_counters.clustersCounted) * 100 / m_usedClusters;
    return p > 100 ? 100 : static_cast<int>(p);
}

std::int32_t ParallelScanner::EnterFolder(std::string_view name, std::int32_t parentIndex, std::int16_t depth,
                                          int image)
{
    m_sink.FolderEntered(m_path, Percent());
    ScanEntry entry;
    entry.kind = EntryKind::Folder;
    entry.name = name;
    entry.index = m_nextIndex++;
    entry.parentIndex = parentIndex;
    entry.depth = depth;
    entry.image = image;
    m_sink.AppendEntry(entry);
    return entry.index;
}

void ParallelScanner::AppendPage(EntryKind kind, std::string_view name, const Frame& f, double bytes,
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
    m_sink.AppendEntry(entry);
}

ParallelScanner::Frame ParallelScanner::OpenFrame(JobPtr job, std::int32_t index, std::int16_t depth,
                                                 std::size_t pathLength)
{
    Frame f{std::move(job), 0, index, depth, pathLength};
    f.bytes = f.job->fileBytes;
    f.allocated = f.job->fileAllocated;
    f.files = f.job->fileCount;
    m_counters.clustersCounted += f.job->fileClusters;
    return f;
}

void ParallelScanner::FinishFrame(Frame& f)
{
    m_sink.AddDirectFiles(f.index, f.bytes, f.allocated, f.files);
    m_counters.files += f.files;
    m_counters.folders += f.subfolders;
    if (f.subfolders > 0 && f.allocated > 0 && !m_opt.showFiles) {
        AppendPage(EntryKind::FilesSummary, kFilesEntryName, f, f.bytes, f.allocated, f.files);
    }
    // Children left over by an abort still point back at this job.
    if (std::any_of(f.job->children.begin(), f.job->children.end(), [](const JobPtr& c) { return c != nullptr; }))
        m_leftovers.push_back(f.job);
    else {
        Job& job = *f.job;
        if (m_returned.size() < kSpareBuffers && job.entries.capacity() <= kSpareEntriesMax
            && job.children.capacity() <= kSpareEntriesMax && job.names.capacity() <= 64 * kSpareEntriesMax) {
            JobBuffers b{std::move(job.entries), std::move(job.names), std::move(job.children)};
            b.entries.clear();
            b.names.clear();
            b.children.clear();
            m_returned.push_back(std::move(b));
        }
        job.entries = {};
        job.names = {};
        job.children = {};
        job.links = {};
    }
    m_path.resize(f.pathLength);
}

void ParallelScanner::StopReaders()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cancel.store(true);
    m_workCv.notify_all();
    m_standbyCv.notify_all();
    for (std::thread& t : m_readers)
        t.join();
    m_readers.clear();
    m_pending = {};
}

void ParallelScanner::BreakCycles(std::vector<JobPtr> jobs)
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

void ParallelScanner::NotEntered(std::string_view path, int error)
{
    if (IsResourceError(error))
        return; // not the folder's fault: the walk stops with m_failure
    ++m_counters.notEntered;
    m_sink.FolderNotEntered(path, error);
}

ScanCounters ParallelScanner::Run(const std::string& path, std::string_view label)
{
    m_path = path;
    const std::int32_t rootIndex = EnterFolder(label, -1, 0, m_opt.rootImage);

    // The program raised the open-file limit at its start (main thread):
    // the budget below works with whatever limit there is.
    // Two descriptors for each reading thread, the rest for directories kept
    // open for their subfolders; a quarter (at most 64) is left to the rest
    // of the process (the window, the output file).
    std::size_t free = FreeDescriptors();
    for (int attempt = 0; free < 2 && WaitForResource(EMFILE, attempt);)
        free = FreeDescriptors(); // taken by someone else for the moment
    const std::size_t budget = std::min<std::size_t>(free - (free >= 32 ? std::min<std::size_t>(free / 4, 64) : free > 3 ? 1 : 0), 8192);
    if (free < 2 || budget < 2) {
        if (!(m_opt.abortFlag && m_opt.abortFlag->load() != 0)) // an abort is no failure
            m_counters.failure = m_failure.load() != 0 ? m_failure.load() : EMFILE;
        m_sink.AddDirectFiles(rootIndex, 0, 0, 0);
        return m_counters;
    }

    auto root = std::make_shared<Job>();
    root->name = path;
    int attempt = 0;
    do
        root->fd = OpenDirectoryAt(AT_FDCWD, path.c_str(), true);
    while (root->fd < 0 && WaitForResource(errno, attempt));
    EntryStat rootStat;
    if (root->fd < 0 || !StatFd(root->fd, rootStat)) {
        const int err = errno;
        if (IsResourceError(err))
            m_counters.failure = err;
        else
            NotEntered(path, err);
        m_sink.AddDirectFiles(rootIndex, 0, 0, 0);
        return m_counters;
    }
    m_mounts.SetRoot(path, m_opt.mountTableOnly ? AsOldKernelSees(rootStat) : rootStat, m_opt.mountTable);
    root->id = {rootStat.dev, rootStat.ino};
    m_root = root;

    unsigned threads = m_opt.readThreads;
    unsigned running = threads;
    if (threads == 0) {
        // Readers spend much of a cold walk waiting for the disk, so there it
        // takes more of them than cores; with a warm cache every reader past
        // one per core costs more in switching than it gains (measured on two
        // cores, hot / cold: 2 readers 0.53 / 2.25 s, 4 readers 0.54 / 1.82 s
        // against du's 1 / 4.26 s). So one reader per core starts, and the
        // rest stand by until the readers are seen waiting for the disk.
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        threads = std::clamp(2 * cores, 4u, 16u);
        running = std::min(cores, threads);
    }
    // A small budget goes to open directories before readers: without them
    // every folder is reached from the root again.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, budget >= 8 ? budget / 4 - 1 : 0));
    running = std::min(running, threads);
    m_retainMax = budget - 2 * (threads + 1);
    for (unsigned i = 0; i < threads; ++i) {
        if (i < running)
            m_readers.emplace_back([this] { ReaderLoop(true); });
        else
            m_readers.emplace_back([this] { StandByToRead(); });
    }

    const std::atomic<int>* abortFlag = m_opt.abortFlag;
    bool aborted = false;
    std::vector<Frame> stack;
    try {
        Obtain(root);
        if (root->error != 0)
            NotEntered(path, root->error);
        stack.push_back(OpenFrame(std::move(root), rootIndex, 0, path.size()));
        while (!stack.empty()) {
            Frame& f = stack.back();
            Job& job = *f.job;
            if (!aborted && ((abortFlag && abortFlag->load(std::memory_order_relaxed) != 0)
                             || m_failure.load(std::memory_order_relaxed) != 0))
                aborted = true;
            if (aborted || f.next == job.entries.size()) {
                FinishFrame(f);
                stack.pop_back();
                continue;
            }
            const Entry& e = job.entries[f.next++];
            const std::string_view name(job.names.data() + e.nameOffset, e.nameLength);
            if (e.type == EntryType::File) {
                double bytes = static_cast<double>(e.bytes);
                if (e.extra >= 0 && !m_seenLinks.Insert(job.links[e.extra]))
                    bytes = 0; // another name of a file already counted
                const double allocated = AddFile(bytes, f.bytes, f.allocated, f.files, m_counters.clustersCounted);
                if (m_opt.showFiles) {
                    AppendPage(EntryKind::File, name, f, bytes, allocated, 1);
                }
                continue;
            }
            ++f.subfolders;
            const std::size_t pathLength = m_path.size();
            if (m_path.empty() || m_path.back() != '/')
                m_path += '/';
            m_path.append(name);
            const auto depth = static_cast<std::int16_t>(f.depth + 1);
            const std::int32_t index = EnterFolder(name, f.index, depth, 0);
            if (e.type == EntryType::FolderClosed) {
                if (e.extra != 0)
                    NotEntered(m_path, e.extra);
                m_sink.AddDirectFiles(index, 0, 0, 0);
                m_path.resize(pathLength);
                continue;
            }
            JobPtr child = std::move(job.children[e.extra]);
            Obtain(child);
            if (child->error != 0)
                NotEntered(m_path, child->error);
            stack.push_back(OpenFrame(std::move(child), index, depth, pathLength)); // invalidates f
        }
    } catch (...) {
        // A sink call threw: the folders still open point at their parents
        // and the parents at them; the destructor breaks those cycles.
        for (Frame& open : stack)
            m_leftovers.push_back(std::move(open.job));
        throw;
    }

    StopReaders();
    BreakCycles(std::exchange(m_leftovers, {}));
    m_root.reset();
    m_counters.failure = m_failure.load();
    return m_counters;
}

} // namespace

ScanCounters ScanFolder(const std::string& path, std::string_view label, const ScanOptions& options,
                        ScanSink& sink)
{
    ParallelScanner scanner(options, sink);
    return scanner.Run(path, label);
}

} // namespace morvane
