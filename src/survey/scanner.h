#pragma once
// The folder scanner: walks one folder tree depth first and reports one entry
// per folder (and, by option, per file or per folder's "Files" summary) to a
// sink, in discovery order. The item tree of a document, a report writer or a
// test each implement the sink, so one walk feeds many outputs.
//
// Linux walk: directory file descriptors (openat/getdents64 + statx relative
// to them), so paths longer than PATH_MAX work; symbolic links are never
// followed and count as files of their own size; mount points below the root
// (told by their mount, so a bind mount of the same file system too) are
// shown with zero totals and not entered; a folder equal to an ancestor
// (device and inode) is not entered; a file with several hard links counts
// once, at the first name found. Directories are read and stat'ed on worker
// threads ahead of the depth-first assembly; the order of the entries is the
// one the single-threaded walk would give.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct MountEntry; // platform/volumes.h

enum class EntryKind { Folder, File, FilesSummary };

struct ScanEntry {
    EntryKind kind = EntryKind::Folder;
    std::string_view name;         // folder name, file name, "Files", or the root label
    std::int32_t index = 0;        // position in discovery order (the record index)
    std::int32_t parentIndex = -1; // -1 for the root
    std::int16_t depth = 0;
    int image = 0;                 // tree Image (see TreeImageIndex)
    double totalBytes = 0;         // 0 for a folder on entry
    double allocatedBytes = 0;
    std::int32_t fileCount = 0;    // 0 for a folder on entry, 1 for a file
};

class ScanSink {
public:
    virtual ~ScanSink() = default;
    // An entry is appended. Folders arrive on entry, with zero totals, before
    // anything of their subtree.
    virtual void AppendEntry(const ScanEntry& entry) = 0;
    // The files lying directly in folder `index` are counted: add them to that
    // folder and every ancestor. Called once per folder, when its scan ends,
    // before its "Files" summary entry.
    virtual void AddDirectFiles(std::int32_t index, double bytes, double allocated, std::int32_t files) = 0;
    // The walk enters the folder at `path` (for progress display). Worker thread.
    virtual void FolderEntered(std::string_view path, int percent) { (void)path; (void)percent; }
    // The folder at `path` keeps zero totals because it was not entered:
    // `error` is the errno that kept it from being read, or kTooDeep. Mount
    // points and loops are left out by design and not reported. Called after
    // the folder's entry, on the caller's thread.
    virtual void FolderNotEntered(std::string_view path, int error) { (void)path; (void)error; }
};

// folderNotEntered: the folder lies below the deepest level a record can hold.
inline constexpr int kTooDeep = -1;
// The deepest level an entry can have: the 16-bit depth of a record.
inline constexpr int kDeepestLevel = 32767;

struct ScanOptions {
    std::uint32_t realClusterSize = 1;     // at least 1
    std::uint32_t roundingClusterSize = 1; // simulated or real
    std::uint64_t totalClusters = 0;       // of the volume, for the progress percentage
    std::uint64_t freeClusters = 0;
    bool countCompressed = false; // bytes occupied on disk (st_blocks * 512)
    bool showFiles = false;       // every file is an entry
    bool countLinksOnce = true;   // false: every name of a hard-linked file counts (a copy makes one file per name)
    int rootImage = 0;            // image of the root entry (decided by the caller)
    const std::atomic<int>* abortFlag = nullptr; // nonzero: stop at the next entry
    // 0: chosen from the machine, one per core and as many standing by for
    // when the readers are seen waiting for the disk; otherwise all running.
    unsigned readThreads = 0;
    // Entries lie at most this many levels below the root (clamped to 1 ..
    // kDeepestLevel): folders at that level are shown but not entered and
    // reported as kTooDeep. Tests lower it to show the rule on short chains.
    int deepestLevel = kDeepestLevel;
    // Tell mount points apart by the mount table alone, as the walk does
    // where statx gives neither mount ids nor the mount-root attribute
    // (kernels before 5.8). Set by tests to reach that path on any kernel.
    bool mountTableOnly = false;
    // The mount table to read then instead of the system's (tests); null:
    // the system's.
    const std::vector<MountEntry>* mountTable = nullptr;
    // Tests: called on the reading thread before each folder is listed (a
    // pause there looks like a slow disk).
    std::function<void()> beforeListing;
};

struct ScanCounters {
    std::int32_t files = 0;
    std::int32_t folders = 0; // below the root
    std::uint64_t clustersCounted = 0;
    std::int32_t notEntered = 0; // folders reported to folderNotEntered
    // errno when the walk had to stop for want of descriptors or memory
    // (EMFILE, ENFILE, ENOMEM): the totals are incomplete. 0 otherwise.
    int failure = 0;
};

// Size rounded up to whole clusters of `clusterSize` (0 or 1: unchanged).
double RoundUpToClusters(double size, std::uint32_t clusterSize);

// Walks `path` (absolute; the root label is `label`). A root that cannot be
// opened still yields its entry with zero totals.
ScanCounters ScanFolder(const std::string& path, std::string_view label, const ScanOptions& options,
                        ScanSink& sink);

// Feeds a document's records and item tree.
class CMorvaneDoc;
class DocumentSink : public ScanSink {
public:
    explicit DocumentSink(CMorvaneDoc& doc) : m_doc(doc) {}
    void AppendEntry(const ScanEntry& entry) override;
    void AddDirectFiles(std::int32_t index, double bytes, double allocated, std::int32_t files) override;

private:
    CMorvaneDoc& m_doc;
};

// Passes every call to two sinks.
class TeeSink : public ScanSink {
public:
    TeeSink(ScanSink& a, ScanSink& b) : m_a(a), m_b(b) {}
    void AppendEntry(const ScanEntry& e) override { m_a.AppendEntry(e); m_b.AppendEntry(e); }
    void AddDirectFiles(std::int32_t i, double b, double a, std::int32_t f) override
    {
        m_a.AddDirectFiles(i, b, a, f);
        m_b.AddDirectFiles(i, b, a, f);
    }
    void FolderEntered(std::string_view p, int pc) override { m_a.FolderEntered(p, pc); m_b.FolderEntered(p, pc); }
    void FolderNotEntered(std::string_view p, int e) override { m_a.FolderNotEntered(p, e); m_b.FolderNotEntered(p, e); }

private:
    ScanSink& m_a;
    ScanSink& m_b;
};

} // namespace morvane
