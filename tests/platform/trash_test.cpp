#include "platform/trash.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::ReadFile;
using test::TempDir;
using test::WriteText;

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The Path= line of an info file.
std::string InfoPath(const std::string& infoFile)
{
    const std::string text = ReadFile(infoFile);
    const auto at = text.find("\nPath=");
    if (at == std::string::npos)
        return "<none>";
    const auto end = text.find('\n', at + 1);
    return text.substr(at + 6, end - at - 6);
}

TEST(Trash, EncodePathTable)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/u/a.txt", "/home/u/a.txt"},
        {"/a b/c", "/a%20b/c"},
        {"/100%/x#y?z", "/100%25/x%23y%3Fz"},
        {"/n\xff\xfe.dat", "/n%FF%FE.dat"},
        {"/\xe6\x97\xa5\xe6\x9c\xac", "/%E6%97%A5%E6%9C%AC"},
        {"/a+b=c&d", "/a%2Bb%3Dc%26d"},
        {"/-_.~", "/-_.~"},
        {"rel/x", "rel/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTrash::EncodePath(c.in), c.out) << c.in;
}

TEST(Trash, InfoTextIsTheTrashInfoGroupInLocalTime)
{
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(CTrash::InfoText("/a%20b", 1093991528),
              "[Trash Info]\nPath=/a%20b\nDeletionDate=2004-08-31T22:32:08\n");
    unsetenv("TZ");
    tzset();
}

// A temporary HOME without ~/.local/share: the home trash is made on first use.
class HomeTrash : public ::testing::Test {
protected:
    std::string Trash() const { return m_dir / "home/.local/share/Trash"; }

    TempDir m_dir;
    test::ScopedHome m_home{m_dir / "home"};
};

TEST_F(HomeTrash, FilesFoldersOddNamesAndNameClashes)
{
    CTrash trash;
    EXPECT_EQ(trash.HomeTrash(), Trash());
    const struct {
        const char* rel;     // below the fixture folder
        bool folder;
        const char* trashed; // name below files/
    } cases[] = {
        {"work/a.txt", false, "a.txt"},
        {"other/a.txt", false, "a.txt.2"},
        {"third/a.txt", false, "a.txt.3"},
        {"work/n\xff\xfe name.dat", false, "n\xff\xfe name.dat"},
        {"work/folder", true, "folder"},
        {"work/stray", false, "stray.2"}, // files/stray exists without an info file
    };
    MakeDirs(Trash() + "/files");
    WriteText(Trash() + "/files/stray", "someone else's");
    for (const auto& c : cases) {
        const std::string path = m_dir / c.rel;
        if (c.folder)
            WriteText(path + "/inner", "in");
        else
            WriteText(path, c.rel);
        const TrashOutcome r = trash.Trash(path);
        ASSERT_TRUE(r.ok) << c.rel << " errno " << r.code;
        EXPECT_FALSE(Exists(path)) << c.rel;
        const std::string inTrash = Trash() + "/files/" + c.trashed;
        EXPECT_EQ(r.trashedAs, inTrash);
        EXPECT_EQ(r.infoFile, Trash() + "/info/" + c.trashed + ".trashinfo");
        if (c.folder)
            EXPECT_EQ(ReadFile(inTrash + "/inner"), "in");
        else
            EXPECT_EQ(ReadFile(inTrash), c.rel);
        EXPECT_EQ(InfoPath(r.infoFile), CTrash::EncodePath(path)) << c.rel;
        EXPECT_TRUE(std::regex_search(ReadFile(r.infoFile),
                                      std::regex("^\\[Trash Info\\]\nPath=[^\n]+\nDeletionDate="
                                                 "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")));
    }
    EXPECT_EQ(ReadFile(Trash() + "/files/stray"), "someone else's");
    EXPECT_EQ(InfoPath(Trash() + "/info/n\xff\xfe name.dat.trashinfo"),
              CTrash::EncodePath(m_dir.Path()) + "/work/n%FF%FE%20name.dat");
}

TEST_F(HomeTrash, VanishedEntryIsReportedAndLeavesNoInfo)
{
    CTrash trash;
    const TrashOutcome r = trash.Trash(m_dir / "work/never-there");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.kind, TrashErrorKind::Vanished);
    EXPECT_FALSE(Exists(Trash() + "/info/never-there.trashinfo"));
    EXPECT_FALSE(CTrash().Trash("relative/path").ok);
}

TEST_F(HomeTrash, NoPermissionKeepsTheFileAndNoInfo)
{
    WriteText(m_dir / "locked/keep.txt", "k");
    chmod((m_dir / "home").c_str(), 0777);
    chmod(m_dir.Path().c_str(), 0777);
    const int status = test::RunUnprivileged([&] {
        CTrash trash;
        const TrashOutcome r = trash.Trash(m_dir / "locked/keep.txt");
        return !r.ok && r.kind == TrashErrorKind::System && r.code == EACCES &&
               ReadFile(m_dir / "locked/keep.txt") == "k" && !Exists(Trash() + "/info/keep.txt.trashinfo");
    });
    EXPECT_EQ(status, 0);
}

// Volume trashes on a private tmpfs: which folder is used, relative paths,
// and a read-only volume that has none (nothing moves to the home trash).
TEST(VolumeTrash, TopFolderRulesTable)
{
    enum Setup { Nothing, StickyShared, PlainShared, LinkedShared, ReadOnly };
    const struct {
        const char* what;
        Setup setup;
        const char* trash; // below the mount point; nullptr: no trash
    } cases[] = {
        {"no .Trash: .Trash-$uid is made", Nothing, ".Trash-%u"},
        {"sticky .Trash: .Trash/$uid", StickyShared, ".Trash/%u"},
        {".Trash without the sticky bit is not used", PlainShared, ".Trash-%u"},
        {".Trash as a link is not used", LinkedShared, ".Trash-%u"},
        {"read-only volume: no trash, nothing moves", ReadOnly, nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string mnt = dir / "mnt";
        MakeDirs(mnt);
        MakeDirs(dir / "home/Trash");
        MakeDirs(dir / "elsewhere");
        const std::string failures = test::RunWithPrivateMounts([&] {
            std::string failures;
            if (mount("morvane-test", mnt.c_str(), "tmpfs", 0, "size=4m") != 0)
                return std::string("SKIP");
            WriteText(mnt + "/sub/f.txt", "volume file");
            if (c.setup == StickyShared || c.setup == PlainShared) {
                mkdir((mnt + "/.Trash").c_str(), 0777);
                chmod((mnt + "/.Trash").c_str(), c.setup == StickyShared ? 01777 : 0777);
            }
            if (c.setup == LinkedShared) {
                mkdir((dir / "elsewhere/t").c_str(), 0777);
                chmod((dir / "elsewhere/t").c_str(), 01777);
                symlink((dir / "elsewhere/t").c_str(), (mnt + "/.Trash").c_str());
            }
            if (c.setup == ReadOnly &&
                mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return std::string("remount failed\n");
            CTrash trash(dir / "home/Trash");
            const TrashOutcome r = trash.Trash(mnt + "/sub/f.txt");
            if (!c.trash) {
                CHILD_CHECK(!r.ok);
                CHILD_CHECK(r.kind == TrashErrorKind::NoTrash);
                CHILD_CHECK(ReadFile(mnt + "/sub/f.txt") == "volume file");
            } else {
                char rel[64];
                snprintf(rel, sizeof rel, c.trash, static_cast<unsigned>(geteuid()));
                const std::string t = mnt + "/" + rel;
                CHILD_CHECK(r.ok);
                CHILD_CHECK(r.trashedAs == t + "/files/f.txt");
                CHILD_CHECK(ReadFile(t + "/files/f.txt") == "volume file");
                CHILD_CHECK(InfoPath(t + "/info/f.txt.trashinfo") == "sub/f.txt");
                struct stat st {};
                CHILD_CHECK(lstat(t.c_str(), &st) == 0 && (st.st_mode & 0777) == 0700);
                CHILD_CHECK(!Exists(mnt + "/sub/f.txt"));
            }
            CHILD_CHECK(!Exists(dir / "home/Trash/files/f.txt"));
            CHILD_CHECK(!Exists(dir / "elsewhere/t/0"));
            return failures;
        });
        if (failures == "SKIP")
            GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(failures, "") << c.what;
    }
}

} // namespace
} // namespace morvane
