// Where a walk stops: another file system, another mount of the same one, and
// the mount table's word when the kernel cannot tell mounts apart.
#include "platform/mount_boundary.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;

EntryStat Stat(std::uint64_t dev, std::uint64_t ino, std::uint64_t mountId, bool rootKnown, bool mountRoot = false)
{
    EntryStat st;
    st.isDirectory = true;
    st.dev = dev;
    st.ino = ino;
    st.mountId = mountId;
    st.mountRootKnown = rootKnown;
    st.mountRoot = mountRoot;
    return st;
}

TEST(MountBoundary, KernelsThatTellMountsApart)
{
    MountBoundary b;
    b.SetRoot("/data", Stat(10, 2, 77, true));
    struct Case {
        const char* what;
        EntryStat st;
        bool expected;
    };
    const Case cases[] = {
        {"same mount", Stat(10, 5, 77, true), false},
        {"another file system", Stat(11, 5, 78, true), true},
        {"a bind mount of the same file system", Stat(10, 5, 90, true), true},
        {"a mount's root seen from its parent", Stat(10, 5, 77, true, true), true},
        {"mount id unknown, root attribute known", Stat(10, 5, 0, true), false},
    };
    for (const Case& c : cases) {
        bool asked = false;
        EXPECT_EQ(b.IsMountPoint(c.st, [&] { asked = true; return std::string("x"); }), c.expected) << c.what;
        EXPECT_FALSE(asked) << c.what << ": the path is not needed";
    }
}

TEST(MountBoundary, OldKernelsAskTheMountTable)
{
    TempDir dir;
    const std::string root = dir / "root";
    MakeDirs(root + "/m");
    MakeDirs(root + "/n");
    struct stat rs {}, ms {}, ns {};
    ASSERT_EQ(lstat(root.c_str(), &rs), 0);
    ASSERT_EQ(lstat((root + "/m").c_str(), &ms), 0);
    ASSERT_EQ(lstat((root + "/n").c_str(), &ns), 0);
    std::vector<MountEntry> mounts(3);
    mounts[0].mountPoint.assign(1, '/'); // not = "/": GCC 12 reports a false memcpy overlap there
    mounts[1].mountPoint = root + "/m";          // below the root
    mounts[2].mountPoint = dir / "rootless/m";   // beside it: not ours
    MountBoundary b;
    b.SetRoot(root, Stat(rs.st_dev, rs.st_ino, 0, false), &mounts);
    struct Case {
        const char* what;
        EntryStat st;
        const char* rel;
        bool expected;
    };
    const Case cases[] = {
        {"the listed mount point", Stat(ms.st_dev, ms.st_ino, 0, false), "m", true},
        // The same folder met elsewhere is the folder it was bound from.
        {"the same identity by another path", Stat(ms.st_dev, ms.st_ino, 0, false), "sub/m", false},
        {"a plain folder", Stat(ns.st_dev, ns.st_ino, 0, false), "n", false},
        {"another device", Stat(ns.st_dev + 1, ns.st_ino, 0, false), "n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.IsMountPoint(c.st, [&] { return std::string(c.rel); }), c.expected) << c.what;
}

} // namespace
} // namespace morvane
