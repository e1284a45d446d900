#pragma once
// Survey documents built by hand for the report tests: folders and files are
// appended like the scanner appends them, file sizes are added to the folder
// and its ancestors.
#include "survey/morvane_doc.h"

#include <string_view>

namespace morvane::test {

class DocBuilder {
public:
    // The survey root.
    std::int32_t Root(std::string_view label)
    {
        return m_doc.AppendRecord(label, 0, -1, kRootLevel, kImageFolder);
    }
    // A folder (or a file entry with image kImagePage) below `parent`.
    std::int32_t Add(std::int32_t parent, std::string_view name, int image = kImageFolder)
    {
        const FolderRecord& p = m_doc.records[parent];
        return m_doc.AppendRecord(name, static_cast<std::int16_t>(p.depth + 1), parent, p.treeItem, image);
    }
    // Files lying directly in `folder`: `bytes` in all, `allocated` on disk.
    void Files(std::int32_t folder, double bytes, double allocated, std::int32_t count = 1)
    {
        m_doc.AddToFolderAndAncestors(folder, bytes, allocated, count);
    }
    void Files(std::int32_t folder, double bytes) { Files(folder, bytes, bytes, 1); }
    // A file entry of its own (shown files): the file's figures on the entry,
    // added once to its folder and the ancestors.
    std::int32_t File(std::int32_t folder, std::string_view name, double bytes)
    {
        const std::int32_t index = Add(folder, name, kImagePage);
        FolderRecord& r = m_doc.records[index];
        r.totalBytes = r.allocatedBytes = bytes;
        r.fileCount = 1;
        m_doc.AddToFolderAndAncestors(folder, bytes, bytes, 1);
        return index;
    }
    ItemHandle Item(std::int32_t index) const { return m_doc.records[index].treeItem; }
    CMorvaneDoc& Doc() { return m_doc; }
    // Expands every item with children and sorts by size, as after a survey.
    CMorvaneDoc& Finished(SortMode mode = SortMode::Size)
    {
        m_doc.totalFiles = m_doc.records.empty() ? 0 : m_doc.records[0].fileCount;
        SortTree(m_doc, mode);
        ExpandAllItems(m_doc.tree);
        return m_doc;
    }

private:
    CMorvaneDoc m_doc;
};

} // namespace morvane::test
