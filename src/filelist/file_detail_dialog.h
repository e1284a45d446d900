#pragma once
// The "ファイル詳細" window: the file list of one folder with the menu
// "編集(&E)" -> "削除(&D)" and an OK button, resizable with the list
// stretching and the button staying centred at the bottom. Deletes go to the
// desktop trash after a confirmation; dropped files are copied in with the
// file operation module, off the interface thread. After a delete it tells
// the main window what went (FilesDeleted). Run modally by the main window.
#include "filelist/file_list_ctrl.h"
#include "filelist/file_job.h"
#include "views/anchored_widgets.h"

#include <QDialog>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;

namespace morvane {

class CFileDetailDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFileDetailDialog(QWidget* parent = nullptr);
    ~CFileDetailDialog() override;

    // Set before the window is shown.
    void SetStartFolder(const std::string& folder) { m_startFolder = folder; }
    void SetClusterSize(std::uint32_t bytes) { m_clusterSize = bytes; }
    // Screen rectangle to open at (empty: the default place); WindowRect()
    // gives the rectangle when the window went, for the next opening.
    void SetWindowRect(const QRect& rect) { m_windowRect = rect; }
    QRect WindowRect() const { return m_windowRect; }
    // What the owner answers to the list's notifications (codes 1 and 4).
    void SetOwnerNotifier(CFileListCtrl::Notifier notifier) { m_ownerNotify = std::move(notifier); }

    CFileListCtrl* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    QAction* DeleteAction() const { return m_delete; }
    QMenu* EditMenu() const { return m_editMenu; }

    // What the last delete removed, readable until the next delete.
    const std::vector<std::string>& DeletedFolders() const { return m_deletedFolders; }
    const std::vector<std::string>& DeletedFiles() const { return m_deletedFiles; }
    double DeletedBytes() const { return m_deletedBytes; }
    double DeletedBytesInClusters() const { return m_deletedAllocated; }

    // The delete command ("削除(&D)", the Delete key). True when something went to the trash.
    bool DeleteSelected();
    // Copies `paths` into the listed folder (what a drop does).
    void CopyIn(const std::vector<std::string>& paths);
    // Enables "削除(&D)" for the present selection.
    void UpdateMenu();

    // Asks before a delete; default: a Yes/No message box. Injectable for tests.
    std::function<bool(QWidget*, const QString& text)> confirmer;
    CFileJob& Job() { return m_job; }

signals:
    // After a delete that removed something; the receiver reads the deleted
    // figures and the list's current folder.
    void FilesDeleted(CFileDetailDialog* dialog);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void done(int result) override;

private:
    long OnListNotify(int code, CFileListCtrl* list);
    void ShowErrors(const QString& headline, const std::vector<QString>& lines);

    std::string m_startFolder;
    std::uint32_t m_clusterSize = 0;
    QRect m_windowRect;
    QString m_title;
    CFileListCtrl::Notifier m_ownerNotify;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_editMenu = nullptr;
    QAction* m_delete = nullptr;
    CFileListCtrl* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    std::unique_ptr<CAnchoredWidgets> m_anchors;
    bool m_started = false;
    bool m_closeWhenIdle = false;
    int m_pendingResult = 0;
    CFileJob m_job;
    std::vector<std::string> m_deletedFolders;
    std::vector<std::string> m_deletedFiles;
    double m_deletedBytes = 0;
    double m_deletedAllocated = 0;
};

} // namespace morvane
