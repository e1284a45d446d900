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
    for (ItemHandle i = tree.firstRoot(); i; i = next(tree, i))
        out.emplace_back(tree.label(i));
    return out;
}

std::vector<std::string> ChildLabels(const ItemTree& tree, ItemHandle parent)
{
    std::vector<std::string> out;
    for (std::size_t r = 0; r < tree.childCount(parent); ++r)
        out.emplace_back(tree.label(tree.child(parent, r)));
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
        r = tree.insertItem(kRootLevel, "r", 0);
        a = tree.insertItem(r, "a", 0);
        a1 = tree.insertItem(a, "a1", 0);
        a11 = tree.insertItem(a1, "a11", 10);
        a2 = tree.insertItem(a, "a2", 0);
        b = tree.insertItem(r, "b", 0);
        c = tree.insertItem(r, "c", 0);
        c1 = tree.insertItem(c, "c1", 0);
    }
};

TEST(ItemTree, InsertRowsSiblingsAndDepth)
{
    Fixture f;
    ItemTree& t = f.tree;
    EXPECT_EQ(t.itemCount(), 8u);
    EXPECT_EQ(t.firstRoot(), f.r);
    EXPECT_EQ(t.childCount(kRootLevel), 1u);
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"a", "b", "c"}));
    EXPECT_EQ(t.row(f.c), 2u);
    EXPECT_EQ(t.parent(f.a11), f.a1);
    EXPECT_FALSE(t.parent(f.r));
    EXPECT_EQ(t.nextSibling(f.a), f.b);
    EXPECT_FALSE(t.nextSibling(f.c));
    EXPECT_FALSE(t.nextSibling(f.r));
    EXPECT_EQ(t.prevSibling(f.b), f.a);
    EXPECT_FALSE(t.prevSibling(f.a));
    EXPECT_EQ(t.depth(f.r), 0);
    EXPECT_EQ(t.depth(f.a11), 3);
    EXPECT_TRUE(t.hasChildren(f.a1));
    EXPECT_FALSE(t.hasChildren(f.b));
    EXPECT_FALSE(t.firstChild(f.b));
    EXPECT_FALSE(t.child(f.r, 3));
    EXPECT_EQ(t.image(f.a11), 10);
    EXPECT_EQ(t.label(f.a11), "a11");
    EXPECT_FALSE(t.isExpanded(f.a));
    t.setExpanded(f.a, true);
    EXPECT_TRUE(t.isExpanded(f.a));
    t.setExpanded(f.a, false);
    EXPECT_FALSE(t.isExpanded(f.a));
    EXPECT_FALSE(t.isValid(ItemHandle{}));
    EXPECT_FALSE(t.isValid(ItemHandle::fromValue(999)));
}

TEST(ItemTree, DeleteRemovesTheSubtreeAndRenumbersRows)
{
    Fixture f;
    ItemTree& t = f.tree;
    t.select(f.a11);
    t.deleteItem(f.a);
    EXPECT_EQ(t.itemCount(), 4u);
    for (ItemHandle gone : {f.a, f.a1, f.a11, f.a2})
        EXPECT_FALSE(t.isValid(gone));
    EXPECT_FALSE(t.selected()); // the selection went with its item
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"b", "c"}));
    EXPECT_EQ(t.row(f.b), 0u);
    EXPECT_EQ(t.row(f.c), 1u);
    EXPECT_FALSE(t.prevSibling(f.b));
    t.deleteItem(f.a); // a second delete is harmless
    EXPECT_EQ(t.itemCount(), 4u);

    // New items after a delete get fresh handles; the old ones stay invalid.
    const ItemHandle d = t.insertItem(f.r, "d", 0);
    EXPECT_FALSE(t.isValid(f.a));
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"b", "c", "d"}));
    EXPECT_EQ(t.row(d), 2u);

    t.clear();
    EXPECT_EQ(t.itemCount(), 0u);
    EXPECT_FALSE(t.firstRoot());
    EXPECT_FALSE(t.isValid(f.r));
}

TEST(ItemTree, Walks)
{
    Fixture f;
    ItemTree& t = f.tree;
    EXPECT_EQ(Labels(t, NextTreeItemPreorder), (Strings{"r", "a", "a1", "a11", "a2", "b", "c", "c1"}));
    // Nothing expanded: the walk shows the root only.
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r"}));
    t.setExpanded(f.r, true);
    t.setExpanded(f.c, true);
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r", "a", "b", "c", "c1"}));
    // An expanded flag on an item whose parent is collapsed shows nothing.
    t.setExpanded(f.a1, true);
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r", "a", "b", "c", "c1"}));
    t.setExpanded(f.a, true);
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r", "a", "a1", "a11", "a2", "b", "c", "c1"}));
    // An expanded leaf is a leaf.
    t.setExpanded(f.b, true);
    EXPECT_EQ(NextExpandedItem(t, f.b), f.c);
    EXPECT_EQ(NextVisibleItem(t, f.a11), f.a2);

    // PrevVisibleItem is the exact reverse of the visible walk.
    std::vector<ItemHandle> visible;
    for (ItemHandle i = t.firstRoot(); i; i = NextVisibleItem(t, i))
        visible.push_back(i);
    for (std::size_t k = visible.size() - 1; k > 0; --k)
        EXPECT_EQ(PrevVisibleItem(t, visible[k]), visible[k - 1]) << k;
    EXPECT_FALSE(PrevVisibleItem(t, f.r));
    t.setExpanded(f.a1, false);
    EXPECT_EQ(PrevVisibleItem(t, f.a2), f.a1);
    t.setExpanded(f.a, false);
    EXPECT_EQ(PrevVisibleItem(t, f.b), f.a);
}

TEST(ItemTree, ExpandAllAndCollapseRootChildren)
{
    Fixture f;
    ItemTree& t = f.tree;
    ExpandAllItems(t);
    for (ItemHandle i : {f.r, f.a, f.a1, f.c})
        EXPECT_TRUE(t.isExpanded(i));
    for (ItemHandle i : {f.a11, f.a2, f.b, f.c1})
        EXPECT_FALSE(t.isExpanded(i)); // leaves are never marked
    CollapseRootChildren(t);
    EXPECT_TRUE(t.isExpanded(f.r));
    EXPECT_FALSE(t.isExpanded(f.a));
    EXPECT_FALSE(t.isExpanded(f.c));
    EXPECT_TRUE(t.isExpanded(f.a1)); // deeper levels keep their state
    EXPECT_EQ(Labels(t, NextExpandedItem), (Strings{"r", "a", "b", "c"}));

    ItemTree empty;
    ExpandAllItems(empty);
    CollapseRootChildren(empty);
    EXPECT_EQ(empty.itemCount(), 0u);
}

TEST(ItemTree, DeepTreesDoNotRecurse)
{
    ItemTree t;
    ItemHandle parent = kRootLevel;
    ItemHandle first;
    for (int i = 0; i < 200000; ++i) {
        parent = t.insertItem(parent, "d", 0);
        if (i == 0)
            first = parent;
    }
    ExpandAllItems(t);
    std::size_t n = 0;
    for (ItemHandle i = t.firstRoot(); i; i = NextExpandedItem(t, i))
        ++n;
    EXPECT_EQ(n, 200000u);
    t.deleteItem(first);
    EXPECT_EQ(t.itemCount(), 0u);
}

// A document with records: root "R" and children given as (name, bytes).
struct DocFixture {
    CMorvaneDoc doc;
    std::vector<std::int32_t> kids;
    explicit DocFixture(const std::vector<std::pair<std::string, double>>& children)
    {
        doc.appendRecord("R", 0, -1, kRootLevel, kImageFolder);
        for (const auto& [name, bytes] : children) {
            const auto i = doc.appendRecord(name, 1, 0, doc.records[0].treeItem, kImageFolder);
            doc.addToFolderAndAncestors(i, bytes, bytes + 1, 1);
            kids.push_back(i);
        }
    }
    ItemHandle root() const { return doc.records[0].treeItem; }
};

TEST(MorvaneDoc, FindRecordByItem)
{
    DocFixture f({{"a", 1}, {"b", 2}});
    CMorvaneDoc& doc = f.doc;
    EXPECT_EQ(doc.FindRecordByItem(0, f.root()), 0);
    EXPECT_EQ(doc.FindRecordByItem(0, doc.records[2].treeItem), 2);
    EXPECT_EQ(doc.FindRecordByItem(2, doc.records[2].treeItem), 2);
    EXPECT_EQ(doc.FindRecordByItem(3, doc.records[2].treeItem), -1); // before the start
    EXPECT_EQ(doc.FindRecordByItem(0, ItemHandle{}), -1);
    EXPECT_EQ(doc.FindRecordByItem(0, ItemHandle::fromValue(12345)), -1); // foreign
    EXPECT_EQ(doc.tree.data(doc.records[1].treeItem), doc.records[1].treeItem.value());

    // An item that is not a record's (inserted by hand) and a deleted item.
    const ItemHandle loose = doc.tree.insertItem(f.root(), "loose", 0);
    EXPECT_EQ(doc.FindRecordByItem(0, loose), -1);
    EXPECT_EQ(doc.shownSizeOfItem(loose), 0.0);
    const ItemHandle a = doc.records[1].treeItem;
    doc.tree.deleteItem(a);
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
    EXPECT_EQ(ChildLabels(f.doc.tree, f.root()),
              (Strings{"_x", "ALPHA", "Alpha", "alpha", "b", "beta", "Gamma", "日本"}));
    EXPECT_TRUE(NameLess(f.doc.tree, f.doc.records[2].treeItem, f.doc.records[1].treeItem));
    EXPECT_FALSE(NameLess(f.doc.tree, f.doc.records[1].treeItem, f.doc.records[1].treeItem));
}

TEST(MorvaneDoc, SortBySize)
{
    DocFixture f({{"small", 1}, {"big", 100}, {"mid-b", 50}, {"Mid-a", 50}, {"zero", 0}});
    // No record: size 0, below "zero" whose one allocated byte shows.
    const ItemHandle loose = f.doc.tree.insertItem(f.root(), "loose", 0);
    SortTree(f.doc, SortMode::Size);
    EXPECT_EQ(ChildLabels(f.doc.tree, f.root()), (Strings{"big", "Mid-a", "mid-b", "small", "zero", "loose"}));
    EXPECT_TRUE(SizeGreater(f.doc, f.doc.records[2].treeItem, loose));
    // Sizes are compared as shown: allocated (bytes + 1) or plain bytes.
    f.doc.records[1].allocatedBytes = 1000; // "small" is big on disk
    SortTree(f.doc, SortMode::Size);
    EXPECT_EQ(ChildLabels(f.doc.tree, f.root())[0], "small");
    f.doc.displayByCluster = 0;
    SortTree(f.doc, SortMode::Size);
    EXPECT_EQ(ChildLabels(f.doc.tree, f.root())[0], "big");
}

TEST(MorvaneDoc, EqualEntriesKeepTheirOrder)
{
    DocFixture f({{"dup", 5}, {"dup", 5}, {"other", 1}});
    const ItemHandle first = f.doc.records[1].treeItem, second = f.doc.records[2].treeItem;
    for (SortMode mode : {SortMode::Name, SortMode::Size}) {
        f.doc.tree.sortChildren(f.root(), [&](ItemHandle a, ItemHandle) { return a == second; });
        SortTree(f.doc, mode);
        EXPECT_EQ(f.doc.tree.child(f.root(), 0), second);
        EXPECT_EQ(f.doc.tree.child(f.root(), 1), first);
        f.doc.tree.sortChildren(f.root(), [&](ItemHandle a, ItemHandle) { return a == first; });
        SortTree(f.doc, mode);
        EXPECT_EQ(f.doc.tree.child(f.root(), 0), first);
        EXPECT_EQ(f.doc.tree.child(f.root(), 1), second);
    }
}

TEST(ItemTree, SetChildOrderAcceptsOnlyThePresentChildren)
{
    Fixture f;
    ItemTree& t = f.tree;
    t.setChildOrder(f.r, {f.c, f.a, f.b});
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"c", "a", "b"}));
    EXPECT_EQ(t.row(f.a), 1u);
    t.setChildOrder(f.r, {f.c, f.a});       // too short
    t.setChildOrder(f.r, {f.c, f.a, f.a1}); // a grandchild
    t.setChildOrder(f.r, {f.c, f.a, f.a});  // one twice, one lost
    t.setChildOrder(f.b, {});               // a leaf
    EXPECT_EQ(ChildLabels(t, f.r), (Strings{"c", "a", "b"}));
}

TEST(MorvaneDoc, SortTreeSortsEveryLevel)
{
    // Random multi-level trees: after sorting, every child list is ordered by
    // the comparator, every row number is right and no item was lost.
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        CMorvaneDoc doc;
        doc.appendRecord("root", 0, -1, kRootLevel, kImageFolder);
        const int n = 2 + static_cast<int>(rng() % 300);
        for (int i = 1; i < n; ++i) {
            const auto parent = static_cast<std::int32_t>(rng() % i);
            const std::string name = std::string(1, "aBcD"[rng() % 4]) + std::to_string(rng() % 20);
            const auto index = doc.appendRecord(name, static_cast<std::int16_t>(doc.records[parent].depth + 1), parent,
                                                doc.records[parent].treeItem, kImageFolder);
            doc.addToFolderAndAncestors(index, static_cast<double>(rng() % 4), 0, 1);
        }
        doc.displayByCluster = 0;
        std::vector<std::string> sorted;
        const SortMode mode = round % 2 ? SortMode::Name : SortMode::Size;
        SortTree(doc, mode, [&sorted](std::string_view label) { sorted.emplace_back(label); });
        std::size_t parents = 0, items = 0;
        for (ItemHandle i = doc.tree.firstRoot(); i; i = NextTreeItemPreorder(doc.tree, i)) {
            ++items;
            const std::size_t count = doc.tree.childCount(i);
            parents += count > 0;
            for (std::size_t r = 0; r < count; ++r) {
                EXPECT_EQ(doc.tree.row(doc.tree.child(i, r)), r);
                if (r + 1 < count) {
                    const ItemHandle x = doc.tree.child(i, r), y = doc.tree.child(i, r + 1);
                    EXPECT_FALSE(mode == SortMode::Name ? NameLess(doc.tree, y, x) : SizeGreater(doc, y, x));
                }
            }
        }
        EXPECT_EQ(items, static_cast<std::size_t>(n));
        EXPECT_EQ(sorted.size(), parents);
        ASSERT_FALSE(sorted.empty());
        EXPECT_EQ(sorted.front(), "root");
    }
}

} // namespace
} // namespace morvane
