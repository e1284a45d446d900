#include "survey/item_tree.h"
#include "survey/morvane_doc.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace morvane {
namespace {

std::vector<std::string> Labels(const ItemTree& tree, ItemHandle (*next)(const ItemTree&, ItemHandle))
{
    std::vector<std::string> out;
    for (ItemHandle i = tree.FirstRoot(); i; i = next(tree, i))
        out.emplace_back(tree.Label(i));
    return out;
}

std::vector<std::string> ChildLabels(const ItemTree& tree, ItemHandle parent)
{
    std::vector<std::string> out;
    for (std::size_t r = 0; r < tree.ChildCount(parent); ++r)
        out.emplace_back(tree.Label(tree.Child(parent, r)));
    return out;
}

using Strings = std::vector<std::string>;

// r ─ a ─ a1 ─ a11
//   │   └ a2
//   ├ b
//   └ c ─ c1
struct Fixture {
    ItemTree tree;
    ItemHandle r, a, a1, a11, a2, b, c, c1;
    Fixture()
    {
        r = tree.InsertItem(kRootLevel, "r", 0);
        a = tree.InsertItem(r, "a", 0);
        a1 = tree.InsertItem(a, "a1", 0);
        a11 = tree.InsertItem(a1, "a11", 10);
        a2 = tree.InsertItem(a, "a2", 0);
        b = tree.InsertItem(r, "b", 0);
        c = tree.InsertItem(r, "c", 0);
        c1 = tree.InsertItem(c, "c1", 0);
    }
};

TEST(ItemTree, InsertRowsSiblingsAndDepth)
{
    Fixture f;
    ItemTree& t = f.tree;
    EXPECT_EQ(t.ItemCount(), 8u);
    EXPECT_EQ(t.FirstRoot(), f.r);
    EXPECT_EQ(t.ChildCount(kRootLevel), 1u);
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"a", "b", "c"}));
    EXPECT_EQ(t.Row(f.c), 2u);
    EXPECT_EQ(t.Parent(f.a11), f.a1);
    EXPECT_FALSE(t.Parent(f.r));
    EXPECT_EQ(t.NextSibling(f.a), f.b);
    EXPECT_FALSE(t.NextSibling(f.c));
    EXPECT_FALSE(t.NextSibling(f.r));
    EXPECT_EQ(t.PrevSibling(f.b), f.a);
    EXPECT_FALSE(t.PrevSibling(f.a));
    EXPECT_EQ(t.Depth(f.r), 0);
    EXPECT_EQ(t.Depth(f.a11), 3);
    EXPECT_TRUE(t.HasChildren(f.a1));
    EXPECT_FALSE(t.HasChildren(f.b));
    EXPECT_FALSE(t.FirstChild(f.b));
    EXPECT_FALSE(t.Child(f.r, 3));
    EXPECT_EQ(t.Image(f.a11), 10);
    EXPECT_EQ(t.Label(f.a11), "a11");
    EXPECT_FALSE(t.IsExpanded(f.a));
    t.SetExpanded(f.a, true);
    EXPECT_TRUE(t.IsExpanded(f.a));
    t.SetExpanded(f.a, false);
    EXPECT_FALSE(t.IsExpanded(f.a));
    EXPECT_FALSE(t.IsValid(ItemHandle{}));
    EXPECT_FALSE(t.IsValid(ItemHandle::FromValue(999)));
}

TEST(ItemTree, DeleteRemovesTheSubtreeAndRenumbersRows)
{
    Fixture f;
    ItemTree& t = f.tree;
    t.Select(f.a11);
    t.DeleteItem(f.a);
    EXPECT_EQ(t.ItemCount(), 4u);
    for (ItemHandle gone : {f.a, f.a1, f.a11, f.a2})
        EXPECT_FALSE(t.IsValid(gone));
    EXPECT_FALSE(t.Selected()); // the selection went with its item
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"b", "c"}));
    EXPECT_EQ(t.Row(f.b), 0u);
    EXPECT_EQ(t.Row(f.c), 1u);
    EXPECT_FALSE(t.PrevSibling(f.b));
    t.DeleteItem(f.a); // a second delete is harmless
    EXPECT_EQ(t.ItemCount(), 4u);

    // New items after a delete get fresh handles; the old ones stay invalid.
    const ItemHandle d = t.InsertItem(f.r, "d", 0);
    EXPECT_FALSE(t.IsValid(f.a));
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"b", "c", "d"}));
    EXPECT_EQ(t.Row(d), 2u);

    t.Clear();
    EXPECT_EQ(t.ItemCount(), 0u);
    EXPECT_FALSE(t.FirstRoot());
    EXPECT_FALSE(t.IsValid(f.r));
}

TEST(ItemTree, Walks)
{
    Fixture f;
    ItemTree& t = f.tree;
    EXPECT_EQ(Labels(t, NextTreeItemPreorder), (Strings{"r", "a", "a1", "a11", "a2", "b", "c", "c1"}));
    // Nothing expanded: the walk shows the root only.
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r"}));
    t.SetExpanded(f.r, true);
    t.SetExpanded(f.c, true);
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r", "a", "b", "c", "c1"}));
    // An expanded flag on an item whose parent is collapsed shows nothing.
    t.SetExpanded(f.a1, true);
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r", "a", "b", "c", "c1"}));
    t.SetExpanded(f.a, true);
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r", "a", "a1", "a11", "a2", "b", "c", "c1"}));
    // An expanded leaf is a leaf.
    t.SetExpanded(f.b, true);
    EXPECT_EQ(NextExpandedItem(t, f.b), f.c);
    EXPECT_EQ(NextVisibleItem(t, f.a11), f.a2);

    // PrevVisibleItem is the exact reverse of the visible walk.
    std::vector<ItemHandle> visible;
    for (ItemHandle i = t.FirstRoot(); i; i = NextVisibleItem(t, i))
        visible.push_back(i);
    for (std::size_t k = visible.size() - 1; k > 0; --k)
        EXPECT_EQ(PrevVisibleItem(t, visible[k]), visible[k - 1]) << k;
    EXPECT_FALSE(PrevVisibleItem(t, f.r));
    t.SetExpanded(f.a1, false);
    EXPECT_EQ(PrevVisibleItem(t, f.a2), f.a1);
    t.SetExpanded(f.a, false);
    EXPECT_EQ(PrevVisibleItem(t, f.b), f.a);
}

TEST(ItemTree, ExpandAllAndCollapseRootChildren)
{
    Fixture f;
    ItemTree& t = f.tree;
    ExpandAllItems(t);
    for (ItemHandle i : {f.r, f.a, f.a1, f.c})
        EXPECT_TRUE(t.IsExpanded(i));
    for (ItemHandle i : {f.a11, f.a2, f.b, f.c1})
        EXPECT_FALSE(t.IsExpanded(i)); // leaves are never marked
    CollapseRootChildren(t);
    EXPECT_TRUE(t.IsExpanded(f.r));
    EXPECT_FALSE(t.IsExpanded(f.a));
    EXPECT_FALSE(t.IsExpanded(f.c));
    EXPECT_TRUE(t.IsExpanded(f.a1)); // deeper levels keep their state
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r", "a", "b", "c"}));

    ItemTree empty;
    ExpandAllItems(empty);
    CollapseRootChildren(empty);
    EXPECT_EQ(empty.ItemCount(), 0u);
}

TEST(ItemTree, DeepTreesDoNotRecurse)
{
    ItemTree t;
    ItemHandle parent = kRootLevel;
    ItemHandle first;
    for (int i = 0; i < 200000; ++i) {
        parent = t.InsertItem(parent, "d", 0);
        if (i == 0)
            first = parent;
    }
    ExpandAllItems(t);
    std::size_t n = 0;
    for (ItemHandle i = t.FirstRoot(); i; i = NextExpandedItem(t, i))
        ++n;
    EXPECT_EQ(n, 200000u);
    t.DeleteItem(first);
    EXPECT_EQ(t.ItemCount(), 0u);
}

// A document with records: root "R" and children given as (name, bytes).
struct DocFixture {
    CMorvaneDoc doc;
    std::vector<std::int32_t> kids;
    explicit DocFixture(const std::vector<std::pair<std::string, double>>& children)
    {
        doc.AppendRecord("R", 0, -1, kRootLevel, kImageFolder);
        for (const auto& [name, bytes] : children) {
            const auto i = doc.AppendRecord(name, 1, 0, doc.records[0].treeItem, kImageFolder);
            doc.AddToFolderAndAncestors(i, bytes, bytes + 1, 1);
            kids.push_back(i);
        }
    }
    ItemHandle Root() const { return doc.records[0].treeItem; }
};

TEST(MorvaneDoc, FindRecordByItem)
{
    DocFixture f({{"a", 1}, {"b", 2}});
    CMorvaneDoc& doc = f.doc;
    EXPECT_EQ(doc.FindRecordByItem(0, f.Root()), 0);
    EXPECT_EQ(doc.FindRecordByItem(0, doc.records[2].treeItem), 2);
    EXPECT_EQ(doc.FindRecordByItem(2, doc.records[2].treeItem), 2);
    EXPECT_EQ(doc.FindRecordByItem(3, doc.records[2].treeItem), -1); // before the start
    EXPECT_EQ(doc.FindRecordByItem(0, ItemHandle{}), -1);
    EXPECT_EQ(doc.FindRecordByItem(0, ItemHandle::FromValue(12345)), -1); // foreign
    EXPECT_EQ(doc.tree.Data(doc.records[1].treeItem), doc.records[1].treeItem.Value());

    // An item that is not a record's (inserted by hand) and a deleted item.
    const ItemHandle loose = doc.tree.InsertItem(f.Root(), "loose", 0);
    EXPECT_EQ(doc.FindRecordByItem(0, loose), -1);
    EXPECT_EQ(doc.ShownSizeOfItem(loose), 0.0);
    const ItemHandle a = doc.records[1].treeItem;
    doc.tree.DeleteItem(a);
    EXPECT_EQ(doc.FindRecordByItem(0, a), -1);
    EXPECT_EQ(doc.records.size(), 3u); // the record outlives its item

    // Totals went to the root as well.
    EXPECT_EQ(doc.records[0].totalBytes, 3.0);
    EXPECT_EQ(doc.records[0].allocatedBytes, 5.0);
    EXPECT_EQ(doc.records[0].fileCount, 2);
    EXPECT_EQ(doc.PercentBase(0), 5.0);
    doc.displayByCluster = 0;
    EXPECT_EQ(doc.PercentBase(0), 3.0);
    doc.baseCapacity = 100;
    EXPECT_EQ(doc.PercentBase(1), 100.0);

    doc.ClearRecords();
    EXPECT_TRUE(doc.records.empty());
    EXPECT_EQ(doc.PercentBase(0), 0.0);
    EXPECT_EQ(doc.FindRecordByItem(0, a), -1);
}

TEST(MorvaneDoc, SortByName)
{
    DocFixture f({{"beta", 1}, {"Alpha", 2}, {"alpha", 3}, {"_x", 0}, {"Gamma", 0}, {"ALPHA", 0}, {"日本", 0}, {"b", 0}});
    SortTree(f.doc, SortMode::Name);
    // Letters folded to lower case (so '_' sorts before them); equal folded
    // names by their bytes (upper case first).
    EXPECT_EQ(ChildLabels(f.doc.tree, f.Root()),
              (Strings{"_x", "ALPHA", "Alpha", "alpha", "b", "beta", "Gamma", "日本"}));
    EXPECT_TRUE(NameLess(f.doc.tree, f.doc.records[2].treeItem, f.doc.records[1].treeItem));
    EXPECT_FALSE(NameLess(f.doc.tree, f.doc.records[1].treeItem, f.doc.records[1].treeItem));
}

TEST(MorvaneDoc, SortBySize)
{
    DocFixture f({{"small", 1}, {"big", 100}, {"mid-b", 50}, {"Mid-a", 50}, {"zero", 0}});
    // No record: size 0, below "zero" whose one allocated byte shows.
    const ItemHandle loose = f.doc.tree.InsertItem(f.Root(), "loose", 0);
    SortTree(f.doc, SortMode::Size);
    EXPECT_EQ(ChildLabels(f.doc.tree, f.Root()), (Strings{"big", "Mid-a", "mid-b", "small", "zero", "loose"}));
    EXPECT_TRUE(SizeGreater(f.doc, f.doc.records[2].treeItem, loose));
    // Sizes are compared as shown: allocated (bytes + 1) or plain bytes.
    f.doc.records[1].allocatedBytes = 1000; // "small" is big on disk
    SortTree(f.doc, SortMode::Size);
    EXPECT_EQ(ChildLabels(f.doc.tree, f.Root())[0], "small");
    f.doc.displayByCluster = 0;
    SortTree(f.doc, SortMode::Size);
    EXPECT_EQ(ChildLabels(f.doc.tree, f.Root())[0], "big");
}

TEST(MorvaneDoc, EqualEntriesKeepTheirOrder)
{
    DocFixture f({{"dup", 5}, {"dup", 5}, {"other", 1}});
    const ItemHandle first = f.doc.records[1].treeItem, second = f.doc.records[2].treeItem;
    for (SortMode mode : {SortMode::Name, SortMode::Size}) {
        f.doc.tree.SortChildren(f.Root(), [&](ItemHandle a, ItemHandle) { return a == second; });
        SortTree(f.doc, mode);
        EXPECT_EQ(f.doc.tree.Child(f.Root(), 0), second);
        EXPECT_EQ(f.doc.tree.Child(f.Root(), 1), first);
        f.doc.tree.SortChildren(f.Root(), [&](ItemHandle a, ItemHandle) { return a == first; });
        SortTree(f.doc, mode);
        EXPECT_EQ(f.doc.tree.Child(f.Root(), 0), first);
        EXPECT_EQ(f.doc.tree.Child(f.Root(), 1), second);
    }
}

TEST(ItemTree, SetChildOrderAcceptsOnlyThePresentChildren)
{
    Fixture f;
    ItemTree& t = f.tree;
    t.SetChildOrder(f.r, {f.c, f.a, f.b});
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"c", "a", "b"}));
    EXPECT_EQ(t.Row(f.a), 1u);
    t.SetChildOrder(f.r, {f.c, f.a});       // too short
    t.SetChildOrder(f.r, {f.c, f.a, f.a1}); // a grandchild
    t.SetChildOrder(f.r, {f.c, f.a, f.a});  // one twice, one lost
    t.SetChildOrder(f.b, {});               // a leaf
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"c", "a", "b"}));
}

// The orders written out independently of the code under test: labels with
// ASCII letters in lower case, then the raw bytes; sizes larger first, then
// the labels. Only for the labels the random tree below uses.
std::string Folded(std::string_view label)
{
    std::string out(label);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}
bool InNameOrder(const CMorvaneDoc& doc, ItemHandle x, ItemHandle y)
{
    const std::string_view a = doc.tree.Label(x), b = doc.tree.Label(y);
    return Folded(a) != Folded(b) ? Folded(a) < Folded(b) : a <= b;
}
bool InSizeOrder(const CMorvaneDoc& doc, ItemHandle x, ItemHandle y)
{
    const double a = doc.records[doc.tree.Record(x)].totalBytes, b = doc.records[doc.tree.Record(y)].totalBytes;
    return a != b ? a > b : InNameOrder(doc, x, y);
}

TEST(MorvaneDoc, SortTreeOrdersEveryLevelOfAHandBuiltTree)
{
    // R ─ A (5) ─ z (3)
    //   │       └ Y (2)
    //   ├ b (5)
    //   └ c (9) ─ x (9)
    CMorvaneDoc doc;
    doc.displayByCluster = 0;
    doc.AppendRecord("R", 0, -1, kRootLevel, kImageFolder);
    const auto add = [&doc](const char* name, std::int32_t parent, double bytes) {
        const auto i = doc.AppendRecord(name, static_cast<std::int16_t>(doc.records[parent].depth + 1), parent,
                                        doc.records[parent].treeItem, kImageFolder);
        doc.AddToFolderAndAncestors(i, bytes, 0, 1);
        return i;
    };
    const auto c = add("c", 0, 0);
    const auto b = add("b", 0, 5);
    const auto a = add("A", 0, 0);
    add("Y", a, 2);
    add("z", a, 3);
    add("x", c, 9);
    const ItemHandle root = doc.records[0].treeItem;
    std::vector<std::string> sorted;
    SortTree(doc, SortMode::Size, [&sorted](std::string_view label) { sorted.emplace_back(label); });
    EXPECT_EQ(ChildLabels(doc.tree, root), (Strings{"c", "A", "b"})); // 9, then 5 and 5 by name
    EXPECT_EQ(ChildLabels(doc.tree, doc.records[a].treeItem), (Strings{"z", "Y"}));
    EXPECT_EQ(ChildLabels(doc.tree, doc.records[c].treeItem), (Strings{"x"}));
    EXPECT_EQ(sorted.front(), "R");
    EXPECT_EQ(sorted.size(), 3u); // R, A and c have children
    SortTree(doc, SortMode::Name);
    EXPECT_EQ(ChildLabels(doc.tree, root), (Strings{"A", "b", "c"}));
    EXPECT_EQ(ChildLabels(doc.tree, doc.records[a].treeItem), (Strings{"Y", "z"}));
    EXPECT_EQ(doc.tree.Row(doc.records[b].treeItem), 1u);
}

TEST(MorvaneDoc, SortTreeSortsEveryLevel)
{
    // Random multi-level trees: after sorting, every child list is ordered by
    // the comparator, every row number is right and no item was lost.
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        CMorvaneDoc doc;
        doc.AppendRecord("root", 0, -1, kRootLevel, kImageFolder);
        const int n = 2 + static_cast<int>(rng() % 300);
        for (int i = 1; i < n; ++i) {
            const auto parent = static_cast<std::int32_t>(rng() % i);
            const std::string name = std::string(1, "aBcD"[rng() % 4]) + std::to_string(rng() % 20);
            const auto index = doc.AppendRecord(name, static_cast<std::int16_t>(doc.records[parent].depth + 1), parent,
                                                doc.records[parent].treeItem, kImageFolder);
            doc.AddToFolderAndAncestors(index, static_cast<double>(rng() % 4), 0, 1);
        }
        doc.displayByCluster = 0;
        std::vector<std::string> sorted;
        const SortMode mode = round % 2 ? SortMode::Name : SortMode::Size;
        SortTree(doc, mode, [&sorted](std::string_view label) { sorted.emplace_back(label); });
        std::size_t parents = 0, items = 0;
        for (ItemHandle i = doc.tree.FirstRoot(); i; i = NextTreeItemPreorder(doc.tree, i)) {
            ++items;
            const std::size_t count = doc.tree.ChildCount(i);
            parents += count > 0;
            for (std::size_t r = 0; r < count; ++r) {
                EXPECT_EQ(doc.tree.Row(doc.tree.Child(i, r)), r);
                if (r + 1 < count) {
                    const ItemHandle x = doc.tree.Child(i, r), y = doc.tree.Child(i, r + 1);
                    EXPECT_TRUE(mode == SortMode::Name ? InNameOrder(doc, x, y) : InSizeOrder(doc, x, y))
                        << doc.tree.Label(x) << " before " << doc.tree.Label(y);
                }
            }
        }
        EXPECT_EQ(items, static_cast<std::size_t>(n));
        EXPECT_EQ(sorted.size(), parents);
        ASSERT_FALSE(sorted.empty());
        EXPECT_EQ(sorted.front(), "root");
    }
}

TEST(MorvaneDoc, LargeTreesAreSortedOnSeveralThreadsAlike)
{
    // Large enough for the child lists to be shared out between threads
    // (followed folder by folder, as the window does, or not, as the command
    // line does): every list still ends in order, with right rows and nothing
    // lost, and the calling thread still reports the folders it sorts.
    for (const auto& [n, followed] : {std::pair{150000, true}, std::pair{20000, false}}) {
        std::mt19937 rng(11);
        CMorvaneDoc doc;
        doc.AppendRecord("root", 0, -1, kRootLevel, kImageFolder);
        for (int i = 1; i < n; ++i) {
            // Mostly shallow and wide, some long chains.
            const auto parent = static_cast<std::int32_t>(i % 7 == 0 ? i - 1 : rng() % std::min(i, n / 7));
            const std::string name = std::string(1, "aBcD"[rng() % 4]) + std::to_string(rng() % 50);
            const auto index = doc.AppendRecord(name, static_cast<std::int16_t>(std::min(doc.records[parent].depth + 1, 30000)),
                                                parent, doc.records[parent].treeItem, kImageFolder);
            doc.AddToFolderAndAncestors(index, static_cast<double>(rng() % 5), 0, 1);
        }
        doc.displayByCluster = 0;
        for (SortMode mode : {SortMode::Size, SortMode::Name, SortMode::Name}) {
            std::size_t reported = 0;
            if (followed)
                SortTree(doc, mode, [&reported](std::string_view) { ++reported; });
            else
                SortTree(doc, mode);
            std::size_t parents = 0, items = 0, misplaced = 0, unordered = 0;
            for (ItemHandle i = doc.tree.FirstRoot(); i; i = NextTreeItemPreorder(doc.tree, i)) {
                ++items;
                const std::size_t count = doc.tree.ChildCount(i);
                parents += count > 0;
                for (std::size_t r = 0; r < count; ++r) {
                    misplaced += doc.tree.Row(doc.tree.Child(i, r)) != r;
                    if (r + 1 < count) {
                        const ItemHandle x = doc.tree.Child(i, r), y = doc.tree.Child(i, r + 1);
                        unordered += mode == SortMode::Name ? NameLess(doc.tree, y, x) : SizeGreater(doc, y, x);
                    }
                }
            }
            EXPECT_EQ(items, static_cast<std::size_t>(n)) << n;
            EXPECT_EQ(misplaced, 0u) << n;
            EXPECT_EQ(unordered, 0u) << n;
            if (followed) {
                EXPECT_GT(reported, 0u);
                EXPECT_LE(reported, parents);
            }
        }
    }
}

} // namespace
} // namespace morvane
