// The main window driven headless on fixture trees: the survey cycle, the
// grey rules, sort orders, the cluster toggle, clipboard and saved files.
#include "frame/gui_test_util.h"

#include "app/help_window.h"
#include "frame/commands.h"
#include "frame/drive_bar.h"
#include "frame/main_frame.h"
#include "backupsim/backup_dialog.h"
#include "frame/progress_dialog.h"
#include "frame/status_figures.h"
#include "frame/survey_worker.h"
#include "platform/volumes.h"
#include "reports/csv_export.h"
#include "reports/text_report.h"
#include "settings/cluster_size_dialog.h"
#include "survey/survey_run.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <sstream>

namespace morvane {
namespace {

using test::ModalAnswerer;

// Receives what the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};
using test::TempDir;
using test::WaitFor;
using test::WriteFile;

struct FrameFixture : ::testing::Test {
    test::TempConfigHome config;
    Settings settings;
    std::unique_ptr<CMainFrame> frame;

    void SetUp() override
    {
        // Message boxes of the drive bar go nowhere in these tests.
        CDriveBar::setNoticeHandler([](const Notice&) {});
        frame = std::make_unique<CMainFrame>(settings, ListSystemVolumes());
        frame->resize(640, 480);
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        CDriveBar::setNoticeHandler({});
    }
    // Selects `path` and surveys it to the end.
    bool survey(const std::string& path)
    {
        return test::SurveyAndWait(*frame, path);
    }
    CMorvaneDoc& doc() { return frame->document(); }
    ItemTree& tree() { return doc().tree; }
    std::string childLabel(ItemHandle parent, std::size_t row) { return std::string(tree().label(tree().child(parent, row))); }
    std::uint32_t realClusterSize(const std::string& path)
    {
        DriveGeometry g;
        QueryDriveSpace(VolumeRootOf(path), g);
        return g.clusterSize() < 2 ? 1 : g.clusterSize();
    }
};

// A tree where the order by size depends on the cluster mode: "many" holds
// ten 1-byte files, "one" a single 20000-byte file.
void MakeOrderTree(const TempDir& dir)
{
    for (int i = 0; i < 10; ++i)
        WriteFile(dir / ("many/f" + std::to_string(i)), 1);
    WriteFile(dir / "one/big", 20000);
    WriteFile(dir / "Alpha/x", 100);
}

TEST_F(FrameFixture, SurveyShowsSortedTreeStatusAndEnablesTheSevenCommands)
{
    TempDir dir;
    MakeOrderTree(dir);
    for (int id : cmd::kNeedResult)
        EXPECT_FALSE(frame->action(id)->isEnabled()) << id;

    ASSERT_TRUE(survey(dir.path()));
    const ItemHandle root = tree().firstRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(tree().label(root), dir.path());
    EXPECT_EQ(frame->treeView()->selectedItem(), root);
    EXPECT_TRUE(tree().isExpanded(root));
    EXPECT_TRUE(frame->treeView()->isExpanded(frame->treeView()->indexOf(root)));
    ASSERT_EQ(tree().childCount(root), 3u);
    if (realClusterSize(dir.path()) >= 4096) {
        // Clusters counted: ten small files outweigh one of 20000 bytes.
        EXPECT_EQ(childLabel(root, 0), "many");
        EXPECT_EQ(childLabel(root, 1), "one");
    }
    for (int id : cmd::kNeedResult)
        EXPECT_TRUE(frame->action(id)->isEnabled()) << id;
    EXPECT_EQ(frame->statusFigures().text(3), QStringLiteral("全ﾌｧｲﾙ数 12"));
    EXPECT_EQ(frame->statusFigures().text(4), QStringLiteral("全ﾌｫﾙﾀﾞ数 3"));
    EXPECT_EQ(frame->progressDialog(), nullptr);
    EXPECT_FALSE(frame->graphPane()->surveyRunning());

    // By name, then by size without clusters.
    frame->action(cmd::kSortByName)->trigger();
    EXPECT_EQ(childLabel(root, 0), "Alpha");
    EXPECT_EQ(childLabel(root, 1), "many");
    EXPECT_EQ(childLabel(root, 2), "one");
    frame->updateActions();
    EXPECT_TRUE(frame->action(cmd::kSortByName)->isChecked());
    EXPECT_FALSE(frame->action(cmd::kSortBySize)->isChecked());
    frame->action(cmd::kSortBySize)->trigger();
    frame->action(cmd::kClusterMode)->trigger();
    EXPECT_EQ(doc().displayByCluster, 0);
    EXPECT_FALSE(frame->action(cmd::kClusterMode)->isChecked());
    EXPECT_EQ(childLabel(root, 0), "one");
    EXPECT_EQ(childLabel(root, 1), "Alpha");
    EXPECT_EQ(childLabel(root, 2), "many");
    // The selection and the expansion survive the sorts.
    EXPECT_EQ(frame->treeView()->selectedItem(), root);
    EXPECT_TRUE(frame->treeView()->isExpanded(frame->treeView()->indexOf(root)));
}

TEST_F(FrameFixture, SecondStartIsRefusedAndAbortKeepsThePartialResult)
{
    TempDir dir;
    for (int i = 0; i < 200; ++i)
        test::MakeDirs(dir / ("d" + std::to_string(i) + "/sub/deeper"));
    frame->selectPath(dir.path());
    bool shown = false;
    QObject::connect(frame.get(), &CMainFrame::surveyShown, [&shown] { shown = true; });
    ASSERT_TRUE(frame->startSurvey());
    EXPECT_FALSE(frame->startSurvey()); // refused while the first runs
    ASSERT_NE(frame->progressDialog(), nullptr);
    EXPECT_EQ(frame->progressDialog()->abortButton()->text(), QStringLiteral("中断"));
    // Escape and "中断" only raise the flag; the dialog stays until the end.
    frame->progressDialog()->abortButton()->click();
    EXPECT_EQ(frame->worker()->abortFlag().load(), 1);
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(frame->progressDialog(), nullptr);
    ASSERT_FALSE(doc().records.empty());
    EXPECT_EQ(tree().label(tree().firstRoot()), dir.path());
    EXPECT_LE(doc().records.size(), 601u);
    EXPECT_FALSE(frame->surveyRunning());
    // A new survey can start now.
    shown = false;
    ASSERT_TRUE(frame->startSurvey());
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(doc().records.size(), 601u);
}

TEST_F(FrameFixture, SimulatedClusterSizeShowsTheNoticeAndIsUsed)
{
    TempDir dir;
    WriteFile(dir / "a/f", 10);
    const std::uint32_t real = realClusterSize(dir.path());
    const std::uint32_t simulated = real == 8192 ? 16384 : 8192;
    ModalAnswerer answerer;
    frame->setSimulatedClusterSize(simulated);
    ASSERT_TRUE(survey(dir.path()));
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(answerer.texts[0], QString::fromStdString(SimulationNotice(real, simulated)));
    EXPECT_EQ(answerer.captions[0], QStringLiteral("Morvane"));
    EXPECT_EQ(frame->lastClusterSize(), simulated);
    EXPECT_EQ(doc().records[0].allocatedBytes, double(simulated));

    // The same size as the volume's own: no notice.
    frame->setSimulatedClusterSize(real);
    ASSERT_TRUE(survey(dir.path()));
    EXPECT_EQ(answerer.texts.size(), 1);
}

TEST_F(FrameFixture, ClusterSizeCommandTakesTheDialogChoiceOnOkOnly)
{
    int pick = 7;
    bool accept = true;
    ModalAnswerer answerer([&](QDialog* dialog) {
        auto* d = qobject_cast<CClusterSizeDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->list()->currentRow(), 0); // every opening starts at "シミュレートしない"
        d->list()->setCurrentRow(pick);
        if (accept)
            d->accept();
        else
            d->reject();
    });
    frame->action(cmd::kClusterSimulation)->trigger();
    EXPECT_EQ(frame->simulatedClusterSize(), 32768u);
    EXPECT_TRUE(frame->action(cmd::kClusterSimulation)->isChecked());
    pick = 1;
    accept = false;
    frame->action(cmd::kClusterSimulation)->trigger();
    EXPECT_EQ(frame->simulatedClusterSize(), 32768u);
    accept = true;
    frame->action(cmd::kClusterSimulation)->trigger();
    EXPECT_EQ(frame->simulatedClusterSize(), 512u);
    pick = 0;
    frame->action(cmd::kClusterSimulation)->trigger();
    EXPECT_EQ(frame->simulatedClusterSize(), 0u);
    EXPECT_FALSE(frame->action(cmd::kClusterSimulation)->isChecked());
}

TEST_F(FrameFixture, ClipboardAndSavedFilesMatchTheReportsByteForByte)
{
    TempDir dir, out;
    MakeOrderTree(dir);
    WriteFile(dir / "一覧,カンマ/f", 3000);
    ASSERT_TRUE(survey(dir.path()));
    settings.dispUnitType = 2;
    const ReportOptions options{2, 0};

    frame->action(cmd::kCopyReport)->trigger();
    const std::string report = BuildTextReport(doc(), options);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(report));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("□ ") + QString::fromStdString(dir.path())));

    QStringList titles;
    QString answer = QString::fromStdString(out / "report.txt");
    frame->setSaveChooser([&](const QString& title, const QString&, const QString&) {
        titles << title;
        return answer;
    });
    frame->action(cmd::kFileSaveAs)->trigger();
    EXPECT_EQ(test::ReadFile(out / "report.txt"), report);
    answer = QString::fromStdString(out / "list.csv");
    frame->action(cmd::kExportCsv)->trigger();
    std::ostringstream csv;
    WriteCsv(doc(), options, csv);
    EXPECT_EQ(test::ReadFile(out / "list.csv"), csv.str());
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0], QStringLiteral("名前を付けて保存"));
    EXPECT_EQ(titles[1], QStringLiteral("CSVファイル名の指定"));

    // Ctrl+S saves to the same file again without asking, after a collapse.
    frame->action(cmd::kCollapseAll)->trigger();
    frame->treeView()->collapse(frame->treeView()->indexOf(tree().firstRoot()));
    frame->action(cmd::kFileSave)->trigger();
    EXPECT_EQ(titles.size(), 2);
    EXPECT_EQ(test::ReadFile(out / "report.txt"), BuildTextReport(doc(), options));
    const std::string collapsed = BuildTextReport(doc(), options);
    EXPECT_EQ(std::count(collapsed.begin(), collapsed.end(), '\n'), 1);

    // A file that cannot be created is reported.
    ModalAnswerer answerer;
    answer = QString::fromStdString(out / "missing/folder/x.csv");
    frame->action(cmd::kExportCsv)->trigger();
    EXPECT_EQ(answerer.texts.size(), 1);
}

TEST_F(FrameFixture, FolderCommandsCopyNameAndFullPathAndOpenTheFolder)
{
    TempDir dir;
    WriteFile(dir / "sub/f", 10);
    settings.bitOption1 |= kBitShowFiles;
    ASSERT_TRUE(survey(dir.path()));
    CMorvaneView* view = frame->treeView();
    const ItemHandle sub = view->FindItemByPath(dir.path() + "/SUB");
    ASSERT_TRUE(sub);
    view->selectItem(sub);
    frame->updateActions();
    EXPECT_TRUE(frame->action(cmd::kCopyName)->isEnabled());
    frame->action(cmd::kCopyName)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sub"));
    frame->action(cmd::kCopyFullPath)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(dir.path() + "/sub"));

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    frame->action(cmd::kOpenInFileManager)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QString::fromStdString(dir.path() + "/sub")));

    // A file item fails the folder test: the commands are grey and do nothing.
    const ItemHandle file = view->FindItemByPath(dir.path() + "/sub/f");
    ASSERT_TRUE(file);
    EXPECT_TRUE(IsFileImage(tree().image(file)));
    view->selectItem(file);
    frame->updateActions();
    EXPECT_FALSE(frame->action(cmd::kCopyName)->isEnabled());
    EXPECT_FALSE(frame->action(cmd::kCopyFullPath)->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
    frame->action(cmd::kCopyFullPath)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("unchanged"));
}

TEST_F(FrameFixture, BackupCommandsOpenTheWindowAndAddTheSelectedFolder)
{
    TempDir dir;
    WriteFile(dir / "sub/f", 5000);
    ASSERT_TRUE(survey(dir.path()));
    CMorvaneView* view = frame->treeView();
    const ItemHandle sub = view->FindItemByPath(dir / "sub");
    ASSERT_TRUE(sub);
    const double allocated = doc().records[static_cast<std::size_t>(tree().record(sub))].allocatedBytes;
    ASSERT_GT(allocated, 0);
    view->selectItem(sub);
    frame->updateActions();
    ASSERT_TRUE(frame->action(cmd::kBackupCandidate)->isEnabled());
    frame->action(cmd::kBackupCandidate)->trigger();
    CBackupDialog* backup = frame->BackupDialog();
    ASSERT_NE(backup, nullptr);
    EXPECT_TRUE(backup->isVisible());
    ASSERT_EQ(backup->Candidates().Count(), 1u);
    EXPECT_EQ(backup->Candidates().At(0).path, dir / "sub");
    EXPECT_EQ(backup->Candidates().At(0).record.size, std::optional<std::int64_t>(static_cast<std::int64_t>(allocated)));
    backup->hide();
    frame->action(cmd::kBackupSimulation)->trigger();
    EXPECT_EQ(frame->BackupDialog(), backup); // one window, shown again
    EXPECT_TRUE(backup->isVisible());
    EXPECT_EQ(backup->Candidates().Count(), 1u);
}

TEST_F(FrameFixture, MenusCarryTheirTextsChecksAndGreyItems)
{
    const std::pair<int, const char*> texts[] = {
        {cmd::kFileSaveAs, "名前を付けて保存(&A)..."}, {cmd::kExportCsv, "名前を付けて保存(CSV形式)(&C)"},
        {cmd::kBackupSimulation, "ﾊﾞｯｸｱｯﾌﾟｼﾐｭﾚｰｼｮﾝ(&B)"}, {cmd::kNetworkEntry, "ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞの直接指定(&N)"},
        {cmd::kExit, "Morvaneの終了(&X)"}, {cmd::kCopyReport, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞににｺﾋﾟｰ(&C)"},
        {cmd::kCopyName, "ﾊﾟｽ名をｺﾋﾟｰ(&D)"}, {cmd::kCopyFullPath, "ﾌﾙﾊﾟｽ名をｺﾋﾟｰ(&P)"},
        {cmd::kFileDetails, "ﾌｧｲﾙ詳細(&F)"}, {cmd::kBackupCandidate, "ﾊﾞｯｸｱｯﾌﾟ候補(&B)"},
        {cmd::kClusterMode, "ｸﾗｽﾀを考慮する(&C)"}, {cmd::kClusterSimulation, "ｸﾗｽﾀｻｲｽﾞを変えてｼﾐｭﾚｰﾄ"},
        {cmd::kExpandAll, "全ﾌｫﾙﾀﾞを展開する(&O)"}, {cmd::kCollapseAll, "ﾌｫﾙﾀﾞをたたむ(&F)"},
        {cmd::kSortByName, "名前順(&N)"}, {cmd::kSortBySize, "ｻｲｽﾞ順(&O)"}, {cmd::kShowFileCount, "ﾌｧｲﾙ数を表示"},
        {cmd::kShowAllFiles, "全ﾌｧｲﾙをﾂﾘｰに表示"}, {32802, "1Byte"}, {32803, "1K(1000Bytes)"},
        {32804, "1K(1024Bytes)"}, {32805, "1M(1000000Bytes)"}, {32806, "1M(1048576Bytes)"},
        {cmd::kDriveInfo, "ﾄﾞﾗｲﾌﾞ情報(&D)"}, {cmd::kToolBar, "ﾂｰﾙ ﾊﾞｰ(&T)"}, {cmd::kStatusBar, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"},
        {cmd::kOptions, "ｵﾌﾟｼｮﾝ(&O)"}, {cmd::kExplorerEntry, "ｴｸｽﾌﾟﾛｰﾗ(&E)"}, {cmd::kHelp, "ヘルプ(&H)"},
        {cmd::kAbout, "ﾊﾞｰｼﾞｮﾝ情報(Morvane) (&A)..."}, {cmd::kOpenInFileManager, "ｴｸｽﾌﾟﾛｰﾗで開く"},
    };
    frame->updateActions();
    for (const auto& [id, text] : texts) {
        ASSERT_NE(frame->action(id), nullptr) << id;
        EXPECT_EQ(frame->action(id)->text(), QString::fromUtf8(text)) << id;
        EXPECT_EQ(frame->action(id)->data().toInt(), id);
    }
    for (int id : {cmd::kFileDetails, cmd::kBackupCandidate})
        EXPECT_FALSE(frame->action(id)->isEnabled()) << id;
    for (int id : {cmd::kNetworkEntry, cmd::kExit, cmd::kDriveInfo, cmd::kHelp, cmd::kExplorerEntry, cmd::kOptions,
                   cmd::kAbout, cmd::kClusterMode, cmd::kBackupSimulation})
        EXPECT_TRUE(frame->action(id)->isEnabled()) << id;
    // Defaults: by size, clusters, file counts, unit 1 byte.
    EXPECT_TRUE(frame->action(cmd::kSortBySize)->isChecked());
    EXPECT_TRUE(frame->action(cmd::kClusterMode)->isChecked());
    EXPECT_TRUE(frame->action(cmd::kShowFileCount)->isChecked());
    EXPECT_TRUE(frame->action(32802)->isChecked());
    frame->action(32806)->trigger();
    EXPECT_EQ(settings.dispUnitType, 4);
    EXPECT_TRUE(frame->action(32806)->isChecked());
    EXPECT_FALSE(frame->action(32802)->isChecked());
    frame->action(cmd::kShowFileCount)->trigger();
    EXPECT_FALSE(frame->graphPane()->showFileCount());
    frame->action(cmd::kShowAllFiles)->trigger();
    EXPECT_EQ(settings.bitOption1 & kBitShowFiles, kBitShowFiles);
    EXPECT_TRUE(frame->action(cmd::kShowAllFiles)->isChecked());
}

TEST_F(FrameFixture, DroppedFolderIsSurveyedAndADroppedFileGetsTheNotice)
{
    TempDir dir;
    WriteFile(dir / "drop/inner/f", 5);
    WriteFile(dir / "file.txt", 5);
    const auto drop = [&](const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QWidget* viewport = frame->treeView()->viewport();
        // Drops reach only the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    ModalAnswerer answerer;
    drop(dir / "file.txt");
    ASSERT_TRUE(WaitFor([&] { return !answerer.texts.isEmpty(); }));
    EXPECT_EQ(answerer.texts[0], QStringLiteral("フォルダ（ディレクトリ）をドロップしてください"));
    EXPECT_EQ(answerer.captions[0], QStringLiteral("お知らせ"));
    EXPECT_EQ(answerer.icons[0], QMessageBox::Information);
    drop(dir / "does-not-exist");
    EXPECT_EQ(answerer.texts.size(), 1);

    bool shown = false;
    QObject::connect(frame.get(), &CMainFrame::surveyShown, [&shown] { shown = true; });
    drop(dir / "drop");
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(tree().label(tree().firstRoot()), dir / "drop");
    EXPECT_EQ(frame->windowTitle(), QString::fromStdString("Morvane - " + (dir / "drop")));
}

TEST_F(FrameFixture, ExpandAllAndCollapseAllKeepViewAndEngineInStep)
{
    TempDir dir;
    WriteFile(dir / "a/b/c/f", 10);
    WriteFile(dir / "d/e/f", 10);
    ASSERT_TRUE(survey(dir.path()));
    CMorvaneView* view = frame->treeView();
    frame->action(cmd::kExpandAll)->trigger();
    for (ItemHandle h = tree().firstRoot(); h; h = NextTreeItemPreorder(tree(), h)) {
        if (tree().hasChildren(h)) {
            EXPECT_TRUE(tree().isExpanded(h));
            EXPECT_TRUE(view->isExpanded(view->indexOf(h)));
            EXPECT_EQ(tree().image(h) == kImageFolderOpen || h == tree().firstRoot(), true);
        }
    }
    frame->action(cmd::kCollapseAll)->trigger();
    const ItemHandle a = view->FindItemByPath(dir / "a");
    const ItemHandle b = view->FindItemByPath(dir / "a/b");
    EXPECT_TRUE(view->isExpanded(view->indexOf(tree().firstRoot())));
    EXPECT_FALSE(view->isExpanded(view->indexOf(a)));
    EXPECT_FALSE(tree().isExpanded(a));
    EXPECT_EQ(tree().image(a), kImageFolder);
    EXPECT_TRUE(tree().isExpanded(b)); // deeper levels keep their state
    // By hand: the engine follows.
    view->expand(view->indexOf(a));
    EXPECT_TRUE(tree().isExpanded(a));
    EXPECT_EQ(tree().image(a), kImageFolderOpen);
    // Sorting keeps the selection and every expansion.
    const ItemHandle c = view->FindItemByPath(dir / "a/b/c");
    view->selectItem(c);
    frame->action(cmd::kSortByName)->trigger();
    EXPECT_EQ(view->selectedItem(), c);
    EXPECT_EQ(tree().selected(), c);
    EXPECT_TRUE(view->isExpanded(view->indexOf(a)));
    EXPECT_TRUE(view->isExpanded(view->indexOf(b)));
    EXPECT_EQ(childLabel(tree().firstRoot(), 0), "a");
}

TEST_F(FrameFixture, EnterOnStartSurveysTheTarget)
{
    TempDir dir;
    WriteFile(dir / "x/f", 10);
    frame->selectPath(dir.path());
    bool shown = false;
    QObject::connect(frame.get(), &CMainFrame::surveyShown, [&shown] { shown = true; });
    QApplication::setActiveWindow(frame.get());
    frame->driveBar()->startButton()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == frame->driveBar()->startButton(); }, 2000));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(frame->driveBar()->startButton(), &enter);
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(tree().label(tree().firstRoot()), dir.path());
}

TEST_F(FrameFixture, FirstLevelFoldersAppearBeforeTheResultIsAdopted)
{
    TempDir dir;
    for (const char* name : {"b", "a", "c"})
        WriteFile(dir / (std::string(name) + "/deep/f"), 10);
    frame->selectPath(dir.path());
    std::vector<std::string> live;
    bool growing = false;
    // Connected after the frame: sees the tree as the frame left it.
    QObject::connect(frame->worker(), &CSurveyWorker::progressed, [&](const SurveyBatch&) {
        const ItemHandle root = tree().firstRoot();
        if (!root)
            return;
        live.clear();
        for (std::size_t i = 0; i < tree().childCount(root); ++i)
            live.emplace_back(tree().label(tree().child(root, i)));
        growing = frame->graphPane()->surveyRunning();
    });
    bool shown = false;
    QObject::connect(frame.get(), &CMainFrame::surveyShown, [&shown] { shown = true; });
    ASSERT_TRUE(frame->startSurvey());
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(growing);
    // The adopted result has the whole tree.
    EXPECT_EQ(doc().records.size(), 7u);
}

TEST_F(FrameFixture, ContextMenuOffersTheFolderCommandsAndKeepsTheSelection)
{
    TempDir dir;
    WriteFile(dir / "sub/f", 10);
    ASSERT_TRUE(survey(dir.path()));
    CMorvaneView* view = frame->treeView();
    const ItemHandle root = tree().firstRoot();
    const QRect subRect = view->visualRect(view->indexOf(view->FindItemByPath(dir / "sub")));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(subRect.center()), view->viewport()->mapToGlobal(QPointF(subRect.center())),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    EXPECT_EQ(view->selectedItem(), root); // a right click does not select

    QStringList texts;
    QList<bool> enabled;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) {
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
                enabled << a->isEnabled();
            }
            // "ﾌﾙﾊﾟｽ名をｺﾋﾟｰ(&P)" for the selected folder.
            menu->actions().at(4)->trigger();
            menu->close();
        }
    });
    closer.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, subRect.center(), view->viewport()->mapToGlobal(subRect.center()));
    QCoreApplication::sendEvent(view->viewport(), &event);
    closer.stop();
    const QStringList expected = {QStringLiteral("ﾌｧｲﾙ詳細(&F)"), QStringLiteral("ｴｸｽﾌﾟﾛｰﾗで開く"), QStringLiteral("-"),
                                  QStringLiteral("ﾊﾟｽ名をｺﾋﾟｰ(&D)"), QStringLiteral("ﾌﾙﾊﾟｽ名をｺﾋﾟｰ(&P)"), QStringLiteral("-"),
                                  QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ候補(&B)")};
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(enabled.size(), 7);
    EXPECT_FALSE(enabled[0]); // file details: not built yet
    EXPECT_TRUE(enabled[1]);
    EXPECT_TRUE(enabled[6]); // backup candidate: the selected folder
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(dir.path()));
}

TEST_F(FrameFixture, DroppedFolderWhoseNameIsNotUtf8KeepsItsBytes)
{
    TempDir dir;
    const std::string odd = dir / "odd\xff\xfe";
    WriteFile(odd + "/inner/f", 5);
    // A file manager sends the name's bytes percent-encoded.
    const QByteArray raw = QByteArray::fromStdString(odd);
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"))});
    bool shown = false;
    QObject::connect(frame.get(), &CMainFrame::surveyShown, [&shown] { shown = true; });
    ModalAnswerer answerer;
    QWidget* viewport = frame->treeView()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
    ASSERT_TRUE(WaitFor([&] { return shown; }, 5000));
    EXPECT_TRUE(answerer.texts.isEmpty());
    EXPECT_EQ(tree().label(tree().firstRoot()), odd);
}

TEST_F(FrameFixture, OpenInFileManagerKeepsTheBytesOfANameThatIsNotUtf8)
{
    TempDir dir;
    const std::string odd = dir / "odd\xff\xfe";
    WriteFile(odd + "/f", 10);
    ASSERT_TRUE(survey(dir.path()));
    CMorvaneView* view = frame->treeView();
    const ItemHandle sub = view->FindItemByPath(odd);
    ASSERT_TRUE(sub);
    view->selectItem(sub);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    frame->action(cmd::kOpenInFileManager)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls[0].isLocalFile());
    EXPECT_EQ(QByteArray::fromPercentEncoding(catcher.urls[0].path(QUrl::FullyEncoded).toLatin1()),
              QByteArray::fromStdString(odd));
}

TEST(MainFramePlacement, WindowAndSplitterRules)
{
    const QRect desktop(0, 0, 1920, 1080);
    struct Case { int left, top, width, height; QRect expected; } cases[] = {
        {0, 0, 320, 480, QRect(0, 0, 320, 480)},
        {100, 50, 800, 600, QRect(100, 50, 800, 600)},
        {-32000, -32000, 160, 28, QRect(0, 0, 160, 28)}, // saved while minimized
        {2000, 1200, 300, 200, QRect(0, 0, 300, 200)},
        {10, 10, 0, 0, QRect(10, 10, 1920, 1080)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainFrame::PlaceWindow(c.left, c.top, c.width, c.height, desktop), c.expected) << c.left;
    EXPECT_EQ(CMainFrame::SplitterPosition(100, 320), 100);
    EXPECT_EQ(CMainFrame::SplitterPosition(0, 300), 100);
    EXPECT_EQ(CMainFrame::SplitterPosition(-5, 300), 100);
    EXPECT_EQ(CMainFrame::SplitterPosition(300, 300), 100);
}

TEST_F(FrameFixture, HelpCommandAndF1OpenTheMainWindowTopic)
{
    QAction* help = frame->action(cmd::kHelp);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("ヘルプ(&H)"));
    frame->updateActions();
    EXPECT_TRUE(help->isEnabled());
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QTest::keyClick(frame.get(), Qt::Key_F1);
    CHelpWindow* window = CHelpWindow::Current();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Browser()->source().fileName(), QStringLiteral("main.html"));
    window->Browser()->setSource(HelpPageUrl(QStringLiteral("units.html")));
    help->trigger();
    EXPECT_EQ(CHelpWindow::Current(), window);
    EXPECT_EQ(window->Browser()->source().fileName(), QStringLiteral("main.html"));
    delete window;
}

} // namespace
} // namespace morvane

#include "main_frame_test.moc"
