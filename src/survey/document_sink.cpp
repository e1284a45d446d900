#include "survey/morvane_doc.h"
#include "survey/scanner.h"

namespace morvane {

void DocumentSink::appendEntry(const ScanEntry& e)
{
    const ItemHandle parentItem = e.parentIndex < 0 ? kRootLevel : m_doc.records[e.parentIndex].treeItem;
    const std::int32_t index = m_doc.appendRecord(e.name, e.depth, e.parentIndex, parentItem, e.image);
    FolderRecord& r = m_doc.records[index];
    r.totalBytes = e.totalBytes;
    r.allocatedBytes = e.allocatedBytes;
    r.fileCount = e.fileCount;
    // First-level folders open the root, as the tree does while a scan runs.
    if (e.kind == EntryKind::Folder && e.depth == 1)
        m_doc.tree.setExpanded(parentItem, true);
}

void DocumentSink::addDirectFiles(std::int32_t index, double bytes, double allocated, std::int32_t files)
{
    m_doc.addToFolderAndAncestors(index, bytes, allocated, files);
}

} // namespace morvane
