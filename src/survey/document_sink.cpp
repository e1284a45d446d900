#include "survey/morvane_doc.h"
#include "survey/scanner.h"

namespace morvane {

void DocumentSink::AppendEntry(const ScanEntry& e)
{
    const ItemHandle parentItem = e.parentIndex < 0 ? kRootLevel : m_doc.records[e.parentIndex].treeItem;
    const std::int32_t index = m_doc.AppendRecord(e.name, e.depth, e.parentIndex, parentItem, e.image);
    FolderRecord& r = m_doc.records[index];
    r.totalBytes = e.totalBytes;
    r.allocatedBytes = e.allocatedBytes;
    r.fileCount = e.fileCount;
    // First-level folders open the root, as the tree does while a scan runs.
    if (e.kind == EntryKind::Folder && e.depth == 1)
        m_doc.tree.SetExpanded(parentItem, true);
}

void DocumentSink::AddDirectFiles(std::int32_t index, double bytes, double allocated, std::int32_t files)
{
    m_doc.AddToFolderAndAncestors(index, bytes, allocated, files);
}

} // namespace morvane
