#include "reports/text_report.h"

#include "common/format.h"
#include "reports/doc_builder.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace morvane {
namespace {

using test::DocBuilder;

// R ─ a ─ x (2000), y (1000)
//   └ bb ─ z (1000)
struct SmallTree {
    DocBuilder b;
    std::int32_t root, a, x, y, bb, z;
    SmallTree(std::string_view aName = "a")
    {
        root = b.Root("R");
        bb = b.Add(root, "bb");
        z = b.Add(bb, "z");
        a = b.Add(root, aName);
        y = b.Add(a, "y");
        x = b.Add(a, "x");
        b.Files(x, 2000);
        b.Files(y, 1000);
        b.Files(z, 1000);
        b.Doc().displayByCluster = 0;
        b.Finished();
    }
    CMorvaneDoc& Doc() { return b.Doc(); }
    void Collapse(std::int32_t index) { Doc().tree.SetExpanded(b.Item(index), false); }
};

TEST(TextReport, ExpandedTreeDrawsBranchesAndEndedLevels)
{
    SmallTree t;
    EXPECT_EQ(BuildTextReport(t.Doc(), {}),
              "□ R     4,000 BYTES 100.0% 3 Files\r\n"
              "├□ a   3,000 BYTES  75.0% 2 Files\r\n"
              "│├□ x 2,000 BYTES  50.0% 1 Files\r\n"
              "│└□ y 1,000 BYTES  25.0% 1 Files\r\n"
              "└□ bb  1,000 BYTES  25.0% 1 Files\r\n"
              "　└□ z 1,000 BYTES  25.0% 1 Files\r\n");
}

TEST(TextReport, ExpansionChangesTheReport)
{
    SmallTree t;
    t.Collapse(t.a);
    EXPECT_EQ(BuildTextReport(t.Doc(), {}),
              "□ R     4,000 BYTES 100.0% 3 Files\r\n"
              "├■ a   3,000 BYTES  75.0% 2 Files\r\n"
              "└□ bb  1,000 BYTES  25.0% 1 Files\r\n"
              "　└□ z 1,000 BYTES  25.0% 1 Files\r\n");
    // Without the deepest lines the name column narrows.
    t.Collapse(t.bb);
    EXPECT_EQ(BuildTextReport(t.Doc(), {}),
              "□ R    4,000 BYTES 100.0% 3 Files\r\n"
              "├■ a  3,000 BYTES  75.0% 2 Files\r\n"
              "└■ bb 1,000 BYTES  25.0% 1 Files\r\n");
    t.Doc().tree.SetExpanded(t.b.Item(t.bb), true);
    t.Doc().tree.SetExpanded(t.b.Item(t.a), true);
    EXPECT_EQ(BuildTextReport(t.Doc(), {}), BuildTextReport(SmallTree().Doc(), {}));
}

TEST(TextReport, RootOnlyCollapsedWithSubfolders)
{
    SmallTree t;
    t.Collapse(t.root);
    EXPECT_EQ(BuildTextReport(t.Doc(), {}), "■ R 4,000 BYTES 100.0% 3 Files\r\n");

    // Against the drive's capacity; the size column takes the capacity's width.
    t.Doc().baseCapacity = 1000000;
    EXPECT_EQ(BuildTextReport(t.Doc(), {0, 1}), "■ R     4,000 BYTES   0.4% 3 Files\r\n");
    t.Doc().baseCapacity = 0; // unknown capacity: every share is 0.0
    EXPECT_EQ(BuildTextReport(t.Doc(), {0, 1}), "■ R 4,000 BYTES   0.0% 3 Files\r\n");
}

TEST(TextReport, UnitsKeepTheByteWidthOfTheSizeColumn)
{
    DocBuilder b;
    const auto root = b.Root("/data");
    b.Files(b.Add(root, "big"), 5000000);
    b.Files(b.Add(root, "small"), 1000);
    b.Doc().displayByCluster = 0;
    CMorvaneDoc& doc = b.Finished();
    EXPECT_EQ(BuildTextReport(doc, {4, 0}),
              "□ /data          5M BYTES 100.0% 2 Files\r\n"
              "├□ big          5M BYTES 100.0% 1 Files\r\n"
              "└□ small        0M BYTES   0.0% 1 Files\r\n");
    EXPECT_EQ(BuildTextReport(doc, {1, 0}),
              "□ /data      5,001K BYTES 100.0% 2 Files\r\n"
              "├□ big      5,000K BYTES 100.0% 1 Files\r\n"
              "└□ small        1K BYTES   0.0% 1 Files\r\n");
}

TEST(TextReport, WideCharactersTakeTwoColumns)
{
    DocBuilder b;
    const auto root = b.Root("/r");
    b.Files(b.Add(root, "日本語"), 10);
    b.Files(b.Add(root, "ab"), 5);
    b.Files(b.Add(root, "ﾃｽﾄ"), 1); // half-width katakana: one column each
    EXPECT_EQ(BuildTextReport(b.Finished(), {}),
              "□ /r       16 BYTES 100.0% 3 Files\r\n"
              "├□ 日本語 10 BYTES  62.5% 1 Files\r\n"
              "├□ ab      5 BYTES  31.2% 1 Files\r\n"
              "└□ ﾃｽﾄ     1 BYTES   6.2% 1 Files\r\n");
}

TEST(TextReport, ControlCharactersInNamesShowAsReplacementCharacters)
{
    // A tab, a line break or a terminal escape in a name would break the line
    // or the columns, or act on the terminal the report is printed to.
    DocBuilder b;
    const auto root = b.Root("/r");
    b.Files(b.Add(root, "x\ty"), 10);
    b.Files(b.Add(root, "e\x1b[2Jz\r\n"), 5);
    EXPECT_EQ(BuildTextReport(b.Finished(), {}),
              "□ /r         15 BYTES 100.0% 2 Files\r\n"
              "├□ x\uFFFDy      10 BYTES  66.7% 1 Files\r\n"
              "└□ e\uFFFD[2Jz\uFFFD\uFFFD  5 BYTES  33.3% 1 Files\r\n");
}

TEST(TextReport, FileItemsAndFileCountWidth)
{
    DocBuilder b;
    const auto root = b.Root("/r");
    const auto sub = b.Add(root, "sub");
    for (int i = 0; i < 11; ++i) {
        // Appended, not "f" + ...: GCC 12 reports a false memcpy overlap there.
        std::string name(1, 'f');
        name += std::to_string(i);
        b.File(sub, name, 10.0 * (i + 1));
    }
    b.Add(root, "empty"); // a folder without children: "□ "
    CMorvaneDoc& doc = b.Finished();
    doc.tree.SetExpanded(b.Item(sub), false);
    EXPECT_EQ(BuildTextReport(doc, {}),
              "□ /r      660 BYTES 100.0% 11 Files\r\n"
              "├■ sub   660 BYTES 100.0% 11 Files\r\n"
              "└□ empty   0 BYTES   0.0%  0 Files\r\n");
    doc.tree.SetExpanded(b.Item(sub), true);
    const std::string report = BuildTextReport(doc, {});
    EXPECT_NE(report.find("│├□ f10 110 BYTES  16.7%  1 Files\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("│└□ f0   10 BYTES   1.5%  1 Files\r\n"), std::string::npos) << report;
}

TEST(TextReport, EmptyDocumentAndStreams)
{
    CMorvaneDoc empty;
    EXPECT_EQ(BuildTextReport(empty, {}), "");
    std::ostringstream out;
    EXPECT_TRUE(WriteTextReport(empty, {}, out));
    EXPECT_EQ(out.str(), "");

    SmallTree t;
    std::ostringstream streamed;
    EXPECT_TRUE(WriteTextReport(t.Doc(), {}, streamed));
    EXPECT_EQ(streamed.str(), BuildTextReport(t.Doc(), {}));

    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(WriteTextReport(t.Doc(), {}, broken));
}

TEST(TextReport, SaveReplacesTheFileAndReportsFailures)
{
    test::TempDir dir;
    const std::string path = dir / "report.txt";
    test::WriteText(path, std::string(4000, 'x'));
    SmallTree t;
    ASSERT_TRUE(SaveTextReport(t.Doc(), {}, path));
    EXPECT_EQ(test::ReadFile(path), BuildTextReport(t.Doc(), {}));

    CMorvaneDoc empty;
    ASSERT_TRUE(SaveTextReport(empty, {}, path));
    EXPECT_EQ(test::ReadFile(path), "");

    EXPECT_FALSE(SaveTextReport(t.Doc(), {}, "/dev/full"));
    EXPECT_FALSE(SaveTextReport(t.Doc(), {}, dir / "no/such/folder.txt"));
}

// The report as first described: each line asks, for every level, whether the
// level goes on by walking forward to the next item of that depth or less.
std::string NaiveReport(const CMorvaneDoc& doc, const ReportOptions& options)
{
    if (doc.records.empty())
        return {};
    const ItemTree& tree = doc.tree;
    auto depthOf = [&](ItemHandle i) { return doc.records[doc.FindRecordByItem(0, i)].depth; };
    auto levelContinues = [&](ItemHandle item, int k) {
        for (ItemHandle i = NextExpandedItem(tree, item); i; i = NextExpandedItem(tree, i)) {
            if (depthOf(i) == k)
                return true;
            if (depthOf(i) < k)
                return false;
        }
        return false;
    };
    std::size_t w = 0;
    for (ItemHandle i = tree.FirstRoot(); i; i = NextExpandedItem(tree, i))
        w = std::max<std::size_t>(w, 2 * depthOf(i) + DisplayColumns(tree.Label(i)) + 3);
    const double p = doc.PercentBase(options.baseUnit);
    const std::size_t n = GroupDigits(Sprintf("%0.0f", p)).size();
    const std::string countFormat = Sprintf(" %%%dd Files", static_cast<int>(Sprintf("%d", doc.records[0].fileCount).size()));
    std::string text;
    for (ItemHandle item = tree.FirstRoot(); item; item = NextExpandedItem(tree, item)) {
        const FolderRecord& r = doc.records[doc.FindRecordByItem(0, item)];
        std::string line;
        std::size_t columns = 0;
        for (int i = 1; i < r.depth; ++i, columns += 2)
            line += levelContinues(item, i) ? "│" : "　";
        if (r.depth >= 1) {
            line += levelContinues(item, r.depth) ? "├" : "└";
            columns += 2;
        }
        line += tree.HasChildren(item) && !tree.IsExpanded(item) ? "■ " : "□ ";
        line += doc.Name(r);
        columns += 3 + DisplayColumns(doc.Name(r));
        if (columns <= w)
            line += std::string(w - columns + 1, ' ');
        std::string size = FormatSize(doc.ShownSize(r), options.unit);
        if (size.size() < n)
            line += std::string(n - size.size(), ' ');
        line += size + " BYTES " + Sprintf("%5.1f%%", p > 0 ? doc.ShownSize(r) / p * 100 : 0.0);
        line += Sprintf(countFormat.c_str(), r.fileCount) + "\r\n";
        text += line;
    }
    return text;
}

TEST(TextReport, SameAsTheForwardWalkOnRandomTrees)
{
    std::mt19937 rng(20240611);
    int deepContinued = 0, deepEnded = 0; // the cases the walk must get right
    for (int round = 0; round < 200; ++round) {
        DocBuilder b;
        std::vector<std::int32_t> folders{b.Root("/root")};
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) {
            // Prefer recent folders so that some trees grow deep.
            const std::size_t pick = folders.size() - 1 - rng() % std::min<std::size_t>(folders.size(), 4 + rng() % 8);
            const bool file = rng() % 4 == 0;
            const std::string name = (rng() % 5 == 0 ? "名前" : "n") + std::to_string(rng() % 1000);
            if (file) {
                b.File(folders[pick], name, rng() % 100000);
            } else {
                const auto f = b.Add(folders[pick], name);
                b.Files(f, rng() % 5000, rng() % 8192, static_cast<std::int32_t>(rng() % 3));
                folders.push_back(f);
            }
        }
        b.Doc().displayByCluster = static_cast<int>(rng() % 2);
        b.Doc().baseCapacity = rng() % 3 == 0 ? 0.0 : 1e6;
        CMorvaneDoc& doc = b.Finished(rng() % 2 ? SortMode::Name : SortMode::Size);
        for (ItemHandle i = doc.tree.FirstRoot(); i; i = NextTreeItemPreorder(doc.tree, i))
            doc.tree.SetExpanded(i, rng() % 4 != 0);
        const ReportOptions options{static_cast<int>(rng() % 5), static_cast<int>(rng() % 2)};
        const std::string report = BuildTextReport(doc, options);
        ASSERT_EQ(report, NaiveReport(doc, options)) << "round " << round;
        deepContinued += report.find("│　│") != std::string::npos;
        deepEnded += report.find("　│　") != std::string::npos;
    }
    EXPECT_GT(deepContinued, 10);
    EXPECT_GT(deepEnded, 10);
}

} // namespace
} // namespace morvane
