/*
 * Tests the volume layer: parsing text in the kernel's mountinfo format into mount entries,
 * classing each mount as a drive type, reducing a mount table to the volumes a user would
 * recognise, finding the volume root and space of a live path, and mapping share spellings and
 * paths onto local mounts. Pure functions are fed literal tables and a fake sysfs built in a
 * temporary folder, so their results do not depend on the host. Live checks use only relations
 * that hold on any Linux host. Tests that mount run inside a child with private mounts, and report
 * failures back as text.
 */
#include "platform/volumes.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteText;
using test::RunWithPrivateMounts;

// ---------------------------------------------------------------------------
// A fixture /sys: the device folders below devices/ and the links to them in
// dev/block and class/block, laid out as the kernel does.
// ---------------------------------------------------------------------------

struct FakeDevice {
    // Major and minor number as written to the device's dev file; it also names the link made
    // under dev/block.
    const char* devno;   // "8:1"
    // Path relative to devices/; its last component names the link made under class/block.
    const char* place;   // folder below devices/
    const char* removable; // nullptr: no such file (partitions)
    // True writes a partition file; false writes queue/logical_block_size of 512 instead, so only
    // whole disks carry a sector size.
    bool partition;
};

// The device numbers here are the ones the ClassifyMount and ListVolumes cases refer to. sda and
// sdd hang below the ata path, sdb below usb1, and sdc and sde below a host without USB. sr0 is
// the optical drive; loop0, loop1 and zram0 are virtual devices.
const FakeDevice kDevices[] = {
    {"8:0", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "0", false},
    {"8:1", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1", nullptr, true},
    {"8:2", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2", nullptr, true},
    // A USB stick that says it is not removable: the bus tells.
    {"8:16", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "0", false},
    {"8:17", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1", nullptr, true},
    // An internal card reader: removable, not on USB.
    {"8:32", "pci0000:00/0000:00:1d.0/host7/target7:0:0/7:0:0:0/block/sdc", "1", false},
    {"8:33", "pci0000:00/0000:00:1d.0/host7/target7:0:0/7:0:0:0/block/sdc/sdc1", nullptr, true},
    {"8:48", "pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/2:0:0:0/block/sdd", "0", false},
    {"8:49", "pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/2:0:0:0/block/sdd/sdd1", nullptr, true},
    {"8:50", "pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/2:0:0:0/block/sdd/sdd2", nullptr, true},
    {"11:0", "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sr0", "1", false},
    {"7:0", "virtual/block/loop0", "0", false},
    {"7:1", "virtual/block/loop1", "0", false},
    {"253:0", "virtual/block/zram0", "0", false},
    // A removable disk whose partitions live on a whole-disk device without
    // a "partition" marker of its own (a superfloppy).
    {"8:64", "pci0000:00/0000:00:1d.0/host8/target8:0:0/8:0:0:0/block/sde", "1", false},
};

// Builds the fixture below dir and returns its sys path, to be passed as the sysfs root. Each
// device gets its folder with a dev file, plus relative links from dev/block/<devno> and
// class/block/<name>. Link failures are reported with EXPECT, so the caller goes on with a partial
// tree.
std::string MakeFakeSys(const TempDir& dir)
{
    const std::string sys = dir / "sys";
    MakeDirs(sys + "/dev/block");
    MakeDirs(sys + "/class/block");
    for (const FakeDevice& d : kDevices) {
        const std::string place = sys + "/devices/" + d.place;
        MakeDirs(place);
        WriteText(place + "/dev", std::string(d.devno) + "\n");
        if (d.removable)
            WriteText(place + "/removable", std::string(d.removable) + "\n");
        if (d.partition)
            WriteText(place + "/partition", "1\n");
        else
            WriteText(place + "/queue/logical_block_size", "512\n");
        // Both link folders sit two levels below sys, so ../../devices/ reaches the device folder
        // from either one. For example, sys/dev/block/8:1 points to
        // ../../devices/.../block/sda/sda1.
        const std::string target = std::string("../../devices/") + d.place;
        EXPECT_EQ(symlink(target.c_str(), (sys + "/dev/block/" + d.devno).c_str()), 0);
        // The name is the text after the last slash: for .../block/sda/sda1 it is sda1, the link
        // name class/block uses.
        const std::string name = std::string(d.place).substr(std::string(d.place).rfind('/') + 1);
        EXPECT_EQ(symlink(target.c_str(), (sys + "/class/block/" + name).c_str()), 0);
    }
    return sys;
}

// A desktop's table, with every kind of line the listing must judge.
const char* const kDesktopMountInfo =
    "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "22 21 0:5 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "23 21 0:6 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
    "24 21 0:7 / /dev rw,nosuid,relatime shared:3 - devtmpfs udev rw,size=8000k\n"
    "25 24 0:8 / /dev/pts rw,nosuid,noexec,relatime shared:4 - devpts devpts rw,gid=5\n"
    "26 24 0:9 / /dev/shm rw,nosuid,nodev shared:5 - tmpfs tmpfs rw\n"
    "27 21 0:10 / /run rw,nosuid,nodev,noexec shared:6 - tmpfs tmpfs rw,size=800k\n"
    "28 27 0:11 / /run/user/1000 rw,nosuid,nodev shared:7 - tmpfs tmpfs rw,uid=1000\n"
    "29 23 0:12 / /sys/fs/cgroup rw,nosuid shared:8 - cgroup2 cgroup2 rw\n"
    "30 23 0:13 / /sys/kernel/debug rw,relatime shared:9 - debugfs debugfs rw\n"
    "31 22 0:14 / /proc/sys/fs/binfmt_misc rw,relatime shared:10 - autofs systemd-1 rw\n"
    "32 24 0:15 / /dev/mqueue rw,relatime shared:11 - mqueue mqueue rw\n"
    "33 21 0:16 / /tmp rw,nosuid,nodev shared:13 - tmpfs tmpfs rw\n"
    "34 21 8:2 / /home rw,relatime shared:14 - ext4 /dev/sda2 rw\n"
    "35 21 8:17 / /media/user/USB\\040STICK rw,nosuid,nodev shared:15 - vfat /dev/sdb1 rw\n"
    "36 21 7:0 / /snap/core22/1234 ro,nodev,relatime shared:16 - squashfs /dev/loop0 ro\n"
    "37 21 8:2 /user/data /srv/data rw,relatime shared:14 - ext4 /dev/sda2 rw\n"
    "38 21 0:40 / /mnt/nas rw,relatime shared:17 - nfs4 nas:/export rw,vers=4.2\n"
    "39 21 0:41 / /mnt/win\\040share rw,relatime - cifs //WinSrv/Public rw,vers=3.1.1\n"
    "40 21 11:0 / /media/cdrom ro,relatime - iso9660 /dev/sr0 ro\n"
    "41 21 8:33 / /media/card rw,relatime - exfat /dev/sdc1 rw\n"
    "42 21 253:0 / /var/cache/zram rw,relatime - ext4 /dev/zram0 rw\n"
    "43 28 0:42 / /run/user/1000/gvfs rw,nosuid,nodev - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "44 21 7:1 / /mnt/image ro,relatime - ext4 /dev/loop1 ro\n"
    "45 21 0:43 / /mnt/ram rw,relatime - ramfs ramfs rw\n"
    "46 21 0:45 /@ /mnt/btrfs rw,relatime - btrfs /dev/sdd2 rw,subvol=/@\n"
    "47 21 0:45 /@home /mnt/btrfs-home rw,relatime - btrfs /dev/sdd2 rw,subvol=/@home\n"
    "48 21 8:2 / /home2 rw,relatime shared:14 - ext4 /dev/sda2 rw\n"
    "49 21 8:49 / /mnt/stack rw,relatime - ext4 /dev/sdd1 rw\n"
    "50 49 0:50 / /mnt/stack rw,relatime - tmpfs tmpfs rw\n"
    "51 21 0:46 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw,lowerdir=/a\n"
    "52 21 8:33 /DCIM /home/user/Pictures rw,relatime - exfat /dev/sdc1 rw\n"
    "53 21 0:47 / /mnt/ssh rw,nosuid,nodev - fuse.sshfs user@host:/ rw\n"
    "54 21 0:48 / /mnt/nas/archive rw - nfs nas:/export/archive rw\n"
    "55 21 7:2 / /var/lib/snapd/snaps/x ro - squashfs /var/lib/snapd/snaps/x.snap ro\n"
    "56 21 0:51 / /sys/fs/pstore rw - pstore pstore rw\n"
    "57 21 0:52 / /srv/scratch rw - tmpfs scratch rw\n"
    "58 21 8:64 / /media/floppy rw - vfat /dev/sde rw";

TEST(MountInfo, ParsesFieldsAndDecodesEscapes)
{
    // Entries 36, 37, 38 and 41 are well formed. The garbage line, the devno 8:x, the line whose
    // separator dash is missing and the empty line must all be dropped. Entry 37 has several
    // optional fields and a CR LF ending, entry 38 has none, and the last line ends without a
    // newline.
    const std::string text =
        "36 35 98:0 /mnt1 /mnt/parent\\040dir rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
        "37 35 0:51 / /a\\011b\\012c\\134d rw shared:2 master:3 propagate_from:4 - cifs //srv/my\\040share rw\r\n"
        "38 35 8:1 / /no/optional rw - ext4 /dev/sda1 rw\n"
        "garbage line\n"
        "39 35 8:x / /bad/devno rw - ext4 /dev/sda1 rw\n"
        "40 35 8:1 / /no/dash rw shared:1 ext4 /dev/sda1 rw\n"
        "\n"
        "41 35 259:3 /sub /last\\040line rw - xfs /dev/nvme0n1p3 rw";
    // Only the four well-formed lines remain, in the order of the table.
    const std::vector<MountEntry> m = ParseMountInfo(text);
    ASSERT_EQ(m.size(), 4u);

    EXPECT_EQ(m[0].major, 98u);
    EXPECT_EQ(m[0].minor, 0u);
    EXPECT_EQ(m[0].root, "/mnt1");
    // \040 is the octal escape of a space, so parent\040dir decodes to "parent dir".
    EXPECT_EQ(m[0].mountPoint, "/mnt/parent dir");
    EXPECT_EQ(m[0].fsType, "ext3");
    EXPECT_EQ(m[0].source, "/dev/root");

    // \011, \012 and \134 decode to tab, newline and backslash; a decoded newline must not split
    // the entry.
    EXPECT_EQ(m[1].mountPoint, "/a\tb\nc\\d");
    EXPECT_EQ(m[1].fsType, "cifs");
    EXPECT_EQ(m[1].source, "//srv/my share");

    EXPECT_EQ(m[2].mountPoint, "/no/optional");
    // An entry with no optional fields before the dash still parses.
    EXPECT_EQ(m[2].major, 8u);
    EXPECT_EQ(m[2].minor, 1u);

    EXPECT_EQ(m[3].mountPoint, "/last line");
    EXPECT_EQ(m[3].root, "/sub");
    // A major number above 255 is kept whole.
    EXPECT_EQ(m[3].major, 259u);
    EXPECT_EQ(m[3].minor, 3u);
    EXPECT_EQ(m[3].source, "/dev/nvme0n1p3");
}

TEST(MountInfo, LeavesIncompleteEscapesAlone)
{
    // \04 has only two octal digits and \9 is not an octal digit, so both stay as written,
    // backslash included.
    const auto m = ParseMountInfo("1 0 8:1 / /x\\04 rw - ext4 /dev/a\\9 rw\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].mountPoint, "/x\\04");
    EXPECT_EQ(m[0].source, "/dev/a\\9");
}

TEST(MountInfo, ReadsThisSystemsTable)
{
    // The host's own table; every Linux system has a mount at /.
    const auto mounts = ReadSystemMounts();
    ASSERT_FALSE(mounts.empty());
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(), [](const MountEntry& m) { return m.mountPoint == "/"; }));
}

TEST(ClassifyMount, ByFileSystemAndDevice)
{
    TempDir dir;
    const std::string sys = MakeFakeSys(dir);
    struct Case {
        const char* line;
        DriveType expected;
    };
    // Each line is parsed alone and classed against the fake sysfs. The cases require the
    // following: network, RAM and pseudo file systems are judged by type; a device below usb1, or
    // one whose disk says removable, is Removable; sr0 or a udf image is CdRom; zram is RamDisk.
    // An anonymous 0:x devno is judged by its source device. An overlay counts only on /, and a
    // devno sysfs lacks still counts as a disk.
    const Case cases[] = {
        {"1 0 8:1 / / rw - ext4 /dev/sda1 rw", DriveType::Fixed},
        {"1 0 8:0 / /whole rw - ext4 /dev/sda rw", DriveType::Fixed},
        {"1 0 8:17 / /media/u rw - vfat /dev/sdb1 rw", DriveType::Removable},      // on USB
        {"1 0 8:16 / /media/u rw - vfat /dev/sdb rw", DriveType::Removable},       // whole USB disk
        {"1 0 8:33 / /media/c rw - exfat /dev/sdc1 rw", DriveType::Removable},     // disk says removable
        {"1 0 8:64 / /media/f rw - vfat /dev/sde rw", DriveType::Removable},       // disk itself removable
        {"1 0 11:0 / /media/cd ro - iso9660 /dev/sr0 ro", DriveType::CdRom},
        {"1 0 11:0 / /media/cd ro - udf /dev/sr0 ro", DriveType::CdRom},
        {"1 0 11:0 / /media/cd ro - hfsplus /dev/sr0 ro", DriveType::CdRom},       // sr device
        {"1 0 7:1 / /media/iso ro - udf /dev/loop1 ro", DriveType::CdRom},         // disc image
        {"1 0 7:1 / /mnt/img ro - ext4 /dev/loop1 ro", DriveType::Fixed},
        {"1 0 253:0 / /z rw - ext4 /dev/zram0 rw", DriveType::RamDisk},
        {"1 0 0:30 / /tmp rw - tmpfs tmpfs rw", DriveType::RamDisk},
        {"1 0 0:30 / /r rw - ramfs ramfs rw", DriveType::RamDisk},
        {"1 0 0:45 /@ /b rw - btrfs /dev/sdd2 rw", DriveType::Fixed},             // anonymous devno
        {"1 0 0:46 / /u rw - fuseblk /dev/sdb1 rw", DriveType::Removable},        // ntfs-3g on USB
        {"1 0 0:40 / /n rw - nfs nas:/e rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - nfs4 nas:/ rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - cifs //s/p rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - smb3 //s/p rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - smbfs //s/p rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - fuse.sshfs u@h:/ rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - 9p hostshare rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - ceph 1.2.3.4:/ rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - glusterfs g:/v rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - afs AFS rw", DriveType::Remote},
        {"1 0 0:40 / /n rw - davfs http://x rw", DriveType::Remote},
        {"1 0 0:40 / /g rw - fuse.gvfsd-fuse gvfsd-fuse rw", DriveType::Remote},
        {"1 0 0:46 / / rw - overlay overlay rw", DriveType::Fixed},
        {"1 0 0:46 / /var/lib/docker/x rw - overlay overlay rw", DriveType::Unknown},
        {"1 0 0:5 / /proc rw - proc proc rw", DriveType::Unknown},
        {"1 0 0:6 / /sys rw - sysfs sysfs rw", DriveType::Unknown},
        {"1 0 0:8 / /dev/pts rw - devpts devpts rw", DriveType::Unknown},
        {"1 0 0:60 / /x rw - fuse.someapp someapp rw", DriveType::Unknown},
        // A disk that sysfs does not know: still a disk.
        {"1 0 8:200 / /x rw - ext4 /dev/sdz9 rw", DriveType::Fixed},
    };
    // Each failure message carries the line that was judged.
    for (const Case& c : cases) {
        const auto m = ParseMountInfo(c.line);
        ASSERT_EQ(m.size(), 1u) << c.line;
        EXPECT_EQ(ClassifyMount(m[0], sys), c.expected) << c.line;
    }
}

TEST(ListVolumes, KeepsWhatAUserRecognises)
{
    TempDir dir;
    const std::string sys = MakeFakeSys(dir);
    // Of the 38 mounts in the desktop table, 19 remain, sorted by mount point in byte order.
    const std::vector<Volume> volumes = ListVolumes(ParseMountInfo(kDesktopMountInfo), sys);
    struct Expected {
        const char* mountPoint;
        DriveType type;
    };
    // The proc, sysfs, devtmpfs, devpts, cgroup2, debugfs, autofs, mqueue and pstore mounts are
    // dropped. So are the tmpfs mounts on /dev/shm, /run and /run/user/1000, both squashfs snaps,
    // and the docker overlay. /srv/data and /home/user/Pictures go as binds of subfolders, and
    // /home2 goes as a longer name for /home's subtree. The two btrfs subvolumes share devno 0:45,
    // but their roots /@ and /@home do not nest, so both stay.
    const Expected expected[] = {
        {"/", DriveType::Fixed},
        {"/home", DriveType::Fixed},
        {"/media/card", DriveType::Removable},
        {"/media/cdrom", DriveType::CdRom},
        {"/media/floppy", DriveType::Removable},
        {"/media/user/USB STICK", DriveType::Removable},
        {"/mnt/btrfs", DriveType::Fixed},
        {"/mnt/btrfs-home", DriveType::Fixed},
        {"/mnt/image", DriveType::Fixed},
        {"/mnt/nas", DriveType::Remote},
        {"/mnt/nas/archive", DriveType::Remote},
        {"/mnt/ram", DriveType::RamDisk},
        {"/mnt/ssh", DriveType::Remote},
        {"/mnt/stack", DriveType::RamDisk}, // the later mount hides the earlier
        {"/mnt/win share", DriveType::Remote},
        {"/run/user/1000/gvfs", DriveType::Remote},
        {"/srv/scratch", DriveType::RamDisk},
        {"/tmp", DriveType::RamDisk},
        {"/var/cache/zram", DriveType::RamDisk},
    };
    // Collected so that a size mismatch prints the whole list.
    std::ostringstream got;
    for (const Volume& v : volumes)
        got << v.mountPoint << "\n";
    ASSERT_EQ(volumes.size(), std::size(expected)) << got.str();
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        EXPECT_EQ(volumes[i].mountPoint, expected[i].mountPoint) << i;
        EXPECT_EQ(volumes[i].type, expected[i].type) << volumes[i].mountPoint;
    }
    // A volume keeps the file system type and source of the mount it came from.
    EXPECT_EQ(volumes[0].fsType, "ext4");
    EXPECT_EQ(volumes[0].source, "/dev/sda1");
}

TEST(ListVolumes, BindMountsListedOnce)
{
    TempDir dir;
    const std::string sys = MakeFakeSys(dir);
    struct Case {
        const char* table;
        std::vector<std::string> expected;
    };
    // Each table is listed on its own. On one device, a mount whose root lies inside another
    // mount's root is dropped. Of two mounts with equal roots, the shorter mount point is kept.
    const Case cases[] = {
        // The bind of a subfolder goes, wherever it sits in the table.
        {"1 0 8:2 /data /srv rw - ext4 /dev/sda2 rw\n"
         "2 0 8:2 / /home rw - ext4 /dev/sda2 rw\n",
         {"/home"}},
        // The same subtree twice: the shorter mount point stays.
        {"1 0 8:2 / /mnt/longer rw - ext4 /dev/sda2 rw\n"
         "2 0 8:2 / /mnt/a rw - ext4 /dev/sda2 rw\n",
         {"/mnt/a"}},
        // Only a bind is mounted (a container's volume): it is the volume.
        {"1 0 8:2 /var/lib/data /data rw - ext4 /dev/sda2 rw\n", {"/data"}},
        // Nested binds of one subtree: the outermost stays.
        {"1 0 8:2 /a/b /x rw - ext4 /dev/sda2 rw\n"
         "2 0 8:2 /a /y rw - ext4 /dev/sda2 rw\n",
         {"/y"}},
        // A tmpfs bound elsewhere.
        {"1 0 0:30 / /scratch rw - tmpfs tmpfs rw\n"
         "2 0 0:30 /sub /srv/sub rw - tmpfs tmpfs rw\n",
         {"/scratch"}},
        // Two devices are two volumes even with equal roots.
        {"1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
         "2 0 8:2 / /home rw - ext4 /dev/sda2 rw\n",
         {"/", "/home"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // ListVolumes returns by value, and the range-for keeps that temporary alive for the whole
        // loop.
        for (const Volume& v : ListVolumes(ParseMountInfo(c.table), sys))
            got.push_back(v.mountPoint);
        EXPECT_EQ(got, c.expected) << c.table;
    }
}

TEST(ListVolumes, ContainerOverlayRootIsTheSystemVolume)
{
    const char* table =
        "600 500 0:46 / / rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
        "601 600 0:50 / /proc rw - proc proc rw\n"
        "602 600 0:51 / /dev rw - tmpfs tmpfs rw,size=65536k\n"
        "603 600 0:52 / /sys ro - sysfs sysfs ro\n"
        "604 602 0:49 / /dev/shm rw - tmpfs shm rw\n"
        "605 600 0:53 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n";
    // The sysfs folder does not exist, so the overlay root must be classed without any device
    // lookup. proc, sysfs, both tmpfs mounts below /dev and the nested overlay must all go.
    const auto volumes = ListVolumes(ParseMountInfo(table), "/nonexistent-sys");
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].mountPoint, "/");
    EXPECT_EQ(volumes[0].type, DriveType::Fixed);
}

TEST(ListVolumes, ThisSystemHasARoot)
{
    // This reads the live table, so only facts that hold on any host are checked. A root must come
    // first and mount points must rise strictly, which also rules out duplicates. No pseudo file
    // systems may appear, and no tmpfs below /run/.
    const auto volumes = ListSystemVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().mountPoint, "/");
    EXPECT_NE(volumes.front().type, DriveType::Unknown);
    for (std::size_t i = 1; i < volumes.size(); ++i)
        EXPECT_LT(volumes[i - 1].mountPoint, volumes[i].mountPoint);
    for (const Volume& v : volumes) {
        EXPECT_NE(v.fsType, "proc");
        EXPECT_NE(v.fsType, "sysfs");
        EXPECT_NE(v.fsType, "devpts");
        // rfind starting at position 0 is a starts-with test.
        EXPECT_FALSE(v.mountPoint.rfind("/run/", 0) == 0 && v.fsType == "tmpfs") << v.mountPoint;
    }
}

// ---------------------------------------------------------------------------
// The live system.
// ---------------------------------------------------------------------------

TEST(VolumeRoot, OfRootAndTempFolder)
{
    // / is its own volume root on every system, and it has a known drive type.
    EXPECT_EQ(VolumeRootOf("/"), "/");
    EXPECT_TRUE(IsVolumeRoot("/"));
    EXPECT_NE(GetDriveType("/"), DriveType::Unknown);

    TempDir dir;
    MakeDirs(dir / "a/b");
    // The temp folder may sit on / or on its own /tmp mount, so only relations are fixed, not the
    // answer itself.
    const std::string root = VolumeRootOf(dir / "a/b");
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(VolumeRootOf(dir.Path()), root);
    // Doubled and trailing slashes must not change the answer.
    EXPECT_EQ(VolumeRootOf(dir.Path() + "//a/"), root);
    EXPECT_TRUE(IsVolumeRoot(root));
    // This assumes the fresh temp folder is not a mount point itself.
    EXPECT_FALSE(IsVolumeRoot(dir.Path()));
    // Only a volume root gets a drive type; a plain folder below it gives Unknown.
    EXPECT_EQ(GetDriveType(dir.Path()), DriveType::Unknown);
    // The answer is a component-wise prefix on the same device.
    EXPECT_EQ((dir.Path() + "/").rfind(root == "/" ? "/" : root + "/", 0), 0u);
    struct stat a, b;
    ASSERT_EQ(stat(root.c_str(), &a), 0);
    ASSERT_EQ(stat(dir.Path().c_str(), &b), 0);
    // The same st_dev shows the root lies on the path's own device, not merely above it in the
    // text.
    EXPECT_EQ(a.st_dev, b.st_dev);

    // A missing path, a relative path and the empty string all give an empty root rather than a
    // guess.
    EXPECT_EQ(VolumeRootOf(dir / "missing"), "");
    EXPECT_EQ(VolumeRootOf("relative/path"), "");
    EXPECT_EQ(VolumeRootOf(""), "");
    EXPECT_FALSE(IsVolumeRoot(""));
}

TEST(VolumeRoot, FollowsALinkToWhereThePathIs)
{
    TempDir dir;
    MakeDirs(dir / "real");
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    // The link and its target must give the same root.
    EXPECT_EQ(VolumeRootOf(dir / "link"), VolumeRootOf(dir / "real"));
}

TEST(DriveSpace, MatchesStatvfsOfARealVolume)
{
    // / and /tmp may be one volume or two. /tmp is often a tmpfs, which has no block device.
    for (const std::string& path : {std::string("/"), std::string("/tmp")}) {
        const std::string root = VolumeRootOf(path);
        ASSERT_FALSE(root.empty()) << path;
        DriveGeometry g;
        ASSERT_TRUE(QueryDriveSpace(root, g)) << root;
        struct statvfs v;
        ASSERT_EQ(statvfs(root.c_str(), &v), 0);
        // ClusterSize must equal the fundamental block size f_frsize, and totalClusters must equal
        // f_blocks, so Capacity is f_blocks * f_frsize.
        EXPECT_EQ(g.ClusterSize(), v.f_frsize) << root;
        EXPECT_EQ(g.totalClusters, v.f_blocks) << root;
        // Free space moves while other programs write: same order of size.
        EXPECT_LE(g.freeClusters, g.totalClusters);
        EXPECT_GE(g.bytesPerSector, 1u);
        EXPECT_GE(g.sectorsPerCluster, 1u);
        EXPECT_DOUBLE_EQ(g.Capacity(), double(v.f_blocks) * double(v.f_frsize));

        // The sector is the device's logical block when it divides the cluster.
        struct stat st;
        ASSERT_EQ(stat(root.c_str(), &st), 0);
        // major:minor of the file system's device, the name sysfs uses below dev/block.
        const std::string dev = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
        std::string lbs = test::ReadFile("/sys/dev/block/" + dev + "/queue/logical_block_size");
        // A partition has no queue folder of its own, so the disk's folder is read through ..; for
        // example, 8:1/../queue reads sda's. Major 0 marks a file system without a device, which
        // has neither.
        if (lbs.empty() && major(st.st_dev) != 0)
            lbs = test::ReadFile("/sys/dev/block/" + dev + "/../queue/logical_block_size");
        // Without a sysfs value, 512 is taken as the sector size, matching the default expected
        // below for tmpfs.
        const unsigned long sector = lbs.empty() ? 512 : std::stoul(lbs);
        // With f_frsize 4096 and a logical block of 512, bytesPerSector must be 512, which makes 8
        // sectors per cluster. If the block does not divide the cluster, the whole cluster counts
        // as one sector.
        if (v.f_frsize % sector == 0)
            EXPECT_EQ(g.bytesPerSector, sector) << root;
        else
            EXPECT_EQ(g.bytesPerSector, v.f_frsize) << root;
    }
}

TEST(DriveSpace, FailureLeavesZeros)
{
    TempDir dir;
    // A missing path and the empty string. Every field is preset to nonzero so the test can see
    // that a failure clears them rather than leaving them alone.
    for (const std::string& path : {dir / "missing", std::string()}) {
        DriveGeometry g;
        g.sectorsPerCluster = 8;
        g.bytesPerSector = 512;
        g.freeClusters = 5;
        g.totalClusters = 9;
        EXPECT_FALSE(QueryDriveSpace(path, g)) << path;
        EXPECT_EQ(g.sectorsPerCluster, 0u);
        EXPECT_EQ(g.bytesPerSector, 0u);
        EXPECT_EQ(g.freeClusters, 0u);
        EXPECT_EQ(g.totalClusters, 0u);
        EXPECT_EQ(g.ClusterSize(), 0u);
    }
}

TEST(DriveSpace, CountsBeyondThirtyTwoBits)
{
    DriveGeometry g;
    g.sectorsPerCluster = 8;
    g.bytesPerSector = 512;
    g.totalClusters = 5'000'000'000ull; // 20 TB of 4 KiB clusters
    g.freeClusters = 1'000'000'000ull;
    // Capacity is 5e9 * 8 * 512 = 2.048e13; a 32-bit count would have wrapped at about 4.29e9
    // clusters. Used is (5e9 - 1e9) * 4096 = 1.6384e13.
    EXPECT_DOUBLE_EQ(g.Capacity(), 5e9 * 4096);
    EXPECT_DOUBLE_EQ(g.Used(), 4e9 * 4096);
}

// ---------------------------------------------------------------------------
// Mounts made for the test, in a mount namespace of a child process, so that
// nothing stays mounted when a check fails. Skipped where namespaces are not
// allowed.
// ---------------------------------------------------------------------------


TEST(VolumeRoot, OfAMountedTmpfsWithASpaceInItsName)
{
    TempDir dir;
    const std::string mnt = dir / "vol one";
    MakeDirs(mnt);
    MakeDirs(dir / "bound");
    // The lambda runs in the child with its own mounts. It returns the collected failure text,
    // empty on success, or SKIP when the tmpfs cannot be mounted.
    const std::string failures = RunWithPrivateMounts([&] {
        std::string failures;
        // The source name morvane-test shows up as the volume's source in the listing below, and
        // size=4m fixes the total that the cluster count is checked against.
        if (mount("morvane-test", mnt.c_str(), "tmpfs", 0, "size=4m") != 0)
            return std::string("SKIP");
        MakeDirs(mnt + "/sub/deeper");
        CHILD_CHECK(VolumeRootOf(mnt + "/sub/deeper") == mnt);
        CHILD_CHECK(VolumeRootOf(mnt) == mnt);
        CHILD_CHECK(VolumeRootOf(mnt + "/") == mnt);
        CHILD_CHECK(IsVolumeRoot(mnt));
        CHILD_CHECK(!IsVolumeRoot(mnt + "/sub"));
        CHILD_CHECK(!IsVolumeRoot(dir.Path()));
        CHILD_CHECK(GetDriveType(mnt) == DriveType::RamDisk);
        CHILD_CHECK(GetDriveType(mnt + "/sub") == DriveType::Unknown);

        DriveGeometry g;
        CHILD_CHECK(QueryDriveSpace(mnt, g));
        const long page = sysconf(_SC_PAGESIZE);
        CHILD_CHECK(g.ClusterSize() == static_cast<std::uint32_t>(page));
        // tmpfs counts in pages: 4 MiB with 4096-byte pages gives 1024 clusters.
        CHILD_CHECK(g.totalClusters == static_cast<std::uint64_t>(4 * 1024 * 1024 / page));
        CHILD_CHECK(g.bytesPerSector == 512); // no block device: the default sector
        CHILD_CHECK(g.freeClusters <= g.totalClusters);

        // A bind of a subfolder is the same volume, listed once.
        if (mount((mnt + "/sub").c_str(), (dir / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return failures + "bind mount failed\n";
        // A path below the bind maps to the bind's own mount point, not to the tmpfs mount point.
        CHILD_CHECK(VolumeRootOf(dir / "bound/deeper") == dir / "bound");
        int listed = 0;
        for (const Volume& v : ListSystemVolumes()) {
            if (v.mountPoint == mnt) {
                ++listed;
                CHILD_CHECK(v.type == DriveType::RamDisk);
                CHILD_CHECK(v.source == "morvane-test");
            }
            // The bind shows a subfolder of the tmpfs on the same devno, so ListSystemVolumes must
            // leave it out.
            CHILD_CHECK(v.mountPoint != dir / "bound");
        }
        CHILD_CHECK(listed == 1);
        return failures;
    });
    // SKIP is returned before any check has run, so skipping loses no failures.
    if (failures == "SKIP")
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(failures, "");
}

// ---------------------------------------------------------------------------
// Network shares.
// ---------------------------------------------------------------------------

TEST(ResolveShare, FindsTheLocalMount)
{
    TempDir dir;
    const std::string gvfs = dir / "gvfs";
    // These are gvfs SMB folder names. The second one carries extra keys, and //fileserver/docs
    // must still resolve to the first, plain folder.
    MakeDirs(gvfs + "/smb-share:server=fileserver,share=docs");
    MakeDirs(gvfs + "/smb-share:domain=WORK,server=fileserver,share=docs,user=bob");
    MakeDirs(gvfs + "/smb-share:server=print,share=a%20b");
    MakeDirs(gvfs + "/sftp:host=other");
    // Two cifs mounts of one share (one of its Sub folder), two NFS hosts, an export on an IPv6
    // host, a deeper export of nas, and an smbfs mount.
    const auto mounts = ParseMountInfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 0:41 / /mnt/win\\040share rw - cifs //WinSrv/Public rw\n"
        "3 1 0:42 / /mnt/sub rw - cifs //winsrv/public/Sub rw\n"
        "4 1 0:43 / /mnt/nas rw - nfs4 nas:/export rw\n"
        "5 1 0:44 / /mnt/nas2 rw - nfs4 nas2:/ rw\n"
        "6 1 0:45 / /mnt/v6 rw - nfs [fe80::1]:/data rw\n"
        "7 1 0:46 / /mnt/arch rw - nfs nas:/export/archive rw\n"
        "8 1 0:47 / /mnt/old rw - smbfs //OLD/share rw\n");
    // The share folder gvfs would make for server fileserver, share docs; the print share keeps
    // %20 because its folder name holds it that way.
    const std::string docs = gvfs + "/smb-share:server=fileserver,share=docs";
    struct Case {
        const char* spelling;
        std::string expected;
    };
    const Case cases[] = {
        {"//winsrv/public", "/mnt/win share"},
        {"//WinSrv/Public/", "/mnt/win share"},
        {"\\\\WINSRV\\PUBLIC\\a\\b", "/mnt/win share/a/b"},
        {"\\\\winsrv\\public/a\\b/", "/mnt/win share/a/b"},
        {"smb://winsrv/public/a%20b/", "/mnt/win share/a b"},
        {"SMB://winsrv/public", "/mnt/win share"},
        {"  //winsrv/public/x  ", "/mnt/win share/x"},
        {"//winsrv/public/sub/x", "/mnt/sub/x"},     // a mount of that folder is nearer
        {"//winsrv/public/SUB", "/mnt/sub"},
        {"//winsrv/public/subway", "/mnt/win share/subway"},
        {"//old/SHARE/q", "/mnt/old/q"},
        {"nas:/export/music", "/mnt/nas/music"},
        {"NAS:/export", "/mnt/nas"},
        {"nas:/export/archive/2020", "/mnt/arch/2020"},
        {"nas:/exported", ""},
        {"nas2:/srv/x", "/mnt/nas2/srv/x"},
        {"[fe80::1]:/data/x", "/mnt/v6/x"},
        {"//fileserver/docs/2024", docs + "/2024"},
        {"\\\\FileServer\\Docs", docs},
        {"smb://print/a%20b/c", gvfs + "/smb-share:server=print,share=a%20b/c"},
        {"//other/share", ""},
        {"//winsrv", ""},
        {"//winsrv/", ""},
        {"smb://winsrv", ""},
        {"/home/user/data", "/home/user/data"},
        {"/home/user/data/", "/home/user/data"},
        {"relative/path", ""},
        {"nas:relative", ""},
        {"", ""},
        {"   ", ""},
    };
    // Each miss must give the empty string, not a guess.
    for (const Case& c : cases)
        EXPECT_EQ(ResolveShare(c.spelling, mounts, gvfs), c.expected) << c.spelling;

    // Without a gvfs folder only mounts count.
    EXPECT_EQ(ResolveShare("//fileserver/docs", mounts, ""), "");
    EXPECT_EQ(ResolveShare("//fileserver/docs", mounts, dir / "missing"), "");
}

TEST(IsNetworkPath, TheMountThatCoversThePathDecides)
{
    TempDir dir;
    MakeDirs(dir / "real/deep");
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    // Builds a MountEntry with only the mount point and file system type set.
    auto mount = [](const std::string& point, const char* fs) {
        MountEntry m;
        m.mountPoint = point;
        m.fsType = fs;
        return m;
    };
    ShareSources sources;
    // The sshfs mount sits on the real folder, so the link case passes only if the path is
    // resolved through the link first.
    sources.mounts = {mount("/", "ext4"), mount("/srv/nas", "nfs4"), mount("/srv/nas/local", "ext4"),
                      mount("/srv/box", "cifs"), mount("/srv/box", "tmpfs"), mount(dir / "real", "fuse.sshfs"),
                      mount("/run/user/1000/gvfs", "fuse.gvfsd-fuse")};
    // This folder does not exist on disk, yet paths below it must still count as network paths.
    sources.gvfsRoot = "/g/gvfs";
    struct Case {
        std::string path;
        bool network;
    } const cases[] = {
        {"/srv/nas", true},
        {"/srv/nas/a/b", true},
        {"/srv/nas/local/x", false},   // a local disk mounted inside the share
        {"/srv/nasty", false},         // a prefix of the name is not a parent
        {"/srv/box/x", false},         // the later mount on the same point hides the cifs one
        {"/home/u", false},
        {"/g/gvfs/smb-share:server=s,share=x", true},
        {"/g/gvfs", false},            // the gvfs folder itself is no share
        {"/g/gvfsx/a", false},
        {"/run/user/1000/gvfs/sftp:host=h", true}, // the gvfs mount of another session, by its file system
        {"//srv///nas//a/", true},     // doubled and trailing slashes
        {dir / "link/deep", true},     // through a link onto the sshfs mount
        {"relative/path", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNetworkPath(c.path, sources), c.network) << c.path;
    // Without a gvfs folder, nothing is below it.
    sources.gvfsRoot.clear();
    EXPECT_FALSE(IsNetworkPath("/g/gvfs/smb-share:server=s,share=x", sources));
}

TEST(NetworkBrowseRoot, PrefersTheGvfsFolder)
{
    TempDir dir;
    // The variable is saved and put back at the end. EXPECT checks do not return early, so the
    // restore is reached even when one of them fails.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    // Points the runtime folder at an empty temp folder, so no gvfs folder exists yet.
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    struct stat st;
    // Without a gvfs folder, the browse root falls back to /mnt, then /media, then /, taking the
    // first that is a directory.
    const std::string fallback = stat("/mnt", &st) == 0 && S_ISDIR(st.st_mode) ? "/mnt"
        : stat("/media", &st) == 0 && S_ISDIR(st.st_mode)                    ? "/media"
                                                                               : "/";
    EXPECT_EQ(NetworkBrowseRoot(), fallback);
    EXPECT_EQ(GvfsRoot(), "");
    // Once <runtime>/gvfs exists, both calls must report it; an earlier empty answer is not kept.
    MakeDirs(dir / "gvfs");
    EXPECT_EQ(NetworkBrowseRoot(), dir / "gvfs");
    EXPECT_EQ(GvfsRoot(), dir / "gvfs");
    // With the variable unset, the gvfs folder is no longer found, even though it still exists.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(NetworkBrowseRoot(), fallback);
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

} // namespace
} // namespace morvane
