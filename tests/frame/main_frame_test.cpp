// The main window driven headless on fixture trees: the survey cycle, the
// grey rules, sort orders, the cluster toggle, clipboard and saved files.
#include "frame/gui_test_util.h"
#include "support/qt/url_catcher.h"

#include "app/help_window.h"
#include "frame/commands.h"
#include "filelist/file_detail_dialog.h"
#include "frame/drive_bar.h"
#include "common/format.h"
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
#include <QSignalSpy>
#include <QSplitter>
#include <QTextBrowser>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::ModalAnswerer;

using test::UrlCatcher;
using test::TempDir;
using test::WaitFor;
using test::WriteFile;

// Each test gets a window built fresh on a fresh config folder. `config` comes first among the
// members, so XDG_CONFIG_HOME already points at the temporary folder when `settings` and the frame
// are built, and it is restored only after both are gone. The tests change `settings` after the
// frame exists and expect the frame to act on the change (unit, shown files, external file
// manager), so the frame must work against this very member. Unlike the edge fixture, SetUp does
// not wait for the window to be exposed.
struct FrameFixture : ::testing::Test {
    test::TempConfigHome config;
    Settings settings;
    std::unique_ptr<CMainFrame> frame;

    void SetUp() override
    {
        // The frame lists the machine's real volumes, so the drive bar holds whatever the test
        // host has mounted.
        frame = std::make_unique<CMainFrame>(settings, ListSystemVolumes());
        frame->SetNoticeHandler([](const Notice&) {}); // the drive bar's messages go nowhere here
        frame->resize(640, 480);
        frame->show();
    }
    // The window is destroyed here, before the members, while the temporary config folder is still
    // the one in the environment.
    void TearDown() override
    {
        frame.reset();
    }
    // Selects `path` and surveys it to the end.
    bool Survey(const std::string& path)
    {
        // Returns false when the survey does not start, or when SurveyShown does not arrive within
        // WaitFor's default limit.
        return test::SurveyAndWait(*frame, path);
    }
    CMorvaneDoc& Doc() { return frame->Document(); }
    ItemTree& Tree() { return Doc().tree; }
    // The row counts in the tree's current sort order, so the same row names a different folder
    // after a sort or a cluster toggle.
    std::string ChildLabel(ItemHandle parent, std::size_t row) { return std::string(Tree().Label(Tree().Child(parent, row))); }
    // The cluster size of the volume holding `path`, as the volume reports it. A reported size
    // below 2 (0 or 1) becomes 1, so callers always get a usable positive size: 4096 stays 4096,
    // and 0 becomes 1.
    std::uint32_t RealClusterSize(const std::string& path)
    {
        DriveGeometry g;
        QueryDriveSpace(VolumeRootOf(path), g);
        return g.ClusterSize() < 2 ? 1 : g.ClusterSize();
    }
};

// A tree where the order by size depends on the cluster mode: "many" holds
// ten 1-byte files, "one" a single 20000-byte file.
void MakeOrderTree(const TempDir& dir)
{
    // With 4096-byte clusters, "many" takes ten clusters (40960 bytes) and "one" takes five
    // (20480), so "many" sorts first. By raw bytes the order turns round: one 20000, Alpha 100,
    // many 10.
    for (int i = 0; i < 10; ++i)
        WriteFile(dir / ("many/f" + std::to_string(i)), 1);
    WriteFile(dir / "one/big", 20000);
    WriteFile(dir / "Alpha/x", 100);
}

TEST_F(FrameFixture, SurveyShowsSortedTreeStatusAndEnablesTheSevenCommands)
{
    TempDir dir;
    MakeOrderTree(dir);
    // Before any survey, every command that needs a result is grey.
    for (int id : cmd::kNeedResult)
        EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;

    ASSERT_TRUE(Survey(dir.Path()));
    const ItemHandle root = Tree().FirstRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(Tree().Label(root), dir.Path());
    // After a survey the root is selected and expanded, both in the engine's tree and in the Qt
    // view.
    EXPECT_EQ(frame->TreeView()->SelectedItem(), root);
    EXPECT_TRUE(Tree().IsExpanded(root));
    EXPECT_TRUE(frame->TreeView()->isExpanded(frame->TreeView()->IndexOf(root)));
    ASSERT_EQ(Tree().ChildCount(root), 3u);
    // The order is checked only for clusters of 4096 bytes or more. At 2048, many = 10 × 2048 =
    // 20480 and one = 10 × 2048 = 20480 tie. At 512, one (20480) beats many (5120).
    if (RealClusterSize(dir.Path()) >= 4096) {
        // Clusters counted: ten small files outweigh one of 20000 bytes.
        EXPECT_EQ(ChildLabel(root, 0), "many");
        EXPECT_EQ(ChildLabel(root, 1), "one");
    }
    for (int id : cmd::kNeedResult)
        EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;
    // Status panes 3 and 4 hold the totals. There are 10 + 1 + 1 = 12 files, and 3 folders (many,
    // one, Alpha); the root itself is not counted.
    EXPECT_EQ(frame->StatusFigures().Text(3), QStringLiteral("全ﾌｧｲﾙ数 12"));
    EXPECT_EQ(frame->StatusFigures().Text(4), QStringLiteral("全ﾌｫﾙﾀﾞ数 3"));
    // Once SurveyShown has fired, no progress dialog is left and the graph pane no longer reports
    // a running survey.
    EXPECT_EQ(frame->ProgressDialog(), nullptr);
    EXPECT_FALSE(frame->GraphPane()->SurveyRunning());

    // By name, then by size without clusters.
    frame->Action(cmd::kSortByName)->trigger();
    EXPECT_EQ(ChildLabel(root, 0), "Alpha");
    EXPECT_EQ(ChildLabel(root, 1), "many");
    EXPECT_EQ(ChildLabel(root, 2), "one");
    // The check marks are read after UpdateActions has refreshed the action states.
    frame->UpdateActions();
    EXPECT_TRUE(frame->Action(cmd::kSortByName)->isChecked());
    EXPECT_FALSE(frame->Action(cmd::kSortBySize)->isChecked());
    frame->Action(cmd::kSortBySize)->trigger();
    // Cluster mode is on by default, so this trigger turns it off. Sorting by size then uses raw
    // bytes: one (20000), Alpha (100), many (10).
    frame->Action(cmd::kClusterMode)->trigger();
    EXPECT_EQ(Doc().displayByCluster, 0);
    EXPECT_FALSE(frame->Action(cmd::kClusterMode)->isChecked());
    EXPECT_EQ(ChildLabel(root, 0), "one");
    EXPECT_EQ(ChildLabel(root, 1), "Alpha");
    EXPECT_EQ(ChildLabel(root, 2), "many");
    // The selection and the expansion survive the sorts.
    EXPECT_EQ(frame->TreeView()->SelectedItem(), root);
    EXPECT_TRUE(frame->TreeView()->isExpanded(frame->TreeView()->IndexOf(root)));
}

TEST_F(FrameFixture, SimulatedClusterSizeShowsTheNoticeAndIsUsed)
{
    TempDir dir;
    WriteFile(dir / "a/f", 10);
    const std::uint32_t real = RealClusterSize(dir.Path());
    // Any size other than the volume's own will do: 8192, or 16384 when the volume already uses
    // 8192.
    const std::uint32_t simulated = real == 8192 ? 16384 : 8192;
    // The answerer is created before the survey so that it records the simulation notice, which is
    // a message box, and accepts it.
    ModalAnswerer answerer;
    frame->SetSimulatedClusterSize(simulated);
    ASSERT_TRUE(Survey(dir.Path()));
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(answerer.texts[0], QString::fromStdString(SimulationNotice(real, simulated)));
    EXPECT_EQ(answerer.captions[0], QStringLiteral("Morvane"));
    EXPECT_EQ(frame->LastClusterSize(), simulated);
    // A single 10-byte file fills one simulated cluster, so the first record's allocated bytes
    // equal the simulated size.
    EXPECT_EQ(Doc().records[0].allocatedBytes, double(simulated));

    // The same size as the volume's own: no notice.
    frame->SetSimulatedClusterSize(real);
    ASSERT_TRUE(Survey(dir.Path()));
    // No new box appears; the count stays at the one left over from the first survey.
    EXPECT_EQ(answerer.texts.size(), 1);
}

TEST_F(FrameFixture, ClusterSizeCommandTakesTheDialogChoiceOnOkOnly)
{
    int pick = 7;
    bool accept = true;
    // Fatal assertions inside this lambda return only from the lambda, and the dialog then stays
    // open. The test relies on the dialog starting at row 0 each time. Going by the expectations
    // below, row 1 gives 512, row 7 gives 32768 and row 0 gives no simulation.
    ModalAnswerer answerer([&](QDialog* dialog) {
        auto* d = qobject_cast<CClusterSizeDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->List()->currentRow(), 0); // every opening starts at "シミュレートしない"
        d->List()->setCurrentRow(pick);
        if (accept)
            d->accept();
        else
            d->reject();
    });
    frame->Action(cmd::kClusterSimulation)->trigger();
    // The menu check mark tracks whether a simulated size is set.
    EXPECT_EQ(frame->SimulatedClusterSize(), 32768u);
    EXPECT_TRUE(frame->Action(cmd::kClusterSimulation)->isChecked());
    pick = 1;
    accept = false;
    frame->Action(cmd::kClusterSimulation)->trigger();
    // Cancelling keeps the previous choice of 32768, even though the row was moved to 1.
    EXPECT_EQ(frame->SimulatedClusterSize(), 32768u);
    accept = true;
    frame->Action(cmd::kClusterSimulation)->trigger();
    EXPECT_EQ(frame->SimulatedClusterSize(), 512u);
    pick = 0;
    frame->Action(cmd::kClusterSimulation)->trigger();
    // Row 0 switches the simulation off: the size is 0 and the check mark goes away.
    EXPECT_EQ(frame->SimulatedClusterSize(), 0u);
    EXPECT_FALSE(frame->Action(cmd::kClusterSimulation)->isChecked());
}

TEST_F(FrameFixture, ClipboardAndSavedFilesMatchTheReportsByteForByte)
{
    TempDir dir, out;
    MakeOrderTree(dir);
    // A folder name with a comma and non-ASCII characters goes through both the text report and
    // the CSV export.
    WriteFile(dir / "一覧,カンマ/f", 3000);
    ASSERT_TRUE(Survey(dir.Path()));
    // The display unit is changed after the survey. The tests expect the frame to read it at copy
    // and save time, matching the ReportOptions built on the next line.
    settings.dispUnitType = 2;
    const ReportOptions options{2, 0};

    frame->Action(cmd::kCopyReport)->trigger();
    const std::string report = BuildTextReport(Doc(), options);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(report));
    // The text report starts with the root line: "□ " followed by the surveyed path.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("□ ") + QString::fromStdString(dir.Path())));

    QStringList titles;
    QString answer = QString::fromStdString(out / "report.txt");
    // The save chooser stands in for the file dialog. It records each title and returns whatever
    // `answer` holds at that moment, so changing `answer` steers the next save to another file.
    frame->SetSaveChooser([&](const QString& title, const QString&, const QString&) {
        titles << title;
        return answer;
    });
    frame->Action(cmd::kFileSaveAs)->trigger();
    EXPECT_EQ(test::ReadFile(out / "report.txt"), report);
    answer = QString::fromStdString(out / "list.csv");
    frame->Action(cmd::kExportCsv)->trigger();
    std::ostringstream csv;
    WriteCsv(Doc(), options, csv);
    EXPECT_EQ(test::ReadFile(out / "list.csv"), csv.str());
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0], QStringLiteral("名前を付けて保存"));
    EXPECT_EQ(titles[1], QStringLiteral("CSVファイル名の指定"));

    // Ctrl+S saves to the same file again without asking, after a collapse.
    frame->Action(cmd::kCollapseAll)->trigger();
    // Collapse-all leaves the root expanded, as the expand/collapse test shows, so the root is
    // collapsed by hand. The report then holds only the root line, which explains the single
    // newline counted below.
    frame->TreeView()->collapse(frame->TreeView()->IndexOf(Tree().FirstRoot()));
    // Plain save reuses the name given to Save As, so the chooser is not asked again and `titles`
    // stays at 2.
    frame->Action(cmd::kFileSave)->trigger();
    EXPECT_EQ(titles.size(), 2);
    EXPECT_EQ(test::ReadFile(out / "report.txt"), BuildTextReport(Doc(), options));
    const std::string collapsed = BuildTextReport(Doc(), options);
    EXPECT_EQ(std::count(collapsed.begin(), collapsed.end(), '\n'), 1);

    // A file that cannot be created is reported.
    ModalAnswerer answerer;
    // The parent folders do not exist, so the CSV file cannot be created and one message box is
    // expected.
    answer = QString::fromStdString(out / "missing/folder/x.csv");
    frame->Action(cmd::kExportCsv)->trigger();
    EXPECT_EQ(answerer.texts.size(), 1);
}

TEST_F(FrameFixture, FolderCommandsCopyNameAndFullPathAndOpenTheFolder)
{
    TempDir dir;
    WriteFile(dir / "sub/f", 10);
    // File items are turned on so that a file item exists later for the folder-only checks.
    settings.bitOption1 |= kBitShowFiles;
    ASSERT_TRUE(Survey(dir.Path()));
    CMorvaneView* view = frame->TreeView();
    const ItemHandle sub = view->FindItemByPath(dir.Path() + "/sub");
    ASSERT_TRUE(sub);
    view->SelectItem(sub);
    frame->UpdateActions();
    EXPECT_TRUE(frame->Action(cmd::kCopyName)->isEnabled());
    frame->Action(cmd::kCopyName)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sub"));
    frame->Action(cmd::kCopyFullPath)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(dir.Path() + "/sub"));

    UrlCatcher catcher;
    // Registering a handler for the "file" scheme routes QDesktopServices::openUrl to the catcher
    // instead of a real file manager. It is removed right away so that later tests, such as the
    // "no file manager" case, see no handler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    frame->Action(cmd::kOpenInFileManager)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QString::fromStdString(dir.Path() + "/sub")));

    // A file item fails the folder test: the commands are grey and do nothing.
    const ItemHandle file = view->FindItemByPath(dir.Path() + "/sub/f");
    ASSERT_TRUE(file);
    // The item is a file, going by its image, so the folder commands below must refuse it.
    EXPECT_TRUE(IsFileImage(Tree().Image(file)));
    view->SelectItem(file);
    frame->UpdateActions();
    EXPECT_FALSE(frame->Action(cmd::kCopyName)->isEnabled());
    EXPECT_FALSE(frame->Action(cmd::kCopyFullPath)->isEnabled());
    // A known clipboard text shows that the grey command left it untouched.
    QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
    frame->Action(cmd::kCopyFullPath)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("unchanged"));
}

TEST_F(FrameFixture, BackupCommandsOpenTheWindowAndAddTheSelectedFolder)
{
    TempDir dir;
    WriteFile(dir / "sub/f", 5000);
    ASSERT_TRUE(Survey(dir.Path()));
    CMorvaneView* view = frame->TreeView();
    const ItemHandle sub = view->FindItemByPath(dir / "sub");
    ASSERT_TRUE(sub);
    // The candidate's size is expected to be the folder's allocated bytes, not its raw bytes.
    const double allocated = Doc().records[static_cast<std::size_t>(Tree().Record(sub))].allocatedBytes;
    ASSERT_GT(allocated, 0);
    view->SelectItem(sub);
    frame->UpdateActions();
    ASSERT_TRUE(frame->Action(cmd::kBackupCandidate)->isEnabled());
    frame->Action(cmd::kBackupCandidate)->trigger();
    CBackupDialog* backup = frame->BackupDialog();
    ASSERT_NE(backup, nullptr);
    EXPECT_TRUE(backup->isVisible());
    ASSERT_EQ(backup->Candidates().Count(), 1u);
    EXPECT_EQ(backup->Candidates().At(0).path, dir / "sub");
    EXPECT_EQ(backup->Candidates().At(0).record.size, std::optional<std::int64_t>(static_cast<std::int64_t>(allocated)));
    backup->hide();
    frame->Action(cmd::kBackupSimulation)->trigger();
    // Both backup commands share one dialog. Hiding it and triggering again shows the same object,
    // with its list kept.
    EXPECT_EQ(frame->BackupDialog(), backup); // one window, shown again
    EXPECT_TRUE(backup->isVisible());
    EXPECT_EQ(backup->Candidates().Count(), 1u);
}

TEST_F(FrameFixture, MenusCarryTheirTextsChecksAndGreyItems)
{
    // 32802–32806 are the unit actions, which have no named constant here. Each action's data()
    // must carry its own id.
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
    frame->UpdateActions();
    for (const auto& [id, text] : texts) {
        ASSERT_NE(frame->Action(id), nullptr) << id;
        EXPECT_EQ(frame->Action(id)->text(), QString::fromUtf8(text)) << id;
        EXPECT_EQ(frame->Action(id)->data().toInt(), id);
    }
    // Before a survey, only the commands that need a selected folder are grey.
    for (int id : {cmd::kFileDetails, cmd::kBackupCandidate})
        EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;
    for (int id : {cmd::kNetworkEntry, cmd::kExit, cmd::kDriveInfo, cmd::kHelp, cmd::kExplorerEntry, cmd::kOptions,
                   cmd::kAbout, cmd::kClusterMode, cmd::kBackupSimulation})
        EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;
    // Defaults: by size, clusters, file counts, unit 1 byte.
    EXPECT_TRUE(frame->Action(cmd::kSortBySize)->isChecked());
    EXPECT_TRUE(frame->Action(cmd::kClusterMode)->isChecked());
    EXPECT_TRUE(frame->Action(cmd::kShowFileCount)->isChecked());
    EXPECT_TRUE(frame->Action(32802)->isChecked());
    // Choosing 32806 sets dispUnitType to 4 and moves the check mark away from 32802.
    frame->Action(32806)->trigger();
    EXPECT_EQ(settings.dispUnitType, 4);
    EXPECT_TRUE(frame->Action(32806)->isChecked());
    EXPECT_FALSE(frame->Action(32802)->isChecked());
    frame->Action(cmd::kShowFileCount)->trigger();
    EXPECT_FALSE(frame->GraphPane()->ShowFileCount());
    frame->Action(cmd::kShowAllFiles)->trigger();
    // "Show all files" sets kBitShowFiles in the fixture's own settings.
    EXPECT_EQ(settings.bitOption1 & kBitShowFiles, kBitShowFiles);
    EXPECT_TRUE(frame->Action(cmd::kShowAllFiles)->isChecked());
}

TEST_F(FrameFixture, DroppedFolderIsSurveyedAndADroppedFileGetsTheNotice)
{
    TempDir dir;
    WriteFile(dir / "drop/inner/f", 5);
    WriteFile(dir / "file.txt", 5);
    // A drag-enter is sent before the drop; without it, the drop would not reach the viewport.
    const auto drop = [&](const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QWidget* viewport = frame->TreeView()->viewport();
        // Drops reach only the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    ModalAnswerer answerer;
    drop(dir / "file.txt");
    // The answerer fills its lists from its timer while the box's own loop runs, so the test waits
    // until it has seen the box.
    ASSERT_TRUE(WaitFor([&] { return !answerer.texts.isEmpty(); }));
    EXPECT_EQ(answerer.texts[0], QStringLiteral("フォルダ（ディレクトリ）をドロップしてください"));
    EXPECT_EQ(answerer.captions[0], QStringLiteral("お知らせ"));
    EXPECT_EQ(answerer.icons[0], QMessageBox::Information);
    // A path that exists as neither folder nor file brings no second message.
    drop(dir / "does-not-exist");
    EXPECT_EQ(answerer.texts.size(), 1);

    bool shown = false;
    QObject::connect(frame.get(), &CMainFrame::SurveyShown, [&shown] { shown = true; });
    drop(dir / "drop");
    // A dropped folder starts a survey on its own. The title and the root label then both carry
    // the dropped path.
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(Tree().Label(Tree().FirstRoot()), dir / "drop");
    EXPECT_EQ(frame->windowTitle(), QString::fromStdString("Morvane - " + (dir / "drop")));
}

TEST_F(FrameFixture, ExpandAllAndCollapseAllKeepViewAndEngineInStep)
{
    TempDir dir;
    WriteFile(dir / "a/b/c/f", 10);
    WriteFile(dir / "d/e/f", 10);
    ASSERT_TRUE(Survey(dir.Path()));
    CMorvaneView* view = frame->TreeView();
    frame->Action(cmd::kExpandAll)->trigger();
    // After expand-all, every item with children is expanded in both engine and view. Each also
    // shows the open-folder image, except the root, which may keep its own picture.
    for (ItemHandle h = Tree().FirstRoot(); h; h = NextTreeItemPreorder(Tree(), h)) {
        if (Tree().HasChildren(h)) {
            EXPECT_TRUE(Tree().IsExpanded(h));
            EXPECT_TRUE(view->isExpanded(view->IndexOf(h)));
            EXPECT_EQ(Tree().Image(h) == kImageFolderOpen || h == Tree().FirstRoot(), true);
        }
    }
    frame->Action(cmd::kCollapseAll)->trigger();
    const ItemHandle a = view->FindItemByPath(dir / "a");
    const ItemHandle b = view->FindItemByPath(dir / "a/b");
    // Collapse-all folds only the first level under the root. The root stays open, and the engine
    // keeps the expansion of deeper levels such as "b", which are merely hidden.
    EXPECT_TRUE(view->isExpanded(view->IndexOf(Tree().FirstRoot())));
    EXPECT_FALSE(view->isExpanded(view->IndexOf(a)));
    EXPECT_FALSE(Tree().IsExpanded(a));
    EXPECT_EQ(Tree().Image(a), kImageFolder);
    EXPECT_TRUE(Tree().IsExpanded(b)); // deeper levels keep their state
    // By hand: the engine follows.
    view->expand(view->IndexOf(a));
    EXPECT_TRUE(Tree().IsExpanded(a));
    EXPECT_EQ(Tree().Image(a), kImageFolderOpen);
    // Sorting keeps the selection and every expansion.
    const ItemHandle c = view->FindItemByPath(dir / "a/b/c");
    view->SelectItem(c);
    // Sorting rebuilds the order but keeps the selected item and every open folder. Under name
    // order, "a" comes before "d".
    frame->Action(cmd::kSortByName)->trigger();
    EXPECT_EQ(view->SelectedItem(), c);
    EXPECT_EQ(Tree().Selected(), c);
    EXPECT_TRUE(view->isExpanded(view->IndexOf(a)));
    EXPECT_TRUE(view->isExpanded(view->IndexOf(b)));
    EXPECT_EQ(ChildLabel(Tree().FirstRoot(), 0), "a");
}

TEST_F(FrameFixture, EnterOnStartSurveysTheTarget)
{
    TempDir dir;
    WriteFile(dir / "x/f", 10);
    frame->SelectPath(dir.Path());
    bool shown = false;
    QObject::connect(frame.get(), &CMainFrame::SurveyShown, [&shown] { shown = true; });
    // Focus reaches the button only once the window is active. The wait (2 seconds) covers the
    // turns of the event loop this needs.
    QApplication::setActiveWindow(frame.get());
    frame->DriveBar()->StartButton()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == frame->DriveBar()->StartButton(); }, 2000));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key press goes straight to the focused start button, as a Return key would.
    QCoreApplication::sendEvent(frame->DriveBar()->StartButton(), &enter);
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(Tree().Label(Tree().FirstRoot()), dir.Path());
}

TEST_F(FrameFixture, FirstLevelFoldersAppearBeforeTheResultIsAdopted)
{
    TempDir dir;
    for (const char* name : {"b", "a", "c"})
        WriteFile(dir / (std::string(name) + "/deep/f"), 10);
    frame->SelectPath(dir.Path());
    std::vector<std::string> live;
    bool growing = false;
    // Connected after the frame: sees the tree as the frame left it.
    QObject::connect(frame->Worker(), &CSurveyWorker::Progressed, [&](const SurveyBatch&) {
        const ItemHandle root = Tree().FirstRoot();
        if (!root)
            return;
        live.clear();
        for (std::size_t i = 0; i < Tree().ChildCount(root); ++i)
            live.emplace_back(Tree().Label(Tree().Child(root, i)));
        growing = frame->GraphPane()->SurveyRunning();
    });
    bool shown = false;
    QObject::connect(frame.get(), &CMainFrame::SurveyShown, [&shown] { shown = true; });
    ASSERT_TRUE(frame->StartSurvey());
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    // Batches may arrive in any order, so the names are sorted before they are compared.
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(growing);
    // The adopted result has the whole tree.
    EXPECT_EQ(Doc().records.size(), 7u);
}

TEST_F(FrameFixture, ContextMenuOffersTheFolderCommandsAndKeepsTheSelection)
{
    TempDir dir;
    WriteFile(dir / "sub/f", 10);
    ASSERT_TRUE(Survey(dir.Path()));
    CMorvaneView* view = frame->TreeView();
    const ItemHandle root = Tree().FirstRoot();
    const QRect subRect = view->visualRect(view->IndexOf(view->FindItemByPath(dir / "sub")));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(subRect.center()), view->viewport()->mapToGlobal(QPointF(subRect.center())),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    // A right press on "sub" leaves the root selected.
    EXPECT_EQ(view->SelectedItem(), root); // a right click does not select

    QStringList texts;
    QList<bool> enabled;
    QTimer closer;
    closer.setInterval(5);
    // The menu runs its own event loop, so this timer fires inside it. It reads the rows
    // (separators as "-") and triggers row 4, full-path copy. The copy therefore acts on the
    // still-selected root and puts the root path on the clipboard.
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
    // sendEvent returns only once the menu's loop has ended, that is, after the timer closed it.
    QCoreApplication::sendEvent(view->viewport(), &event);
    closer.stop();
    const QStringList expected = {QStringLiteral("ﾌｧｲﾙ詳細(&F)"), QStringLiteral("ｴｸｽﾌﾟﾛｰﾗで開く"), QStringLiteral("-"),
                                  QStringLiteral("ﾊﾟｽ名をｺﾋﾟｰ(&D)"), QStringLiteral("ﾌﾙﾊﾟｽ名をｺﾋﾟｰ(&P)"), QStringLiteral("-"),
                                  QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ候補(&B)")};
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(enabled.size(), 7);
    EXPECT_TRUE(enabled[0]); // file details of the selected folder
    EXPECT_TRUE(enabled[1]);
    EXPECT_TRUE(enabled[6]); // backup candidate: the selected folder
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(dir.Path()));
}

// What the tree's context menu holds when it opens on `view` at `at`:
// the actions themselves (nullptr for a separator), the menu then closed
// without choosing. `choose` >= 0 triggers that row instead.
QList<QAction*> OpenTreeContextMenu(CMorvaneView* view, QPoint at, int choose = -1)
{
    // Empty when no menu opened. Row indices count separators, which appear as nullptr.
    QList<QAction*> shown;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Stopped at the first menu found, so a second popup would be left alone.
            closer.stop();
            for (QAction* a : menu->actions())
                shown << (a->isSeparator() ? nullptr : a);
            // A `choose` out of range is ignored, and the menu simply closes.
            if (choose >= 0 && choose < menu->actions().size())
                menu->actions().at(choose)->trigger();
            menu->close();
        }
    });
    closer.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);
    return shown;
}

TEST_F(FrameFixture, ContextMenuIsTheMainMenusOwnActions)
{
    TempDir dir;
    WriteFile(dir / "sub/f", 10);
    settings.bitOption1 |= kBitShowFiles;
    CMorvaneView* view = frame->TreeView();

    // Before any survey nothing is selected: every item is grey, as in the menu.
    const QList<QAction*> before = OpenTreeContextMenu(view, QPoint(5, 5));
    ASSERT_EQ(before.size(), 7);
    for (QAction* a : before) {
        if (a) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    }

    ASSERT_TRUE(Survey(dir.Path()));
    const ItemHandle sub = view->FindItemByPath(dir / "sub");
    const ItemHandle file = view->FindItemByPath(dir / "sub/f");
    ASSERT_TRUE(sub);
    ASSERT_TRUE(file);
    struct Case {
        const char* what;
        ItemHandle select;
        bool folder;  // copy name, copy full path, open, backup candidate
        bool details; // file details: a folder, or a file item's folder
    } const cases[] = {
        {"a folder", sub, true, true},
        {"a file item", file, false, true},
        {"the root", Tree().FirstRoot(), true, true},
    };
    // The row layout, with 0 marking the separators. Each other row must be the main menu's own
    // QAction, not a copy.
    const int ids[] = {cmd::kFileDetails, cmd::kOpenInFileManager, 0, cmd::kCopyName, cmd::kCopyFullPath, 0,
                       cmd::kBackupCandidate};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->SelectItem(c.select);
        const QList<QAction*> shown = OpenTreeContextMenu(view, QPoint(5, 5));
        ASSERT_EQ(shown.size(), 7);
        for (int row = 0; row < 7; ++row) {
            if (ids[row] == 0) {
                EXPECT_EQ(shown[row], nullptr) << row;
                continue;
            }
            // The very action of the main menu: its text, its state, its handler.
            EXPECT_EQ(shown[row], frame->Action(ids[row])) << row;
            ASSERT_NE(shown[row], nullptr);
            // File details stay enabled for a file item because they open its folder. The folder
            // commands are grey for it.
            EXPECT_EQ(shown[row]->isEnabled(), ids[row] == cmd::kFileDetails ? c.details : c.folder)
                << shown[row]->text().toStdString();
        }
        EXPECT_EQ(view->SelectedItem(), c.select) << "opening the menu keeps the selection";
    }

    // Chosen in the context menu, "ﾊﾟｽ名をｺﾋﾟｰ(&D)" copies the selected folder's name.
    view->SelectItem(sub);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Row 3 is the name copy; it acts on the selected "sub".
    OpenTreeContextMenu(view, QPoint(5, 5), 3);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sub"));
}

TEST_F(FrameFixture, DroppedFolderWhoseNameIsNotUtf8KeepsItsBytes)
{
    TempDir dir;
    const std::string odd = dir / "odd\xff\xfe";
    WriteFile(odd + "/inner/f", 5);
    // A file manager sends the name's bytes percent-encoded.
    const QByteArray raw = QByteArray::fromStdString(odd);
    QMimeData data;
    // toPercentEncoding("/") keeps the slashes and escapes the two non-UTF-8 bytes, as a file
    // manager sends them.
    data.setUrls({QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"))});
    bool shown = false;
    QObject::connect(frame.get(), &CMainFrame::SurveyShown, [&shown] { shown = true; });
    ModalAnswerer answerer;
    QWidget* viewport = frame->TreeView()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
    // The survey must start with no message box, and the root label must hold the original bytes,
    // not a replacement character.
    ASSERT_TRUE(WaitFor([&] { return shown; }, 5000));
    EXPECT_TRUE(answerer.texts.isEmpty());
    EXPECT_EQ(Tree().Label(Tree().FirstRoot()), odd);
}

TEST_F(FrameFixture, OpenInFileManagerKeepsTheBytesOfANameThatIsNotUtf8)
{
    TempDir dir;
    const std::string odd = dir / "odd\xff\xfe";
    WriteFile(odd + "/f", 10);
    ASSERT_TRUE(Survey(dir.Path()));
    CMorvaneView* view = frame->TreeView();
    const ItemHandle sub = view->FindItemByPath(odd);
    ASSERT_TRUE(sub);
    view->SelectItem(sub);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    frame->Action(cmd::kOpenInFileManager)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls[0].isLocalFile());
    // The URL path, taken fully encoded and then decoded, must give back exactly the bytes of the
    // folder name.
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
    // A position of 100 in a width of 320 is kept. Zero, negative, or equal to the width (300) all
    // give 100.
    EXPECT_EQ(CMainFrame::SplitterPosition(100, 320), 100);
    EXPECT_EQ(CMainFrame::SplitterPosition(0, 300), 100);
    EXPECT_EQ(CMainFrame::SplitterPosition(-5, 300), 100);
    EXPECT_EQ(CMainFrame::SplitterPosition(300, 300), 100);
}

TEST_F(FrameFixture, HelpCommandAndF1OpenTheMainWindowTopic)
{
    QAction* help = frame->Action(cmd::kHelp);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("ヘルプ(&H)"));
    frame->UpdateActions();
    EXPECT_TRUE(help->isEnabled());
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // F1 opens the help window on the main window's topic, "main.html".
    QTest::keyClick(frame.get(), Qt::Key_F1);
    CHelpWindow* window = CHelpWindow::Current();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Browser()->source().fileName(), QStringLiteral("main.html"));
    // Moving to another page and then using the help command reuses the same window and returns it
    // to "main.html".
    window->Browser()->setSource(HelpPageUrl(QStringLiteral("units.html")));
    help->trigger();
    EXPECT_EQ(CHelpWindow::Current(), window);
    EXPECT_EQ(window->Browser()->source().fileName(), QStringLiteral("main.html"));
    // The window is deleted so that no help window outlives the test.
    delete window;
}

// ---------------------------------------------------------------------------
// The file list window from the main window.
// ---------------------------------------------------------------------------

// HOME in a temporary folder: deletes go to a trash of the test's own.
class TempHome {
    TempDir m_dir;
    // m_dir is declared first, so its folder exists when m_home is built. m_home is destroyed
    // first, so HOME is restored before the folder goes.
    test::ScopedHome m_home{m_dir.Path()};
};

// box: x (3000), y (5000), sub/z (7000), other/w (100); keep/a (1000) beside it.
void MakeDeleteTree(const TempDir& dir)
{
    // Before any delete: 16100 bytes in five files. Box alone holds 15100.
    WriteFile(dir / "keep/a", 1000);
    WriteFile(dir / "box/x", 3000);
    WriteFile(dir / "box/y", 5000);
    WriteFile(dir / "box/sub/z", 7000);
    WriteFile(dir / "box/other/w", 100);
}

struct Figures {
    // −1 marks "not found". Two lookups that both miss compare equal.
    double bytes = -1, allocated = -1;
    std::int32_t files = -1;
    bool operator==(const Figures&) const = default;
};
// gtest uses this to print a Figures in a failed comparison.
void PrintTo(const Figures& f, std::ostream* os) { *os << f.bytes << "/" << f.allocated << "/" << f.files; }

Figures FiguresOf(CMainFrame& frame, const std::string& path)
{
    const ItemHandle item = frame.TreeView()->FindItemByPath(path);
    // A path with no item, or an item with no record, gives the default Figures.
    const std::int32_t rec = item ? frame.Document().FindRecordByItem(0, item) : -1;
    if (rec < 0)
        return {};
    const FolderRecord& r = frame.Document().records[rec];
    return {r.totalBytes, r.allocatedBytes, r.fileCount};
}

// Deletes `names` of `folder` in the file list opened from the tree.
void DeleteInFileList(CMainFrame& frame, const std::string& folder, const std::vector<std::string>& names)
{
    frame.TreeView()->SelectItem(frame.TreeView()->FindItemByPath(folder));
    frame.UpdateActions();
    ASSERT_TRUE(frame.Action(cmd::kFileDetails)->isEnabled());
    bool ran = false;
    // The runner replaces the dialog's own loop. The deletion confirmer always answers yes. The
    // rows whose name matches are selected and then deleted in one call. A name with no row is
    // simply not selected.
    frame.SetFileDetailRunner([&](CFileDetailDialog& d) {
        ran = true;
        d.confirmer = [](QWidget*, const QString&) { return true; };
        d.show();
        CFileListCtrl* list = d.List();
        list->clearSelection();
        for (const auto& n : names) {
            for (int r = 0; r < list->model()->rowCount(); ++r)
                if (list->Model()->Row(r).fileName == n)
                    list->selectionModel()->select(list->model()->index(r, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        EXPECT_TRUE(d.DeleteSelected());
        d.accept();
    });
    frame.Action(cmd::kFileDetails)->trigger();
    // A fatal failure here returns only from this helper, so callers check HasFatalFailure
    // afterwards.
    ASSERT_TRUE(ran);
}

// Deletes `names` of box in the file list, then compares the corrected tree
// with a fresh survey of what is left.
void DeleteAndCompare(FrameFixture& f, const TempDir& dir, const std::vector<std::string>& names)
{
    CMainFrame& frame = *f.frame;
    DeleteInFileList(frame, dir / "box", names);
    // Stops when the delete helper failed fatally, so the comparison never runs on a half-done
    // delete.
    if (::testing::Test::HasFatalFailure())
        return;
    const Figures box = FiguresOf(frame, dir / "box");
    const Figures root = FiguresOf(frame, dir.Path());
    // Everything corrected in place is captured before the fresh survey replaces the document.
    const std::int32_t totalFiles = frame.Document().totalFiles;
    const std::int32_t totalFolders = frame.Document().totalFolders;
    std::vector<std::string> labels;
    const ItemHandle boxItem = frame.TreeView()->FindItemByPath(dir / "box");
    for (std::size_t k = 0; k < frame.Document().tree.ChildCount(boxItem); ++k)
        labels.emplace_back(frame.Document().tree.Label(frame.Document().tree.Child(boxItem, k)));
    const auto statusTexts = [&frame] {
        QString all;
        // Only panes 3 and 4 are compared: the volume's free space moves between the two readings,
        // while file and folder counts must not.
        for (int pane = 3; pane <= 4; ++pane) // file and folder counts: the volume's free space moves
            all += frame.StatusFigures().Text(pane) + '|';
        return all;
    };
    const QString status = statusTexts();

    // The fresh survey of what is left on disk is the reference the corrected tree must match.
    ASSERT_TRUE(f.Survey(dir.Path()));
    EXPECT_EQ(box, FiguresOf(frame, dir / "box"));
    EXPECT_EQ(root, FiguresOf(frame, dir.Path()));
    EXPECT_EQ(totalFiles, frame.Document().totalFiles);
    EXPECT_EQ(totalFolders, frame.Document().totalFolders);
    std::vector<std::string> fresh;
    const ItemHandle freshBox = frame.TreeView()->FindItemByPath(dir / "box");
    for (std::size_t k = 0; k < frame.Document().tree.ChildCount(freshBox); ++k)
        fresh.emplace_back(frame.Document().tree.Label(frame.Document().tree.Child(freshBox, k)));
    EXPECT_EQ(labels, fresh);
    EXPECT_EQ(status, statusTexts());
}

TEST_F(FrameFixture, TheTreeFollowsADeleteInTheFileList)
{
    TempHome home;
    TempDir dir;
    MakeDeleteTree(dir);
    ASSERT_TRUE(Survey(dir.Path()));
    DeleteAndCompare(*this, dir, {"x", "sub"});
    // y 5000 + other/w 100 = 5100 bytes left in box.
    EXPECT_EQ(FiguresOf(*frame, dir / "box").bytes, 5100.0);
    // The deleted subfolder's item leaves the tree.
    EXPECT_FALSE(frame->TreeView()->FindItemByPath(dir / "box/sub"));
}

TEST_F(FrameFixture, WithEveryFileAnItemOnlyTheDeletedFilesItemsGo)
{
    TempHome home;
    TempDir dir;
    MakeDeleteTree(dir);
    settings.bitOption1 |= kBitShowFiles;
    ASSERT_TRUE(Survey(dir.Path()));
    ASSERT_TRUE(frame->TreeView()->FindItemByPath(dir / "box/x"));
    DeleteAndCompare(*this, dir, {"x", "other"});
    EXPECT_FALSE(frame->TreeView()->FindItemByPath(dir / "box/x"));
    // With every file an item, only the deleted file's item goes; its sibling y stays.
    EXPECT_TRUE(frame->TreeView()->FindItemByPath(dir / "box/y"));
}

// The rows under `folder` as the tree shows them.
std::vector<std::string> ShownChildren(CMainFrame& frame, const std::string& folder)
{
    // Labels as the Qt model displays them. The list is empty when `folder` has no item.
    std::vector<std::string> out;
    const QAbstractItemModel* model = frame.TreeView()->model();
    const QModelIndex parent = frame.TreeView()->IndexOf(frame.TreeView()->FindItemByPath(folder));
    for (int r = 0; parent.isValid() && r < model->rowCount(parent); ++r)
        out.push_back(model->index(r, 0, parent).data().toString().toStdString());
    return out;
}

TEST_F(FrameFixture, ADeleteInTheFileListRemovesAndCorrectsTheRowsShown)
{
    // Before: keep/a 1000; box: x 3000, y 5000, sub/z 7000, other/w 100.
    // /: 16100 bytes in 5 files; folders keep, box, sub, other.
    const struct {
        const char* what;
        bool showFiles;
        const char* folder;
        std::vector<std::string> names;
        std::vector<std::string> boxRows; // sorted by size
        double boxBytes, rootBytes;
        std::int32_t boxFiles, totalFiles, totalFolders;
        const char* boxFilesText; // the graph pane's file count of box
        int rowsRemoved;
    } cases[] = {
        {"a file and a subfolder", false, "box", {"x", "sub"}, {"Files", "other"}, 5100, 6100, 2, 3, 3, "2 Files", 1},
        {"every own file: the summary row goes", false, "box", {"x", "y"}, {"sub", "other"}, 7100, 8100, 2, 3, 4,
         "2 Files", 1},
        {"the only file of a folder without subfolders: the folder stays", false, "box/sub", {"z"},
         {"Files", "other", "sub"}, 8100, 9100, 3, 4, 4, "3 Files", 0},
        {"files as rows: a file row and a folder", true, "box", {"x", "other"}, {"sub", "y"}, 12000, 13000, 2, 3, 3,
         "2 Files", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own home and tree, but the frame and `settings` carry over, so the
        // file flag is set or cleared every time.
        TempHome home;
        TempDir dir;
        MakeDeleteTree(dir);
        settings.bitOption1 = c.showFiles ? (settings.bitOption1 | kBitShowFiles) : (settings.bitOption1 & ~kBitShowFiles);
        ASSERT_TRUE(Survey(dir.Path()));
        CMorvaneView* view = frame->TreeView();
        // Box is expanded so that row removals under it reach the model and the spy can count
        // them.
        view->expand(view->IndexOf(view->FindItemByPath(dir / "box")));
        QSignalSpy removed(view->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
        DeleteInFileList(*frame, dir / c.folder, c.names);
        EXPECT_EQ(ShownChildren(*frame, dir / "box"), c.boxRows);
        EXPECT_EQ(FiguresOf(*frame, dir / "box").bytes, c.boxBytes);
        EXPECT_EQ(FiguresOf(*frame, dir / "box").files, c.boxFiles);
        EXPECT_EQ(FiguresOf(*frame, dir.Path()).bytes, c.rootBytes);
        EXPECT_EQ(Doc().totalFiles, c.totalFiles);
        EXPECT_EQ(Doc().totalFolders, c.totalFolders);
        // Rows must leave one at a time through rowsRemoved, never by resetting the model. In the
        // third case no row goes at all: sub stays, with zero bytes, at the end.
        EXPECT_EQ(removed.count(), c.rowsRemoved) << "rows leave one by one";
        EXPECT_EQ(reset.count(), 0) << "no reset of the whole tree";
        EXPECT_TRUE(view->isExpanded(view->IndexOf(view->FindItemByPath(dir / "box"))));
        const std::int32_t boxRecord = Doc().FindRecordByItem(0, view->FindItemByPath(dir / "box"));
        ASSERT_GE(boxRecord, 0);
        const QFontMetrics fm(frame->GraphPane()->font());
        // The graph pane's share row for box must carry the corrected file count as text.
        EXPECT_EQ(ComputeShareRow(Doc(), boxRecord, settings, true, fm, 0, 18, Qt::black).filesText,
                  QString::fromUtf8(c.boxFilesText));
    }
}

TEST_F(FrameFixture, FileListFollowsTheTreeTakesSizesFromItAndKeepsItsPlace)
{
    TempDir dir;
    MakeDeleteTree(dir);
    ASSERT_TRUE(Survey(dir.Path()));
    CMorvaneView* view = frame->TreeView();
    // A "Files" summary item opens its folder.
    const ItemHandle box = view->FindItemByPath(dir / "box");
    ItemHandle filesItem;
    for (std::size_t k = 0; k < Tree().ChildCount(box); ++k)
        if (Tree().Label(Tree().Child(box, k)) == "Files")
            filesItem = Tree().Child(box, k);
    ASSERT_TRUE(filesItem);
    view->SelectItem(filesItem);
    // Selecting the "Files" summary item aims the file list at its folder, box.
    EXPECT_EQ(frame->FileDetailsPath(), dir / "box");

    QRect first;
    int runs = 0;
    // The runner runs twice. The first run resizes the window; the second expects it to reopen at
    // that geometry.
    frame->SetFileDetailRunner([&](CFileDetailDialog& d) {
        ++runs;
        d.show();
        CFileListCtrl* list = d.List();
        EXPECT_EQ(list->CurrentFolder(), dir / "box");
        EXPECT_EQ(view->SelectedItem(), box) << "the tree selects the listed folder";
        // Folder sizes are the tree's shown sizes.
        const double shown = Doc().ShownSizeOfItem(view->FindItemByPath(dir / "box/sub"));
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            if (list->Model()->Row(r).fileName == "sub") {
                // The list shows a folder's size as the tree shows it, digits grouped.
                EXPECT_EQ(list->Model()->Row(r).sizeText, GroupDigits(std::to_string(static_cast<long long>(shown))));
            }
        }
        // Moving the list to another folder moves the tree's selection with it.
        list->ListFolder(dir / "box/other");
        EXPECT_EQ(view->SelectedItem(), view->FindItemByPath(dir / "box/other"));
        if (runs == 1) {
            d.resize(d.width() + 40, d.height() + 30);
            first = d.geometry();
        } else {
            EXPECT_EQ(d.geometry(), first) << "the window opens where it was";
        }
        d.accept();
    });
    frame->Action(cmd::kFileDetails)->trigger();
    view->SelectItem(box);
    frame->Action(cmd::kFileDetails)->trigger();
    EXPECT_EQ(runs, 2);
}

TEST_F(FrameFixture, ExternalFileManagerRunsInsteadOfTheWindow)
{
    TempDir dir;
    WriteFile(dir / "with blank/f", 10);
    // The script writes its arguments, each followed by '|', to a temporary file and then renames
    // it. The rename makes the .out file appear whole, so the wait cannot read it half-written.
    test::WriteText(dir / "filer.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n");
    chmod((dir / "filer.sh").c_str(), 0755);
    ASSERT_TRUE(Survey(dir.Path()));
    frame->TreeView()->SelectItem(frame->TreeView()->FindItemByPath(dir / "with blank"));
    bool windowRan = false;
    frame->SetFileDetailRunner([&](CFileDetailDialog&) { windowRan = true; });
    // The quoted command line is split into the program and its option. The folder path with a
    // blank reaches the script as one argument, as the expected output shows.
    settings.extFiler = "'" + dir / "filer.sh" + "' --new-window";
    frame->Action(cmd::kFileDetails)->trigger();
    // The file manager runs as its own process, so the test polls for its output.
    ASSERT_TRUE(WaitFor([&] { return access((dir / "filer.sh.out").c_str(), F_OK) == 0; }));
    EXPECT_EQ(test::ReadFile(dir / "filer.sh.out"), "--new-window|" + dir / "with blank" + "|");
    EXPECT_FALSE(windowRan);

    ModalAnswerer answers;
    // A program that cannot be started produces one message, and the file list window is still not
    // used.
    settings.extFiler = dir / "no-such-filer";
    frame->Action(cmd::kFileDetails)->trigger();
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].contains("を起動できませんでした")) << answers.texts[0].toStdString();
    EXPECT_FALSE(windowRan);
}

} // namespace
} // namespace morvane

