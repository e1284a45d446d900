#include "survey/item_tree.h"

#include <algorithm>

namespace morvane {

ItemHandle ItemTree::InsertItem(ItemHandle parent, std::string_view label, int image, std::int32_t record)
{
    return InsertItem(parent, m_names.Add(label), image, record);
}

ItemHandle ItemTree::InsertItem(ItemHandle parent, NameRef label, int image, std::int32_t record)
{
    Item item;
    item.label = label;
    item.parent = parent.Value();
    item.record = record;
    item.image = static_cast<std::uint8_t>(image);
    m_items.push_back(item);
    const auto value = static_cast<std::uint32_t>(m_items.size());

    std::vector<std::uint32_t>* siblings;
    if (!parent) {
        siblings = &m_rootChildren;
    } else {
        Item& p = At(parent);
        if (!p.children) {
            m_childLists.emplace_back();
            p.children = static_cast<std::uint32_t>(m_childLists.size());
        }
        siblings = &m_childLists[p.children - 1];
    }
    m_items.back().row = static_cast<std::uint32_t>(siblings->size());
    siblings->push_back(value);
    ++m_live;
    return ItemHandle::FromValue(value);
}

void ItemTree::DeleteItem(ItemHandle item)
{
    if (!IsValid(item))
        return;
    std::vector<std::uint32_t>* siblings = ChildList(Parent(item));
    const std::uint32_t row = At(item).row;
    siblings->erase(siblings->begin() + row);
    for (std::size_t r = row; r < siblings->size(); ++r)
        m_items[(*siblings)[r] - 1].row = static_cast<std::uint32_t>(r);

    // Mark the whole subtree deleted, iteratively (trees may be very deep).
    std::vector<std::uint32_t> pending{item.Value()};
    while (!pending.empty()) {
        const ItemHandle h = ItemHandle::FromValue(pending.back());
        pending.pop_back();
        Item& i = At(h);
        i.flags |= kDeleted;
        --m_live;
        if (m_selected == h)
            m_selected = {};
        if (i.children) {
            auto& list = m_childLists[i.children - 1];
            pending.insert(pending.end(), list.begin(), list.end());
            list.clear();
            list.shrink_to_fit();
        }
    }
}

void ItemTree::Clear()
{
    m_items.clear();
    m_childLists.clear();
    m_rootChildren.clear();
    m_rootChildren.shrink_to_fit();
    m_names.Clear();
    m_selected = {};
    m_live = 0;
}

ItemHandle ItemTree::NextSibling(ItemHandle item) const
{
    return Child(Parent(item), Row(item) + 1);
}

ItemHandle ItemTree::PrevSibling(ItemHandle item) const
{
    const std::size_t r = Row(item);
    return r ? Child(Parent(item), r - 1) : ItemHandle{};
}

int ItemTree::Depth(ItemHandle item) const
{
    int d = 0;
    for (ItemHandle p = Parent(item); p; p = Parent(p))
        ++d;
    return d;
}

void ItemTree::SetExpanded(ItemHandle item, bool expanded)
{
    Item& i = At(item);
    i.flags = static_cast<std::uint8_t>(expanded ? (i.flags | kExpanded) : (i.flags & ~kExpanded));
}

void ItemTree::SortChildren(ItemHandle item, const std::function<bool(ItemHandle, ItemHandle)>& less)
{
    std::vector<std::uint32_t>* list = ChildList(item);
    if (!list || list->size() < 2)
        return;
    std::stable_sort(list->begin(), list->end(), [&](std::uint32_t a, std::uint32_t b) {
        return less(ItemHandle::FromValue(a), ItemHandle::FromValue(b));
    });
    for (std::size_t r = 0; r < list->size(); ++r)
        m_items[(*list)[r] - 1].row = static_cast<std::uint32_t>(r);
}

void ItemTree::SetChildOrder(ItemHandle item, const std::vector<ItemHandle>& order)
{
    std::vector<std::uint32_t>* list = ChildList(item);
    if (!list || list->size() != order.size())
        return;
    std::vector<bool> seen(order.size());
    for (ItemHandle h : order) {
        if (!IsValid(h) || !(Parent(h) == item) || seen[Row(h)])
            return;
        seen[Row(h)] = true;
    }
    for (std::size_t r = 0; r < order.size(); ++r) {
        (*list)[r] = order[r].Value();
        At(order[r]).row = static_cast<std::uint32_t>(r);
    }
}

namespace {
// The item after the whole subtree of `item`: its next sibling, or the next
// sibling of the nearest ancestor that has one.
ItemHandle NextAfterSubtree(const ItemTree& tree, ItemHandle item)
{
    for (ItemHandle i = item; i; i = tree.Parent(i))
        if (ItemHandle s = tree.NextSibling(i))
            return s;
    return {};
}
} // namespace

ItemHandle NextTreeItemPreorder(const ItemTree& tree, ItemHandle item)
{
    if (ItemHandle c = tree.FirstChild(item))
        return c;
    return NextAfterSubtree(tree, item);
}

ItemHandle NextExpandedItem(const ItemTree& tree, ItemHandle item)
{
    if (tree.IsExpanded(item))
        if (ItemHandle c = tree.FirstChild(item))
            return c;
    return NextAfterSubtree(tree, item);
}

ItemHandle NextVisibleItem(const ItemTree& tree, ItemHandle item)
{
    return NextExpandedItem(tree, item);
}

ItemHandle PrevVisibleItem(const ItemTree& tree, ItemHandle item)
{
    ItemHandle prev = tree.PrevSibling(item);
    if (!prev)
        return tree.Parent(item);
    while (tree.IsExpanded(prev) && tree.HasChildren(prev))
        prev = tree.Child(prev, tree.ChildCount(prev) - 1);
    return prev;
}

void ExpandAllItems(ItemTree& tree)
{
    for (ItemHandle i = tree.FirstRoot(); i; i = NextTreeItemPreorder(tree, i))
        if (tree.HasChildren(i))
            tree.SetExpanded(i, true);
}

void CollapseRootChildren(ItemTree& tree)
{
    const ItemHandle root = tree.FirstRoot();
    if (!root)
        return;
    for (std::size_t r = 0, n = tree.ChildCount(root); r < n; ++r) {
        const ItemHandle c = tree.Child(root, r);
        if (tree.HasChildren(c))
            tree.SetExpanded(c, false);
    }
}

} // namespace morvane
