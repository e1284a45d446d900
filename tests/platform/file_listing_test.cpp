#include "platform/file_listing.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteFile;
using test::WriteText;

TEST(FileListing, SplitNameTable)
{
    const struct {
        const char* in;
        const char* name;
        const char* ext;
    } cases[] = {
        {"a.b", "a", ".b"},        {"report", "report", ""},    {".bashrc", "", ".bashrc"},
        {"a.tar.gz", "a.tar", ".gz"}, {"a.", "a", "."},          {"...", "..", "."},
        {"日本語.txt", "日本語", ".txt"}, {"n\xff.\xfe", "n\xff", ".\xfe"},
    };
    for (const auto& c : cases) {
        std::string name, ext;
        SplitName(c.in, name, ext);
        EXPECT_EQ(name, c.name) << c.in;
        EXPECT_EQ(ext, c.ext) << c.in;
    }
}

TEST(FileListing, DateTextInLocalTime)
{
    const char* old = getenv("TZ");
    const std::string saved = old ? old : "";
    const struct {
        const char* tz;
        std::int64_t t;
        const char* text;
    } cases[] = {
        {"UTC0", 1093991528, "2004-08-31 22:32:08"},
        {"UTC0", 0, "1970-01-01 00:00:00"},
        {"JST-9", 1093991528, "2004-09-01 07:32:08"},
        {"JST-9", 946652399, "1999-12-31 23:59:59"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(DateText(c.t), c.text) << c.tz << " " << c.t;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(FileListing, AttributeTable)
{
    const std::uint32_t me = geteuid();
    const std::uint32_t other = me + 1;
    const struct {
        const char* name;
        std::uint32_t mode;
        std::uint32_t uid;
        const char* rootText;
        const char* userText; // for an ordinary user who owns it when uid == me
    } cases[] = {
        {"a.txt", S_IFREG | 0644, me, "-----", "-----"},
        {"a.txt", S_IFREG | 0444, me, "R----", "R----"},
        {"a.txt", S_IFREG | 0644, other, "-----", "R----"},
        {"a.txt", S_IFREG | 0666, other, "-----", "-----"},
        {".hidden", S_IFREG | 0644, me, "-H---", "-H---"},
        {"dir", S_IFDIR | 0755, me, "----D", "----D"},
        {"dir", S_IFDIR | 0555, me, "----D", "R---D"},
        {".git", S_IFDIR | 0755, me, "-H--D", "-H--D"},
        {"..", S_IFDIR | 0755, me, "----D", "----D"},
        {"fifo", S_IFIFO | 0644, me, "--S--", "--S--"},
        {"sock", S_IFSOCK | 0755, me, "--S--", "--S--"},
        {"dev", S_IFCHR | 0666, me, "--S--", "--S--"},
        {"link", S_IFLNK | 0777, me, "-----", "-----"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttributeText(c.name, c.mode, c.uid, 4242), me == 0 ? c.rootText : c.userText)
            << c.name << " " << std::oct << c.mode;
    if (me == 0) {
        const int status = test::RunUnprivileged([&] {
            bool good = true;
            for (const auto& c : cases) {
                const std::uint32_t uid = c.uid == me ? 65534 : 1000;
                good = good && AttributeText(c.name, c.mode, uid, 4242) == std::string(c.userText);
            }
            return good;
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(FileListing, ListsParentFoldersAndFilesWithTheirTexts)
{
    TempDir dir;
    WriteFile(dir / "box/big.bin", 1234567);
    WriteText(dir / "box/Readme", "12345");
    WriteFile(dir / "box/.hidden.cfg", 0);
    MakeDirs(dir / "box/sub.d");
    MakeDirs(dir / "box/unknown");
    std::vector<std::string> asked;
    const FolderSizeQuery query = [&](const std::string& path) {
        asked.push_back(path);
        return path == dir / "box/sub.d" ? 9876543210.0 : -1.0;
    };
    std::vector<FileRow> rows;
    ASSERT_TRUE(ListFolder(dir / "box", query, rows));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].fileName, "..");
    EXPECT_EQ(rows[0].name, "..");
    EXPECT_EQ(rows[0].ext, "");
    EXPECT_TRUE(rows[0].parent && rows[0].folder);
    EXPECT_EQ(rows[0].position, 0u);
    std::map<std::string, const FileRow*> by;
    for (const auto& r : rows)
        by[r.fileName] = &r;
    ASSERT_EQ(by.size(), 6u);
    EXPECT_EQ(by["big.bin"]->sizeText, "1,234,567");
    EXPECT_EQ(by["big.bin"]->name, "big");
    EXPECT_EQ(by["big.bin"]->ext, ".bin");
    EXPECT_EQ(by["Readme"]->sizeText, "5");
    EXPECT_EQ(by["Readme"]->ext, "");
    EXPECT_EQ(by[".hidden.cfg"]->sizeText, "0");
    EXPECT_EQ(by[".hidden.cfg"]->attrText, "-H---");
    EXPECT_EQ(by["sub.d"]->sizeText, "9,876,543,210");
    EXPECT_EQ(by["sub.d"]->name, "sub");
    EXPECT_EQ(by["sub.d"]->ext, ".d");
    EXPECT_EQ(by["sub.d"]->attrText, "----D");
    EXPECT_EQ(by["unknown"]->sizeText, "");
    EXPECT_EQ(by[".."]->sizeText, "");
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{dir / "box/..", dir / "box/sub.d", dir / "box/unknown"}));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].position, i);

    // Without a size query folders have no size text.
    ASSERT_TRUE(ListFolder(dir / "box", {}, rows));
    for (const auto& r : rows)
        EXPECT_EQ(r.sizeText.empty(), r.folder) << r.fileName;

    // A folder that cannot be listed leaves the rows as they were.
    const auto before = rows.size();
    EXPECT_FALSE(ListFolder(dir / "nothing-here", query, rows));
    EXPECT_FALSE(ListFolder(dir / "box/Readme", query, rows));
    EXPECT_EQ(rows.size(), before);

    // The root is its own parent: no ".." row.
    ASSERT_TRUE(ListFolder("/", {}, rows));
    for (const auto& r : rows)
        EXPECT_NE(r.fileName, "..");
}

TEST(FileListing, RowsCarryTheEntrysModeTimeAndAllocation)
{
    TempDir dir;
    WriteFile(dir / "box/old.log", 5000);
    ASSERT_EQ(chmod((dir / "box/old.log").c_str(), 0444), 0);
    const struct timespec times[2] = {{1093991528, 0}, {1093991528, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "box/old.log").c_str(), times, 0), 0);
    ASSERT_EQ(symlink("old.log", (dir / "box/ln").c_str()), 0);

    const char* old = getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "JST-9", 1);
    tzset();
    std::vector<FileRow> rows;
    const bool listed = ListFolder(dir / "box", {}, rows);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_TRUE(listed);

    std::map<std::string, const FileRow*> by;
    for (const auto& r : rows)
        by[r.fileName] = &r;
    ASSERT_EQ(by.size(), 3u); // "..", the file, the link
    const FileRow& log = *by["old.log"];
    EXPECT_EQ(log.mode, S_IFREG | 0444u);
    EXPECT_EQ(log.mtime, 1093991528);
    EXPECT_EQ(log.dateText, "2004-09-01 07:32:08");
    EXPECT_EQ(log.size, 5000u);
    EXPECT_GT(log.allocated, 0u); // written, not sparse
    EXPECT_EQ(log.allocated % 512, 0u);
    EXPECT_EQ(log.attrText, "R----"); // no write bit: read-only, for root too
    // The link is listed as itself: its own type and the length of its text.
    EXPECT_EQ(by["ln"]->mode & S_IFMT, static_cast<std::uint32_t>(S_IFLNK));
    EXPECT_EQ(by["ln"]->size, 7u);
    EXPECT_FALSE(by["ln"]->folder);
    EXPECT_TRUE(S_ISDIR(by[".."]->mode));
}

FileRow Row(const char* fileName, bool folder, const char* size = "", const char* date = "2020-01-01 00:00:00")
{
    FileRow r;
    r.fileName = fileName;
    r.folder = folder;
    r.parent = r.fileName == "..";
    if (r.parent)
        r.name = "..";
    else
        SplitName(r.fileName, r.name, r.ext);
    r.sizeText = size;
    r.dateText = date;
    return r;
}

std::string Order(const std::vector<FileRow>& rows)
{
    std::string s;
    for (const auto& r : rows)
        s += (s.empty() ? "" : " ") + r.fileName;
    return s;
}

TEST(FileListing, SortTable)
{
    const std::vector<FileRow> mixed = {
        Row("b.txt", false, "999,999", "2021-05-05 10:00:00"),
        Row("sub", true, "5"),
        Row("A.TXT", false, "1,000,000", "2021-05-05 10:00:00"),
        Row("..", true),
        Row("a.doc", false, "999,999", "2019-01-01 00:00:00"),
        Row("Zeta", true, "12"),
        Row("c", false, "7", "2021-05-05 10:00:00"),
    };
    const std::vector<FileRow> onlyFolders = {Row("m", true, "3"), Row("..", true), Row("B", true, "20"),
                                              Row("a", true, "1")};
    // A date text of another shape (a five-digit year) still sorts as text.
    const std::vector<FileRow> oddDates = {Row("old", false, "1", "9999-12-31 23:59:59"),
                                           Row("mid", false, "1", "2021-05-05 10:00:01"),
                                           Row("y10k", false, "1", "10000-01-01 00:00:00"),
                                           Row("early", false, "1", "2021-05-05 09:59:59")};
    const struct {
        const char* what;
        const std::vector<FileRow>* rows;
        int column;
        int direction;
        const char* order;
    } cases[] = {
        {"name up", &mixed, 0, 1, ".. sub Zeta a.doc A.TXT b.txt c"},
        {"name down keeps folders first", &mixed, 0, -1, ".. Zeta sub c b.txt A.TXT a.doc"},
        {"extension up, then name", &mixed, 1, 1, ".. sub Zeta c a.doc A.TXT b.txt"},
        {"extension down", &mixed, 1, -1, ".. Zeta sub b.txt A.TXT a.doc c"},
        {"size up: shorter text is smaller", &mixed, 2, 1, ".. sub Zeta c a.doc b.txt A.TXT"},
        {"size down: 1,000,000 before 999,999; ties by name reversed", &mixed, 2, -1,
         ".. Zeta sub A.TXT b.txt a.doc c"},
        {"date up: equal dates by name then extension", &mixed, 3, 1, ".. sub Zeta a.doc A.TXT b.txt c"},
        {"date down", &mixed, 3, -1, ".. Zeta sub c b.txt A.TXT a.doc"},
        {"attributes keep the order", &mixed, 4, 1, "b.txt sub A.TXT .. a.doc Zeta c"},
        {"only folders, name up", &onlyFolders, 0, 1, ".. a B m"},
        {"only folders, name down", &onlyFolders, 0, -1, ".. m B a"},
        {"only folders, size down", &onlyFolders, 2, -1, ".. B m a"},
        {"only folders, date down", &onlyFolders, 3, -1, ".. m B a"},
        {"only folders, extension up", &onlyFolders, 1, 1, ".. a B m"},
        {"date texts of two shapes up", &oddDates, 3, 1, "y10k early mid old"},
        {"date texts of two shapes down", &oddDates, 3, -1, "old mid early y10k"},
    };
    for (const auto& c : cases) {
        std::vector<FileRow> rows = *c.rows;
        SortRows(rows, c.column, c.direction);
        EXPECT_EQ(Order(rows), c.order) << c.what;
    }
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

TEST(UriList, ByteExactBothWays)
{
    const std::vector<std::string> paths = {"/home/u/a b.txt", "/tmp/n\xff\xfe.dat", "/x/100%#?",
                                            "/日本/語", "/"};
    const std::string list = UriListOf(paths);
    EXPECT_EQ(list, "file:///home/u/a%20b.txt\r\n"
                    "file:///tmp/n%FF%FE.dat\r\n"
                    "file:///x/100%25%23%3F\r\n"
                    "file:///%E6%97%A5%E6%9C%AC/%E8%AA%9E\r\n"
                    "file:///\r\n");
    EXPECT_EQ(PathsFromUriList(list), paths);
}

TEST(UriList, ReadingTable)
{
    const struct {
        const char* what;
        const char* data;
        std::vector<std::string> paths;
    } cases[] = {
        {"plain LF lines", "file:///a\nfile:///b/c\n", {"/a", "/b/c"}},
        {"localhost and comments", "# from a file manager\r\nfile://localhost/a%2Fb\r\n", {"/a/b"}},
        {"other hosts and schemes skipped", "file://elsewhere/a\nhttp://x/y\nfile:///ok\n", {"/ok"}},
        {"single-slash form", "file:/single\n", {"/single"}},
        {"lower-case escapes, trailing slash dropped", "file:///d%c3%a9j%c3%a0/\n", {"/d\xc3\xa9j\xc3\xa0"}},
        {"broken escape kept as typed", "file:///a%zz%4\n", {"/a%zz%4"}},
        {"a NUL is refused", "file:///a%00b\nfile:///c\n", {"/c"}},
        {"no final line end", "file:///last", {"/last"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathsFromUriList(c.data), c.paths) << c.what;
}

} // namespace
} // namespace morvane
