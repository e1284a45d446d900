#include "common/path_utils.h"
#include "support/project_version.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

constexpr auto W = PathSyntax::Windows;
constexpr auto P = PathSyntax::Posix;

// "表" in code page 932: its trail byte is 0x5C, the backslash.
const std::string kHyo = "\x95\x5C";

struct StringCase {
    std::string input;
    std::string expected;
};

struct JoinCase {
    std::string base;
    std::string tail;
    std::string expected;
};

TEST(SjisLeadByte, RangesOfCodePage932)
{
    // One row per high nibble, one column per low nibble: 1 marks a lead
    // byte (0x81-0x9F and 0xE0-0xFC, from the code page's table).
    const char* const rows[16] = {
        "0000000000000000", "0000000000000000", "0000000000000000", "0000000000000000", // 0x00-0x3F
        "0000000000000000", "0000000000000000", "0000000000000000", "0000000000000000", // 0x40-0x7F
        "0111111111111111", "1111111111111111",                                         // 0x80-0x9F
        "0000000000000000", "0000000000000000", "0000000000000000", "0000000000000000", // 0xA0-0xDF: katakana
        "1111111111111111", "1111111111111000",                                         // 0xE0-0xFF
    };
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(IsSjisLeadByte(static_cast<unsigned char>(b)), rows[b / 16][b % 16] == '1') << std::hex << b;
}

TEST(EndsWithBackslash, WindowsWalksCharacters)
{
    EXPECT_TRUE(EndsWithBackslash("C:\\", W));
    EXPECT_FALSE(EndsWithBackslash("C:\\" + kHyo, W));
    EXPECT_FALSE(EndsWithBackslash(kHyo, W));
    EXPECT_TRUE(EndsWithBackslash("C:\\" + kHyo + "\\", W));
    EXPECT_FALSE(EndsWithBackslash("", W));
    EXPECT_FALSE(EndsWithBackslash("C:\\a", W));
    EXPECT_FALSE(EndsWithBackslash("C:\\a/", W));
    // A lead byte as the very last byte is a character of its own.
    EXPECT_FALSE(EndsWithBackslash("a\x95", W));
    EXPECT_TRUE(EndsWithBackslash("\\", W));
}

TEST(EndsWithBackslash, PosixLooksAtTheLastByte)
{
    EXPECT_TRUE(EndsWithBackslash("/", P));
    EXPECT_TRUE(EndsWithBackslash("/a/", P));
    EXPECT_FALSE(EndsWithBackslash("/a", P));
    EXPECT_FALSE(EndsWithBackslash("", P));
    EXPECT_FALSE(EndsWithBackslash("a\\", P));
    // Lead bytes mean nothing in Posix syntax: "\x95/" ends with '/'.
    EXPECT_TRUE(EndsWithBackslash("\x95/", P));
}

TEST(FindChar, NeverFindsATrailByte)
{
    const std::string text = "a" + kHyo + "\\b" + kHyo + "\\c" + kHyo;
    EXPECT_EQ(FindFirstChar(text, '\\', W), 3);
    EXPECT_EQ(FindLastChar(text, '\\', W), 7);
    EXPECT_EQ(FindFirstChar(kHyo, '\\', W), -1);
    EXPECT_EQ(FindLastChar(kHyo, '\\', W), -1);
    EXPECT_EQ(FindFirstChar("", ':', W), -1);
    EXPECT_EQ(FindLastChar("a.b.c", '.', W), 3);
    // Posix syntax counts every byte.
    EXPECT_EQ(FindFirstChar(kHyo, '\\', P), 1);
    EXPECT_EQ(FindLastChar("/a/b", '/', P), 2);
    EXPECT_EQ(FindFirstChar("/a/b", '/', P), 0);
    EXPECT_EQ(FindLastChar("ab", '/', P), -1);
}

TEST(PathLastComponent, WindowsTable)
{
    const StringCase cases[] = {
        {"C:\\Windows\\System", "System"},
        {"C:\\Windows\\", "Windows"},
        {"C:\\", "C:"},
        {"C:", "C:"},
        {"C:name", "C:name"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\", "\\\\server\\share"},
        {"\\\\server", "\\\\server"},
        {"\\\\server\\share\\dir", "dir"},
        {"name", "name"},
        {"", ""},
        {"C:\\" + kHyo, kHyo},
        {"C:\\" + kHyo + "\\", kHyo},
        {"C:\\a" + kHyo + "b\\c", "c"},
        {"C:\\x\\a" + kHyo, "a" + kHyo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathLastComponent(c.input, W), c.expected) << c.input;
}

TEST(PathLastComponent, PosixTable)
{
    const StringCase cases[] = {
        {"/usr/share/doc", "doc"},
        {"/usr/share/", "share"},
        {"/usr/share//", "share"},
        {"/usr", "usr"},
        {"/", "/"},
        {"//", "/"},
        {"name", "name"},
        {"a/b", "b"},
        {"", ""},
        {"C:", "C:"},
        {"/mnt/C:name", "C:name"},
        {"/a/b\\c", "b\\c"},
        {"/データ/ファイル.txt", "ファイル.txt"},
        {"/a/\xff\xfe", "\xff\xfe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathLastComponent(c.input, P), c.expected) << c.input;
}

TEST(PathParent, WindowsTable)
{
    const StringCase cases[] = {
        {"C:\\a\\b", "C:\\a"},
        {"C:\\a\\b\\", "C:\\a"},
        {"C:\\a", "C:"},
        {"C:\\", "C:"},
        {"C:", "C:"},
        {"\\\\server\\share\\dir", "\\\\server\\share"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\", "\\\\server\\share"},
        {"name", "name"},
        {"", ""},
        {"C:\\a\\" + kHyo, "C:\\a"},
        {"C:\\" + kHyo + "\\b", "C:\\" + kHyo},
        {"C:\\" + kHyo + "\\" + kHyo + "\\", "C:\\" + kHyo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathParent(c.input, W), c.expected) << c.input;
}

TEST(PathParent, PosixTable)
{
    const StringCase cases[] = {
        {"/a/b", "/a"},
        {"/a/b/", "/a"},
        {"/a", "/"},
        {"/a/", "/"},
        {"/", "/"},
        {"//a", "/"},
        {"/a//b", "/a"},
        {"a/b", "a"},
        {"name", "name"},
        {"", ""},
        {"/データ/ファイル", "/データ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathParent(c.input, P), c.expected) << c.input;
}

TEST(PathFolderPart, WindowsTable)
{
    const StringCase cases[] = {
        {"C:\\a\\f.txt", "C:\\a"},
        {"C:\\a\\", "C:\\a"},
        {"f.txt", "f.txt"},
        {"C:\\f.txt", "C:"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\f.txt", "\\\\server\\share"},
        {"C:\\" + kHyo + "\\f.txt", "C:\\" + kHyo},
        {"C:\\a\\" + kHyo, "C:\\a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathFolderPart(c.input, W), c.expected) << c.input;
}

TEST(PathFolderPart, PosixTable)
{
    const StringCase cases[] = {
        {"/a/f.txt", "/a"},
        {"/a/", "/a"},
        {"f.txt", "f.txt"},
        {"/f.txt", "/"},
        {"/", "/"},
        {"a/f", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathFolderPart(c.input, P), c.expected) << c.input;
}

TEST(PathExtension, BothSyntaxes)
{
    const StringCase common[] = {
        {"archive.tar.gz", "gz"},
        {"name.", ""},
        {".profile", "profile"},
        {"README", ""},
        {"Photo.JPG", "JPG"},
        {"", ""},
    };
    for (const auto& c : common) {
        EXPECT_EQ(PathExtension(c.input, W), c.expected) << c.input;
        EXPECT_EQ(PathExtension(c.input, P), c.expected) << c.input;
    }
    EXPECT_EQ(PathExtension("C:\\d.x\\file", W), "");
    EXPECT_EQ(PathExtension("C:\\d.x\\f.txt", W), "txt");
    EXPECT_EQ(PathExtension("C:\\" + kHyo + "\\file", W), "");
    EXPECT_EQ(PathExtension("/d.x/file", P), "");
    EXPECT_EQ(PathExtension("/home/u/.bashrc", P), "bashrc");
    EXPECT_EQ(PathExtension("/d.x/file.tar", P), "tar");
}

TEST(PathJoin, WindowsTable)
{
    const JoinCase cases[] = {
        {"C:", "a", "C:\\a"},
        {"C:\\", "a", "C:\\a"},
        {"C:\\x\\", "\\y", "C:\\x\\y"},
        {"C:", "\\a\\b", "C:\\a\\b"},
        {"C:\\x", "", "C:\\x"},
        {"", "y", "y"},
        {"C:\\x\\", "\\\\y", "C:\\x\\\\y"},
        {"C:\\" + kHyo, "a", "C:\\" + kHyo + "\\a"},
        {"\\\\server\\share", "dir", "\\\\server\\share\\dir"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathJoin(c.base, c.tail, W), c.expected) << c.base << " + " << c.tail;
}

TEST(PathJoin, PosixTable)
{
    const JoinCase cases[] = {
        {"/", "a", "/a"},
        {"/", "/a", "/a"},
        {"/x", "a", "/x/a"},
        {"/x/", "/y", "/x/y"},
        {"/x", "/y/z", "/x/y/z"},
        {"/x", "", "/x"},
        {"", "y", "y"},
        {"", "", ""},
        {"/x\\", "y", "/x\\/y"},
        {"/データ", "ファイル", "/データ/ファイル"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathJoin(c.base, c.tail, P), c.expected) << c.base << " + " << c.tail;
}

TEST(NormalisePath, Table)
{
    struct Case {
        std::string path;
        std::string cwd;
        std::string expected;
    };
    const Case cases[] = {
        {"/a/b/../c", "/x", "/a/c"},
        {"a/./b", "/x", "/x/a/b"},
        {"a//b/", "/x", "/x/a/b"},
        {"..", "/", "/"},
        {"/..", "/x", "/"},
        {"../../..", "/x/y", "/"},
        {"../z", "/x/y", "/x/z"},
        {"", "/x/", "/x"},
        {".", "/x/y/", "/x/y"},
        {"/", "/x", "/"},
        {"///", "/x", "/"},
        {"/a/./../b/.", "/x", "/b"},
        {"..a/b..", "/x", "/x/..a/b.."},
        {"データ", "/home/u", "/home/u/データ"},
        {"a", "", "/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalisePath(c.path, c.cwd), c.expected) << c.path << " in " << c.cwd;
}

TEST(PathUpper, AsciiOnlyOutsideDoubleByteCharacters)
{
    EXPECT_EQ(PathUpper("/home/Dé/abc", P), "/HOME/Dé/ABC");
    EXPECT_EQ(PathUpper("", P), "");
    // 0x83 0x61 is one character in code page 932: its trail byte stays.
    EXPECT_EQ(PathUpper("a\x83" "ab", W), "A\x83" "aB");
    EXPECT_EQ(PathUpper("a\x83" "ab", P), "A\x83" "AB");
    EXPECT_EQ(PathUpper("c:\\dir", W), "C:\\DIR");
}

TEST(GetOwnFileVersion, CompiledInVersion)
{
    // The packed words below are those of version 1.0.0: major and minor in
    // the first, the patch level in the high half of the second.
    ASSERT_EQ(test::ProjectVersion(MORVANE_SOURCE_DIR), "1.0.0") << "the project's version changed: update the words";
    unsigned ms = 0, ls = 0;
    ASSERT_TRUE(GetOwnFileVersion(ms, ls));
    EXPECT_EQ(ms, 0x00010000u);
    EXPECT_EQ(ls, 0x00000000u);
}

// Look-ups on a real fixture tree.
class PathLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MakeDirs(m_tmp / "dir/sub");
        test::WriteText(m_tmp / "dir/file.txt", "x");
        ASSERT_EQ(symlink((m_tmp / "dir/file.txt").c_str(), (m_tmp / "link-file").c_str()), 0);
        ASSERT_EQ(symlink((m_tmp / "dir").c_str(), (m_tmp / "link-dir").c_str()), 0);
        ASSERT_EQ(symlink((m_tmp / "nowhere").c_str(), (m_tmp / "dangling").c_str()), 0);
    }
    test::TempDir m_tmp;
};

TEST_F(PathLookupTest, FileAndFolderExist)
{
    EXPECT_TRUE(FileExists(m_tmp / "dir/file.txt"));
    EXPECT_FALSE(FileExists(m_tmp / "dir"));
    EXPECT_FALSE(FileExists(m_tmp / "missing"));
    EXPECT_TRUE(FileExists(m_tmp / "link-file"));
    EXPECT_FALSE(FileExists(m_tmp / "link-dir"));
    EXPECT_TRUE(FileExists(m_tmp / "dangling"));
    EXPECT_FALSE(FileExists(""));

    EXPECT_TRUE(FolderExists(m_tmp.Path()));
    EXPECT_TRUE(FolderExists(m_tmp / "dir/"));
    EXPECT_TRUE(FolderExists(m_tmp / "link-dir"));
    EXPECT_TRUE(FolderExists("/"));
    EXPECT_FALSE(FolderExists(m_tmp / "dir/file.txt"));
    EXPECT_FALSE(FolderExists(m_tmp / "missing"));
    EXPECT_FALSE(FolderExists(m_tmp / "dangling"));
    EXPECT_FALSE(FolderExists(""));
}

TEST_F(PathLookupTest, RelativePathsAreNotLookedUp)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(m_tmp.Path().c_str()), 0);
    const bool file = FileExists("dir/file.txt");
    const bool folder = FolderExists("dir");
    const bool dot = FolderExists(".");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_FALSE(file);
    EXPECT_FALSE(folder);
    EXPECT_FALSE(dot);
}

TEST_F(PathLookupTest, CreateFolderPath)
{
    const std::function<bool(const std::string&)> isFolder = FolderExists;
    EXPECT_FALSE(CreateFolderPath(m_tmp / "none", nullptr));
    EXPECT_FALSE(FolderExists(m_tmp / "none"));

    EXPECT_TRUE(CreateFolderPath(m_tmp / "a/b/c", isFolder));
    EXPECT_TRUE(FolderExists(m_tmp / "a/b/c"));
    EXPECT_TRUE(CreateFolderPath(m_tmp / "a/b/c", isFolder)); // already there
    EXPECT_TRUE(CreateFolderPath(m_tmp / "x/y/", isFolder));
    EXPECT_TRUE(FolderExists(m_tmp / "x/y"));
    EXPECT_TRUE(CreateFolderPath(m_tmp / "a//d", isFolder));
    EXPECT_TRUE(FolderExists(m_tmp / "a/d"));
    EXPECT_TRUE(CreateFolderPath("/", isFolder));
    EXPECT_FALSE(CreateFolderPath("", isFolder));

    // A file in the way: nothing can be made below it.
    EXPECT_FALSE(CreateFolderPath(m_tmp / "dir/file.txt/sub", isFolder));
    EXPECT_FALSE(CreateFolderPath(m_tmp / "dir/file.txt", isFolder));
    // A folder test that never agrees makes nothing at all.
    EXPECT_FALSE(CreateFolderPath(m_tmp / "q/r", [](const std::string&) { return false; }));
    EXPECT_FALSE(FolderExists(m_tmp / "q"));
}

TEST_F(PathLookupTest, CreateFolderPathWithoutPermission)
{
    // An unwritable folder on the way: false, and nothing appears below it.
    ASSERT_EQ(chmod(m_tmp.Path().c_str(), 0755), 0);
    test::MakeDirs(m_tmp / "locked");
    ASSERT_EQ(chmod((m_tmp / "locked").c_str(), 0555), 0);
    const std::string target = m_tmp / "locked/a/b";
    const int status = test::RunUnprivileged([&] {
        return !CreateFolderPath(target, FolderExists) && !FolderExists(m_tmp / "locked/a");
    });
    EXPECT_EQ(status, 0);
}

TEST_F(PathLookupTest, LongPathForm)
{
    const std::string dir = m_tmp / "dir";
    EXPECT_EQ(LongPathForm(dir + "/file.txt", true), dir);
    EXPECT_EQ(LongPathForm(dir + "/file.txt", false), dir + "/file.txt");
    EXPECT_EQ(LongPathForm(dir + "/", true), dir);
    EXPECT_EQ(LongPathForm(dir + "/\"", true), dir);
    EXPECT_EQ(LongPathForm(dir + "\"", true), dir);
    EXPECT_EQ(LongPathForm(dir + "/sub", true), dir + "/sub");
    EXPECT_EQ(LongPathForm(m_tmp / "link-file", true), m_tmp.Path());
    EXPECT_EQ(LongPathForm(m_tmp / "missing/x", true), m_tmp / "missing/x");
    EXPECT_EQ(LongPathForm("\"" + dir + "\"", true), "\"" + dir); // a leading quote stays
    EXPECT_EQ(LongPathForm("/\"", true), "/");
    EXPECT_EQ(LongPathForm("/", true), "/");
    EXPECT_EQ(LongPathForm("", true), "");
    EXPECT_EQ(LongPathForm("name", true), "name");
}

} // namespace
} // namespace morvane
