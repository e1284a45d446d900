// A sort asked to stop: it returns at once, and the tree it leaves has every
// item under its parent with consistent rows, ordered only as far as it got.
#include "survey/morvane_doc.h"
#include "survey/item_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

using Strings = std::vector<std::string>;

Strings Labels(const ItemTree& tree, ItemHandle parent)
{
    Strings out;
    for (std::size_t r = 0; r < tree.ChildCount(parent); ++r) {
        const ItemHandle c = tree.Child(parent, r);
        EXPECT_EQ(tree.Row(c), r);
        EXPECT_EQ(tree.Parent(c), parent);
        out.emplace_back(tree.Label(c));
    }
    return out;
}

struct StopCase {
    int foldersBeforeStop; // the stop request says yes from this question on
    bool complete;
    Strings root, b, a;    // the orders left behind
};

class SortStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(SortStop, LeavesAConsistentPartlySortedTree)
{
    const StopCase& c = GetParam();
    // root -> b (y, x), a (y, x), in that order; sorted by name the folders
    // are taken root, a, b.
    CMorvaneDoc doc;
    doc.AppendRecord("root", 0, -1, kRootLevel, kImageFolder);
    for (const char* top : {"b", "a"}) {
        const auto index = doc.AppendRecord(top, 1, 0, doc.records[0].treeItem, kImageFolder);
        for (const char* leaf : {"y", "x"})
            doc.AppendRecord(leaf, 2, index, doc.records[static_cast<std::size_t>(index)].treeItem, kImageFolder);
    }
    const ItemHandle root = doc.records[0].treeItem, b = doc.records[1].treeItem, a = doc.records[4].treeItem;
    int asked = 0;
    Strings sorted;
    const bool complete = SortTree(
        doc, SortMode::Name, [&sorted](std::string_view label) { sorted.emplace_back(label); },
        [&] { return asked++ >= c.foldersBeforeStop; });
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(sorted.size(), std::size_t(std::min(c.foldersBeforeStop, 3)));
    EXPECT_EQ(Labels(doc.tree, root), c.root);
    EXPECT_EQ(Labels(doc.tree, b), c.b);
    EXPECT_EQ(Labels(doc.tree, a), c.a);
    EXPECT_EQ(doc.tree.ItemCount(), 7u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SortStop,
                         ::testing::Values(StopCase{0, false, {"b", "a"}, {"y", "x"}, {"y", "x"}},
                                           StopCase{1, false, {"a", "b"}, {"y", "x"}, {"y", "x"}},
                                           StopCase{2, false, {"a", "b"}, {"y", "x"}, {"x", "y"}},
                                           StopCase{3, true, {"a", "b"}, {"x", "y"}, {"x", "y"}}));

} // namespace
} // namespace morvane
