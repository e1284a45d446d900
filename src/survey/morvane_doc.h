#pragma once
// The result of a survey: one FolderRecord per entry, in discovery order, each
// tied to one item of the item tree, plus the survey-wide figures.
//
// Threads: a survey builds a CMorvaneDoc of its own on the worker thread; the
// owner takes it over (adoptSurvey) only after the worker has finished, so a
// document is never read and written by two threads at once.
#include "common/chunked_vector.h"
#include "survey/item_tree.h"

#include <cstdint>
#include <string_view>

namespace morvane {

// Tree images, by index (the sixteen pictures of the folder tree).
enum TreeImageIndex : int {
    kImageFolder = 0,
    kImageUp = 1,
    kImageRemovable = 2,
    kImageFixed = 3,
    kImageRemote = 4,
    kImageCdRom = 5,
    kImageRamDisk = 6,
    kImageShare = 7,
    kImageFolderBlue = 8,
    kImageFolderRed = 9,
    kImagePage = 10,
    kImageFolderOpen = 11,
    kImageFolderOpenBlue = 12,
    kImageFolderOpenRed = 13,
    kImagePageBlue = 14,
    kImagePageRed = 15,
};
enum class DriveType : int; // platform/volumes.h
// The picture of a drive of that type; an unknown type gets the plain folder.
TreeImageIndex ImageForDriveType(DriveType type);
// The same for a volume's own button or picture: an unknown type shows as a
// fixed disk there.
TreeImageIndex ImageForVolumeType(DriveType type);
inline bool IsFileImage(int image) { return image == kImagePage || image == kImagePageBlue || image == kImagePageRed; }

struct FolderRecord {
    NameRef name;              // text of the entry's item (the item tree's string pool)
    double totalBytes = 0;     // bytes of all files in the subtree
    double allocatedBytes = 0; // the same, each file rounded up to whole clusters
    std::int16_t depth = 0;    // 0 for the survey root
    std::int32_t parentIndex = -1;
    ItemHandle treeItem;
    std::int32_t fileCount = 0;
};

// The summary entry of the files lying directly in a folder that has subfolders.
inline constexpr std::string_view kFilesEntryName = "Files";

// Figures that left the document with a removed or reduced item.
struct ItemFigures {
    double bytes = 0;
    double allocated = 0;
    std::int32_t files = 0;
    std::int32_t folders = 0; // folder items below the survey root (files and "Files" entries are not folders)
    bool operator==(const ItemFigures&) const = default;
};

class CMorvaneDoc {
public:
    CMorvaneDoc() = default;
    CMorvaneDoc(CMorvaneDoc&&) noexcept = default;
    CMorvaneDoc& operator=(CMorvaneDoc&&) noexcept = default;

    ChunkedVector<FolderRecord> records;
    ItemTree tree;

    int displayByCluster = 1;      // 1: sizes are allocatedBytes, 0: totalBytes
    std::uint32_t clusterSize = 0; // of the surveyed volume; 0 when unknown
    std::int32_t totalFiles = 0;   // -1: not surveyed
    std::int32_t totalFolders = 0; // folders below the root; -1: not surveyed
    double volumeCapacity = 0;
    double baseCapacity = 0; // written only by a survey: the 100 % of "drive" base
    double usedCapacity = 0;

    std::string_view Name(const FolderRecord& r) const { return tree.Names().Get(r.name); }
    double ShownSize(const FolderRecord& r) const { return displayByCluster == 1 ? r.allocatedBytes : r.totalBytes; }

    // The record of `item` at or after `start`, or -1. Constant time.
    std::int32_t FindRecordByItem(std::int32_t start, ItemHandle item) const;
    // shownSize of the item's record, 0 when it has none.
    double ShownSizeOfItem(ItemHandle item) const;

    // Appends a record and its item as the last child of `parentItem`; the
    // item's data word is its own handle. Returns the record's index.
    std::int32_t AppendRecord(std::string_view name, std::int16_t depth, std::int32_t parentIndex,
                              ItemHandle parentItem, int image);
    // Adds to the record and every ancestor.
    void AddToFolderAndAncestors(std::int32_t index, double bytes, double allocated, std::int32_t files);

    // Removes `item` and its subtree from the tree. Every ancestor's record
    // loses the item's bytes, allocated bytes and files, the survey figures
    // lose its files and the folders of its subtree; nothing drops below 0.
    // The removed items' records stay where they are (record indices never
    // move) but belong to no item any more. Returns what left; nothing for an
    // invalid item. A Qt model over the tree must be told first (CTreeModel::RemoveItem).
    ItemFigures RemoveItem(ItemHandle item);
    // Lowers the record of `item` and every ancestor's by the given figures,
    // each at most what the item's record holds (what the survey counted there
    // is all that can go); the survey's file count follows. The item stays.
    // Returns what was taken.
    ItemFigures ReduceItem(ItemHandle item, double bytes, double allocated, std::int32_t files);
    // The child of `parent` labelled `label` (bytes, compared exactly, as the
    // file system names them) that is a file item (`file`) or a folder item.
    ItemHandle FindChild(ItemHandle parent, std::string_view label, bool file) const;

    // Destroys every record and every item.
    void ClearRecords();
    // Takes the records, the items and the survey figures of a finished survey;
    // keeps displayByCluster.
    void AdoptSurvey(CMorvaneDoc&& survey);

    // The 100 % value: baseCapacity when baseUnit is 1, else the root's shown size.
    double PercentBase(int baseUnit) const;
    // Full path of an item: the labels from the root down, joined by '/'.
    std::string ItemPath(ItemHandle item) const;
};

enum class SortMode : int { Name = 1, Size = 2 };

// Case-insensitive label order (ASCII letters folded, other bytes compared as
// they are), ties by the raw bytes so that the order is total.
bool NameLess(const ItemTree& tree, ItemHandle a, ItemHandle b);
// Larger shown size first; equal sizes by NameLess.
bool SizeGreater(const CMorvaneDoc& doc, ItemHandle a, ItemHandle b);

// Sorts the children of every item that has children: depth first from the
// root, or, in a tree of 100,000 items or more (10,000 when nobody follows
// with `onFolder`), one child list at a time on up to four threads.
// `onFolder`, when given, is told on the calling thread the label of each
// folder that thread sorts (of a large tree, its share).
// `stopRequested`, when given, is asked on the calling thread before each
// folder it sorts: once it says yes the sort returns false as soon as the
// threads sharing a large sort have ended their batch. Each child list is
// reordered as a whole, so a stopped sort leaves a consistent tree (every
// item in place under its parent), only partly in order. True when it
// sorted all.
bool SortTree(CMorvaneDoc& doc, SortMode mode,
              const std::function<void(std::string_view)>& onFolder = {},
              const std::function<bool()>& stopRequested = {});

} // namespace morvane
