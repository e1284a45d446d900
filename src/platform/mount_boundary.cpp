#include "platform/mount_boundary.h"

#include <sys/stat.h>

namespace morvane {

void MountBoundary::SetRoot(const std::string& rootPath, const EntryStat& rootStat,
                            const std::vector<MountEntry>* mounts)
{
    m_rootDev = rootStat.dev;
    m_rootMount = rootStat.mountId;
    m_mountIds.clear();
    m_mountPaths.clear();
    if (rootStat.mountId != 0 || rootStat.mountRootKnown)
        return;
    // The kernel cannot tell mounts apart: ask the mount table.
    std::vector<MountEntry> system;
    if (!mounts) {
        system = ReadSystemMounts();
        mounts = &system;
    }
    const std::string prefix = rootPath == "/" ? "/" : rootPath + "/";
    for (const MountEntry& m : *mounts) {
        if (m.mountPoint.size() <= prefix.size() || m.mountPoint.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat st {};
        if (lstat(m.mountPoint.c_str(), &st) == 0) {
            m_mountIds.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
            m_mountPaths.insert(m.mountPoint.substr(prefix.size()));
        }
    }
}

} // namespace morvane
