#pragma once
// The folder tree as the tree control holds it: items with a label, an image,
// a data word, a parent, children in order, and expanded / selected flags.
// The scanner fills it, the main window shows it through a Qt model, and the
// reports walk it. Plain data, owned by one thread at a time.
//
// Item handles are opaque. Every lookup is O(1): an item knows its parent,
// its row among its siblings and its children.
#include "common/chunked_vector.h"
#include "common/string_pool.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace morvane {

class ItemHandle {
public:
    constexpr ItemHandle() = default;
    constexpr explicit operator bool() const { return m_value != 0; }
    constexpr bool operator==(const ItemHandle&) const = default;
    // The raw value, for the data word and for hashing; 0 for none.
    constexpr std::uint32_t value() const { return m_value; }
    static constexpr ItemHandle fromValue(std::uint32_t v) { ItemHandle h; h.m_value = v; return h; }

private:
    std::uint32_t m_value = 0; // item index + 1
};

// The parent to insert top-level items under (the control's root level).
inline constexpr ItemHandle kRootLevel{};

class ItemTree {
public:
    ItemTree() = default;
    ItemTree(ItemTree&&) noexcept = default;
    ItemTree& operator=(ItemTree&&) noexcept = default;

    // Inserts an item as the last child of `parent` (kRootLevel for the top).
    ItemHandle insertItem(ItemHandle parent, NameRef label, int image, std::int32_t record = -1);
    ItemHandle insertItem(ItemHandle parent, std::string_view label, int image, std::int32_t record = -1);
    // Deletes the item and its subtree. Handles of deleted items stay invalid.
    void deleteItem(ItemHandle item);
    // Deletes every item and every name.
    void clear();

    bool isValid(ItemHandle item) const;
    std::size_t itemCount() const { return m_live; }

    std::string_view label(ItemHandle item) const { return m_names.get(at(item).label); }
    NameRef labelRef(ItemHandle item) const { return at(item).label; }
    int image(ItemHandle item) const { return at(item).image; }
    void setImage(ItemHandle item, int image) { at(item).image = static_cast<std::uint8_t>(image); }
    std::uint32_t data(ItemHandle item) const { return at(item).data; }
    void setData(ItemHandle item, std::uint32_t data) { at(item).data = data; }
    std::int32_t record(ItemHandle item) const { return at(item).record; }
    void setRecord(ItemHandle item, std::int32_t record) { at(item).record = record; }

    ItemHandle parent(ItemHandle item) const { return ItemHandle::fromValue(at(item).parent); }
    // kRootLevel asks for the top-level items.
    std::size_t childCount(ItemHandle item) const;
    ItemHandle child(ItemHandle item, std::size_t row) const;
    ItemHandle firstChild(ItemHandle item) const { return childCount(item) ? child(item, 0) : ItemHandle{}; }
    bool hasChildren(ItemHandle item) const { return childCount(item) != 0; }
    std::size_t row(ItemHandle item) const { return at(item).row; }
    ItemHandle nextSibling(ItemHandle item) const;
    ItemHandle prevSibling(ItemHandle item) const;
    ItemHandle firstRoot() const { return firstChild(kRootLevel); }
    int depth(ItemHandle item) const;

    bool isExpanded(ItemHandle item) const { return at(item).flags & kExpanded; }
    void setExpanded(ItemHandle item, bool expanded);
    ItemHandle selected() const { return m_selected; }
    void select(ItemHandle item) { m_selected = item; }

    // Reorders the children of `item` (kRootLevel: the top level) by `less`,
    // stably. The comparator receives item handles.
    void sortChildren(ItemHandle item, const std::function<bool(ItemHandle, ItemHandle)>& less);
    // Puts the children of `item` in the order given, which must hold exactly
    // its present children; anything else leaves the order unchanged.
    void setChildOrder(ItemHandle item, const std::vector<ItemHandle>& order);

    StringPool& names() { return m_names; }
    const StringPool& names() const { return m_names; }

private:
    enum : std::uint8_t { kExpanded = 1, kDeleted = 2 };
    struct Item {
        NameRef label;
        std::uint32_t parent = 0;   // handle value, 0 = root level
        std::uint32_t row = 0;      // position among its siblings
        std::uint32_t children = 0; // index into m_childLists + 1, 0 = none yet
        std::int32_t record = -1;
        std::uint32_t data = 0;
        std::uint8_t image = 0;
        std::uint8_t flags = 0;
    };
    Item& at(ItemHandle h) { return m_items[h.value() - 1]; }
    const Item& at(ItemHandle h) const { return m_items[h.value() - 1]; }
    std::vector<std::uint32_t>* childList(ItemHandle item);
    const std::vector<std::uint32_t>* childList(ItemHandle item) const;

    StringPool m_names;
    ChunkedVector<Item> m_items;
    ChunkedVector<std::vector<std::uint32_t>, 10> m_childLists;
    std::vector<std::uint32_t> m_rootChildren;
    ItemHandle m_selected;
    std::size_t m_live = 0;
};

// Walks in the orders the views and reports use. Each returns none at the end.
// Depth-first pre-order over every item.
ItemHandle NextTreeItemPreorder(const ItemTree& tree, ItemHandle item);
// Display order over the items whose ancestors are all expanded.
ItemHandle NextExpandedItem(const ItemTree& tree, ItemHandle item);
// The item shown on the row below (the same walk as NextExpandedItem) and above.
ItemHandle NextVisibleItem(const ItemTree& tree, ItemHandle item);
ItemHandle PrevVisibleItem(const ItemTree& tree, ItemHandle item);
// Expands every item that has children.
void ExpandAllItems(ItemTree& tree);
// Collapses the direct children of the first root item that have children;
// deeper levels keep their state.
void CollapseRootChildren(ItemTree& tree);

} // namespace morvane
