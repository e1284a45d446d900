// Removing items from a survey and lowering their figures: the ancestors'
// totals and the survey's counts follow, checked against figures worked out
// by hand on a small tree.
#include "reports/doc_builder.h"
#include "survey/morvane_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {

// Found by the test framework beside the type.
void PrintTo(const ItemFigures& f, std::ostream* os)
{
    *os << f.bytes << "/" << f.allocated << "/" << f.files << " files/" << f.folders << " folders";
}

namespace {

// /r ─ A ─ Files (3 files: 1000 bytes, 12288 on disk)
//    │   ├ B (2 files: 500, 4096)
//    │   └ C (1 file: 200, 4096)
//    └ Z (1 file: 50, 4096)
// A: 1700 / 20480 / 6 files; /r: 1750 / 24576 / 7 files; folders A B C Z.
struct Fixture {
    test::DocBuilder b;
    std::int32_t root, a, filesOfA, bb, c, z;
    Fixture()
    {
        root = b.Root("/r");
        a = b.Add(root, "A");
        bb = b.Add(a, "B");
        c = b.Add(a, "C");
        z = b.Add(root, "Z");
        b.Files(a, 1000, 12288, 3);
        b.Files(bb, 500, 4096, 2);
        b.Files(c, 200, 4096, 1);
        b.Files(z, 50, 4096, 1);
        filesOfA = b.Add(a, "Files", kImagePage);
        FolderRecord& f = b.Doc().records[filesOfA];
        f.totalBytes = 1000;
        f.allocatedBytes = 12288;
        f.fileCount = 3;
        b.Doc().totalFolders = 4;
        b.Finished();
    }
    CMorvaneDoc& Doc() { return b.Doc(); }
    ItemFigures Of(std::int32_t i)
    {
        const FolderRecord& r = b.Doc().records[i];
        return {r.totalBytes, r.allocatedBytes, r.fileCount, 0};
    }
    std::vector<std::string> ChildLabels(std::int32_t i)
    {
        std::vector<std::string> out;
        const ItemTree& t = b.Doc().tree;
        for (std::size_t k = 0; k < t.ChildCount(b.Item(i)); ++k)
            out.emplace_back(t.Label(t.Child(b.Item(i), k)));
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST(ItemRemoval, TheAncestorsAndTheSurveyLoseWhatTheSubtreeHeld)
{
    const struct {
        const char* what;
        std::int32_t Fixture::*item;
        ItemFigures gone, a, root;
        std::int32_t totalFiles, totalFolders;
        Strings childrenOfA, childrenOfRoot;
    } cases[] = {
        {"a leaf folder", &Fixture::bb, {500, 4096, 2, 1}, {1200, 16384, 4, 0}, {1250, 20480, 5, 0}, 5, 3,
         {"Files", "C"}, {"A", "Z"}},
        {"a folder with subfolders and a summary entry", &Fixture::a, {1700, 20480, 6, 3}, {}, {50, 4096, 1, 0}, 1, 1,
         {}, {"Z"}},
        {"the summary entry is no folder", &Fixture::filesOfA, {1000, 12288, 3, 0}, {700, 8192, 3, 0},
         {750, 12288, 4, 0}, 4, 4, {"B", "C"}, {"A", "Z"}},
        {"a first-level leaf", &Fixture::z, {50, 4096, 1, 1}, {1700, 20480, 6, 0}, {1700, 20480, 6, 0}, 6, 3,
         {"Files", "B", "C"}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const ItemHandle item = f.b.Item(f.*c.item);
        EXPECT_EQ(f.Doc().RemoveItem(item), c.gone);
        EXPECT_FALSE(f.Doc().tree.IsValid(item));
        EXPECT_EQ(f.Doc().FindRecordByItem(0, item), -1);
        EXPECT_EQ(f.Of(f.root), c.root);
        if (f.Doc().tree.IsValid(f.b.Item(f.a))) {
            EXPECT_EQ(f.Of(f.a), c.a);
            EXPECT_EQ(f.ChildLabels(f.a), c.childrenOfA);
        }
        EXPECT_EQ(f.ChildLabels(f.root), c.childrenOfRoot);
        EXPECT_EQ(f.Doc().totalFiles, c.totalFiles);
        EXPECT_EQ(f.Doc().totalFolders, c.totalFolders);
        // Rows are numbered afresh: every child sits where its row says.
        for (std::int32_t parent : {f.root, f.a})
            for (std::size_t k = 0; f.Doc().tree.IsValid(f.b.Item(parent)) && k < f.Doc().tree.ChildCount(f.b.Item(parent)); ++k)
                EXPECT_EQ(f.Doc().tree.Row(f.Doc().tree.Child(f.b.Item(parent), k)), k);
    }
}

TEST(ItemRemoval, SubtreeItemsGoAndNothingDropsBelowZero)
{
    Fixture f;
    f.Doc().records[f.root].totalBytes = 100; // fewer than A holds
    f.Doc().totalFolders = 2;                 // fewer than A's subtree has
    f.Doc().totalFiles = -1;                  // not surveyed: stays so
    EXPECT_EQ(f.Doc().RemoveItem(f.b.Item(f.a)), (ItemFigures{1700, 20480, 6, 3}));
    for (std::int32_t gone : {f.a, f.bb, f.c, f.filesOfA})
        EXPECT_FALSE(f.Doc().tree.IsValid(f.b.Item(gone))) << gone;
    EXPECT_EQ(f.Doc().tree.ItemCount(), 2u);
    EXPECT_EQ(f.Of(f.root), (ItemFigures{0, 4096, 1, 0}));
    EXPECT_EQ(f.Doc().totalFolders, 0);
    EXPECT_EQ(f.Doc().totalFiles, -1);
    // Records keep their places; a removed one keeps its figures but no item.
    EXPECT_EQ(f.Doc().records.size(), 6u);
    EXPECT_EQ(f.Of(f.bb), (ItemFigures{500, 4096, 2, 0}));
    // Removing again, or nothing, changes nothing.
    EXPECT_EQ(f.Doc().RemoveItem(f.b.Item(f.a)), ItemFigures{});
    EXPECT_EQ(f.Doc().RemoveItem(ItemHandle{}), ItemFigures{});
    EXPECT_EQ(f.Of(f.root), (ItemFigures{0, 4096, 1, 0}));
}

TEST(ItemRemoval, FilesAsItemsGoOneByOne)
{
    test::DocBuilder b;
    const auto root = b.Root("/r");
    const auto d = b.Add(root, "D");
    const auto f1 = b.File(d, "f1", 100);
    const auto f2 = b.File(d, "f2", 200);
    const auto files = b.File(d, "Files", 300); // a real file of that name
    const auto e = b.Add(d, "E");
    b.File(e, "g", 50);
    CMorvaneDoc& doc = b.Finished();
    doc.totalFolders = 2;
    EXPECT_EQ(doc.FindChild(b.Item(d), "f2", true), b.Item(f2));
    EXPECT_EQ(doc.RemoveItem(doc.FindChild(b.Item(d), "f2", true)), (ItemFigures{200, 200, 1, 0}));
    EXPECT_EQ(doc.RemoveItem(doc.FindChild(b.Item(d), "Files", true)), (ItemFigures{300, 300, 1, 0}));
    EXPECT_EQ(doc.records[d].totalBytes, 150);
    EXPECT_EQ(doc.records[root].totalBytes, 150);
    EXPECT_EQ(doc.records[root].fileCount, 2);
    EXPECT_EQ(doc.records[f1].totalBytes, 100);
    EXPECT_EQ(doc.totalFiles, 2);
    EXPECT_EQ(doc.totalFolders, 2);
    EXPECT_FALSE(doc.tree.IsValid(b.Item(files)));
}

TEST(ItemRemoval, ReduceTakesAtMostWhatTheItemHolds)
{
    const struct {
        const char* what;
        std::int32_t Fixture::*item;
        double bytes, allocated;
        std::int32_t files;
        ItemFigures taken, item_, a, root;
        std::int32_t totalFiles;
    } cases[] = {
        {"part of the summary entry", &Fixture::filesOfA, 600, 8192, 2, {600, 8192, 2, 0}, {400, 4096, 1, 0},
         {1100, 12288, 4, 0}, {1150, 16384, 5, 0}, 5},
        {"more than the survey saw: all of it and no more", &Fixture::filesOfA, 5000, 50000, 9, {1000, 12288, 3, 0},
         {0, 0, 0, 0}, {700, 8192, 3, 0}, {750, 12288, 4, 0}, 4},
        {"negative figures take nothing", &Fixture::filesOfA, -5, -1, -2, {}, {1000, 12288, 3, 0},
         {1700, 20480, 6, 0}, {1750, 24576, 7, 0}, 7},
        {"a folder itself", &Fixture::a, 100, 0, 1, {100, 0, 1, 0}, {1600, 20480, 5, 0}, {1600, 20480, 5, 0},
         {1650, 24576, 6, 0}, 6},
        {"a sibling branch", &Fixture::z, 50, 4096, 1, {50, 4096, 1, 0}, {0, 0, 0, 0}, {1700, 20480, 6, 0},
         {1700, 20480, 6, 0}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        EXPECT_EQ(f.Doc().ReduceItem(f.b.Item(f.*c.item), c.bytes, c.allocated, c.files), c.taken);
        EXPECT_EQ(f.Of(f.*c.item), c.item_);
        EXPECT_EQ(f.Of(f.a), c.a);
        EXPECT_EQ(f.Of(f.root), c.root);
        EXPECT_EQ(f.Doc().totalFiles, c.totalFiles);
        EXPECT_EQ(f.Doc().totalFolders, 4);
        EXPECT_TRUE(f.Doc().tree.IsValid(f.b.Item(f.*c.item))) << "the item stays";
    }
    Fixture f;
    EXPECT_EQ(f.Doc().ReduceItem(ItemHandle{}, 10, 10, 1), ItemFigures{});
    EXPECT_EQ(f.Of(f.root), (ItemFigures{1750, 24576, 7, 0}));
}

TEST(ItemRemoval, FindChildComparesBytesAndTellsFilesFromFolders)
{
    Fixture f;
    CMorvaneDoc& doc = f.Doc();
    const ItemHandle a = f.b.Item(f.a);
    EXPECT_EQ(doc.FindChild(a, "B", false), f.b.Item(f.bb));
    EXPECT_EQ(doc.FindChild(a, "Files", true), f.b.Item(f.filesOfA));
    EXPECT_FALSE(doc.FindChild(a, "b", false)) << "b is not B";
    EXPECT_FALSE(doc.FindChild(a, "B", true)) << "B is a folder";
    EXPECT_FALSE(doc.FindChild(a, "Files", false)) << "the summary entry is no folder";
    EXPECT_FALSE(doc.FindChild(a, "Z", false)) << "not a child of A";
    EXPECT_FALSE(doc.FindChild(ItemHandle{}, "A", false));
}

TEST(ItemRemoval, DeepChainsDoNotRecurse)
{
    CMorvaneDoc doc;
    std::int32_t parent = doc.AppendRecord("/r", 0, -1, kRootLevel, kImageFolder);
    for (int i = 1; i <= 100000; ++i)
        parent = doc.AppendRecord("d", 1, parent, doc.records[parent].treeItem, kImageFolder);
    doc.AddToFolderAndAncestors(parent, 10, 4096, 1);
    doc.totalFiles = 1;
    doc.totalFolders = 100000;
    EXPECT_EQ(doc.RemoveItem(doc.records[1].treeItem), (ItemFigures{10, 4096, 1, 100000}));
    EXPECT_EQ(doc.tree.ItemCount(), 1u);
    EXPECT_EQ(doc.totalFolders, 0);
    EXPECT_EQ(doc.records[0].totalBytes, 0);
}

} // namespace
} // namespace morvane
