#pragma once
// Volumes ("drives") on Linux: the mount table, drive types, geometry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Values as the drive pictures use them.
enum class DriveType : int {
    Unknown = 0,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

struct MountEntry {
    std::string mountPoint; // unescaped (\040 and friends decoded)
    std::string root;       // the mounted subtree of the source (bind mounts)
    std::string fsType;
    std::string source;
    unsigned major = 0;
    unsigned minor = 0;
};

struct Volume {
    std::string mountPoint;
    std::string fsType;
    std::string source;
    DriveType type = DriveType::Unknown;
};

// Parses the text of /proc/self/mountinfo. Lines that do not have the
// fields of proc(5) are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The mount table of this process now (/proc/self/mountinfo).
std::vector<MountEntry> ReadSystemMounts();
// The volumes a user recognises, in mount point order: pseudo file systems
// left out, a bind mount of a listed volume listed once. `sysRoot` is the
// folder that stands for /sys (tests pass a fixture).
std::vector<Volume> ListVolumes(const std::vector<MountEntry>& mounts, const std::string& sysRoot = "/sys");
// The volumes of this system now.
std::vector<Volume> ListSystemVolumes();
// The drive type of a mounted volume's entry.
DriveType ClassifyMount(const MountEntry& mount, const std::string& sysRoot = "/sys");
// The drive type of `path` when it is a mount point, else Unknown.
DriveType GetDriveType(const std::string& path);

// The mount point of the volume holding `path` (the longest mount point that
// is a prefix, confirmed by st_dev); empty when it cannot be told.
std::string VolumeRootOf(const std::string& path);
// True when `path` is the mount point of a volume ("/" included).
bool IsVolumeRoot(const std::string& path);

struct DriveGeometry {
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t bytesPerSector = 0;
    std::uint64_t freeClusters = 0;  // available to the user (f_bavail)
    std::uint64_t totalClusters = 0;
    std::uint32_t ClusterSize() const { return sectorsPerCluster * bytesPerSector; }
    double Capacity() const { return double(totalClusters) * ClusterSize(); }
    double Used() const { return double(totalClusters - freeClusters) * ClusterSize(); }
};

// statvfs of `rootPath`; on failure every field is 0 and the result is false.
bool QueryDriveSpace(const std::string& rootPath, DriveGeometry& geometry);

// A network share spelling (//server/share[/dir], \\server\share[\dir],
// smb://server/share[/dir], server:/export[/dir]) resolved to the local folder
// where it is mounted; a plain absolute local path is returned as it is; empty
// when nothing matching is mounted.
std::string ResolveShare(std::string_view spelling, const std::vector<MountEntry>& mounts,
                         const std::string& gvfsRoot);
// $XDG_RUNTIME_DIR/gvfs when that folder exists, else empty.
std::string GvfsRoot();

// Where network shares are looked for: the mount table and the folder where
// gvfs shows shares (empty: none).
struct ShareSources {
    std::vector<MountEntry> mounts;
    std::string gvfsRoot;
};
// This system's sources now: ReadSystemMounts() and GvfsRoot().
ShareSources SystemShareSources();
// True when the absolute `path` lies on the network: below the gvfs folder,
// or on a mount of a network file system (the mount that covers it in
// `sources`, its symbolic links resolved when the path itself is not).
bool IsNetworkPath(const std::string& path, const ShareSources& sources);
// The folder where network shares appear for a folder chooser:
// GvfsRoot(), else /mnt, else /media (else / when neither exists).
std::string NetworkBrowseRoot();

} // namespace morvane
