#pragma once
// The "ﾊﾞｯｸｱｯﾌﾟｼﾐｭﾚｰｼｮﾝ" window: the user collects backup candidates, picks a
// destination folder, reads its capacity, free space and cluster size, runs
// the backup survey, reads the free space left after the backup, and copies.
//
// Modeless and resizable; closing hides it (the main frame owns the one
// instance and deletes it with itself). The candidates live in a
// CBackupCandidates; each row of the list carries the index of its entry
// (Qt::UserRole), the total row -1.
//
// Threads: the survey runs as a background job owned by the dialog (started
// by the start button, aborted by it or by the close button, joined when it
// reports back or when the dialog is destroyed, after an abort). The destination is measured on short-lived
// detached threads, so a dead network mount never blocks the window; their
// results come back queued and only the newest one counts. The copy runs on
// a worker thread of its own (backup_copy_run.cpp). The candidate list does
// not change while a survey runs.
#include "backup/backup_candidates.h"
#include "backup/backup_survey.h"
#include "common/background_job.h"
#include "frame/job_relay.h"
#include "views/anchored_widgets.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

class CBackupCopyRun;

class CBackupDialog : public QDialog {
    Q_OBJECT
public:
    // Menu command ids, as the frame's command table numbers them.
    enum Command {
        kCmdOpen = 32826,
        kCmdSaveAs = 32823,
        kCmdClose = 32815,
        kCmdAdd = 32821,
        kCmdRemove = 32816,
        kCmdToggle = 32820,
    };
    enum Column { kColPath, kColMark, kColSize, kColAtDest, kColGrowth };

    explicit CBackupDialog(QWidget* parent = nullptr);
    ~CBackupDialog() override;

    // Shows the window normally and brings it to the front.
    void ShowAndRaise();
    // Adds a candidate (size in bytes, negative: not surveyed); shows the
    // conflict message and returns false when it overlaps one listed, or
    // while a survey runs.
    bool AddCandidate(const std::string& path, std::int64_t size);
    void RemoveSelected();
    void ToggleSelected();
    // Empties the list (the total row stays).
    void ClearCandidates();
    void SetDestination(const QString& path);
    // The destination cluster size; a new value forgets the destination figures.
    void SetDestinationCluster(std::uint32_t bytes);
    std::uint32_t DestinationCluster() const { return m_destCluster; }
    // Start button: starts the survey, or asks a running one to stop.
    void StartOrAbortSurvey();
    bool SurveyRunning() const { return m_surveyJob && m_surveyJob->Running(); }
    // The copy run (button "ﾊﾞｯｸｱｯﾌﾟ実行").
    void RunCopy();
    bool SaveList(const QString& file);
    void OpenList(const QString& file);
    // Sorts by `column` as a header click does.
    void SortByColumn(int column);
    // Enables menu items (or their copies) by the update rules.
    void UpdateMenu(QMenu* menu) const;
    // The edit menu's copy, as the list's right click shows it.
    QMenu* BuildContextMenu(QWidget* parent);

    const CBackupCandidates& Candidates() const { return m_candidates; }
    QTreeWidget* List() const { return m_list; }
    QTreeWidgetItem* TotalRow() const;
    QLineEdit* DestinationEdit() const { return m_dest; }
    QLineEdit* TotalEdit() const { return m_total; }
    QLineEdit* FreeEdit() const { return m_free; }
    QLineEdit* FreeAfterEdit() const { return m_freeAfter; }
    QComboBox* ClusterCombo() const { return m_cluster; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CopyButton() const { return m_copy; }
    QPushButton* HelpButton() const { return m_help; }
    QPushButton* CloseButton() const { return m_close; }
    QCheckBox* OverwriteCheck() const { return m_overwrite; }
    QCheckBox* FullPathsCheck() const { return m_fullPaths; }
    QLabel* StatusLine() const { return m_status; }
    QLabel* DestinationIcon() const { return m_destIcon; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    QAction* Action(int command) const;
    int ProbesInFlight() const { return m_probesInFlight; }
    CBackupCopyRun* CopyRun() const { return m_copyRun; }

    // Message boxes and choosers, replaceable by tests.
    using Asker = std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString& caption,
                                                            const QString& text, QMessageBox::StandardButtons)>;
    using FolderChooser = std::function<QString(const QString& title)>;
    using FileChooser = std::function<QString(bool save)>;
    void SetAsker(Asker asker) { m_asker = std::move(asker); }
    void SetFolderChooser(FolderChooser chooser) { m_folderChooser = std::move(chooser); }
    void SetFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    QMessageBox::StandardButton Ask(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // Help button: the help at the backup topic (replaceable by tests).
    std::function<void(QWidget*, int)> helpOpener;
    // Measures a destination; called on a probe thread of its own, so it must
    // not touch the dialog (replaceable by tests).
    std::function<DestinationInfo(const std::string&)> destinationProbe = ProbeDestination;
    // What a candidate path is, for its row picture and, for the paths of an
    // opened list file, whether it is there; for a list file it is called on a
    // thread of its own (a path on a share that does not answer never holds
    // the window), so it must not touch the dialog (replaceable by tests).
    struct PathKind {
        bool exists = false;
        bool folder = false;     // an existing folder (links followed)
        bool volumeRoot = false; // a mount point
        DriveType type = DriveType::Unknown;
    };
    static PathKind QueryPathKind(const std::string& path);
    std::function<PathKind(const std::string&)> pathQuery = QueryPathKind;
    // Runs the backup survey on its job's thread (replaceable by tests, which
    // hold it at a known point or make it fail): the survey's own Run.
    using SurveyRunner =
        std::function<std::vector<BackupSurveyFigures>(const CBackupSurvey&, const std::vector<std::string>&)>;
    SurveyRunner surveyRunner = [](const CBackupSurvey& survey, const std::vector<std::string>& sources) {
        return survey.Run(sources);
    };

signals:
    void SurveyFinished();
    void DestinationMeasured();
    void ProbeStarted(); // a destination probe thread was started
    void ListOpened();   // an opened list file has been taken in (or refused)

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void reject() override; // Esc, close box: hide, keep the candidates
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void RefreshEnableStates();
    void RefreshRows();
    void RefreshTotals();
    void RefreshFreeAfter();
    void SetRowFigures(QTreeWidgetItem* row, const BackupCandidate& record);
    std::vector<QTreeWidgetItem*> CandidateRows() const; // list order, total row left out
    std::vector<std::size_t> RowOrder() const;           // entry indices in list order
    bool EditingLocked() const;
    void OnDestinationEdited();
    void StartProbe(const std::string& path);
    void ProbeDone(std::uint64_t generation, const std::string& path, const DestinationInfo& info);
    void OnClusterChosen(int index);
    void OnSurveyDone();
    void BrowseDestination();
    void BrowseCandidate();
    void CloseButtonClicked();
    void ChooseAndOpen();
    void ChooseAndSave();
    QString ChooseFolder(const QString& title);
    static QIcon IconOfKind(const PathKind& kind);
    bool AddCandidateOfKind(const std::string& path, std::int64_t size, const std::optional<PathKind>& kind);
    void TakeOpenedList(const std::vector<std::string>& paths, const std::vector<PathKind>& kinds);

    CBackupCandidates m_candidates;
    std::unique_ptr<CAnchoredWidgets> m_anchors;
    QWidget* m_client = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_editMenu = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_destIcon = nullptr;
    QLineEdit* m_dest = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_total = nullptr;
    QLineEdit* m_free = nullptr;
    QLineEdit* m_freeAfter = nullptr;
    QComboBox* m_cluster = nullptr;
    QPushButton* m_start = nullptr;
    QCheckBox* m_overwrite = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_copy = nullptr;
    QCheckBox* m_fullPaths = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_close = nullptr;
    std::vector<std::pair<int, QAction*>> m_actions;

    int m_sortColumn = 0;
    int m_sortDirection = 1;
    std::uint32_t m_destCluster = 0;
    QString m_startText;

    // The survey job. The folder being walked reaches the status line through
    // the box; the figures belong to the job until it has finished.
    CBatchBox<std::string> m_statusPath;
    std::vector<BackupSurveyFigures> m_surveyFigures; // written by the job, read after Finished
    std::vector<std::size_t> m_surveyEntries;         // the rows' entries in list order at the start
    std::unique_ptr<CJobRelay> m_surveyJob;           // destroyed first (see the destructor)
    QTimer* m_probeTimer = nullptr; // waits for a pause in typing
    bool m_clearAfterSurvey = false;

    // Destination probes: results of older generations are dropped.
    struct ProbeGate {
        std::mutex mutex;
        QPointer<CBackupDialog> dialog;
    };
    std::shared_ptr<ProbeGate> m_probeGate;
    std::uint64_t m_probeGeneration = 0;
    int m_probesInFlight = 0;
    bool m_probeHeldBack = false; // a newer text waits for a free probe
    std::map<std::uint64_t, qint64> m_probeStarts; // generation -> start (m_clock ms) of probes out
    QElapsedTimer m_clock;

    CBackupCopyRun* m_copyRun = nullptr;
    Asker m_asker;
    FolderChooser m_folderChooser;
    FileChooser m_fileChooser;
};

} // namespace morvane
