// The main window's menus and the commands that work on a survey result.
#include "frame/main_frame.h"

#include "services/desktop_services.h"

#include "backupsim/backup_dialog.h"

#include "app/help_window.h"
#include "common/path_utils.h"
#include "frame/about_dialog.h"
#include "frame/commands.h"
#include "frame/drive_bar.h"
#include "frame/drive_info_dialog.h"
#include "frame/status_figures.h"
#include "frame/survey_controller.h"
#include "reports/csv_export.h"
#include "reports/text_report.h"
#include "settings/cluster_size_dialog.h"
#include "settings/explorer_dialog.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"
#include "views/view_style.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

namespace morvane {

// Each action belongs to the frame and carries its command id as data. Without a menu it is added
// to the window itself, so only its shortcut reaches it. Registering the same id twice replaces
// the map entry.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text, std::function<void()> handler)
{
    auto* a = new QAction(text, this);
    a->setData(id);
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    if (menu)
        menu->addAction(a);
    else
        addAction(a); // shortcut only
    m_actions[id] = a;
    return a;
}

QAction* CMainFrame::Action(int command) const
{
    // Unknown ids give nullptr. The callers in this file dereference the result directly, so every
    // id they use has to be registered in BuildMenus.
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenus()
{
    using namespace cmd;
    // bind turns a member function pointer into a handler without arguments that calls it on this
    // frame.
    const auto bind = [this](void (CMainFrame::*slot)()) { return [this, slot] { (this->*slot)(); }; };
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    AddCommand(file, kFileSaveAs, QStringLiteral("名前を付けて保存(&A)..."), bind(&CMainFrame::CmdSaveAs));
    AddCommand(file, kExportCsv, QStringLiteral("名前を付けて保存(CSV形式)(&C)"), bind(&CMainFrame::CmdExportCsv));
    file->addSeparator();
    AddCommand(file, kBackupSimulation, QStringLiteral("ﾊﾞｯｸｱｯﾌﾟｼﾐｭﾚｰｼｮﾝ(&B)"), [this] { ShowBackupDialog(false); });
    AddCommand(file, kNetworkEntry, QStringLiteral("ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞの直接指定(&N)"), bind(&CMainFrame::CmdNetworkEntry));
    file->addSeparator();
    AddCommand(file, kExit, QStringLiteral("Morvaneの終了(&X)"), [this] { close(); });
    // Save has no menu entry: Ctrl+S is its only way in.
    AddCommand(nullptr, kFileSave, QStringLiteral("上書き保存"), bind(&CMainFrame::CmdSave))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    AddCommand(edit, kCopyReport, QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞににｺﾋﾟｰ(&C)"), bind(&CMainFrame::CmdCopyReport));
    AddCommand(edit, kCopyName, QStringLiteral("ﾊﾟｽ名をｺﾋﾟｰ(&D)"), bind(&CMainFrame::CmdCopyName));
    AddCommand(edit, kCopyFullPath, QStringLiteral("ﾌﾙﾊﾟｽ名をｺﾋﾟｰ(&P)"), bind(&CMainFrame::CmdCopyFullPath));
    edit->addSeparator();
    AddCommand(edit, kFileDetails, QStringLiteral("ﾌｧｲﾙ詳細(&F)"), bind(&CMainFrame::CmdFileDetails));
    AddCommand(edit, kBackupCandidate, QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ候補(&B)"), [this] { ShowBackupDialog(true); });

    QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
    AddCommand(view, kClusterMode, QStringLiteral("ｸﾗｽﾀを考慮する(&C)"), bind(&CMainFrame::CmdClusterMode));
    AddCommand(view, kClusterSimulation, QStringLiteral("ｸﾗｽﾀｻｲｽﾞを変えてｼﾐｭﾚｰﾄ"),
               bind(&CMainFrame::CmdClusterSimulation));
    view->addSeparator();
    AddCommand(view, kExpandAll, QStringLiteral("全ﾌｫﾙﾀﾞを展開する(&O)"), bind(&CMainFrame::CmdExpandAll));
    AddCommand(view, kCollapseAll, QStringLiteral("ﾌｫﾙﾀﾞをたたむ(&F)"), bind(&CMainFrame::CmdCollapseAll));
    view->addSeparator();
    AddCommand(view, kSortByName, QStringLiteral("名前順(&N)"), bind(&CMainFrame::CmdSortByName));
    AddCommand(view, kSortBySize, QStringLiteral("ｻｲｽﾞ順(&O)"), bind(&CMainFrame::CmdSortBySize));
    view->addSeparator();
    AddCommand(view, kShowFileCount, QStringLiteral("ﾌｧｲﾙ数を表示"), bind(&CMainFrame::CmdShowFileCount));
    AddCommand(view, kShowAllFiles, QStringLiteral("全ﾌｧｲﾙをﾂﾘｰに表示"), bind(&CMainFrame::CmdShowAllFiles));
    QMenu* units = view->addMenu(QStringLiteral("表示単位"));
    static const char* const kUnitTexts[] = {"1Byte", "1K(1000Bytes)", "1K(1024Bytes)", "1M(1000000Bytes)",
                                             "1M(1048576Bytes)"};
    // The five unit commands take consecutive ids from kUnitByte; u is the display unit index from
    // 0 to 4, the same index UpdateActions compares with dispUnitType.
    for (int u = 0; u < 5; ++u)
        AddCommand(units, kUnitByte + u, QString::fromLatin1(kUnitTexts[u]), [this, u] { CmdUnit(u); });
    view->addSeparator();
    AddCommand(view, kDriveInfo, QStringLiteral("ﾄﾞﾗｲﾌﾞ情報(&D)"), bind(&CMainFrame::CmdDriveInfo));
    view->addSeparator();
    AddCommand(view, kToolBar, QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"), bind(&CMainFrame::CmdToolBar));
    AddCommand(view, kStatusBar, QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰ(&S)"), bind(&CMainFrame::CmdStatusBar));

    QMenu* options = bar->addMenu(QStringLiteral("設定(&S)"));
    AddCommand(options, kOptions, QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"), bind(&CMainFrame::CmdOptions));
    AddCommand(options, kExplorerEntry, QStringLiteral("ｴｸｽﾌﾟﾛｰﾗ(&E)"), [this] {
        CExplorerDialog dialog(this);
        dialog.exec();
    });

    QMenu* help = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    AddCommand(help, kHelp, QStringLiteral("ヘルプ(&H)"), [this] { ShowHelp(this, help::kMainWindow); })
        ->setShortcut(QKeySequence(Qt::Key_F1));
    AddCommand(help, kAbout, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Morvane) (&A)..."), bind(&CMainFrame::CmdAbout));

    // The context menu's own command.
    AddCommand(nullptr, kOpenInFileManager, QStringLiteral("ｴｸｽﾌﾟﾛｰﾗで開く"), bind(&CMainFrame::CmdOpenInFileManager));

    // This runs after every AddCommand above, so Action() finds each of these ids.
    for (int id : {kClusterMode, kClusterSimulation, kSortByName, kSortBySize, kShowFileCount, kShowAllFiles,
                   kToolBar, kStatusBar})
        Action(id)->setCheckable(true);
    for (int u = kUnitByte; u <= kUnitLast; ++u)
        Action(u)->setCheckable(true);
    // Check marks and enable rules are brought up to date as a menu opens.
    for (QMenu* menu : {file, edit, view, units, options, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateActions);
}

CBackupDialog* CMainFrame::BackupDialog() const
{
    // m_backup is a QPointer, so this is nullptr once the window has been deleted.
    return m_backup.data();
}

void CMainFrame::ShowBackupDialog(bool addSelected)
{
    // Adding a candidate needs a folder path; when nothing usable is selected the window is not
    // even opened.
    const std::string path = addSelected ? FolderTestPath() : std::string();
    if (addSelected && path.empty())
        return;
    // The window is made with no parent on first use and reused after that.
    if (!m_backup)
        m_backup = new CBackupDialog(nullptr); // its own window, like the desktop's child
    m_backup->ShowAndRaise();
    if (addSelected) {
        // The selected item's allocated bytes from its record, or -1 when it has no valid record
        // index.
        const std::int32_t record = m_doc.tree.Record(m_view->SelectedItem());
        double bytes = record >= 0 && static_cast<std::size_t>(record) < m_doc.records.size()
                           ? m_doc.records[static_cast<std::size_t>(record)].allocatedBytes
                           : -1;
        // Clamping keeps the later conversion to int64 in range; for example, 1.5e19 becomes
        // 9.2e18, just under the int64 maximum.
        bytes = std::clamp(bytes, -1.0, 9.2e18); // fraction dropped below
        m_backup->AddCandidate(path, static_cast<std::int64_t>(bytes));
    }
}

std::string CMainFrame::FolderTestPath() const
{
    const ItemHandle item = m_view->SelectedItem();
    // Empty when nothing is selected, while a survey runs, or when the item shows a file picture.
    if (!item || SurveyRunning() || IsFileImage(m_doc.tree.Image(item)))
        return {};
    return m_view->ItemPath(item);
}

void CMainFrame::UpdateActions()
{
    using namespace cmd;
    // Until BuildMenus has run there are no actions to update.
    if (m_actions.empty())
        return;
    const bool idle = !SurveyRunning();
    // Commands in kNeedResult need both a finished result and no survey running.
    for (int id : kNeedResult)
        Action(id)->setEnabled(m_survey->HaveResult() && idle);
    // Saving is allowed whenever no survey runs.
    Action(kFileSave)->setEnabled(idle); // before any survey: an empty report
    const bool folder = !FolderTestPath().empty();
    Action(kCopyName)->setEnabled(folder);
    Action(kCopyFullPath)->setEnabled(folder);
    Action(kOpenInFileManager)->setEnabled(folder);
    // File details have their own rule, because FileDetailsPath also accepts a file item.
    Action(kFileDetails)->setEnabled(!FileDetailsPath().empty());
    Action(kBackupSimulation)->setEnabled(true);
    Action(kBackupCandidate)->setEnabled(folder);
    Action(kClusterMode)->setEnabled(idle);

    // Clicking a checkable action toggles its mark by itself; these lines set every mark back from
    // the real state.
    Action(kClusterMode)->setChecked(m_doc.displayByCluster == 1);
    Action(kClusterSimulation)->setChecked(m_simulatedClusterSize != 0);
    Action(kSortByName)->setChecked(m_sortMode == SortMode::Name);
    Action(kSortBySize)->setChecked(m_sortMode == SortMode::Size);
    Action(kShowFileCount)->setChecked(m_graph->ShowFileCount());
    Action(kShowAllFiles)->setChecked((m_settings.bitOption1 & kBitShowFiles) != 0);
    for (int u = 0; u < 5; ++u)
        Action(kUnitByte + u)->setChecked(m_settings.dispUnitType == u);
    // isVisibleTo(this) reports the bar's own setting even while the frame is hidden.
    Action(kToolBar)->setChecked(m_toolBar->isVisibleTo(this));
    Action(kStatusBar)->setChecked(statusBar()->isVisibleTo(this));
}

// The context menu is not a menu bar menu, so aboutToShow does not update it; UpdateActions is
// called here instead.
void CMainFrame::ShowContextMenu(const QPoint& globalPos)
{
    // The menu's own actions: one text, one enable rule and one handler for
    // both places.
    UpdateActions();
    QMenu menu(this);
    for (int id : cmd::kTreeContextMenu) {
        // Entries of 0 in kTreeContextMenu become separators.
        if (id == 0)
            menu.addSeparator();
        else
            menu.addAction(Action(id));
    }
    menu.exec(globalPos);
}

QString CMainFrame::ChooseSaveFile(const QString& title, const QString& filter, const QString& suffix)
{
    // A chooser set with SetSaveChooser replaces the dialog entirely.
    if (m_saveChooser)
        return m_saveChooser(title, filter, suffix);
    QFileDialog dialog(this, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The default suffix is added when the user types a name without one.
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    // A cancelled dialog or an empty selection returns an empty string, which the callers treat as
    // doing nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

namespace {
std::string LocalPath(const QString& path)
{
    // encodeName converts to the local file system encoding, so the report writers get the raw
    // bytes of the path.
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}
} // namespace

bool CMainFrame::SaveReportTo(const QString& path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = SaveTextReport(m_doc, ReportOptions{m_settings.dispUnitType, m_settings.baseUnit}, LocalPath(path));
    // The cursor is restored before any message box appears.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        QMessageBox::warning(this, QStringLiteral("Morvane"),
                             QStringLiteral("%1 に保存できませんでした。").arg(path));
        return false;
    }
    // The path is remembered only after a successful save, so Save after a failed Save As asks for
    // a name again.
    m_docPath = path;
    return true;
}

void CMainFrame::CmdSaveAs()
{
    if (SurveyRunning())
        return;
    const QString path =
        ChooseSaveFile(QStringLiteral("名前を付けて保存"), QStringLiteral("すべてのﾌｧｲﾙ (*)"), QString());
    if (!path.isEmpty())
        SaveReportTo(path);
}

void CMainFrame::CmdSave()
{
    // With no path yet, Save acts as Save As, which itself refuses while a survey runs.
    if (m_docPath.isEmpty())
        CmdSaveAs();
    else if (!SurveyRunning())
        SaveReportTo(m_docPath);
}

void CMainFrame::CmdExportCsv()
{
    if (SurveyRunning())
        return;
    const QString path =
        ChooseSaveFile(QStringLiteral("CSVファイル名の指定"), QStringLiteral(" (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The CSV is written with the same unit settings as the text report; m_docPath is left
    // unchanged.
    const bool ok = ExportCsv(m_doc, ReportOptions{m_settings.dispUnitType, m_settings.baseUnit}, LocalPath(path));
    QApplication::restoreOverrideCursor();
    if (!ok)
        QMessageBox::warning(this, QStringLiteral("Morvane"),
                             QStringLiteral("%1 に保存できませんでした。").arg(path));
}

void CMainFrame::CmdNetworkEntry() { m_driveBar->OpenNetworkEntry(); }

void CMainFrame::CopyText(const QString& text) { CopyToClipboard(text); }

void CMainFrame::CmdCopyReport()
{
    if (SurveyRunning() || m_doc.records.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string report = BuildTextReport(m_doc, ReportOptions{m_settings.dispUnitType, m_settings.baseUnit});
    // An empty report leaves the clipboard as it was.
    if (!report.empty())
        CopyText(DisplayText(report));
    QApplication::restoreOverrideCursor();
}

void CMainFrame::CmdCopyName()
{
    if (FolderTestPath().empty())
        return;
    // Only the selected item's own label is copied, not its full path.
    const std::string_view label = m_doc.tree.Label(m_view->SelectedItem());
    if (!label.empty())
        CopyText(DisplayText(label));
}

void CMainFrame::CmdCopyFullPath()
{
    const std::string path = FolderTestPath();
    if (!path.empty())
        CopyText(DisplayText(path));
}

void CMainFrame::CmdOpenInFileManager()
{
    const std::string path = FolderTestPath();
    if (path.empty())
        return;
    // A failed open shows the path as display text, with invalid bytes replaced.
    if (!OpenPath(path))
        QMessageBox::warning(this, QStringLiteral("Morvane"),
                             QStringLiteral("%1 を開くファイルマネージャがありません。").arg(DisplayText(path)));
}

void CMainFrame::CmdClusterMode()
{
    if (SurveyRunning())
        return;
    // The mode toggles between 0 and 1.
    m_doc.displayByCluster = m_doc.displayByCluster == 1 ? 0 : 1;
    // Sizes depend on the cluster mode, so a size-ordered tree is sorted again before it is
    // repainted.
    if (m_sortMode == SortMode::Size)
        Sort(SortMode::Size);
    m_graph->update();
    m_view->RecolourItems();
    UpdateActions();
}

void CMainFrame::CmdClusterSimulation()
{
    CClusterSizeDialog dialog(this);
    // A cancelled dialog keeps the previous simulated size; UpdateActions still runs, to reset the
    // mark the click toggled.
    if (dialog.exec() == QDialog::Accepted)
        m_simulatedClusterSize = dialog.ChosenClusterSize();
    UpdateActions();
}

void CMainFrame::CmdExpandAll()
{
    if (SurveyRunning() || m_doc.records.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is shown only for expanding, because every folder has to be expanded.
    m_view->ExpandAll();
    QApplication::restoreOverrideCursor();
}

void CMainFrame::CmdCollapseAll()
{
    if (SurveyRunning() || m_doc.records.empty())
        return;
    m_view->CollapseAll();
}

void CMainFrame::CmdSortByName() { Sort(SortMode::Name); }
void CMainFrame::CmdSortBySize() { Sort(SortMode::Size); }

void CMainFrame::CmdShowFileCount()
{
    m_graph->SetShowFileCount(!m_graph->ShowFileCount());
    UpdateActions();
}

void CMainFrame::CmdShowAllFiles()
{
    // The XOR toggles only the show-files bit and leaves the other bits of bitOption1 as they are.
    m_settings.bitOption1 ^= kBitShowFiles; // from the next survey on
    UpdateActions();
}

void CMainFrame::CmdUnit(int unit)
{
    // The new unit reaches the display only through the graph's repaint here.
    m_settings.dispUnitType = unit;
    m_graph->update();
    UpdateActions();
}

void CMainFrame::CmdDriveInfo()
{
    // The dialog shows the drive bar's current drive label and geometry.
    CDriveInfoDialog dialog(m_driveBar->CurrentDriveLabel(), m_driveBar->Geometry(), this);
    dialog.exec();
}

void CMainFrame::CmdToolBar()
{
    // Visibility is judged relative to the frame, so it toggles the bar's own setting rather than
    // its on-screen state.
    m_toolBar->setVisible(!m_toolBar->isVisibleTo(this));
    UpdateActions();
}

void CMainFrame::CmdStatusBar()
{
    statusBar()->setVisible(!statusBar()->isVisibleTo(this));
    UpdateActions();
}

void CMainFrame::CmdAbout()
{
    CAboutDialog dialog(this);
    dialog.exec();
}

} // namespace morvane
