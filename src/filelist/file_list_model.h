#pragma once
// The rows of one listed folder as a table model: name, extension, size,
// date, attributes. The rows are plain records kept in display order; the
// model sorts them itself (the list's own order, not a proxy's).
#include "platform/file_listing.h"
#include "services/mime_icons.h"

#include <QAbstractTableModel>
#include <array>
#include <string>
#include <vector>

namespace morvane {

class CFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CFileListModel(QObject* parent = nullptr);

    // Replaces the rows with those of `folder`; false (rows kept) when it
    // cannot be read. Sorted by the current sort column afterwards.
    bool List(const std::string& folder, const FolderSizeQuery& folderSize);
    // Column 0..4 and its direction (+1 for a positive number, else -1).
    void SetSort(int column, int direction, bool sortNow);
    void SortBy(int column);
    int SortColumn() const { return m_sortColumn; }
    int Direction(int column) const { return m_directions[static_cast<std::size_t>(column)]; }

    const std::string& CurrentFolder() const { return m_folder; }
    const std::vector<FileRow>& Rows() const { return m_rows; }
    const FileRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    // Full path of a row (the current folder joined with its name).
    std::string RowPath(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::string m_folder;
    std::vector<FileRow> m_rows;
    int m_sortColumn = 1;
    std::array<int, kColumnCount> m_directions{1, 1, 1, 1, 1};
    mutable CMimeIcons m_icons;
};

} // namespace morvane
