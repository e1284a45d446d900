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
    constexpr std::uint32_t Value() const { return m_value; }
    static constexpr ItemHandle FromValue(std::uint32_t v) { ItemHandle h; h.m_value = v; return h; }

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
    ItemHandle InsertItem(ItemHandle parent, NameRef label, int image, std::int32_t record = -1);
    ItemHandle InsertItem(ItemHandle parent, std::string_view label, int image, std::int32_t record = -1);
    // Deletes the item and its subtree. Handles of deleted items stay invalid.
    void DeleteItem(ItemHandle item);
    // Deletes every item and every name.
    void Clear();

    bool IsValid(ItemHandle item) const
    {
        return item && item.Value() <= m_items.size() && !(At(item).flags & kDeleted);
    }
    std::size_t ItemCount() const { return m_live; }
    // Handles run from 1 to HandleLimit() in the order the items were
    // inserted; those of deleted items are not valid.
    std::uint32_t HandleLimit() const { return static_cast<std::uint32_t>(m_items.size()); }

    std::string_view Label(ItemHandle item) const { return m_names.Get(At(item).label); }
    NameRef LabelRef(ItemHandle item) const { return At(item).label; }
    int Image(ItemHandle item) const { return At(item).image; }
    void SetImage(ItemHandle item, int image) { At(item).image = static_cast<std::uint8_t>(image); }
    std::uint32_t Data(ItemHandle item) const { return At(item).data; }
    void SetData(ItemHandle item, std::uint32_t data) { At(item).data = data; }
    std::int32_t Record(ItemHandle item) const { return At(item).record; }
    void SetRecord(ItemHandle item, std::int32_t record) { At(item).record = record; }

    ItemHandle Parent(ItemHandle item) const { return ItemHandle::FromValue(At(item).parent); }
    // kRootLevel asks for the top-level items.
    std::size_t ChildCount(ItemHandle item) const
    {
        const auto* list = ChildList(item);
        return list ? list->size() : 0;
    }
    ItemHandle Child(ItemHandle item, std::size_t row) const
    {
        const auto* list = ChildList(item);
        return list && row < list->size() ? ItemHandle::FromValue((*list)[row]) : ItemHandle{};
    }
    ItemHandle FirstChild(ItemHandle item) const { return ChildCount(item) ? Child(item, 0) : ItemHandle{}; }
    bool HasChildren(ItemHandle item) const { return ChildCount(item) != 0; }
    std::size_t Row(ItemHandle item) const { return At(item).row; }
    ItemHandle NextSibling(ItemHandle item) const;
    ItemHandle PrevSibling(ItemHandle item) const;
    ItemHandle FirstRoot() const { return FirstChild(kRootLevel); }
    int Depth(ItemHandle item) const;

    bool IsExpanded(ItemHandle item) const { return At(item).flags & kExpanded; }
    void SetExpanded(ItemHandle item, bool expanded);
    ItemHandle Selected() const { return m_selected; }
    void Select(ItemHandle item) { m_selected = item; }

    // Reorders the children of `item` (kRootLevel: the top level) by `less`,
    // stably. The comparator receives item handles.
    void SortChildren(ItemHandle item, const std::function<bool(ItemHandle, ItemHandle)>& less);
    // Puts the children of `item` in the order given, which must hold exactly
    // its present children; anything else leaves the order unchanged.
    void SetChildOrder(ItemHandle item, const std::vector<ItemHandle>& order);

    StringPool& Names() { return m_names; }
    const StringPool& Names() const { return m_names; }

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
    Item& At(ItemHandle h) { return m_items[h.Value() - 1]; }
    const Item& At(ItemHandle h) const { return m_items[h.Value() - 1]; }
    // The views and the sort ask for children millions of times: inline.
    std::vector<std::uint32_t>* ChildList(ItemHandle item)
    {
        if (!item)
            return &m_rootChildren;
        const Item& i = At(item);
        return i.children ? &m_childLists[i.children - 1] : nullptr;
    }
    const std::vector<std::uint32_t>* ChildList(ItemHandle item) const
    {
        if (!item)
            return &m_rootChildren;
        const Item& i = At(item);
        return i.children ? &m_childLists[i.children - 1] : nullptr;
    }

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
