#include "reports/csv_export.h"

#include "reports/doc_builder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>
#include <sstream>

namespace morvane {
namespace {

using test::DocBuilder;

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
        root = b.root("C:");
        a = b.add(root, "A");
        c = b.add(a, "C"); // discovered first; sorting puts B first
        bFolder = b.add(a, "B");
        b.files(c, 1000, 4096);
        b.files(bFolder, 3000, 4096);
        b.doc().displayByCluster = 0;
        b.finished();
    }
};

TEST(CsvExport, ExampleTableByteForByte)
{
    ExampleSurvey s;
    EXPECT_EQ(Csv(s.b.doc()),
              "Root,Folder1,Folder2,Level,Size,Percentage,FileNumber\r\n"
              "C:,,,0,4000,100.0,2\r\n"
              "C:,A,,1,4000,100.0,2\r\n"
              "C:,A,B,2,3000, 75.0,1\r\n"
              "C:,A,C,2,1000, 25.0,1\r\n");
    EXPECT_EQ(MaxExpandedDepth(s.b.doc()), 2);
}

TEST(CsvExport, CollapsingFollowsTheTree)
{
    ExampleSurvey s;
    ItemTree& tree = s.b.doc().tree;
    tree.setExpanded(s.b.item(s.a), false);
    EXPECT_EQ(MaxExpandedDepth(s.b.doc()), 1);
    EXPECT_EQ(Csv(s.b.doc()),
              "Root,Folder1,Level,Size,Percentage,FileNumber\r\n"
              "C:,,0,4000,100.0,2\r\n"
              "C:,A,1,4000,100.0,2\r\n");

    // The root collapsed: no Folder columns at all.
    tree.setExpanded(s.b.item(s.root), false);
    EXPECT_EQ(MaxExpandedDepth(s.b.doc()), 0);
    EXPECT_EQ(Csv(s.b.doc()),
              "Root,Level,Size,Percentage,FileNumber\r\n"
              "C:,0,4000,100.0,2\r\n");
}

TEST(CsvExport, ClusterSizesUnitsAndBases)
{
    ExampleSurvey s;
    CMorvaneDoc& doc = s.b.doc();
    doc.displayByCluster = 1; // two clusters of 4096
    doc.tree.setExpanded(s.b.item(s.a), false);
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
        const std::size_t start = csv.find("\r\n") + 2;
        EXPECT_EQ(csv.substr(start, csv.find("\r\n", start) + 2 - start), c.rootLine)
            << "unit " << c.unit << " base " << c.baseUnit;
    }
}

TEST(CsvExport, MebibyteUnit)
{
    DocBuilder b;
    const auto root = b.root("/data");
    b.files(root, 5000000);
    b.doc().displayByCluster = 0;
    EXPECT_EQ(Csv(b.finished(), {4, 0}), "Root,Level,Size,Percentage,FileNumber\r\n/data,0,5M,100.0,1\r\n");
}

TEST(CsvExport, EmptyTotalGivesZeroPercent)
{
    DocBuilder b;
    const auto root = b.root("/empty");
    b.add(root, "sub");
    EXPECT_EQ(Csv(b.finished()),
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
    for (const Case& c : cases)
        EXPECT_EQ(CsvQuote(c.name), c.field) << c.name;

    DocBuilder b;
    const auto root = b.root("/x,y");
    b.files(b.add(root, "q\"uote"), 10);
    EXPECT_EQ(Csv(b.finished()),
              "Root,Folder1,Level,Size,Percentage,FileNumber\r\n"
              "\"/x,y\",,0,10,100.0,1\r\n"
              "\"/x,y\",\"q\"\"uote\",1,10,100.0,1\r\n");
}

TEST(CsvExport, FileEntriesAndSummariesAreLines)
{
    DocBuilder b;
    const auto root = b.root("/r");
    b.file(root, "big.bin", 300);
    const auto sub = b.add(root, "sub");
    b.file(sub, "small.txt", 100);
    EXPECT_EQ(Csv(b.finished()),
              "Root,Folder1,Folder2,Level,Size,Percentage,FileNumber\r\n"
              "/r,,,0,400,100.0,2\r\n"
              "/r,big.bin,,1,300, 75.0,1\r\n"
              "/r,sub,,1,100, 25.0,1\r\n"
              "/r,sub,small.txt,2,100, 25.0,1\r\n");
}

TEST(CsvExport, NoRecordsNoText)
{
    CMorvaneDoc doc;
    EXPECT_EQ(Csv(doc), "");
    EXPECT_EQ(MaxExpandedDepth(doc), 0);
}

TEST(CsvExport, FileCreatedReplacedAndFailuresReported)
{
    test::TempDir dir;
    const std::string path = dir / "out.csv";
    test::WriteText(path, std::string(5000, 'x')); // longer than the export
    ExampleSurvey s;
    ASSERT_TRUE(ExportCsv(s.b.doc(), {}, path));
    EXPECT_EQ(test::ReadFile(path), Csv(s.b.doc()));

    // No records: the file exists and is empty.
    CMorvaneDoc empty;
    ASSERT_TRUE(ExportCsv(empty, {}, path));
    EXPECT_EQ(test::ReadFile(path), "");

    EXPECT_FALSE(ExportCsv(s.b.doc(), {}, dir / "missing/out.csv"));
    EXPECT_FALSE(ExportCsv(s.b.doc(), {}, dir.path())); // a folder
    EXPECT_FALSE(ExportCsv(s.b.doc(), {}, "/dev/full"));
}

TEST(CsvExport, FullDiskPartWayIsAFailure)
{
    // Larger than any stream buffer, so writes fail before the close.
    DocBuilder b;
    const auto root = b.root("/big");
    for (int i = 0; i < 20000; ++i)
        b.files(b.add(root, "folder-with-a-long-name-" + std::to_string(i)), i);
    EXPECT_FALSE(ExportCsv(b.finished(), {}, "/dev/full"));
}

} // namespace
} // namespace morvane
