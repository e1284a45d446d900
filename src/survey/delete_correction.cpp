#include "survey/delete_correction.h"

#include <algorithm>

namespace morvane {

namespace {

bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Folder records in the subtree of `item` (itself included).
std::int32_t FoldersIn(const CMorvaneDoc& doc, ItemHandle item)
{
    std::int32_t n = 0;
    std::vector<ItemHandle> stack{item};
    while (!stack.empty()) {
        const ItemHandle i = stack.back();
        stack.pop_back();
        if (!IsFileImage(doc.tree.Image(i)))
            ++n;
        for (std::size_t k = 0, c = doc.tree.ChildCount(i); k < c; ++k)
            stack.push_back(doc.tree.Child(i, k));
    }
    return n;
}

} // namespace

DeleteCorrection CorrectAfterDelete(CMorvaneDoc& doc, ItemHandle folderItem, const DeletedEntries& deleted,
                                    bool filesAreItems)
{
    DeleteCorrection out;
    const std::int32_t folder = doc.FindRecordByItem(0, folderItem);
    if (folder < 0)
        return out;
    out.found = true;

    const auto clamp = [](double v) { return v > 0 ? v : 0.0; };
    const ItemTree& tree = doc.tree;
    // What the survey counted for the folder's own files: its totals less its
    // subfolders'. A delete never takes more than that (files made after the
    // survey were never counted).
    const FolderRecord& own = doc.records[folder];
    double directBytes = own.totalBytes, directAllocated = own.allocatedBytes;
    std::int32_t directFiles = own.fileCount;
    for (std::size_t k = 0, n = tree.ChildCount(folderItem); k < n; ++k) {
        const ItemHandle child = tree.Child(folderItem, k);
        const std::int32_t rec = doc.FindRecordByItem(0, child);
        if (rec >= 0 && !IsFileImage(tree.Image(child))) {
            directBytes -= doc.records[rec].totalBytes;
            directAllocated -= doc.records[rec].allocatedBytes;
            directFiles -= doc.records[rec].fileCount;
        }
    }
    const double fileBytes = std::min(clamp(deleted.bytes), clamp(directBytes));
    const double fileAllocated = std::min(clamp(deleted.allocated), clamp(directAllocated));
    const std::int32_t fileCount = std::min(static_cast<std::int32_t>(deleted.files.size()), std::max(0, directFiles));
    double bytes = filesAreItems ? 0.0 : fileBytes;
    double allocated = filesAreItems ? 0.0 : fileAllocated;
    std::int32_t files = filesAreItems ? 0 : fileCount;
    std::int32_t folders = 0;

    for (std::size_t k = 0, n = tree.ChildCount(folderItem); k < n; ++k) {
        const ItemHandle child = tree.Child(folderItem, k);
        const std::int32_t rec = doc.FindRecordByItem(0, child);
        if (rec < 0)
            continue;
        FolderRecord& r = doc.records[rec];
        const std::string_view label = tree.Label(child);
        if (IsFileImage(tree.Image(child))) {
            if (filesAreItems) {
                // The file's own item: what the survey counted for it goes.
                if (Contains(deleted.files, label)) {
                    bytes += r.totalBytes;
                    allocated += r.allocatedBytes;
                    files += r.fileCount;
                    out.removed.push_back(child);
                }
            } else {
                // The "Files" summary of the folder's own files.
                r.totalBytes = clamp(r.totalBytes - fileBytes);
                r.allocatedBytes = clamp(r.allocatedBytes - fileAllocated);
                r.fileCount = std::max(0, r.fileCount - fileCount);
                if (r.totalBytes == 0 && r.allocatedBytes == 0)
                    out.removed.push_back(child);
            }
        } else if (Contains(deleted.folders, label)) {
            bytes += r.totalBytes;
            allocated += r.allocatedBytes;
            files += r.fileCount;
            folders += FoldersIn(doc, child);
            out.removed.push_back(child);
        }
    }

    for (std::int32_t i = folder; i >= 0; i = doc.records[i].parentIndex) {
        FolderRecord& r = doc.records[i];
        r.totalBytes = clamp(r.totalBytes - bytes);
        r.allocatedBytes = clamp(r.allocatedBytes - allocated);
        r.fileCount = std::max(0, r.fileCount - files);
    }
    if (doc.totalFiles > 0)
        doc.totalFiles = std::max(0, doc.totalFiles - files);
    if (doc.totalFolders > 0)
        doc.totalFolders = std::max(0, doc.totalFolders - folders);
    return out;
}

} // namespace morvane
