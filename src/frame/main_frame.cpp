/*
 * Builds the main window and wires its parts together. The constructor restores the sort and
 * cluster modes and the window rectangle from the settings, then creates the tree view and graph
 * pane inside a splitter, the drive bar in a tool bar, the status figures and the survey
 * controller. It connects their signals so that a drive bar start request or a dropped folder ends
 * in CmdStart and a survey. SettingsChanged fans out to the view, the graph and the drive bar, and
 * each acts only on the bits it cares about. closeEvent aborts the survey and stores the window
 * state, and the destructor removes the backup window and the survey controller before the members
 * they point into.
 */
#include "frame/main_frame.h"

#include "frame/settings_change.h"

#include "backupsim/backup_dialog.h"

#include "common/path_utils.h"
#include "frame/commands.h"
#include "frame/drive_bar.h"
#include "frame/sort_dialog.h"
#include "frame/status_figures.h"
#include "frame/survey_controller.h"
#include "frame/window_keys.h"
#include "platform/folders.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"
#include "views/tree_images.h"
#include "views/view_style.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>


namespace morvane {

namespace {
constexpr std::size_t kSortDialogItems = 200000; // trees this large show "ｿｰﾄ中です"
}

CMainFrame::CMainFrame(Settings& settings, std::vector<Volume> volumes, QWidget* parent)
    : QMainWindow(parent), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Morvane"));
    setWindowIcon(AppIcon());
    // A stored sortType of 1 selects Name; every other value, including out-of-range ones, falls
    // back to Size.
    m_sortMode = settings.sortType == 1 ? SortMode::Name : SortMode::Size;
    // Any nonzero stored value becomes 1, so the toggle in CmdClusterMode and the check mark only
    // ever see 0 or 1.
    m_doc.displayByCluster = settings.dispByCluster != 0 ? 1 : 0;
    // No target selected yet: the figures read "not surveyed".
    m_doc.totalFiles = -1;
    m_doc.totalFolders = -1;

    // Without a primary screen, the stored rectangle is fitted into a fixed 1024 by 768 desktop.
    const QRect placed = PlaceWindow(settings.left, settings.top, settings.width, settings.height,
                                     QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                      : QRect(0, 0, 1024, 768));
    move(placed.topLeft());
    resize(placed.size());

    // The splitter: folder tree left, share graph right.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_view = new CMorvaneView(m_doc, m_settings, m_splitter);
    // The graph pane takes the view as an argument, so the view has to be built first.
    m_graph = new CMorvaneList(m_view, m_settings, m_splitter);
    m_graph->SetShowFileCount(settings.showFileNumber != 0);
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_graph);
    m_splitter->setChildrenCollapsible(false);
    // Only the graph pane has a stretch factor, so when the window grows the extra width goes to
    // the graph and the tree keeps its width.
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);
    // This first split uses the frame width before any layout has happened; showEvent splits again
    // once the splitter has its real width. For example, a stored 0 in a 900-wide frame gives 300
    // and 600.
    const int pos = SplitterPosition(settings.splitterPos, width());
    m_splitter->setSizes({pos, qMax(1, width() - pos)});

    // The tool bar with the drive bar.
    m_toolBar = new QToolBar(QStringLiteral("ﾂｰﾙ ﾊﾞｰ"), this);
    m_toolBar->setObjectName(QStringLiteral("MainToolBar"));
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    // Messages go through ShowNotice when they are raised, so a handler set later with
    // SetNoticeHandler also receives the drive bar's messages.
    m_driveBar = new CDriveBar(m_settings, std::move(volumes),
                               [this](const Notice& notice) { ShowNotice(notice); }, m_toolBar);
    m_toolBar->addWidget(m_driveBar);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_status = std::make_unique<CStatusFigures>(statusBar());

    // The widgets that show settings follow every change the options make.
    connect(this, &CMainFrame::SettingsChanged, m_view, [this](unsigned changes) {
        if (changes & settings_change::kTreeFont)
            m_view->setFont(FontFromRecord(m_settings.font));
        // Colour, level and font changes all recolour the items and redraw the viewport; a font
        // change first swaps the font above.
        if (changes & (settings_change::kColours | settings_change::kLevels | settings_change::kTreeFont)) {
            m_view->RecolourItems();
            m_view->viewport()->update();
        }
    });
    // The graph repaints on every change, whatever bits are set; only a tree font change also
    // replaces its pane font.
    connect(this, &CMainFrame::SettingsChanged, m_graph, [this](unsigned changes) {
        if (changes & settings_change::kTreeFont)
            m_graph->SetPaneFont(FontFromRecord(m_settings.font));
        m_graph->update();
    });
    // The two drive bar updates exclude each other: when the tool bar font changed, only
    // ApplyToolBarFont runs, even if kBarLayout is set as well.
    connect(this, &CMainFrame::SettingsChanged, m_driveBar, [this](unsigned changes) {
        if (changes & settings_change::kToolBarFont)
            m_driveBar->ApplyToolBarFont();
        else if (changes & settings_change::kBarLayout)
            m_driveBar->LayOutBar();
    });

    // The controller works on the document, the views and the status figures; m_survey is declared
    // after them, so it is destroyed before them.
    m_survey = std::make_unique<CSurveyController>(m_doc, m_settings, m_view, m_graph, *m_status, this);
    connect(m_survey.get(), &CSurveyController::RunningChanged, this, &CMainFrame::UpdateActions);
    connect(m_survey.get(), &CSurveyController::SurveyShown, this, &CMainFrame::SurveyShown);

    connect(m_driveBar, &CDriveBar::TargetChanged, this, [this](const QString& path) {
        setWindowTitle(path.isEmpty() ? QStringLiteral("Morvane") : QStringLiteral("Morvane - ") + path);
    });
    // The bool is ignored: every drive query resets the capacity figures and marks the file counts
    // unknown.
    connect(m_driveBar, &CDriveBar::DriveQueried, this,
            [this](const DriveGeometry& geometry, bool) { ApplyGeometry(geometry); });
    connect(m_driveBar, &CDriveBar::StartRequested, this, &CMainFrame::CmdStart);
    connect(m_view, &CMorvaneView::FolderDropped, this, &CMainFrame::OnFolderDropped);
    connect(m_view, &CMorvaneView::ContextMenuWanted, this, &CMainFrame::ShowContextMenu);
    connect(m_view, &CMorvaneView::RowsChanged, this, &CMainFrame::UpdateActions);
    // The graph's request goes through the action, so it runs the same handler as the menu entry.
    connect(m_graph, &CMorvaneList::FileDetailsRequested, this,
            [this] { Action(cmd::kFileDetails)->trigger(); });

    // UpdateActions below returns early while no actions exist, so the menus have to be built
    // before it runs.
    BuildMenus();

    // The drive bar selected its default drive while it was built.
    if (!m_driveBar->TargetPath().isEmpty())
        setWindowTitle(QStringLiteral("Morvane - ") + m_driveBar->TargetPath());
    ApplyGeometry(m_driveBar->Geometry());
    UpdateActions();

    new CWindowKeys(this, m_driveBar, m_view);
}

CMainFrame::~CMainFrame()
{
    delete m_backup; // aborts and joins its survey
    // The survey aborts and joins its thread before the views and the document go.
    m_survey.reset();
}

// A top or left edge outside the desktop moves the rectangle to 0 but keeps its size. For example,
// left -50 and width 800 give right 750; subtracting -50 makes it 800, so the window is placed at
// left 0 with width 800.
QRect CMainFrame::PlaceWindow(int left, int top, int width, int height, const QRect& desktop)
{
    int right = left + width, bottom = top + height;
    if (top < 0 || top > desktop.height()) {
        bottom -= top;
        top = 0;
    }
    if (left < 0 || left > desktop.width()) {
        right -= left;
        left = 0;
    }
    // A zero or negative height or width becomes the full desktop height or width.
    if (bottom - top <= 0)
        bottom = top + desktop.height();
    if (right - left <= 0)
        right = left + desktop.width();
    // Stored coordinates are relative to the desktop's origin, which is added back here.
    return QRect(desktop.left() + left, desktop.top() + top, right - left, bottom - top);
}

int CMainFrame::SplitterPosition(int stored, int frameWidth)
{
    // For example, a stored 250 in a 900-wide frame stays 250, while 0, 900 or more gives 300.
    return stored <= 0 || stored >= frameWidth ? frameWidth / 3 : stored;
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The flag limits this to the first show, so later shows keep the split the user dragged to.
    // The second size comes from the splitter's own laid-out width.
    if (!m_splitterPlaced) {
        // The splitter shares its width out only once it is laid out.
        m_splitterPlaced = true;
        const int pos = SplitterPosition(m_settings.splitterPos, width());
        m_splitter->setSizes({pos, qMax(1, m_splitter->width() - pos)});
    }
}

void CMainFrame::StartUp(const std::string& startPath)
{
    std::string path = startPath;
    // A start path that no longer names a folder is dropped, so doOnStart can still apply.
    if (!path.empty() && !FolderExists(path))
        path.clear();
    if (path.empty() && m_settings.doOnStart == 1)
        path = CurrentFolder(); // empty when deleted: nothing to survey
    if (path.empty())
        return;
    SelectPath(path);
    // A zero-delay timer runs the start from the event loop, after the caller has finished setting
    // the window up.
    QTimer::singleShot(0, this, &CMainFrame::CmdStart);
}

void CMainFrame::SelectPath(const std::string& path) { m_driveBar->SelectPathBytes(path); }

void CMainFrame::ApplyGeometry(const DriveGeometry& g)
{
    // For example, 8 sectors per cluster and 512 bytes per sector give 4096; 1,000,000 clusters
    // then give 4,096,000,000 bytes, computed in double.
    m_doc.clusterSize = g.sectorsPerCluster * g.bytesPerSector;
    m_doc.volumeCapacity = double(m_doc.clusterSize) * double(g.totalClusters);
    // When the free count exceeds the total, used becomes 0 instead of wrapping around in unsigned
    // arithmetic.
    const std::uint64_t used = g.totalClusters > g.freeClusters ? g.totalClusters - g.freeClusters : 0;
    m_doc.usedCapacity = double(m_doc.clusterSize) * double(used);
    m_doc.totalFiles = -1;
    m_doc.totalFolders = -1;
    m_status->Update(m_doc);
}

// Also false while m_survey is empty, which it is after the destructor has reset it.
bool CMainFrame::SurveyRunning() const { return m_survey && m_survey->Running(); }

// m_simulatedClusterSize is 0 until a simulated size is chosen; the controller's answer is passed
// back unchanged.
bool CMainFrame::StartSurvey() { return m_survey->Start(m_driveBar->TargetPathBytes(), m_sortMode, m_simulatedClusterSize); }

void CMainFrame::CmdStart() { StartSurvey(); }

CProgressDialog* CMainFrame::ProgressDialog() const { return m_survey->ProgressDialog(); }
CSurveyWorker* CMainFrame::Worker() const { return m_survey->Worker(); }
std::uint32_t CMainFrame::LastClusterSize() const { return m_survey->LastClusterSize(); }

void CMainFrame::Sort(SortMode mode)
{
    // A survey in progress blocks the sort entirely, so m_sortMode does not change either.
    if (SurveyRunning())
        return; // the running survey sorts in the mode it started with
    m_sortMode = mode;
    // With no records there is nothing to reorder; only the mode and its check marks change.
    if (m_doc.records.empty()) {
        UpdateActions();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<CSortDialog> dialog;
    // The progress dialog is shown only for large trees and shows each folder label as it is
    // sorted; the unique_ptr closes it when Sort returns.
    if (m_doc.tree.ItemCount() >= kSortDialogItems) {
        dialog = std::make_unique<CSortDialog>(this);
        dialog->show();
    }
    // The view is told before the document's tree changes order and again after it has finished.
    m_view->BeginReorder();
    SortTree(m_doc, mode, [&dialog](std::string_view label) {
        if (dialog)
            dialog->SetFolder(label);
    });
    m_view->EndReorder();
    // The current item's row has probably moved, so it is scrolled back into view.
    if (m_view->currentIndex().isValid())
        m_view->scrollTo(m_view->currentIndex());
    m_graph->update();
    QApplication::restoreOverrideCursor();
    UpdateActions();
}

void CMainFrame::OnFolderDropped(const QByteArray& path)
{
    if (SurveyRunning())
        return;
    // The explicit size keeps every byte of the path, including bytes that are not valid UTF-8.
    SelectPath(std::string(path.constData(), std::size_t(path.size())));
    QTimer::singleShot(0, this, &CMainFrame::CmdStart);
}

void CMainFrame::ShowNotice(const Notice& notice)
{
    // A handler set with SetNoticeHandler takes precedence over the message box.
    if (m_notices)
        m_notices(notice);
    else
        ShowNoticeBox(this, notice);
}

void CMainFrame::StoreState()
{
    m_settings.left = x();
    m_settings.top = y();
    m_settings.width = width();
    m_settings.height = height();
    const QList<int> sizes = m_splitter->sizes();
    // An empty size list leaves the previously stored splitter position as it was.
    if (!sizes.isEmpty())
        m_settings.splitterPos = sizes.first();
    m_settings.sortType = int(m_sortMode);
    m_settings.dispByCluster = m_doc.displayByCluster;
    // The file-count mode is stored as 0 or 1.
    m_settings.showFileNumber = m_graph->ShowFileCount() ? 1 : 0;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Stop the walk; the worker is joined when the frame goes.
    m_survey->AbortForClose();
    if (m_backup)
        m_backup->hide(); // a window of its own would keep the program running
    StoreState();
    event->accept();
}

} // namespace morvane
