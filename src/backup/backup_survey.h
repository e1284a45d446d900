#pragma once
// The backup survey: walks every candidate with the engine's scanner and
// measures, file by file, its size where it lies (rounded up to whole clusters
// of its own volume), its size at the destination (rounded up to the
// destination's clusters) and how much the destination's used space grows,
// less what the files it would overwrite occupy there now.
//
// Runs on the calling thread (a worker); reads nothing shared but the abort
// flag, which is tested before every directory entry and by every wait, so an
// abort ends Run() within a few milliseconds even while destination look-ups
// hang (those are left behind to end by themselves).
#include "platform/volumes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// `length` rounded up to whole clusters of `clusterSize` bytes (0 or 1:
// unchanged); saturates at the largest figure instead of wrapping.
std::int64_t RoundUpToClusterBytes(std::uint64_t length, std::uint64_t clusterSize);

struct BackupSurveyFigures {
    std::int64_t size = 0;
    std::int64_t sizeAtDestination = 0;
    std::int64_t increment = 0;
    bool surveyed = false; // false: aborted before or while walking this source
};

class CBackupSurvey {
public:
    std::string destination;
    std::uint32_t destinationCluster = 0; // bytes; 0 or 1: exact lengths
    bool overwriteCheck = false;          // only used when the destination is an existing folder
    bool fullSourcePaths = false;         // the layout's "use all source path names"
    const std::atomic<int>* abortFlag = nullptr;
    // Called with the full path of every folder entered (worker thread).
    std::function<void(std::string_view)> folderEntered;
    unsigned readThreads = 0; // 0: the scanner's choice
    // Looks up a destination file relative to an open folder for the
    // overwrite check: its length, false when there is no such file (a folder
    // counts as none). Runs on helper threads that an abort may leave behind
    // while a look-up hangs, so it must not refer to what the caller destroys
    // after Run(). Empty: fstatat.
    std::function<bool(int dirFd, const char* name, std::uint64_t& length)> destinationLookup;

    // Measures `sources` (candidate paths, in list order) and returns one set
    // of figures per source. A source that does not exist measures 0.
    std::vector<BackupSurveyFigures> Run(const std::vector<std::string>& sources) const;

private:
    BackupSurveyFigures Measure(const std::string& source, bool checkOverwrite) const;
};

// What the backup simulation needs to know about a destination folder.
struct DestinationInfo {
    bool isFolder = false;   // an existing folder (links followed)
    bool measured = false;   // the volume's figures below could be read
    DriveType type = DriveType::Unknown;
    std::uint32_t clusterSize = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0; // what the user can use (f_bavail)
};
// statvfs of the destination's volume. May block on a dead network mount:
// call it off the interface thread.
DestinationInfo ProbeDestination(const std::string& path);

} // namespace morvane
