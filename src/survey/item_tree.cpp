#include "survey/item_tree.h"

#include <algorithm>

namespace morvane {

ItemHandle ItemTree::insertItem(ItemHandle parent, std::string_view label, int image, std::int32_t record)
{
    return insertItem(parent, m_names.add(label), image, record);
}

ItemHandle ItemTree::insertItem(ItemHandle parent, NameRef label, int image, std::int32_t record)
{
    Item item;
    item.label = label;
    item.parent = parent.value();
    item.record = record;
    item.image = static_cast<std::uint8_t>(image);
    m_items.push_back(item);
    const auto value = static_cast<std::uint32_t>(m_items.size());

    std::vector<std::uint32_t>* siblings;
    if (!parent) {
        siblings = &m_rootChildren;
    } else {
        Item& p = at(parent);
        if (!p.children) {
            m_childLists.emplace_back();
            p.children = static_cast<std::uint32_t>(m_childLists.size());
        }
        siblings = &m_childLists[p.children - 1];
    }
    m_items.back().row = static_cast<std::uint32_t>(siblings->size());
    siblings->push_back(value);
    ++m_live;
    return ItemHandle::fromValue(value);
}

std::vector<std::uint32_t>* ItemTree::childList(ItemHandle item)
{
    if (!item)
        return &m_rootChildren;
    const Item& i = at(item);
    return i.children ? &m_childLists[i.children - 1] : nullptr;
}

const std::vector<std::uint32_t>* ItemTree::childList(ItemHandle item) const
{
    return const_cast<ItemTree*>(this)->childList(item);
}

void ItemTree::deleteItem(ItemHandle item)
{
    if (!isValid(item))
        return;
    std::vector<std::uint32_t>* siblings = childList(parent(item));
    const std::uint32_t row = at(item).row;
    siblings->erase(siblings->begin() + row);
    for (std::size_t r = row; r < siblings->size(); ++r)
        m_items[(*siblings)[r] - 1].row = static_cast<std::uint32_t>(r);

    // Mark the whole subtree deleted, iteratively (trees may be very deep).
    std::vector<std::uint32_t> pending{item.value()};
    while (!pending.empty()) {
        const ItemHandle h = ItemHandle::fromValue(pending.back());
        pending.pop_back();
        Item& i = at(h);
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

void ItemTree::clear()
{
    m_items.clear();
    m_childLists.clear();
    m_rootChildren.clear();
    m_rootChildren.shrink_to_fit();
    m_names.clear();
    m_selected = {};
    m_live = 0;
}

bool ItemTree::isValid(ItemHandle item) const
{
    return item && item.value() <= m_items.size() && !(at(item).flags & kDeleted);
}

std::size_t ItemTree::childCount(ItemHandle item) const
{
    const auto* list = childList(item);
    return list ? list->size() : 0;
}

ItemHandle ItemTree::child(ItemHandle item, std::size_t row) const
{
    const auto* list = childList(item);
    return list && row < list->size() ? ItemHandle::fromValue((*list)[row]) : ItemHandle{};
}

ItemHandle ItemTree::nextSibling(ItemHandle item) const
{
    return child(parent(item), row(item) + 1);
}

ItemHandle ItemTree::prevSibling(ItemHandle item) const
{
    const std::size_t r = row(item);
    return r ? child(parent(item), r - 1) : ItemHandle{};
}

int ItemTree::depth(ItemHandle item) const
{
    int d = 0;
    for (ItemHandle p = parent(item); p; p = parent(p))
        ++d;
    return d;
}

void ItemTree::setExpanded(ItemHandle item, bool expanded)
{
    Item& i = at(item);
    i.flags = static_cast<std::uint8_t>(expanded ? (i.flags | kExpanded) : (i.flags & ~kExpanded));
}

void ItemTree::sortChildren(ItemHandle item, const std::function<bool(ItemHandle, ItemHandle)>& less)
{
    std::vector<std::uint32_t>* list = childList(item);
    if (!list || list->size() < 2)
        return;
    std::stable_sort(list->begin(), list->end(), [&](std::uint32_t a, std::uint32_t b) {
        return less(ItemHandle::fromValue(a), ItemHandle::fromValue(b));
    });
    for (std::size_t r = 0; r < list->size(); ++r)
        m_items[(*list)[r] - 1].row = static_cast<std::uint32_t>(r);
}

void ItemTree::setChildOrder(ItemHandle item, const std::vector<ItemHandle>& order)
{
    std::vector<std::uint32_t>* list = childList(item);
    if (!list || list->size() != order.size())
        return;
    std::vector<bool> seen(order.size());
    for (ItemHandle h : order) {
        if (!isValid(h) || !(parent(h) == item) || seen[row(h)])
            return;
        seen[row(h)] = true;
    }
    for (std::size_t r = 0; r < order.size(); ++r) {
        (*list)[r] = order[r].value();
        at(order[r]).row = static_cast<std::uint32_t>(r);
    }
}

namespace {
// The item after the whole subtree of `item`: its next sibling, or the next
// sibling of the nearest ancestor that has one.
ItemHandle NextAfterSubtree(const ItemTree& tree, ItemHandle item)
{
    for (ItemHandle i = item; i; i = tree.parent(i))
        if (ItemHandle s = tree.nextSibling(i))
            return s;
    return {};
}
} // namespace

ItemHandle NextTreeItemPreorder(const ItemTree& tree, ItemHandle item)
{
    if (ItemHandle c = tree.firstChild(item))
        return c;
    return NextAfterSubtree(tree, item);
}

ItemHandle NextExpandedItem(const ItemTree& tree, ItemHandle item)
{
    if (tree.isExpanded(item))
        if (ItemHandle c = tree.firstChild(item))
            return c;
    return NextAfterSubtree(tree, item);
}

ItemHandle NextVisibleItem(const ItemTree& tree, ItemHandle item)
{
    return NextExpandedItem(tree, item);
}

ItemHandle PrevVisibleItem(const ItemTree& tree, ItemHandle item)
{
    ItemHandle prev = tree.prevSibling(item);
    if (!prev)
        return tree.parent(item);
    while (tree.isExpanded(prev) && tree.hasChildren(prev))
        prev = tree.child(prev, tree.childCount(prev) - 1);
    return prev;
}

void ExpandAllItems(ItemTree& tree)
{
    for (ItemHandle i = tree.firstRoot(); i; i = NextTreeItemPreorder(tree, i))
        if (tree.hasChildren(i))
            tree.setExpanded(i, true);
}

void CollapseRootChildren(ItemTree& tree)
{
    const ItemHandle root = tree.firstRoot();
    if (!root)
        return;
    for (std::size_t r = 0, n = tree.childCount(root); r < n; ++r) {
        const ItemHandle c = tree.child(root, r);
        if (tree.hasChildren(c))
            tree.setExpanded(c, false);
    }
}

} // namespace morvane
