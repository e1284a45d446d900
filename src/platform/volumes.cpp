#include "platform/volumes.h"

#include "common/ascii_case.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace morvane {

namespace {

// --- small text helpers -----------------------------------------------------

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// True when `prefix` is `path` or one of its ancestors ("/" is everybody's).
bool IsPathPrefix(std::string_view prefix, std::string_view path)
{
    if (prefix == "/")
        return !path.empty() && path[0] == '/';
    if (!StartsWith(path, prefix))
        return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// Doubled and trailing '/' removed ("/" stays).
std::string TidySlashes(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string DecodeOctalEscapes(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line of a sysfs attribute, blanks trimmed; empty when unreadable.
std::string ReadAttribute(const std::string& path)
{
    std::string text = ReadSmallFile(path);
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::string LastComponent(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// --- block devices in sysfs -------------------------------------------------

// The sysfs folder of the block device behind a mount, resolved (symbolic
// links followed), or empty. By device number first; file systems that report
// an anonymous device number (btrfs, fuseblk) are found by their source name.
std::string BlockDeviceDir(const std::string& sysRoot, unsigned major, unsigned minor, const std::string& source)
{
    if (major != 0) {
        const std::string dir = RealPath(sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
        if (!dir.empty())
            return dir;
    }
    if (StartsWith(source, "/dev/")) {
        std::string name = LastComponent(source);
        // /dev/mapper/x and /dev/disk/by-*/x are links to the kernel's name.
        const std::string real = RealPath(source);
        if (!real.empty() && StartsWith(real, "/dev/"))
            name = LastComponent(real);
        const std::string dir = RealPath(sysRoot + "/class/block/" + name);
        if (!dir.empty())
            return dir;
    }
    return {};
}

bool IsPartitionDir(const std::string& dir) { return Exists(dir + "/partition"); }

// The whole disk of a device folder: its parent when it is a partition.
std::string DiskDir(const std::string& dir)
{
    if (!IsPartitionDir(dir))
        return dir;
    const auto slash = dir.rfind('/');
    return slash == std::string::npos || slash == 0 ? dir : dir.substr(0, slash);
}

bool IsRemoteFs(std::string_view fs)
{
    static constexpr std::string_view kRemote[] = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "ceph", "glusterfs",
        "fuse.glusterfs", "afs", "davfs", "fuse.davfs", "fuse.gvfsd-fuse",
    };
    return std::find(std::begin(kRemote), std::end(kRemote), fs) != std::end(kRemote);
}

bool IsPseudoFs(std::string_view fs)
{
    static constexpr std::string_view kPseudo[] = {
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs",
        "bpf", "mqueue", "configfs", "fusectl", "autofs", "binfmt_misc", "pstore", "hugetlbfs", "nsfs",
        "efivarfs", "rpc_pipefs", "selinuxfs", "fuse.lxcfs", "fuse.portal",
    };
    return std::find(std::begin(kPseudo), std::end(kPseudo), fs) != std::end(kPseudo);
}

bool IsRamFs(std::string_view fs) { return fs == "tmpfs" || fs == "ramfs"; }

// Kernel-managed places where a tmpfs is plumbing, not a user's volume.
bool IsSystemTmpfsPlace(std::string_view mountPoint)
{
    for (std::string_view place : {"/run", "/dev", "/sys", "/proc"})
        if (IsPathPrefix(place, mountPoint))
            return true;
    return false;
}

bool IsSnapImage(const MountEntry& m)
{
    return m.fsType == "squashfs"
        && (IsPathPrefix("/snap", m.mountPoint) || IsPathPrefix("/var/lib/snapd", m.mountPoint)
            || StartsWith(m.source, "/var/lib/snapd/"));
}

std::vector<MountEntry> ReadMounts()
{
    return ParseMountInfo(ReadSmallFile("/proc/self/mountinfo"));
}

} // namespace

// --- mount table --------------------------------------------------------------

std::vector<MountEntry> ParseMountInfo(std::string_view text)
{
    std::vector<MountEntry> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::vector<std::string_view> fields;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ')
                ++i;
            if (i > start)
                fields.push_back(line.substr(start, i - start));
        }
        // mount ID, parent ID, major:minor, root, mount point, options,
        // optional fields..., "-", fs type, source, super options.
        if (fields.size() < 9)
            continue;
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash + 2 >= fields.size())
            continue;
        const std::string_view devno = fields[2];
        const auto colon = devno.find(':');
        if (colon == std::string_view::npos)
            continue;
        MountEntry m;
        try {
            m.major = static_cast<unsigned>(std::stoul(std::string(devno.substr(0, colon))));
            m.minor = static_cast<unsigned>(std::stoul(std::string(devno.substr(colon + 1))));
        } catch (...) {
            continue;
        }
        m.root = DecodeOctalEscapes(fields[3]);
        m.mountPoint = DecodeOctalEscapes(fields[4]);
        m.fsType = DecodeOctalEscapes(fields[dash + 1]);
        m.source = DecodeOctalEscapes(fields[dash + 2]);
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<MountEntry> ReadSystemMounts() { return ReadMounts(); }

DriveType ClassifyMount(const MountEntry& mount, const std::string& sysRoot)
{
    const std::string& fs = mount.fsType;
    if (IsRemoteFs(fs))
        return DriveType::Remote;
    if (fs == "iso9660" || fs == "udf")
        return DriveType::CdRom;
    if (IsRamFs(fs))
        return DriveType::RamDisk;
    if (fs == "overlay")
        return mount.mountPoint == "/" ? DriveType::Fixed : DriveType::Unknown;
    if (IsPseudoFs(fs))
        return DriveType::Unknown;

    const std::string dir = BlockDeviceDir(sysRoot, mount.major, mount.minor, mount.source);
    if (dir.empty()) {
        // No sysfs entry to ask: a file system on a /dev node is still a disk.
        return StartsWith(mount.source, "/dev/") ? DriveType::Fixed : DriveType::Unknown;
    }
    const std::string name = LastComponent(dir);
    if (StartsWith(name, "sr") || mount.major == 11)
        return DriveType::CdRom;
    if (StartsWith(name, "zram"))
        return DriveType::RamDisk;
    const std::string disk = DiskDir(dir);
    // USB shows in the device's place on the buses below the sysfs root.
    std::string busPath = dir;
    const std::string realSys = RealPath(sysRoot);
    if (!realSys.empty() && StartsWith(busPath, realSys))
        busPath.erase(0, realSys.size());
    if (ReadAttribute(disk + "/removable") == "1" || busPath.find("/usb") != std::string::npos)
        return DriveType::Removable;
    return DriveType::Fixed;
}

std::vector<Volume> ListVolumes(const std::vector<MountEntry>& mounts, const std::string& sysRoot)
{
    // A later mount on the same mount point hides the earlier one.
    std::vector<const MountEntry*> visible;
    for (const MountEntry& m : mounts) {
        auto same = std::find_if(visible.begin(), visible.end(),
                                 [&](const MountEntry* v) { return v->mountPoint == m.mountPoint; });
        if (same != visible.end())
            visible.erase(same);
        visible.push_back(&m);
    }

    struct Candidate {
        const MountEntry* entry;
        DriveType type;
    };
    std::vector<Candidate> candidates;
    for (const MountEntry* m : visible) {
        if (m->mountPoint.empty() || m->mountPoint[0] != '/')
            continue;
        if (IsPseudoFs(m->fsType) || IsSnapImage(*m))
            continue;
        if (IsRamFs(m->fsType) && IsSystemTmpfsPlace(m->mountPoint))
            continue;
        const DriveType type = ClassifyMount(*m, sysRoot);
        if (type == DriveType::Unknown)
            continue;
        candidates.push_back({m, type});
    }

    // Bind mounts: of the mounts of one device, one whose mounted subtree lies
    // inside another's is a view of a volume already listed. Different
    // subtrees side by side (btrfs subvolumes "/@" and "/@home") stay apart.
    auto shadows = [](const Candidate& keeper, const Candidate& other) {
        const MountEntry& a = *keeper.entry;
        const MountEntry& b = *other.entry;
        if (a.major != b.major || a.minor != b.minor || &a == &b)
            return false;
        if (!IsPathPrefix(a.root, b.root))
            return false;
        if (a.root != b.root)
            return true; // b shows a part of a
        // Same subtree twice: the shorter mount point, then the earlier one.
        if (a.mountPoint.size() != b.mountPoint.size())
            return a.mountPoint.size() < b.mountPoint.size();
        return a.mountPoint < b.mountPoint;
    };
    std::vector<Volume> out;
    for (const Candidate& c : candidates) {
        const bool duplicate = std::any_of(candidates.begin(), candidates.end(),
                                           [&](const Candidate& k) { return shadows(k, c); });
        if (duplicate)
            continue;
        out.push_back({c.entry->mountPoint, c.entry->fsType, c.entry->source, c.type});
    }
    std::sort(out.begin(), out.end(), [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
    return out;
}

std::vector<Volume> ListSystemVolumes()
{
    std::vector<Volume> volumes = ListVolumes(ReadMounts());
    // Single files bind-mounted into place (a container's /etc/hosts) are no volumes.
    std::erase_if(volumes, [](const Volume& v) { return !IsDirectory(v.mountPoint); });
    return volumes;
}

DriveType GetDriveType(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return DriveType::Unknown;
    const std::string wanted = TidySlashes(path);
    const std::vector<MountEntry> mounts = ReadMounts();
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (it->mountPoint == wanted)
            return ClassifyMount(*it);
    }
    return DriveType::Unknown;
}

// --- volume of a path -------------------------------------------------------

namespace {

std::string VolumeRootIn(const std::string& path, const std::vector<MountEntry>& mounts)
{
    struct stat target;
    if (::stat(path.c_str(), &target) != 0)
        return {};
    std::vector<std::string> prefixes;
    for (const MountEntry& m : mounts)
        if (IsPathPrefix(m.mountPoint, path))
            prefixes.push_back(m.mountPoint);
    std::sort(prefixes.begin(), prefixes.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
    for (const std::string& p : prefixes) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && st.st_dev == target.st_dev)
            return p;
    }
    return {};
}

} // namespace

std::string VolumeRootOf(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    const std::string tidy = TidySlashes(path);
    const std::vector<MountEntry> mounts = ReadMounts();
    std::string root = VolumeRootIn(tidy, mounts);
    if (!root.empty())
        return root;
    // Reached through a symbolic link, or inside a nested btrfs subvolume
    // (whose st_dev is its own): ask again for where the path really is and,
    // failing that, trust the mount table alone.
    const std::string real = RealPath(tidy);
    if (real.empty())
        return {};
    root = VolumeRootIn(real, mounts);
    if (!root.empty())
        return root;
    std::string best;
    for (const MountEntry& m : mounts)
        if (IsPathPrefix(m.mountPoint, real) && m.mountPoint.size() > best.size())
            best = m.mountPoint;
    return best;
}

bool IsVolumeRoot(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    const std::string tidy = TidySlashes(path);
    return VolumeRootOf(tidy) == tidy;
}

// --- geometry -----------------------------------------------------------------

bool QueryDriveSpace(const std::string& rootPath, DriveGeometry& geometry)
{
    geometry = DriveGeometry{};
    if (rootPath.empty())
        return false;
    struct statvfs vfs;
    if (::statvfs(rootPath.c_str(), &vfs) != 0)
        return false;
    const unsigned long frsize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (frsize == 0 || frsize > UINT32_MAX)
        return false;
    const auto cluster = static_cast<std::uint32_t>(frsize);

    std::uint32_t sector = 0;
    struct stat st;
    if (::stat(rootPath.c_str(), &st) == 0) {
        std::string source;
        const unsigned maj = major(st.st_dev), min = minor(st.st_dev);
        for (const MountEntry& m : ReadMounts())
            if (m.major == maj && m.minor == min)
                source = m.source;
        const std::string dir = BlockDeviceDir("/sys", maj, min, source);
        if (!dir.empty()) {
            std::string text = ReadAttribute(dir + "/queue/logical_block_size");
            if (text.empty())
                text = ReadAttribute(DiskDir(dir) + "/queue/logical_block_size");
            char* end = nullptr;
            const unsigned long value = text.empty() ? 0 : std::strtoul(text.c_str(), &end, 10);
            if (value > 0 && value <= UINT32_MAX && end && *end == '\0')
                sector = static_cast<std::uint32_t>(value);
        }
    }
    if (sector == 0)
        sector = 512;
    if (cluster >= sector && cluster % sector == 0) {
        geometry.bytesPerSector = sector;
        geometry.sectorsPerCluster = cluster / sector;
    } else {
        geometry.bytesPerSector = cluster;
        geometry.sectorsPerCluster = 1;
    }
    geometry.freeClusters = vfs.f_bavail;
    geometry.totalClusters = vfs.f_blocks;
    return true;
}

// --- network shares -------------------------------------------------------------

namespace {

struct ShareSpelling {
    bool nfs = false;
    std::string server;
    std::string share;  // SMB share name; for NFS the export path
    std::string rest;   // the folder below the share, '/'-separated, no leading '/'
};

std::string PercentDecode(std::string_view text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Splits "server<sep>share<sep>rest"; false when server or share is missing.
bool SplitSmb(std::string_view body, std::string_view seps, ShareSpelling& out)
{
    const auto s1 = body.find_first_of(seps);
    if (s1 == std::string_view::npos || s1 == 0)
        return false;
    out.server = std::string(body.substr(0, s1));
    std::string_view tail = body.substr(s1 + 1);
    const auto s2 = tail.find_first_of(seps);
    out.share = std::string(tail.substr(0, s2));
    if (out.share.empty())
        return false;
    std::string rest = s2 == std::string_view::npos ? std::string() : std::string(tail.substr(s2 + 1));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    out.rest = TidySlashes(rest);
    while (!out.rest.empty() && out.rest.front() == '/')
        out.rest.erase(0, 1);
    return true;
}

bool ParseShareSpelling(std::string_view text, ShareSpelling& out)
{
    if (StartsWithAsciiNoCase(text, "smb://")) {
        const std::string body = PercentDecode(text.substr(6));
        return SplitSmb(body, "/", out);
    }
    if (StartsWith(text, "\\\\"))
        return SplitSmb(text.substr(2), "\\/", out);
    if (StartsWith(text, "//"))
        return SplitSmb(text.substr(2), "/", out);
    // server:/export[/dir]; an IPv6 server comes in brackets.
    std::size_t colon;
    if (StartsWith(text, "[")) {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        colon = close + 1;
    } else {
        colon = text.find(':');
        if (colon == std::string_view::npos || colon == 0 || text.substr(0, colon).find('/') != std::string_view::npos)
            return false;
    }
    if (colon + 1 >= text.size() || text[colon + 1] != '/')
        return false;
    out.nfs = true;
    out.server = std::string(text.substr(0, colon));
    out.share = TidySlashes(text.substr(colon + 1));
    return true;
}

std::string JoinRest(const std::string& base, std::string_view rest)
{
    if (rest.empty())
        return base;
    // Appended piece by piece: "/" + std::string(rest) makes GCC 12 report a
    // memcpy overlap that cannot happen.
    std::string joined = base;
    if (joined != "/")
        joined += '/';
    joined += rest;
    return joined;
}

// Splits "a=b,c=d" into pairs and looks up `key`.
std::string GvfsField(std::string_view fields, std::string_view key)
{
    std::size_t pos = 0;
    while (pos <= fields.size()) {
        auto comma = fields.find(',', pos);
        if (comma == std::string_view::npos)
            comma = fields.size();
        const std::string_view pair = fields.substr(pos, comma - pos);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == key)
            return PercentDecode(pair.substr(eq + 1));
        pos = comma + 1;
    }
    return {};
}

std::string FindGvfsShare(const std::string& gvfsRoot, const ShareSpelling& s)
{
    if (gvfsRoot.empty())
        return {};
    DIR* dir = ::opendir(gvfsRoot.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (!StartsWith(name, "smb-share:"))
            continue;
        const std::string_view fields = name.substr(10);
        if (EqualsAsciiNoCase(GvfsField(fields, "server"), s.server) && EqualsAsciiNoCase(GvfsField(fields, "share"), s.share)) {
            // The plainest folder of that share wins (no user= or domain=).
            if (found.empty() || name.size() < found.size())
                found = std::string(name);
        }
    }
    ::closedir(dir);
    return found.empty() ? std::string() : gvfsRoot + "/" + found;
}

} // namespace

std::string ResolveShare(std::string_view spelling, const std::vector<MountEntry>& mounts,
                         const std::string& gvfsRoot)
{
    while (!spelling.empty() && (spelling.front() == ' ' || spelling.front() == '\t'))
        spelling.remove_prefix(1);
    while (!spelling.empty() && (spelling.back() == ' ' || spelling.back() == '\t' || spelling.back() == '\n'
                                 || spelling.back() == '\r'))
        spelling.remove_suffix(1);
    if (spelling.empty())
        return {};

    ShareSpelling s;
    if (!ParseShareSpelling(spelling, s)) {
        const bool shareForm = StartsWith(spelling, "//") || StartsWith(spelling, "\\\\")
            || StartsWithAsciiNoCase(spelling, "smb://");
        if (!shareForm && spelling.front() == '/')
            return TidySlashes(spelling); // a local folder typed as it is
        return {};
    }

    // The mount whose source covers the longest part of the wanted path.
    std::string best;
    std::size_t bestLength = 0;
    bool haveBest = false;
    for (const MountEntry& m : mounts) {
        std::string remainder;
        std::size_t covered = 0;
        if (s.nfs) {
            if (m.fsType != "nfs" && m.fsType != "nfs4")
                continue;
            const auto colon = m.source.rfind(":/");
            if (colon == std::string::npos || !EqualsAsciiNoCase(m.source.substr(0, colon), s.server))
                continue;
            const std::string exportPath = TidySlashes(m.source.substr(colon + 1));
            if (!IsPathPrefix(exportPath, s.share))
                continue;
            remainder = s.share.substr(exportPath == "/" ? 1 : exportPath.size());
            while (!remainder.empty() && remainder.front() == '/')
                remainder.erase(0, 1);
            covered = exportPath.size();
        } else {
            if (m.fsType != "cifs" && m.fsType != "smb3" && m.fsType != "smbfs")
                continue;
            std::string source = m.source;
            std::replace(source.begin(), source.end(), '\\', '/');
            if (!StartsWith(source, "//"))
                continue;
            ShareSpelling mounted;
            if (!SplitSmb(std::string_view(source).substr(2), "/", mounted))
                continue;
            if (!EqualsAsciiNoCase(mounted.server, s.server) || !EqualsAsciiNoCase(mounted.share, s.share))
                continue;
            // A mount of a folder inside the share ("//srv/pub/sub").
            if (!mounted.rest.empty()) {
                const std::string& sub = mounted.rest;
                if (!(StartsWithAsciiNoCase(s.rest, sub) && (s.rest.size() == sub.size() || s.rest[sub.size()] == '/')))
                    continue;
                remainder = s.rest.substr(sub.size());
                while (!remainder.empty() && remainder.front() == '/')
                    remainder.erase(0, 1);
            } else {
                remainder = s.rest;
            }
            covered = mounted.rest.size() + 1;
        }
        // Between equal sources the one mounted from the share's top (no bind
        // of a subfolder) and then the shorter mount point.
        const bool better = !haveBest || covered > bestLength
            || (covered == bestLength && JoinRest(m.mountPoint, remainder).size() < best.size());
        if (better) {
            best = JoinRest(m.mountPoint, remainder);
            bestLength = covered;
            haveBest = true;
        }
    }
    if (haveBest)
        return best;
    if (!s.nfs) {
        const std::string folder = FindGvfsShare(gvfsRoot, s);
        if (!folder.empty())
            return JoinRest(folder, s.rest);
    }
    return {};
}

std::string GvfsRoot()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string root = std::string(runtime) + "/gvfs";
    return IsDirectory(root) ? root : std::string();
}

std::string NetworkBrowseRoot()
{
    const std::string gvfs = GvfsRoot();
    if (!gvfs.empty())
        return gvfs;
    if (IsDirectory("/mnt"))
        return "/mnt";
    if (IsDirectory("/media"))
        return "/media";
    return "/";
}

ShareSources SystemShareSources() { return {ReadMounts(), GvfsRoot()}; }

namespace {

// The mount that covers `path` in the table: the last one on the longest
// mount point that is a prefix (a later mount on a mount point hides the
// earlier ones).
const MountEntry* CoveringMount(const std::string& path, const std::vector<MountEntry>& mounts)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts)
        if (IsPathPrefix(m.mountPoint, path) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    return best;
}

bool OnNetwork(const std::string& path, const ShareSources& sources)
{
    const std::string& gvfs = sources.gvfsRoot;
    if (!gvfs.empty() && path.size() > gvfs.size() && IsPathPrefix(gvfs, path))
        return true;
    const MountEntry* mount = CoveringMount(path, sources.mounts);
    return mount && IsRemoteFs(mount->fsType);
}

} // namespace

bool IsNetworkPath(const std::string& path, const ShareSources& sources)
{
    if (path.empty() || path[0] != '/')
        return false;
    const std::string tidy = TidySlashes(path);
    if (OnNetwork(tidy, sources))
        return true;
    const std::string real = RealPath(tidy);
    return !real.empty() && real != tidy && OnNetwork(real, sources);
}

} // namespace morvane
