#include "survey/morvane_doc.h"

#include "common/path_utils.h"

#include <algorithm>
#include <vector>

namespace morvane {

std::int32_t CMorvaneDoc::FindRecordByItem(std::int32_t start, ItemHandle item) const
{
    if (!tree.isValid(item))
        return -1;
    const std::int32_t index = tree.record(item);
    if (index < 0 || index < start || static_cast<std::size_t>(index) >= records.size()
        || !(records[index].treeItem == item))
        return -1;
    return index;
}

double CMorvaneDoc::shownSizeOfItem(ItemHandle item) const
{
    const std::int32_t index = FindRecordByItem(0, item);
    return index < 0 ? 0.0 : shownSize(records[index]);
}

std::int32_t CMorvaneDoc::appendRecord(std::string_view name, std::int16_t depth, std::int32_t parentIndex,
                                       ItemHandle parentItem, int image)
{
    const auto index = static_cast<std::int32_t>(records.size());
    FolderRecord& r = records.emplace_back();
    r.name = tree.names().add(name);
    r.depth = depth;
    r.parentIndex = parentIndex;
    r.treeItem = tree.insertItem(parentItem, r.name, image, index);
    tree.setData(r.treeItem, r.treeItem.value());
    return index;
}

void CMorvaneDoc::addToFolderAndAncestors(std::int32_t index, double bytes, double allocated, std::int32_t files)
{
    for (std::int32_t i = index; i >= 0; i = records[i].parentIndex) {
        FolderRecord& r = records[i];
        r.totalBytes += bytes;
        r.allocatedBytes += allocated;
        r.fileCount += files;
    }
}

void CMorvaneDoc::ClearRecords()
{
    tree.clear();
    records.clear();
}

void CMorvaneDoc::adoptSurvey(CMorvaneDoc&& survey)
{
    const int keepMode = displayByCluster;
    *this = std::move(survey);
    displayByCluster = keepMode;
}

double CMorvaneDoc::PercentBase(int baseUnit) const
{
    if (baseUnit == 1)
        return baseCapacity;
    return records.empty() ? 0.0 : shownSize(records[0]);
}

std::string CMorvaneDoc::ItemPath(ItemHandle item) const
{
    if (!tree.isValid(item))
        return {};
    std::vector<std::string_view> parts;
    for (ItemHandle i = item; i; i = tree.parent(i))
        parts.push_back(tree.label(i));
    std::string path(parts.back());
    for (auto it = parts.rbegin() + 1; it != parts.rend(); ++it)
        path = PathJoin(path, *it);
    return path;
}

namespace {
int CompareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
} // namespace

bool NameLess(const ItemTree& tree, ItemHandle a, ItemHandle b)
{
    const std::string_view la = tree.label(a), lb = tree.label(b);
    const int c = CompareNoCase(la, lb);
    return c != 0 ? c < 0 : la < lb;
}

bool SizeGreater(const CMorvaneDoc& doc, ItemHandle a, ItemHandle b)
{
    const double sa = doc.shownSizeOfItem(a), sb = doc.shownSizeOfItem(b);
    if (sa != sb)
        return sa > sb;
    return NameLess(doc.tree, a, b);
}

namespace {
// What one comparison needs, gathered once per child list: sorting a folder
// of a million entries then touches no record and no item.
struct SortKey {
    double size;
    std::string_view name;
    std::uint32_t handle;
};
bool KeyNameLess(const SortKey& a, const SortKey& b)
{
    const int c = CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
}
bool KeySizeGreater(const SortKey& a, const SortKey& b)
{
    if (a.size != b.size)
        return a.size > b.size;
    return KeyNameLess(a, b);
}
} // namespace

void SortTree(CMorvaneDoc& doc, SortMode mode, const std::function<void(std::string_view)>& onFolder)
{
    ItemTree& tree = doc.tree;
    std::vector<SortKey> keys;
    std::vector<ItemHandle> order;
    for (ItemHandle i = tree.firstRoot(); i; i = NextTreeItemPreorder(tree, i)) {
        const std::size_t count = tree.childCount(i);
        if (count == 0)
            continue;
        if (onFolder)
            onFolder(tree.label(i));
        if (count < 2)
            continue;
        keys.clear();
        for (std::size_t r = 0; r < count; ++r) {
            const ItemHandle c = tree.child(i, r);
            keys.push_back({mode == SortMode::Size ? doc.shownSizeOfItem(c) : 0.0, tree.label(c), c.value()});
        }
        if (mode == SortMode::Name)
            std::stable_sort(keys.begin(), keys.end(), KeyNameLess);
        else
            std::stable_sort(keys.begin(), keys.end(), KeySizeGreater);
        order.clear();
        for (const SortKey& k : keys)
            order.push_back(ItemHandle::fromValue(k.handle));
        tree.setChildOrder(i, order);
    }
}

} // namespace morvane
