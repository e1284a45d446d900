#pragma once
// The main window: the tool bar with the drive bar, a splitter with the
// folder tree (left) and the share graph pane (right), the status figures
// and the menus. It owns the survey document that the views show; the
// survey cycle (CSurveyController) fills it when a survey has finished.
// Interface thread only.
#include "common/settings.h"
#include "frame/notice.h"
#include "platform/volumes.h"
#include "settings/option_values.h"
#include "survey/morvane_doc.h"

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QSplitter;
class QToolBar;

namespace morvane {

class CBackupDialog;
class CDriveBar;
class CFileDetailDialog;
class CFileListCtrl;
class CMorvaneList;
class CMorvaneView;
class CProgressDialog;
class CStatusFigures;
class CSurveyController;
class CSurveyWorker;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // `settings` outlives the frame; the frame writes its window state back
    // into it when it closes (storeState).
    CMainFrame(Settings& settings, std::vector<Volume> volumes, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The start of the program: a usable `startPath` (an existing folder) is
    // selected and surveyed; without one, DoOnStart surveys the current folder.
    void StartUp(const std::string& startPath);

    // Command 32771: surveys the drive bar's target. False when a survey runs
    // already (the second start is refused) or there is no target.
    bool StartSurvey();
    bool SurveyRunning() const;
    // Selects `path` in the drive bar (as a dropped folder does).
    void SelectPath(const std::string& path);
    // The sort command's work: sorts the tree, keeps the selection.
    void Sort(SortMode mode);
    // Copies the window rectangle, splitter position, sort order, cluster and
    // file-count modes into the settings.
    void StoreState();
    void UpdateActions();
    // Takes the options sheet's values over, all at once: repaints tree and
    // graph, re-creates a font and lays the drive bar out again only when
    // needed, and tells about an unknown capacity or a network button change.
    struct OptionsApplied {
        bool treeFontRecreated = false;
        bool barLaidOut = false;
    };
    OptionsApplied ApplyOptions(const OptionValues& values);

    QAction* Action(int command) const;
    CMorvaneDoc& Document() { return m_doc; }
    CMorvaneView* TreeView() const { return m_view; }
    CMorvaneList* GraphPane() const { return m_graph; }
    CDriveBar* DriveBar() const { return m_driveBar; }
    QSplitter* Splitter() const { return m_splitter; }
    CStatusFigures& StatusFigures() const { return *m_status; }
    CSurveyController* SurveyController() const { return m_survey.get(); }
    CProgressDialog* ProgressDialog() const;
    CSurveyWorker* Worker() const;
    std::uint32_t SimulatedClusterSize() const { return m_simulatedClusterSize; }
    void SetSimulatedClusterSize(std::uint32_t size) { m_simulatedClusterSize = size; }
    std::uint32_t LastClusterSize() const;
    int CurrentSortMode() const { return int(m_sortMode); }
    // The path that the folder commands work on: the selected item's full
    // path when it is a folder (not a file item), else empty.
    std::string FolderTestPath() const;

    // Asks for a file name to save to: (title, filter, default suffix) ->
    // path or empty. Default: the save dialog.
    using SaveChooser = std::function<QString(const QString&, const QString&, const QString&)>;
    void SetSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }

    // Command 32810: the file list window for the selected folder (or the
    // external file manager when one is set).
    void CmdFileDetails();
    // The folder the file list opens: the selected folder, or a file item's folder.
    std::string FileDetailsPath() const;
    // Shows the window's notices (the drive bar's messages) instead of
    // message boxes; empty: message boxes again.
    void SetNoticeHandler(NoticeHandler handler) { m_notices = std::move(handler); }

    // Runs the prepared file list window; default: modally. Tests drive it.
    void SetFileDetailRunner(std::function<void(CFileDetailDialog&)> runner) { m_fileDetailRunner = std::move(runner); }
    // What the file list reports (listed: select the folder; folder size: from the tree).
    long OnFileListNotify(int code, CFileListCtrl* list);
    // The survey tree follows a delete in the file list.
    void OnFilesDeleted(CFileDetailDialog* dialog);

    // Window placement rule for a stored rectangle inside `desktop`.
    static QRect PlaceWindow(int left, int top, int width, int height, const QRect& desktop);
    // Splitter rule: a stored position outside (0, frame width) becomes a third.
    static int SplitterPosition(int stored, int frameWidth);

signals:
    // Settings have changed; `changes` holds settings_change bits
    // (frame/settings_change.h). Widgets showing settings listen to it.
    void SettingsChanged(unsigned changes);
    // A survey has been adopted and shown.
    void SurveyShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, int id, const QString& text, std::function<void()> handler);
    void ShowContextMenu(const QPoint& globalPos);
    void ApplyGeometry(const DriveGeometry& geometry);
    void ShowNotice(const Notice& notice);

    void OnFolderDropped(const QByteArray& path);

    // Commands.
    void CmdStart();
    void CmdSaveAs();
    void CmdSave();
    void CmdExportCsv();
    void CmdNetworkEntry();
    void CmdCopyReport();
    void CmdCopyName();
    void CmdCopyFullPath();
    void CmdOpenInFileManager();
    void CmdClusterMode();
    void CmdClusterSimulation();
    void CmdExpandAll();
    void CmdCollapseAll();
    void CmdSortByName();
    void CmdSortBySize();
    void CmdShowFileCount();
    void CmdShowAllFiles();
    void CmdUnit(int unit);
    void CmdDriveInfo();
    void CmdToolBar();
    void CmdStatusBar();
    void CmdAbout();
    void CmdOptions();
    void CmdNothing() {}
    // The backup window, made on first use; with `addSelected` the selected
    // folder becomes a candidate with its surveyed size.
    void ShowBackupDialog(bool addSelected);

    bool SaveReportTo(const QString& path);
    QString ChooseSaveFile(const QString& title, const QString& filter, const QString& suffix);
    void CopyText(const QString& text);

    Settings& m_settings;
    CMorvaneDoc m_doc;
    CDriveBar* m_driveBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QSplitter* m_splitter = nullptr;
    CMorvaneView* m_view = nullptr;
    CMorvaneList* m_graph = nullptr;
    std::unique_ptr<CStatusFigures> m_status;
    // Declared after the document and the status figures: destroyed first.
    std::unique_ptr<CSurveyController> m_survey;
    std::map<int, QAction*> m_actions;
    SortMode m_sortMode = SortMode::Size;
    bool m_splitterPlaced = false;
    std::uint32_t m_simulatedClusterSize = 0;
    QString m_docPath;
    SaveChooser m_saveChooser;
    QRect m_fileListRect;          // where the file list window was last
    std::function<void(CFileDetailDialog&)> m_fileDetailRunner;
    QPointer<CBackupDialog> m_backup; // a top-level window, deleted with the frame
    NoticeHandler m_notices;
public:
    CBackupDialog* BackupDialog() const;
};

} // namespace morvane
