#pragma once
// Where a walk stops: a folder below the walk's root that lies on another
// mount (another file system, or a bind mount of the same one) is not entered.
// The survey, the backup survey and the backup copy share this one test, so
// that what is copied is what was counted.
//
// Linux 5.8 and later tell a mount by its id and mark a mount's root; older
// kernels are asked through the mount table, read once per root. Not
// thread-safe to set up; IsMountPoint may be called from any thread once set.
#include "platform/dir_reader.h"
#include "platform/volumes.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace morvane {

class MountBoundary {
public:
    // `rootPath` is the walk's root and `rootStat` its statx (StatFd or
    // StatEntryAt). The mount points below the root come from `mounts` when
    // given, else from this process's mount table, and are only read when the
    // kernel cannot tell mounts apart.
    void SetRoot(const std::string& rootPath, const EntryStat& rootStat,
                 const std::vector<MountEntry>* mounts = nullptr);

    // Whether the folder `st`, met below the root, lies on another mount.
    // `relativePath()` gives its path relative to the root ("a/b"); it is only
    // called on old kernels for a folder that has a mount point's identity
    // (to tell a mount point from the folder it was bound from).
    template <typename RelativePath>
    bool IsMountPoint(const EntryStat& st, RelativePath&& relativePath) const
    {
        if (st.dev != m_rootDev || (st.mountId != 0 && st.mountId != m_rootMount) || st.mountRoot)
            return true;
        if (st.mountId != 0 || st.mountRootKnown || !m_mountIds.count(Key{st.dev, st.ino}))
            return false;
        return m_mountPaths.count(relativePath()) != 0;
    }

private:
    struct Key {
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            return std::hash<std::uint64_t>()(k.ino * 0x9e3779b97f4a7c15ULL ^ k.dev);
        }
    };
    std::uint64_t m_rootDev = 0;
    std::uint64_t m_rootMount = 0;
    std::unordered_set<Key, KeyHash> m_mountIds;    // old kernels: mount points below the root
    std::unordered_set<std::string> m_mountPaths;   // and their paths relative to it
};

} // namespace morvane
