// The main window's menus and the commands that work on a survey result.
#include "frame/main_frame.h"

#include "backupsim/backup_dialog.h"

#include "app/help_window.h"
#include "common/path_utils.h"
#include "frame/about_dialog.h"
#include "frame/commands.h"
#include "frame/drive_bar.h"
#include "frame/drive_info_dialog.h"
#include "frame/status_figures.h"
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
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

namespace morvane {

QAction* CMainFrame::addCommand(QMenu* menu, int id, const QString& text, std::function<void()> handler)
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

QAction* CMainFrame::action(int command) const
{
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::buildMenus()
{
    using namespace cmd;
    const auto bind = [this](void (CMainFrame::*slot)()) { return [this, slot] { (this->*slot)(); }; };
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    addCommand(file, kFileSaveAs, QStringLiteral("名前を付けて保存(&A)..."), bind(&CMainFrame::cmdSaveAs));
    addCommand(file, kExportCsv, QStringLiteral("名前を付けて保存(CSV形式)(&C)"), bind(&CMainFrame::cmdExportCsv));
    file->addSeparator();
    addCommand(file, kBackupSimulation, QStringLiteral("ﾊﾞｯｸｱｯﾌﾟｼﾐｭﾚｰｼｮﾝ(&B)"), [this] { ShowBackupDialog(false); });
    addCommand(file, kNetworkEntry, QStringLiteral("ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞの直接指定(&N)"), bind(&CMainFrame::cmdNetworkEntry));
    file->addSeparator();
    addCommand(file, kExit, QStringLiteral("Morvaneの終了(&X)"), [this] { close(); });
    addCommand(nullptr, kFileSave, QStringLiteral("上書き保存"), bind(&CMainFrame::cmdSave))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    addCommand(edit, kCopyReport, QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞににｺﾋﾟｰ(&C)"), bind(&CMainFrame::cmdCopyReport));
    addCommand(edit, kCopyName, QStringLiteral("ﾊﾟｽ名をｺﾋﾟｰ(&D)"), bind(&CMainFrame::cmdCopyName));
    addCommand(edit, kCopyFullPath, QStringLiteral("ﾌﾙﾊﾟｽ名をｺﾋﾟｰ(&P)"), bind(&CMainFrame::cmdCopyFullPath));
    edit->addSeparator();
    addCommand(edit, kFileDetails, QStringLiteral("ﾌｧｲﾙ詳細(&F)"), bind(&CMainFrame::cmdNothing));
    addCommand(edit, kBackupCandidate, QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ候補(&B)"), [this] { ShowBackupDialog(true); });

    QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
    addCommand(view, kClusterMode, QStringLiteral("ｸﾗｽﾀを考慮する(&C)"), bind(&CMainFrame::cmdClusterMode));
    addCommand(view, kClusterSimulation, QStringLiteral("ｸﾗｽﾀｻｲｽﾞを変えてｼﾐｭﾚｰﾄ"),
               bind(&CMainFrame::cmdClusterSimulation));
    view->addSeparator();
    addCommand(view, kExpandAll, QStringLiteral("全ﾌｫﾙﾀﾞを展開する(&O)"), bind(&CMainFrame::cmdExpandAll));
    addCommand(view, kCollapseAll, QStringLiteral("ﾌｫﾙﾀﾞをたたむ(&F)"), bind(&CMainFrame::cmdCollapseAll));
    view->addSeparator();
    addCommand(view, kSortByName, QStringLiteral("名前順(&N)"), bind(&CMainFrame::cmdSortByName));
    addCommand(view, kSortBySize, QStringLiteral("ｻｲｽﾞ順(&O)"), bind(&CMainFrame::cmdSortBySize));
    view->addSeparator();
    addCommand(view, kShowFileCount, QStringLiteral("ﾌｧｲﾙ数を表示"), bind(&CMainFrame::cmdShowFileCount));
    addCommand(view, kShowAllFiles, QStringLiteral("全ﾌｧｲﾙをﾂﾘｰに表示"), bind(&CMainFrame::cmdShowAllFiles));
    QMenu* units = view->addMenu(QStringLiteral("表示単位"));
    static const char* const kUnitTexts[] = {"1Byte", "1K(1000Bytes)", "1K(1024Bytes)", "1M(1000000Bytes)",
                                             "1M(1048576Bytes)"};
    for (int u = 0; u < 5; ++u)
        addCommand(units, kUnitByte + u, QString::fromLatin1(kUnitTexts[u]), [this, u] { cmdUnit(u); });
    view->addSeparator();
    addCommand(view, kDriveInfo, QStringLiteral("ﾄﾞﾗｲﾌﾞ情報(&D)"), bind(&CMainFrame::cmdDriveInfo));
    view->addSeparator();
    addCommand(view, kToolBar, QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"), bind(&CMainFrame::cmdToolBar));
    addCommand(view, kStatusBar, QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰ(&S)"), bind(&CMainFrame::cmdStatusBar));

    QMenu* options = bar->addMenu(QStringLiteral("設定(&S)"));
    addCommand(options, kOptions, QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"), bind(&CMainFrame::cmdOptions));
    addCommand(options, kExplorerEntry, QStringLiteral("ｴｸｽﾌﾟﾛｰﾗ(&E)"), [this] {
        CExplorerDialog dialog(this);
        dialog.exec();
    });

    QMenu* help = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    addCommand(help, kHelp, QStringLiteral("ヘルプ(&H)"), [this] { ShowHelp(this, help::kMainWindow); })
        ->setShortcut(QKeySequence(Qt::Key_F1));
    addCommand(help, kAbout, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Morvane) (&A)..."), bind(&CMainFrame::cmdAbout));

    // The context menu's own command.
    addCommand(nullptr, kOpenInFileManager, QStringLiteral("ｴｸｽﾌﾟﾛｰﾗで開く"), bind(&CMainFrame::cmdOpenInFileManager));

    for (int id : {kClusterMode, kClusterSimulation, kSortByName, kSortBySize, kShowFileCount, kShowAllFiles,
                   kToolBar, kStatusBar})
        action(id)->setCheckable(true);
    for (int u = kUnitByte; u <= kUnitLast; ++u)
        action(u)->setCheckable(true);
    // Check marks and enable rules are brought up to date as a menu opens.
    for (QMenu* menu : {file, edit, view, units, options, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateActions);
}

CBackupDialog* CMainFrame::BackupDialog() const
{
    return m_backup.data();
}

void CMainFrame::ShowBackupDialog(bool addSelected)
{
    const std::string path = addSelected ? folderTestPath() : std::string();
    if (addSelected && path.empty())
        return;
    if (!m_backup)
        m_backup = new CBackupDialog(nullptr); // its own window, like the desktop's child
    m_backup->ShowAndRaise();
    if (addSelected) {
        const std::int32_t record = m_doc.tree.record(m_view->selectedItem());
        double bytes = record >= 0 && static_cast<std::size_t>(record) < m_doc.records.size()
                           ? m_doc.records[static_cast<std::size_t>(record)].allocatedBytes
                           : -1;
        bytes = std::clamp(bytes, -1.0, 9.2e18); // fraction dropped below
        m_backup->AddCandidate(path, static_cast<std::int64_t>(bytes));
    }
}

std::string CMainFrame::folderTestPath() const
{
    const ItemHandle item = m_view->selectedItem();
    if (!item || surveyRunning() || IsFileImage(m_doc.tree.image(item)))
        return {};
    return m_view->ItemPath(item);
}

void CMainFrame::updateActions()
{
    using namespace cmd;
    if (m_actions.empty())
        return;
    const bool idle = !surveyRunning();
    for (int id : kNeedResult)
        action(id)->setEnabled(m_haveResult && idle);
    action(kFileSave)->setEnabled(idle); // before any survey: an empty report
    const bool folder = !folderTestPath().empty();
    action(kCopyName)->setEnabled(folder);
    action(kCopyFullPath)->setEnabled(folder);
    action(kOpenInFileManager)->setEnabled(folder);
    // Built by later work: present, grey.
    for (int id : {kFileDetails})
        action(id)->setEnabled(false);
    action(kBackupSimulation)->setEnabled(true);
    action(kBackupCandidate)->setEnabled(folder);
    action(kClusterMode)->setEnabled(idle);

    action(kClusterMode)->setChecked(m_doc.displayByCluster == 1);
    action(kClusterSimulation)->setChecked(m_simulatedClusterSize != 0);
    action(kSortByName)->setChecked(m_sortMode == SortMode::Name);
    action(kSortBySize)->setChecked(m_sortMode == SortMode::Size);
    action(kShowFileCount)->setChecked(m_graph->showFileCount());
    action(kShowAllFiles)->setChecked((m_settings.bitOption1 & kBitShowFiles) != 0);
    for (int u = 0; u < 5; ++u)
        action(kUnitByte + u)->setChecked(m_settings.dispUnitType == u);
    action(kToolBar)->setChecked(m_toolBar->isVisibleTo(this));
    action(kStatusBar)->setChecked(statusBar()->isVisibleTo(this));
}

void CMainFrame::showContextMenu(const QPoint& globalPos)
{
    using namespace cmd;
    updateActions();
    QMenu menu(this);
    // The texts come from the main menu as it is now.
    for (int id : {kFileDetails, kOpenInFileManager, 0, kCopyName, kCopyFullPath, 0, kBackupCandidate}) {
        if (id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* source = action(id);
        QAction* item = menu.addAction(source->text());
        // Commands of later work stay grey; the others check the selection themselves.
        item->setEnabled(id != kFileDetails && (id != kBackupCandidate || source->isEnabled()));
        connect(item, &QAction::triggered, this, [this, id] {
            if (id == cmd::kOpenInFileManager)
                cmdOpenInFileManager();
            else if (id == cmd::kCopyName)
                cmdCopyName();
            else if (id == cmd::kCopyFullPath)
                cmdCopyFullPath();
            else if (id == cmd::kBackupCandidate)
                ShowBackupDialog(true);
        });
    }
    menu.exec(globalPos);
}

QString CMainFrame::chooseSaveFile(const QString& title, const QString& filter, const QString& suffix)
{
    if (m_saveChooser)
        return m_saveChooser(title, filter, suffix);
    QFileDialog dialog(this, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

namespace {
std::string LocalPath(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}
} // namespace

bool CMainFrame::saveReportTo(const QString& path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = SaveTextReport(m_doc, ReportOptions{m_settings.dispUnitType, m_settings.baseUnit}, LocalPath(path));
    QApplication::restoreOverrideCursor();
    if (!ok) {
        QMessageBox::warning(this, QStringLiteral("Morvane"),
                             QStringLiteral("%1 に保存できませんでした。").arg(path));
        return false;
    }
    m_docPath = path;
    return true;
}

void CMainFrame::cmdSaveAs()
{
    if (surveyRunning())
        return;
    const QString path =
        chooseSaveFile(QStringLiteral("名前を付けて保存"), QStringLiteral("すべてのﾌｧｲﾙ (*)"), QString());
    if (!path.isEmpty())
        saveReportTo(path);
}

void CMainFrame::cmdSave()
{
    if (m_docPath.isEmpty())
        cmdSaveAs();
    else if (!surveyRunning())
        saveReportTo(m_docPath);
}

void CMainFrame::cmdExportCsv()
{
    if (surveyRunning())
        return;
    const QString path =
        chooseSaveFile(QStringLiteral("CSVファイル名の指定"), QStringLiteral(" (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ExportCsv(m_doc, ReportOptions{m_settings.dispUnitType, m_settings.baseUnit}, LocalPath(path));
    QApplication::restoreOverrideCursor();
    if (!ok)
        QMessageBox::warning(this, QStringLiteral("Morvane"),
                             QStringLiteral("%1 に保存できませんでした。").arg(path));
}

void CMainFrame::cmdNetworkEntry() { m_driveBar->openNetworkEntry(); }

void CMainFrame::copyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void CMainFrame::cmdCopyReport()
{
    if (surveyRunning() || m_doc.records.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string report = BuildTextReport(m_doc, ReportOptions{m_settings.dispUnitType, m_settings.baseUnit});
    if (!report.empty())
        copyText(DisplayText(report));
    QApplication::restoreOverrideCursor();
}

void CMainFrame::cmdCopyName()
{
    if (folderTestPath().empty())
        return;
    const std::string_view label = m_doc.tree.label(m_view->selectedItem());
    if (!label.empty())
        copyText(DisplayText(label));
}

void CMainFrame::cmdCopyFullPath()
{
    const std::string path = folderTestPath();
    if (!path.empty())
        copyText(DisplayText(path));
}

void CMainFrame::cmdOpenInFileManager()
{
    const std::string path = folderTestPath();
    // Percent-encoded from the bytes: a name that is not valid UTF-8 keeps them.
    if (path.empty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"))))
        QMessageBox::warning(this, QStringLiteral("Morvane"),
                             QStringLiteral("%1 を開くファイルマネージャがありません。").arg(DisplayText(path)));
}

void CMainFrame::cmdClusterMode()
{
    if (surveyRunning())
        return;
    m_doc.displayByCluster = m_doc.displayByCluster == 1 ? 0 : 1;
    if (m_sortMode == SortMode::Size)
        Sort(SortMode::Size);
    m_graph->update();
    m_view->RecolourItems();
    updateActions();
}

void CMainFrame::cmdClusterSimulation()
{
    CClusterSizeDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        m_simulatedClusterSize = dialog.result();
    updateActions();
}

void CMainFrame::cmdExpandAll()
{
    if (surveyRunning() || m_doc.records.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_view->ExpandAll();
    QApplication::restoreOverrideCursor();
}

void CMainFrame::cmdCollapseAll()
{
    if (surveyRunning() || m_doc.records.empty())
        return;
    m_view->CollapseAll();
}

void CMainFrame::cmdSortByName() { Sort(SortMode::Name); }
void CMainFrame::cmdSortBySize() { Sort(SortMode::Size); }

void CMainFrame::cmdShowFileCount()
{
    m_graph->setShowFileCount(!m_graph->showFileCount());
    updateActions();
}

void CMainFrame::cmdShowAllFiles()
{
    m_settings.bitOption1 ^= kBitShowFiles; // from the next survey on
    updateActions();
}

void CMainFrame::cmdUnit(int unit)
{
    m_settings.dispUnitType = unit;
    m_graph->update();
    updateActions();
}

void CMainFrame::cmdDriveInfo()
{
    CDriveInfoDialog dialog(m_driveBar->currentDriveLabel(), m_driveBar->geometry(), this);
    dialog.exec();
}

void CMainFrame::cmdToolBar()
{
    m_toolBar->setVisible(!m_toolBar->isVisibleTo(this));
    updateActions();
}

void CMainFrame::cmdStatusBar()
{
    statusBar()->setVisible(!statusBar()->isVisibleTo(this));
    updateActions();
}

void CMainFrame::cmdAbout()
{
    CAboutDialog dialog(this);
    dialog.exec();
}

} // namespace morvane
