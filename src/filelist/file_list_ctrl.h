#pragma once
// The file list: a report-style view over CFileListModel that lists a folder,
// sorts by header clicks (one direction per column, the attribute column
// does not sort), walks into folders and up, opens files with the desktop's
// application, drags entries out as text/uri-list and takes dropped files.
// It reports to its owner through one notification function whose answer
// matters for some codes (FileListNotify). Interface thread only.
#include "filelist/file_list_model.h"

#include <QPoint>

class QMimeData;
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

namespace morvane {

// Notification codes sent to the owner.
enum FileListNotify : int {
    kNotifyDoubleClick = 0, // before the list acts; non-zero: the list does nothing more
    kNotifyListed = 1,      // after every listing attempt
    kNotifyDropped = 2,     // files dropped, before the copy; non-zero: the owner takes the drop
    kNotifyDragStart = 3,   // a drag out is about to start; non-zero: no drag
    kNotifyFolderSize = 4,  // QueriedFolder() is set; non-zero: SetQueriedSize() was called
};

class CFileListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CFileListCtrl(QWidget* parent = nullptr);

    // Lists `folder`; false when it cannot be listed (rows and folder stay).
    bool ListFolder(const std::string& folder);
    void SetSort(int column, int direction, bool sortNow);
    void SortBy(int column);
    // Options bit 0: ask the owner for folder sizes.
    void SetOptions(unsigned options) { m_options = options; }
    unsigned Options() const { return m_options; }
    using Notifier = std::function<long(int code, CFileListCtrl* list)>;
    void SetOwner(Notifier notifier) { m_owner = std::move(notifier); }

    const std::string& CurrentFolder() const { return m_model->CurrentFolder(); }
    const std::string& QueriedFolder() const { return m_queried; }
    void SetQueriedSize(double bytes) { m_queriedSize = bytes; }
    // Name (with extension) and full path of a model row; false for "..".
    bool EntryName(int row, std::string& name) const;
    bool EntryPath(int row, std::string& path) const;
    // Selected model rows in list order.
    std::vector<int> SelectedRows() const;
    // Full paths of the selected rows without "..".
    std::vector<std::string> SelectedPaths() const;
    CFileListModel* Model() const { return m_model; }
    // What a drag out carries: text/uri-list of the selected paths (without
    // ".."), or null when nothing is selected. The caller owns it.
    QMimeData* DragData() const;

    // Acts on a row as a double-click does (a folder is listed, ".." goes up,
    // a file opens).
    void ActivateRow(int row);
    // Opens a file or folder with the desktop's application.
    std::function<void(const std::string& path)> opener;

signals:
    // Dropped paths that the owner left to the list: copy them here.
    void FilesDropped(const std::vector<std::string>& paths);
    // A drag out ended with a move: the folder was listed again.
    void DraggedOutMoved();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    long Notify(int code) { return m_owner ? m_owner(code, this) : 0; }
    void OnHeaderClicked(int section);
    void StartDragOut();

    CFileListModel* m_model;
    Notifier m_owner;
    unsigned m_options = 0;
    bool m_columnsSized = false;
    QPoint m_dragStart;
    bool m_pressed = false;
    std::string m_queried;
    double m_queriedSize = -1;
};

// Opens `path` with the desktop's default application (a folder in the file
// manager); the path's bytes are kept.
void OpenWithDesktop(const std::string& path);

} // namespace morvane
