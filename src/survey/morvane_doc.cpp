#include "survey/morvane_doc.h"

#include "platform/volumes.h"

#include "common/ascii_case.h"
#include "common/path_utils.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace morvane {

std::int32_t CMorvaneDoc::FindRecordByItem(std::int32_t start, ItemHandle item) const
{
    if (!tree.IsValid(item))
        return -1;
    const std::int32_t index = tree.Record(item);
    if (index < 0 || index < start || static_cast<std::size_t>(index) >= records.size()
        || !(records[index].treeItem == item))
        return -1;
    return index;
}

double CMorvaneDoc::ShownSizeOfItem(ItemHandle item) const
{
    const std::int32_t index = FindRecordByItem(0, item);
    return index < 0 ? 0.0 : ShownSize(records[index]);
}

std::int32_t CMorvaneDoc::AppendRecord(std::string_view name, std::int16_t depth, std::int32_t parentIndex,
                                       ItemHandle parentItem, int image)
{
    const auto index = static_cast<std::int32_t>(records.size());
    FolderRecord& r = records.emplace_back();
    r.name = tree.Names().Add(name);
    r.depth = depth;
    r.parentIndex = parentIndex;
    r.treeItem = tree.InsertItem(parentItem, r.name, image, index);
    tree.SetData(r.treeItem, r.treeItem.Value());
    return index;
}

void CMorvaneDoc::AddToFolderAndAncestors(std::int32_t index, double bytes, double allocated, std::int32_t files)
{
    for (std::int32_t i = index; i >= 0; i = records[i].parentIndex) {
        FolderRecord& r = records[i];
        r.totalBytes += bytes;
        r.allocatedBytes += allocated;
        r.fileCount += files;
    }
}

namespace {
// Lowers one record by `f`, never below 0.
void Lower(FolderRecord& r, const ItemFigures& f)
{
    r.totalBytes = std::max(0.0, r.totalBytes - f.bytes);
    r.allocatedBytes = std::max(0.0, r.allocatedBytes - f.allocated);
    r.fileCount = std::max(0, r.fileCount - f.files);
}
} // namespace

ItemFigures CMorvaneDoc::RemoveItem(ItemHandle item)
{
    ItemFigures gone;
    if (!tree.IsValid(item))
        return gone;
    const std::int32_t own = FindRecordByItem(0, item);
    if (own >= 0) {
        gone.bytes = records[own].totalBytes;
        gone.allocated = records[own].allocatedBytes;
        gone.files = records[own].fileCount;
    }
    // Folders of the subtree, iteratively (trees may be very deep).
    std::vector<ItemHandle> pending{item};
    while (!pending.empty()) {
        const ItemHandle i = pending.back();
        pending.pop_back();
        if (!IsFileImage(tree.Image(i)) && tree.Parent(i))
            ++gone.folders;
        for (std::size_t k = 0, n = tree.ChildCount(i); k < n; ++k)
            pending.push_back(tree.Child(i, k));
    }
    for (ItemHandle p = tree.Parent(item); p; p = tree.Parent(p))
        if (const std::int32_t rec = FindRecordByItem(0, p); rec >= 0)
            Lower(records[rec], gone);
    if (totalFiles >= 0)
        totalFiles = std::max(0, totalFiles - gone.files);
    if (totalFolders >= 0)
        totalFolders = std::max(0, totalFolders - gone.folders);
    tree.DeleteItem(item);
    return gone;
}

ItemFigures CMorvaneDoc::ReduceItem(ItemHandle item, double bytes, double allocated, std::int32_t files)
{
    ItemFigures taken;
    const std::int32_t own = FindRecordByItem(0, item);
    if (own < 0)
        return taken;
    const FolderRecord& r = records[own];
    taken.bytes = std::clamp(bytes, 0.0, std::max(0.0, r.totalBytes));
    taken.allocated = std::clamp(allocated, 0.0, std::max(0.0, r.allocatedBytes));
    taken.files = std::clamp(files, 0, std::max(0, r.fileCount));
    for (ItemHandle i = item; i; i = tree.Parent(i))
        if (const std::int32_t rec = FindRecordByItem(0, i); rec >= 0)
            Lower(records[rec], taken);
    if (totalFiles >= 0)
        totalFiles = std::max(0, totalFiles - taken.files);
    return taken;
}

ItemHandle CMorvaneDoc::FindChild(ItemHandle parent, std::string_view label, bool file) const
{
    if (!tree.IsValid(parent))
        return {};
    for (std::size_t k = 0, n = tree.ChildCount(parent); k < n; ++k) {
        const ItemHandle c = tree.Child(parent, k);
        if (IsFileImage(tree.Image(c)) == file && tree.Label(c) == label)
            return c;
    }
    return {};
}

void CMorvaneDoc::ClearRecords()
{
    tree.Clear();
    records.clear();
}

void CMorvaneDoc::AdoptSurvey(CMorvaneDoc&& survey)
{
    const int keepMode = displayByCluster;
    *this = std::move(survey);
    displayByCluster = keepMode;
}

double CMorvaneDoc::PercentBase(int baseUnit) const
{
    if (baseUnit == 1)
        return baseCapacity;
    return records.empty() ? 0.0 : ShownSize(records[0]);
}

std::string CMorvaneDoc::ItemPath(ItemHandle item) const
{
    if (!tree.IsValid(item))
        return {};
    std::vector<std::string_view> parts;
    for (ItemHandle i = item; i; i = tree.Parent(i))
        parts.push_back(tree.Label(i));
    std::string path(parts.back());
    for (auto it = parts.rbegin() + 1; it != parts.rend(); ++it)
        path = PathJoin(path, *it);
    return path;
}

bool NameLess(const ItemTree& tree, ItemHandle a, ItemHandle b)
{
    const std::string_view la = tree.Label(a), lb = tree.Label(b);
    const int c = CompareAsciiNoCase(la, lb);
    return c != 0 ? c < 0 : la < lb;
}

bool SizeGreater(const CMorvaneDoc& doc, ItemHandle a, ItemHandle b)
{
    const double sa = doc.ShownSizeOfItem(a), sb = doc.ShownSizeOfItem(b);
    if (sa != sb)
        return sa > sb;
    return NameLess(doc.tree, a, b);
}

namespace {
// What one comparison needs, gathered once per child list: sorting a folder
// of a million entries then touches no record and no item, and most name
// comparisons end within the first sixteen letters kept in the key itself.
struct SortKey {
    std::uint64_t prefix[2]; // the first 16 bytes, letters folded, zero padded, big-endian
    double size;
    std::string_view name;
    std::uint32_t handle;
    std::uint32_t row; // the present position: equal keys keep their order
    bool hasChildren;
};
SortKey MakeKey(double size, std::string_view name, ItemHandle handle, std::uint32_t row, bool hasChildren)
{
    SortKey k{{0, 0}, size, name, handle.Value(), row, hasChildren};
    for (std::size_t i = 0; i < 16 && i < name.size(); ++i) {
        const unsigned char c = AsciiLower(static_cast<unsigned char>(name[i]));
        k.prefix[i / 8] |= std::uint64_t(c) << (8 * (7 - i % 8));
    }
    return k;
}
// The same order as NameLess: the prefixes decide unless they are equal.
bool KeyNameLess(const SortKey& a, const SortKey& b)
{
    if (a.prefix[0] != b.prefix[0])
        return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1])
        return a.prefix[1] < b.prefix[1];
    const int c = CompareAsciiNoCase(a.name, b.name);
    if (c != 0)
        return c < 0;
    return a.name != b.name ? a.name < b.name : a.row < b.row;
}
bool KeySizeGreater(const SortKey& a, const SortKey& b)
{
    if (a.size != b.size)
        return a.size > b.size;
    return KeyNameLess(a, b);
}
} // namespace

namespace {

// One thread's reusable room for sorting child lists.
struct SortScratch {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byHandle;
    std::vector<SortKey> keys;
    std::vector<ItemHandle> order;
};

// Sorts the children of `folder`; `s.keys` holds their keys in the new order.
// Touches only the folder's child list and its children's rows, so folders
// may be sorted on several threads at once.
void SortChildList(CMorvaneDoc& doc, SortMode mode, ItemHandle folder, SortScratch& s)
{
    ItemTree& tree = doc.tree;
    const std::size_t count = tree.ChildCount(folder);
    // Read the children in handle order, which is the order in which the
    // items, records and names lie in memory, not in their present
    // (probably sorted, so scattered) order.
    s.byHandle.clear();
    for (std::size_t r = 0; r < count; ++r)
        s.byHandle.push_back({tree.Child(folder, r).Value(), static_cast<std::uint32_t>(r)});
    std::sort(s.byHandle.begin(), s.byHandle.end());
    s.keys.clear();
    for (const auto& [value, row] : s.byHandle) {
        const ItemHandle c = ItemHandle::FromValue(value);
        s.keys.push_back(MakeKey(mode == SortMode::Size ? doc.ShownSizeOfItem(c) : 0.0, tree.Label(c), c, row,
                                 tree.HasChildren(c)));
    }
    if (count < 2)
        return;
    if (mode == SortMode::Name)
        std::sort(s.keys.begin(), s.keys.end(), KeyNameLess);
    else
        std::sort(s.keys.begin(), s.keys.end(), KeySizeGreater);
    bool moved = false;
    for (std::size_t r = 0; r < count && !moved; ++r)
        moved = s.keys[r].row != r;
    if (!moved)
        return; // sorted already (a second sort in the same mode)
    s.order.clear();
    for (const SortKey& k : s.keys)
        s.order.push_back(ItemHandle::FromValue(k.handle));
    tree.SetChildOrder(folder, s.order);
}

// From this many items on, the child lists are sorted by several threads.
// Followed folder by folder (the window names them), a sort keeps to one
// thread longer: the names then come in the order the tree shows.
constexpr std::size_t kParallelSortItems = 100000;
constexpr std::size_t kParallelSortItemsUnfollowed = 10000;
// Folders a thread takes at a time.
constexpr std::size_t kSortBatch = 256;

} // namespace

bool SortTree(CMorvaneDoc& doc, SortMode mode, const std::function<void(std::string_view)>& onFolder,
              const std::function<bool()>& stopRequested)
{
    ItemTree& tree = doc.tree;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parallelFrom = onFolder ? kParallelSortItems : kParallelSortItemsUnfollowed;
    const unsigned threads = tree.ItemCount() >= parallelFrom ? std::min(cores, 4u) : 1u;
    if (threads > 1) {
        // Every child list is sorted on its own, so the lists are shared out
        // in batches, in handle order (the order of the items in memory).
        // Only the calling thread reports its folders.
        std::vector<ItemHandle> folders;
        for (std::uint32_t v = 1; v <= tree.HandleLimit(); ++v) {
            const ItemHandle h = ItemHandle::FromValue(v);
            if (tree.IsValid(h) && tree.HasChildren(h))
                folders.push_back(h);
        }
        std::atomic<std::size_t> next{0};
        bool stopped = false; // the calling thread's
        auto work = [&](bool report) {
            SortScratch scratch;
            for (;;) {
                const std::size_t first = next.fetch_add(kSortBatch);
                if (first >= folders.size())
                    return;
                const std::size_t last = std::min(first + kSortBatch, folders.size());
                for (std::size_t i = first; i < last; ++i) {
                    if (report && stopRequested && stopRequested()) {
                        // The others end with the batch they hold; every
                        // child list is whole either way.
                        stopped = true;
                        next.store(folders.size());
                        return;
                    }
                    if (report && onFolder)
                        onFolder(tree.Label(folders[i]));
                    SortChildList(doc, mode, folders[i], scratch);
                }
            }
        };
        std::vector<std::thread> helpers;
        std::vector<std::exception_ptr> failures(threads);
        for (unsigned t = 1; t < threads; ++t) {
            helpers.emplace_back([&, t] {
                try {
                    work(false);
                } catch (...) {
                    failures[t] = std::current_exception();
                    next.store(folders.size()); // the others stop too
                }
            });
        }
        try {
            work(true);
        } catch (...) {
            failures[0] = std::current_exception();
            next.store(folders.size());
        }
        for (std::thread& h : helpers)
            h.join();
        for (const std::exception_ptr& e : failures)
            if (e)
                std::rethrow_exception(e);
        return !stopped;
    }

    // Depth first from the top level, in the order the sorted tree shows:
    // a folder's children are sorted before its first child is visited.
    // Gathering the keys is the one pass over a child list that touches the
    // items, so it also notes which children have children of their own.
    std::vector<ItemHandle> pending;
    for (std::size_t r = tree.ChildCount(kRootLevel); r-- > 0;)
        if (const ItemHandle top = tree.Child(kRootLevel, r); tree.HasChildren(top))
            pending.push_back(top);
    SortScratch scratch;
    while (!pending.empty()) {
        if (stopRequested && stopRequested())
            return false;
        const ItemHandle folder = pending.back();
        pending.pop_back();
        if (onFolder)
            onFolder(tree.Label(folder));
        SortChildList(doc, mode, folder, scratch);
        for (std::size_t r = scratch.keys.size(); r-- > 0;)
            if (scratch.keys[r].hasChildren)
                pending.push_back(ItemHandle::FromValue(scratch.keys[r].handle));
    }
    return true;
}

TreeImageIndex ImageForDriveType(DriveType type)
{
    switch (type) {
    case DriveType::Removable: return kImageRemovable;
    case DriveType::Fixed: return kImageFixed;
    case DriveType::Remote: return kImageRemote;
    case DriveType::CdRom: return kImageCdRom;
    case DriveType::RamDisk: return kImageRamDisk;
    case DriveType::Unknown: break;
    }
    return kImageFolder;
}

TreeImageIndex ImageForVolumeType(DriveType type)
{
    return ImageForDriveType(type == DriveType::Unknown ? DriveType::Fixed : type);
}

} // namespace morvane
