#include "filelist/file_list_model.h"

#include "common/path_utils.h"
#include "survey/morvane_doc.h"
#include "views/tree_images.h"
#include "views/view_style.h"

#include <QApplication>

namespace morvane {

CFileListModel::CFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

bool CFileListModel::List(const std::string& folder, const FolderSizeQuery& folderSize)
{
    std::vector<FileRow> rows;
    if (!ListFolder(folder, folderSize, rows))
        return false;
    beginResetModel();
    m_folder = folder;
    m_rows = std::move(rows);
    SortRows(m_rows, m_sortColumn, Direction(m_sortColumn));
    endResetModel();
    return true;
}

void CFileListModel::SetSort(int column, int direction, bool sortNow)
{
    if (column < 0 || column >= kColumnCount)
        return;
    m_sortColumn = column;
    m_directions[static_cast<std::size_t>(column)] = direction > 0 ? 1 : -1;
    if (sortNow)
        SortBy(column);
}

void CFileListModel::SortBy(int column)
{
    if (column < 0 || column >= kColumnCount)
        return;
    m_sortColumn = column;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> positions;
    positions.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before)
        positions.push_back(m_rows[static_cast<std::size_t>(i.row())].position);
    SortRows(m_rows, column, Direction(column));
    // Selections and the current row follow their entries.
    if (!before.isEmpty()) {
        std::vector<int> rowOf(m_rows.size());
        for (std::size_t r = 0; r < m_rows.size(); ++r)
            rowOf[m_rows[r].position] = static_cast<int>(r);
        QModelIndexList after;
        for (std::size_t k = 0; k < positions.size(); ++k)
            after << index(rowOf[positions[k]], before[static_cast<int>(k)].column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged();
}

std::string CFileListModel::RowPath(int row) const
{
    return PathJoin(m_folder, Row(row).fileName);
}

int CFileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FileRow& r = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case kColName:
            return DisplayText(r.name);
        case kColExt:
            return DisplayText(r.ext);
        case kColSize:
            return QString::fromStdString(r.sizeText);
        case kColDate:
            return QString::fromStdString(r.dateText);
        case kColAttr:
            return QString::fromStdString(r.attrText);
        }
        break;
    case Qt::DecorationRole:
        if (index.column() != kColName)
            break;
        if (r.parent)
            return TreeIcon(kImageUp);
        if (r.folder)
            return TreeIcon(kImageFolder);
        return m_icons.FileIcon(r.fileName, RowPath(index.row()), r.mode);
    case Qt::TextAlignmentRole:
        if (index.column() == kColSize)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        if (index.column() == kColName)
            return DisplayText(RowPath(index.row()));
        break;
    }
    return {};
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const kTitles[kColumnCount] = {"名前", "拡張子", "サイズ", "日付", "属性"};
    if (section < 0 || section >= kColumnCount)
        return {};
    return QString::fromUtf8(kTitles[section]);
}

Qt::ItemFlags CFileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (!Row(index.row()).parent)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

} // namespace morvane
