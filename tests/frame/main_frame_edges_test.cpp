// The main window at its edges, driven headless as a user drives it: the
// right button on the network button, labels wider than the pane, a file
// manager that is not there, Ctrl+S before any survey, folders that could not
// be read.
#include "frame/gui_test_util.h"

#include "frame/commands.h"
#include "frame/drive_bar.h"
#include "frame/drive_button.h"
#include "frame/main_frame.h"
#include "frame/net_drive_dialog.h"
#include "platform/volumes.h"
#include "views/morvane_view.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace morvane {
namespace {

using test::ModalAnswerer;
using test::TempDir;
using test::WaitFor;
using test::WriteFile;

struct EdgeFixture : ::testing::Test {
    test::TempConfigHome config;
    Settings settings;
    std::unique_ptr<CMainFrame> frame;

    void SetUp() override
    {
        settings.showNetwork = 1;
        frame = std::make_unique<CMainFrame>(settings, ListSystemVolumes());
        frame->SetNoticeHandler([](const Notice&) {}); // the drive bar's messages go nowhere here
        frame->resize(640, 480);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override
    {
        frame.reset();
    }
    bool Survey(const std::string& path)
    {
        return test::SurveyAndWait(*frame, path);
    }
};

// A right click as the window system delivers it (press, context menu
// request, release) on the network button opens the direct entry dialog on
// the release, and no menu of the tool bar or the window.
TEST_F(EdgeFixture, RightClickOnTheNetworkButtonOpensTheDirectEntry)
{
    CDriveBar* bar = frame->DriveBar();
    ASSERT_GE(bar->NetworkButtonIndex(), 0);
    QWidget* network = bar->DriveButtons()[std::size_t(bar->NetworkButtonIndex())];
    QWidget* drive = bar->DriveButtons()[0];

    // A popup left open by an earlier test would take the press.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    for (QWidget* button : {network, drive}) {
        QStringList opened;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened << QStringLiteral("menu");
                popup->close();
            }
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened << (qobject_cast<CNetDriveDialog*>(dialog) ? QStringLiteral("entry") : QStringLiteral("dialog"));
                dialog->reject();
            }
        });
        watch.start(5);
        // The order of a right click on this desktop: press, the context
        // menu request (sent through the application, so that an ignored one
        // goes on to the tool bar and the window as a real one does), release.
        const QPoint at = button->rect().center();
        QTest::mousePress(button, Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &request);
        QTest::mouseRelease(button, Qt::RightButton, {}, at);
        QTest::qWait(50);
        watch.stop();
        if (button == network)
            EXPECT_EQ(opened, QStringList{QStringLiteral("entry")});
        else
            EXPECT_EQ(opened, QStringList{}) << "a drive button has no right-click action";
    }
}

// A label wider than the pane is shown whole: the column is as wide as the
// widest label in sight and the scroll bar reaches its end.
TEST_F(EdgeFixture, LabelsWiderThanThePaneAreNeverCut)
{
    TempDir dir;
    const std::string longName = "日本語の長いフォルダ名" + std::string(60, 'w');
    WriteFile(dir / (longName + "/f"), 10);
    WriteFile(dir / "short/f", 20);
    ASSERT_TRUE(Survey(dir.Path()));
    CMorvaneView* view = frame->TreeView();
    view->parentWidget()->resize(150, view->height());
    QScrollBar* bar = view->horizontalScrollBar();
    // The column is fitted once the resize has reached the view and its
    // deferred fit has run: a few turns of the event loop under load.
    test::WaitFor([bar] { return bar->maximum() > 0; });

    const ItemHandle item = view->FindItemByPath(dir.Path() + "/" + longName);
    ASSERT_TRUE(item);
    const QModelIndex index = view->IndexOf(item);
    const int labelWidth = view->fontMetrics().horizontalAdvance(QString::fromStdString(longName));
    ASSERT_GT(labelWidth, view->viewport()->width()) << "the fixture must be wider than the pane";
    EXPECT_EQ(view->textElideMode(), Qt::ElideNone);

    // Scrolled to the end, the label's text ends inside the pane.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const QRect cell = view->visualRect(index);
    const int itemWidth = view->sizeHintForIndex(index).width(); // picture, margins and text
    ASSERT_GT(itemWidth, labelWidth);
    EXPECT_GE(cell.width(), itemWidth) << "the column holds the whole label";
    EXPECT_LE(cell.left() + itemWidth, view->viewport()->width() + 2) << "the end of the label is in sight";

    // The root label ("/tmp/...") is not cut either at the first-start width.
    const QModelIndex root = view->IndexOf(view->Document().tree.FirstRoot());
    EXPECT_GE(view->columnWidth(0), view->visualRect(root).left() + view->horizontalScrollBar()->value()
                                        + view->sizeHintForIndex(root).width());
}

// "ｴｸｽﾌﾟﾛｰﾗで開く" when nothing can open a folder (the headless platform has
// no desktop services): a message, not silence.
TEST_F(EdgeFixture, OpenInFileManagerWithoutOneShowsAMessage)
{
    TempDir dir;
    WriteFile(dir / "sub/f", 10);
    ASSERT_TRUE(Survey(dir.Path()));
    CMorvaneView* view = frame->TreeView();
    view->SelectItem(view->FindItemByPath(dir.Path() + "/sub"));
    frame->UpdateActions();
    ModalAnswerer answers;
    frame->Action(cmd::kOpenInFileManager)->trigger();
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].contains(QString::fromStdString(dir.Path() + "/sub"))) << answers.texts[0].toStdString();
    EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("ファイルマネージャ"))) << answers.texts[0].toStdString();
}

// Ctrl+S before any survey asks for a name and writes an empty report over
// whatever was there.
TEST_F(EdgeFixture, CtrlSBeforeAnySurveyWritesAnEmptyReport)
{
    TempDir dir;
    const std::string path = dir / "report.txt";
    test::WriteText(path, "old contents");
    int asked = 0;
    frame->SetSaveChooser([&](const QString&, const QString&, const QString&) {
        ++asked;
        return QString::fromStdString(path);
    });
    frame->activateWindow();
    frame->TreeView()->setFocus();
    QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // Once named, Ctrl+S saves there without asking.
    QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
}

// Folders that could not be read keep zero totals; the status bar's message
// pane tells how many after the survey. Root reads everything, so the survey
// runs with the effective user "nobody" (every thread of the process).
TEST_F(EdgeFixture, FoldersNotEnteredAreCountedInTheStatusBar)
{
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    WriteFile(dir / "open/a", 100);
    WriteFile(dir / "shut1/x", 100);
    WriteFile(dir / "open/shut2/y", 100);
    ASSERT_EQ(chmod((dir / "shut1").c_str(), 0), 0);
    ASSERT_EQ(chmod((dir / "open/shut2").c_str(), 0), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    const bool surveyed = Survey(dir.Path());
    const QString shown = frame->statusBar()->currentMessage();
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    chmod((dir / "shut1").c_str(), 0755);
    chmod((dir / "open/shut2").c_str(), 0755);
    ASSERT_TRUE(surveyed);
    EXPECT_EQ(shown, QStringLiteral("読み込めなかったﾌｫﾙﾀﾞ: 2"));

    // Where everything can be read, the pane says nothing.
    ASSERT_TRUE(Survey(dir.Path()));
    EXPECT_EQ(frame->statusBar()->currentMessage(), QString());
}

} // namespace
} // namespace morvane
