/*
 * Tests the CSV report, which has one line per recorded item of the expanded tree. Each line has a
 * Root column, one Folder column per expanded level, then Level, Size, Percentage and FileNumber,
 * with CR LF endings. A DocBuilder assembles a document from a root, folders and file sizes, and
 * Finished completes it before export. ExportCsv writes the same text to a file and must report
 * failed writes. Other tests vary collapsed items, size units and bases, and names that need
 * quoting.
 */
#include "reports/csv_export.h"

#include "reports/doc_builder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>
#include <sstream>

namespace morvane {
namespace {

using test::DocBuilder;

// Expects the write to succeed and returns the text that was written.
std::string Csv(const CMorvaneDoc& doc, ReportOptions options = {})
{
    std::ostringstream out;
    EXPECT_TRUE(WriteCsv(doc, options, out));
    return out.str();
}

// C: with C:\A\B holding 3000 bytes and C:\A\C 1000 bytes.
struct ExampleSurvey {
    DocBuilder b;
    std::int32_t root, a, bFolder, c;
    ExampleSurvey()
    {
        root = b.Root("C:");
        a = b.Add(root, "A");
        c = b.Add(a, "C"); // discovered first; sorting puts B first
        bFolder = b.Add(a, "B");
        b.Files(c, 1000, 4096);
        b.Files(bFolder, 3000, 4096);
        // 0 shows sizes in bytes; the cluster test sets 1 to count whole clusters instead.
        b.Doc().displayByCluster = 0;
        b.Finished();
    }
};

TEST(CsvExport, ExampleTableByteForByte)
{
    ExampleSurvey s;
    // Percentages are shares of the root's total, with one decimal, padded to five characters:
    // 3000/4000 gives " 75.0".
    EXPECT_EQ(Csv(s.b.Doc()),
              "Root,Folder1,Folder2,Level,Size,Percentage,FileNumber\r\n"
              "C:,,,0,4000,100.0,2\r\n"
              "C:,A,,1,4000,100.0,2\r\n"
              "C:,A,B,2,3000, 75.0,1\r\n"
              "C:,A,C,2,1000, 25.0,1\r\n");
    // The deepest expanded level that has a line; it sets the number of Folder columns, here two.
    EXPECT_EQ(MaxExpandedDepth(s.b.Doc()), 2);
}

TEST(CsvExport, CollapsingFollowsTheTree)
{
    ExampleSurvey s;
    ItemTree& tree = s.b.Doc().tree;
    // Collapsing A hides B and C, so only depth 1 remains and the Folder2 column goes away.
    tree.SetExpanded(s.b.Item(s.a), false);
    EXPECT_EQ(MaxExpandedDepth(s.b.Doc()), 1);
    EXPECT_EQ(Csv(s.b.Doc()),
              "Root,Folder1,Level,Size,Percentage,FileNumber\r\n"
              "C:,,0,4000,100.0,2\r\n"
              "C:,A,1,4000,100.0,2\r\n");

    // The root collapsed: no Folder columns at all.
    tree.SetExpanded(s.b.Item(s.root), false);
    EXPECT_EQ(MaxExpandedDepth(s.b.Doc()), 0);
    EXPECT_EQ(Csv(s.b.Doc()),
              "Root,Level,Size,Percentage,FileNumber\r\n"
              "C:,0,4000,100.0,2\r\n");
}

TEST(CsvExport, ClusterSizesUnitsAndBases)
{
    ExampleSurvey s;
    CMorvaneDoc& doc = s.b.Doc();
    doc.displayByCluster = 1; // two clusters of 4096
    doc.tree.SetExpanded(s.b.Item(s.a), false);
    // Each folder's 1000 or 3000 bytes takes one 4096-byte cluster, so 2 * 4096 = 8192.
    EXPECT_EQ(Csv(doc),
              "Root,Folder1,Level,Size,Percentage,FileNumber\r\n"
              "C:,,0,8192,100.0,2\r\n"
              "C:,A,1,8192,100.0,2\r\n");

    struct Case {
        int unit, baseUnit;
        double capacity;
        const char* rootLine;
    } cases[] = {
        {1, 0, 0, "C:,,0,8K,100.0,2\r\n"},
        {2, 0, 0, "C:,,0,8K,100.0,2\r\n"},
        {3, 0, 0, "C:,,0,0M,100.0,2\r\n"},
        {0, 1, 81920, "C:,,0,8192, 10.0,2\r\n"},
        {0, 1, 0, "C:,,0,8192,  0.0,2\r\n"}, // unknown capacity
    };
    for (const Case& c : cases) {
        doc.baseCapacity = c.capacity;
        const std::string csv = Csv(doc, {c.unit, c.baseUnit});
        // Skips the header and compares only the root's line.
        const std::size_t start = csv.find("\r\n") + 2;
        EXPECT_EQ(csv.substr(start, csv.find("\r\n", start) + 2 - start), c.rootLine)
            << "unit " << c.unit << " base " << c.baseUnit;
    }
}

TEST(CsvExport, MebibyteUnit)
{
    DocBuilder b;
    const auto root = b.Root("/data");
    b.Files(root, 5000000);
    b.Doc().displayByCluster = 0;
    // 5000000 bytes are about 4.77 MiB and must show as 5M.
    EXPECT_EQ(Csv(b.Finished(), {4, 0}), "Root,Level,Size,Percentage,FileNumber\r\n/data,0,5M,100.0,1\r\n");
}

TEST(CsvExport, EmptyTotalGivesZeroPercent)
{
    DocBuilder b;
    const auto root = b.Root("/empty");
    b.Add(root, "sub");
    // A zero total must not be divided by: every percentage prints as 0.0.
    EXPECT_EQ(Csv(b.Finished()),
              "Root,Folder1,Level,Size,Percentage,FileNumber\r\n"
              "/empty,,0,0,  0.0,0\r\n"
              "/empty,sub,1,0,  0.0,0\r\n");
}

TEST(CsvExport, QuotesNamesThatWouldBreakTheLine)
{
    struct Case {
        const char* name;
        const char* field;
    } cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"日本語", "日本語"},
        {"bad\xff" "byte", "bad\xff" "byte"}, // kept byte for byte
        {"", ""},
    };
    // A name with a comma, quote, LF or CR is wrapped in quotes, with inner quotes doubled. Every
    // other byte passes unchanged, even non-ASCII and invalid UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(CsvQuote(c.name), c.field) << c.name;

    DocBuilder b;
    const auto root = b.Root("/x,y");
    b.Files(b.Add(root, "q\"uote"), 10);
    EXPECT_EQ(Csv(b.Finished()),
              "Root,Folder1,Level,Size,Percentage,FileNumber\r\n"
              "\"/x,y\",,0,10,100.0,1\r\n"
              "\"/x,y\",\"q\"\"uote\",1,10,100.0,1\r\n");
}

TEST(CsvExport, EveryLineRepeatsItsQuotedAncestors)
{
    // Down three levels, back up to the first, with quoted names on the way
    // and items without a record (no line of their own) in between.
    DocBuilder b;
    const auto root = b.Root("/r");
    const auto a = b.Add(root, "a,1");
    const auto d = b.Add(a, "d\"q");
    b.Files(b.Add(d, "x"), 500);
    b.Files(d, 100);
    const auto bFolder = b.Add(root, "b");
    b.Files(b.Add(bFolder, "y"), 300);
    ItemTree& tree = b.Doc().tree;
    // ghost and inner have no record, so they get no line and add no column; Folder3 comes from x
    // alone.
    const ItemHandle ghost = tree.InsertItem(b.Item(d), std::string_view("ghost"), kImageFolder);
    tree.InsertItem(ghost, std::string_view("inner"), kImageFolder);
    // d's own 100 bytes plus x's 500 give 600 for both d and a,1. Against the total of 900, 600 is
    // 66.7 and 500 is 55.6.
    EXPECT_EQ(Csv(b.Finished()),
              "Root,Folder1,Folder2,Folder3,Level,Size,Percentage,FileNumber\r\n"
              "/r,,,,0,900,100.0,3\r\n"
              "/r,\"a,1\",,,1,600, 66.7,2\r\n"
              "/r,\"a,1\",\"d\"\"q\",,2,600, 66.7,2\r\n"
              "/r,\"a,1\",\"d\"\"q\",x,3,500, 55.6,1\r\n"
              "/r,b,,,1,300, 33.3,1\r\n"
              "/r,b,y,,2,300, 33.3,1\r\n");
}

TEST(CsvExport, FileEntriesAndSummariesAreLines)
{
    DocBuilder b;
    const auto root = b.Root("/r");
    b.File(root, "big.bin", 300);
    const auto sub = b.Add(root, "sub");
    b.File(sub, "small.txt", 100);
    EXPECT_EQ(Csv(b.Finished()),
              "Root,Folder1,Folder2,Level,Size,Percentage,FileNumber\r\n"
              "/r,,,0,400,100.0,2\r\n"
              "/r,big.bin,,1,300, 75.0,1\r\n"
              "/r,sub,,1,100, 25.0,1\r\n"
              "/r,sub,small.txt,2,100, 25.0,1\r\n");
}

TEST(CsvExport, NoRecordsNoText)
{
    // A document with no records writes no header either.
    CMorvaneDoc doc;
    EXPECT_EQ(Csv(doc), "");
    EXPECT_EQ(MaxExpandedDepth(doc), 0);
}

TEST(CsvExport, FileCreatedReplacedAndFailuresReported)
{
    test::TempDir dir;
    const std::string path = dir / "out.csv";
    // The file starts longer than the export, so it must be truncated for the comparison to pass.
    test::WriteText(path, std::string(5000, 'x')); // longer than the export
    ExampleSurvey s;
    ASSERT_TRUE(ExportCsv(s.b.Doc(), {}, path));
    EXPECT_EQ(test::ReadFile(path), Csv(s.b.Doc()));

    // No records: the file exists and is empty.
    CMorvaneDoc empty;
    ASSERT_TRUE(ExportCsv(empty, {}, path));
    EXPECT_EQ(test::ReadFile(path), "");

    EXPECT_FALSE(ExportCsv(s.b.Doc(), {}, dir / "missing/out.csv"));
    EXPECT_FALSE(ExportCsv(s.b.Doc(), {}, dir.Path())); // a folder
    // Opening /dev/full succeeds, but writes to it fail, so this failure comes from writing.
    EXPECT_FALSE(ExportCsv(s.b.Doc(), {}, "/dev/full"));
}

TEST(CsvExport, FullDiskPartWayIsAFailure)
{
    // Larger than any stream buffer, so writes fail before the close.
    DocBuilder b;
    const auto root = b.Root("/big");
    for (int i = 0; i < 20000; ++i)
        b.Files(b.Add(root, "folder-with-a-long-name-" + std::to_string(i)), i);
    EXPECT_FALSE(ExportCsv(b.Finished(), {}, "/dev/full"));
}

} // namespace
} // namespace morvane
