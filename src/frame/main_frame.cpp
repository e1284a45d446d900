#include "frame/main_frame.h"

#include "frame/settings_change.h"

#include "backupsim/backup_dialog.h"

#include "common/path_utils.h"
#include "frame/commands.h"
#include "frame/drive_bar.h"
#include "frame/progress_dialog.h"
#include "frame/sort_dialog.h"
#include "frame/status_figures.h"
#include "frame/survey_worker.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"
#include "views/tree_images.h"
#include "views/tree_model.h"
#include "views/view_style.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cstring>

namespace morvane {

namespace {
constexpr std::size_t kSortDialogItems = 200000; // trees this large show "ｿｰﾄ中です"
}

CMainFrame::CMainFrame(Settings& settings, std::vector<Volume> volumes, QWidget* parent)
    : QMainWindow(parent), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Morvane"));
    setWindowIcon(AppIcon());
    m_sortMode = settings.sortType == 1 ? SortMode::Name : SortMode::Size;
    m_doc.displayByCluster = settings.dispByCluster != 0 ? 1 : 0;
    // No target selected yet: the figures read "not surveyed".
    m_doc.totalFiles = -1;
    m_doc.totalFolders = -1;

    const QRect placed = PlaceWindow(settings.left, settings.top, settings.width, settings.height,
                                     QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                      : QRect(0, 0, 1024, 768));
    move(placed.topLeft());
    resize(placed.size());

    // The splitter: folder tree left, share graph right.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_view = new CMorvaneView(m_doc, m_settings, m_splitter);
    m_graph = new CMorvaneList(m_view, m_settings, m_splitter);
    m_graph->SetShowFileCount(settings.showFileNumber != 0);
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_graph);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);
    const int pos = SplitterPosition(settings.splitterPos, width());
    m_splitter->setSizes({pos, qMax(1, width() - pos)});

    // The tool bar with the drive bar.
    m_toolBar = new QToolBar(QStringLiteral("ﾂｰﾙ ﾊﾞｰ"), this);
    m_toolBar->setObjectName(QStringLiteral("MainToolBar"));
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    m_driveBar = new CDriveBar(m_settings, std::move(volumes), m_toolBar);
    m_toolBar->addWidget(m_driveBar);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_status = std::make_unique<CStatusFigures>(statusBar());

    // The widgets that show settings follow every change the options make.
    connect(this, &CMainFrame::SettingsChanged, m_view, [this](unsigned changes) {
        if (changes & settings_change::kTreeFont)
            m_view->setFont(FontFromRecord(m_settings.font));
        if (changes & (settings_change::kColours | settings_change::kLevels | settings_change::kTreeFont)) {
            m_view->RecolourItems();
            m_view->viewport()->update();
        }
    });
    connect(this, &CMainFrame::SettingsChanged, m_graph, [this](unsigned changes) {
        if (changes & settings_change::kTreeFont)
            m_graph->SetPaneFont(FontFromRecord(m_settings.font));
        m_graph->update();
    });
    connect(this, &CMainFrame::SettingsChanged, m_driveBar, [this](unsigned changes) {
        if (changes & settings_change::kToolBarFont)
            m_driveBar->ApplyToolBarFont();
        else if (changes & settings_change::kBarLayout)
            m_driveBar->LayOutBar();
    });

    m_worker = new CSurveyWorker(this);
    connect(m_worker, &CSurveyWorker::Progressed, this, &CMainFrame::OnSurveyProgress);
    connect(m_worker, &CSurveyWorker::NoticeRaised, this, &CMainFrame::OnSurveyNotice);
    connect(m_worker, &CSurveyWorker::Finished, this, &CMainFrame::OnSurveyFinished);

    connect(m_driveBar, &CDriveBar::TargetChanged, this, [this](const QString& path) {
        setWindowTitle(path.isEmpty() ? QStringLiteral("Morvane") : QStringLiteral("Morvane - ") + path);
    });
    connect(m_driveBar, &CDriveBar::DriveQueried, this,
            [this](const DriveGeometry& geometry, bool) { ApplyGeometry(geometry); });
    connect(m_driveBar, &CDriveBar::StartRequested, this, &CMainFrame::CmdStart);
    connect(m_view, &CMorvaneView::FolderDropped, this, &CMainFrame::OnFolderDropped);
    connect(m_view, &CMorvaneView::ContextMenuWanted, this, &CMainFrame::ShowContextMenu);
    connect(m_view, &CMorvaneView::RowsChanged, this, &CMainFrame::UpdateActions);
    connect(m_graph, &CMorvaneList::FileDetailsRequested, this,
            [this] { Action(cmd::kFileDetails)->trigger(); });

    BuildMenus();

    // The drive bar selected its default drive while it was built.
    if (!m_driveBar->TargetPath().isEmpty())
        setWindowTitle(QStringLiteral("Morvane - ") + m_driveBar->TargetPath());
    ApplyGeometry(m_driveBar->Geometry());
    UpdateActions();

    // Keys reach the focused child first: the frame looks at them before.
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame()
{
    qApp->removeEventFilter(this);
    delete m_backup; // aborts and joins its survey
    // The worker aborts and joins its thread before the document goes.
    delete m_worker;
    m_worker = nullptr;
}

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
    if (bottom - top <= 0)
        bottom = top + desktop.height();
    if (right - left <= 0)
        right = left + desktop.width();
    return QRect(desktop.left() + left, desktop.top() + top, right - left, bottom - top);
}

int CMainFrame::SplitterPosition(int stored, int frameWidth)
{
    return stored <= 0 || stored >= frameWidth ? frameWidth / 3 : stored;
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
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
    if (!path.empty() && !FolderExists(path))
        path.clear();
    if (path.empty() && m_settings.doOnStart == 1) {
        const QByteArray cwd = QFile::encodeName(QDir::currentPath());
        path = std::string(cwd.constData(), std::size_t(cwd.size()));
    }
    if (path.empty())
        return;
    SelectPath(path);
    QTimer::singleShot(0, this, &CMainFrame::CmdStart);
}

void CMainFrame::SelectPath(const std::string& path) { m_driveBar->SelectPathBytes(path); }

void CMainFrame::ApplyGeometry(const DriveGeometry& g)
{
    m_doc.clusterSize = g.sectorsPerCluster * g.bytesPerSector;
    m_doc.volumeCapacity = double(m_doc.clusterSize) * double(g.totalClusters);
    const std::uint64_t used = g.totalClusters > g.freeClusters ? g.totalClusters - g.freeClusters : 0;
    m_doc.usedCapacity = double(m_doc.clusterSize) * double(used);
    m_doc.totalFiles = -1;
    m_doc.totalFolders = -1;
    m_status->Update(m_doc);
}

bool CMainFrame::SurveyRunning() const { return m_worker && m_worker->Running(); }

bool CMainFrame::StartSurvey()
{
    if (SurveyRunning()) {
        statusBar()->showMessage(QStringLiteral("調査中です"), 3000);
        return false;
    }
    const std::string target = m_driveBar->TargetPathBytes();
    if (target.empty())
        return false;

    auto* progress = new CProgressDialog(m_worker->AbortFlag(), this);
    progress->setAttribute(Qt::WA_DeleteOnClose, false);
    m_progress = progress;

    // The tree and the records of the last survey go; the tree then shows the
    // root and the first-level folders as the worker finds them.
    m_view->BeginTreeChange();
    m_doc.ClearRecords();
    m_view->TreeModel()->SetGrowing(true);
    m_view->EndTreeChange();
    m_graph->SetSurveyRunning(true);

    SurveyRequest request;
    request.targetPath = target;
    if (m_settings.noShowFolder)
        request.optionBits |= kOptNoShowFolder;
    if (m_settings.bitOption1 & kBitCompressed)
        request.optionBits |= kOptCompressed;
    if (m_settings.bitOption1 & kBitShowFiles)
        request.optionBits |= kOptShowFiles;
    m_surveyShowFiles = (request.optionBits & kOptShowFiles) != 0;
    request.simulatedClusterSize = m_simulatedClusterSize;
    m_worker->Start(request, m_doc.displayByCluster, m_sortMode);
    progress->show();
    UpdateActions();
    return true;
}

void CMainFrame::CmdStart() { StartSurvey(); }

void CMainFrame::OnSurveyProgress(const SurveyBatch& batch)
{
    CTreeModel* model = m_view->TreeModel();
    if (batch.hasRoot && m_doc.records.empty()) {
        m_doc.AppendRecord(batch.rootLabel, 0, -1, kRootLevel, batch.rootImage);
        model->ChildrenAppended(kRootLevel, 0);
    }
    if (!batch.newFolders.empty() && !m_doc.records.empty()) {
        const ItemHandle root = m_doc.records[0].treeItem;
        const int before = static_cast<int>(m_doc.tree.ChildCount(root));
        for (const std::string& name : batch.newFolders)
            m_doc.AppendRecord(name, 1, 0, root, kImageFolder);
        model->ChildrenAppended(root, before);
        if (before == 0)
            m_view->expand(m_view->IndexOf(root));
    }
    if (m_progress && batch.hasFolder) {
        if (!batch.folder.empty())
            m_progress->SetFolder(DisplayText(batch.folder));
        m_progress->SetPercent(batch.percent);
    }
    if (m_progress && batch.sorting)
        m_progress->SetFolder(QStringLiteral("ｿｰﾄ中です"));
}

void CMainFrame::OnSurveyNotice(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Morvane"), text, QMessageBox::Ok, this);
    box.exec();
    m_worker->AcknowledgeNotice();
}

void CMainFrame::OnSurveyFinished()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    CMorvaneDoc result = m_worker->TakeResult();
    m_lastClusterSize = m_worker->Outcome().roundingClusterSize;
    m_lastShowFiles = m_surveyShowFiles;

    m_view->BeginTreeChange();
    m_doc.AdoptSurvey(std::move(result));
    m_view->TreeModel()->SetGrowing(false);
    if (!m_doc.records.empty())
        m_haveResult = true;
    // The worker has sorted the result already.
    const ItemHandle root = m_doc.tree.FirstRoot();
    m_doc.tree.Select(root);
    m_view->EndTreeChange();
    m_view->RecolourItems();
    m_view->scrollToTop();
    m_graph->SetSurveyRunning(false);
    m_status->Update(m_doc);
    UpdateActions();
    QApplication::restoreOverrideCursor();
    const SurveyOutcome outcome = m_worker->Outcome();
    // Folders left with zero totals because they could not be read (or lie
    // too deep) are counted in the message pane until the next message.
    if (outcome.notEntered > 0)
        statusBar()->showMessage(QStringLiteral("読み込めなかったﾌｫﾙﾀﾞ: %1").arg(outcome.notEntered));
    else
        statusBar()->clearMessage();
    if (outcome.failure != 0)
        QMessageBox::warning(this, QStringLiteral("Morvane"),
                             QStringLiteral("調査を最後まで行えませんでした。表示している合計は一部です。\n(%1)")
                                 .arg(QString::fromLocal8Bit(std::strerror(outcome.failure))));
    emit SurveyShown();
}

void CMainFrame::Sort(SortMode mode)
{
    if (SurveyRunning())
        return; // the running survey sorts in the mode it started with
    m_sortMode = mode;
    if (m_doc.records.empty()) {
        UpdateActions();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<CSortDialog> dialog;
    if (m_doc.tree.ItemCount() >= kSortDialogItems) {
        dialog = std::make_unique<CSortDialog>(this);
        dialog->show();
    }
    m_view->BeginReorder();
    SortTree(m_doc, mode, [&dialog](std::string_view label) {
        if (dialog)
            dialog->SetFolder(label);
    });
    m_view->EndReorder();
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
    SelectPath(std::string(path.constData(), std::size_t(path.size())));
    QTimer::singleShot(0, this, &CMainFrame::CmdStart);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_driveBar->HandleKey(key, m_view))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::StoreState()
{
    m_settings.left = x();
    m_settings.top = y();
    m_settings.width = width();
    m_settings.height = height();
    const QList<int> sizes = m_splitter->sizes();
    if (!sizes.isEmpty())
        m_settings.splitterPos = sizes.first();
    m_settings.sortType = int(m_sortMode);
    m_settings.dispByCluster = m_doc.displayByCluster;
    m_settings.showFileNumber = m_graph->ShowFileCount() ? 1 : 0;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (SurveyRunning()) {
        // Stop the walk; the worker is joined when the frame goes. The
        // progress dialog must not keep the program running on its own.
        m_worker->Abort();
        if (m_progress)
            m_progress->hide();
    }
    if (m_backup)
        m_backup->hide(); // a window of its own would keep the program running
    StoreState();
    event->accept();
}

} // namespace morvane
