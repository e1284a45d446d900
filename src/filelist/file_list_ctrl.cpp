#include "filelist/file_list_ctrl.h"

#include "services/desktop_services.h"

#include "common/path_utils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace morvane {

namespace {
const char kUriList[] = "text/uri-list";
}

void OpenWithDesktop(const std::string& path)
{
    OpenPath(path);
}

CFileListCtrl::CFileListCtrl(QWidget* parent) : QTreeView(parent), m_model(new CFileListModel(this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // constant cost per row: 100,000 rows stay quick
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false); // drags start in mouseMoveEvent, by our own distance rule
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true); // drops arrive at the viewport
    setDropIndicatorShown(false);
    setTextElideMode(Qt::ElideMiddle);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header(), &QHeaderView::sectionClicked, this, &CFileListCtrl::OnHeaderClicked);
    opener = &OpenWithDesktop;
}

bool CFileListCtrl::ListFolder(const std::string& folder)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FolderSizeQuery query;
    if ((m_options & 1) && m_owner) {
        query = [this](const std::string& path) {
            m_queried = path;
            m_queriedSize = -1;
            return Notify(kNotifyFolderSize) != 0 ? m_queriedSize : -1.0;
        };
    }
    const bool ok = m_model->List(folder, query);
    if (ok && !m_columnsSized) {
        // The first listing fits the columns to header and contents; later
        // listings keep the user's widths.
        for (int c = 0; c < kColumnCount; ++c)
            resizeColumnToContents(c);
        // One very long name must not push the other columns out of sight.
        const int cap = std::max(120, viewport()->width() / 2);
        if (columnWidth(kColName) > cap)
            setColumnWidth(kColName, cap);
        m_columnsSized = true;
    }
    if (ok)
        scrollToTop();
    QApplication::restoreOverrideCursor();
    Notify(kNotifyListed);
    return ok;
}

void CFileListCtrl::SetSort(int column, int direction, bool sortNow)
{
    m_model->SetSort(column, direction, sortNow);
}

void CFileListCtrl::SortBy(int column)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->SortBy(column);
    QApplication::restoreOverrideCursor();
}

void CFileListCtrl::OnHeaderClicked(int section)
{
    if (section < kColName || section > kColDate)
        return; // the attribute column does not sort
    m_model->SetSort(section, -m_model->Direction(section), false);
    SortBy(section);
}

bool CFileListCtrl::EntryName(int row, std::string& name) const
{
    if (row < 0 || row >= m_model->rowCount() || m_model->Row(row).parent)
        return false;
    name = m_model->Row(row).fileName;
    return true;
}

bool CFileListCtrl::EntryPath(int row, std::string& path) const
{
    std::string name;
    if (!EntryName(row, name))
        return false;
    path = PathJoin(CurrentFolder(), name);
    return true;
}

std::vector<int> CFileListCtrl::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> CFileListCtrl::SelectedPaths() const
{
    std::vector<std::string> paths;
    for (int row : SelectedRows()) {
        std::string path;
        if (EntryPath(row, path))
            paths.push_back(std::move(path));
    }
    return paths;
}

void CFileListCtrl::ActivateRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FileRow& r = m_model->Row(row);
    if (r.folder) {
        const std::string target = r.parent ? PathParent(CurrentFolder()) : PathJoin(CurrentFolder(), r.fileName);
        ListFolder(target);
    } else if (opener) {
        opener(m_model->RowPath(row));
    }
}

void CFileListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    if (!indexAt(event->position().toPoint()).isValid())
        return;
    if (Notify(kNotifyDoubleClick) != 0)
        return;
    const std::vector<int> rows = SelectedRows();
    if (!rows.empty())
        ActivateRow(rows.front());
}

void CFileListCtrl::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        currentIndex().isValid()) {
        // Enter in the list walks like a double-click instead of closing the window.
        event->accept();
        if (Notify(kNotifyDoubleClick) == 0)
            ActivateRow(currentIndex().row());
        return;
    }
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (CurrentFolder() != "/")
            ListFolder(PathParent(CurrentFolder()));
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CFileListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragStart = event->position().toPoint();
        m_pressed = true;
    }
    QTreeView::mousePressEvent(event);
}

void CFileListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        // More than 10 pixels, both directions added up.
        if ((event->position().toPoint() - m_dragStart).manhattanLength() > 10) {
            m_pressed = false;
            if (Notify(kNotifyDragStart) == 0 && !SelectedPaths().empty()) {
                StartDragOut();
                m_dragStart = mapFromGlobal(QCursor::pos());
                return;
            }
        }
        return; // no rubber band selection while a drag may start
    }
    QTreeView::mouseMoveEvent(event);
}

QMimeData* CFileListCtrl::DragData() const
{
    const std::vector<std::string> paths = SelectedPaths();
    if (paths.empty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kUriList), QByteArray::fromStdString(UriListOf(paths)));
    return data;
}

void CFileListCtrl::StartDragOut()
{
    QMimeData* data = DragData();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    if (done == Qt::MoveAction) {
        // The target may finish moving a moment after it answers.
        QTimer::singleShot(100, this, [this] {
            ListFolder(CurrentFolder());
            emit DraggedOutMoved();
        });
    }
}

void CFileListCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kUriList)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CFileListCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kUriList))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CFileListCtrl::dropEvent(QDropEvent* event)
{
    const QByteArray raw = event->mimeData()->data(QString::fromLatin1(kUriList));
    const std::vector<std::string> paths = PathsFromUriList(std::string_view(raw.constData(), raw.size()));
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (Notify(kNotifyDropped) != 0)
        return;
    emit FilesDropped(paths);
}

} // namespace morvane
