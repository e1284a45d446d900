// Status figures, the drive information dialog, the About box, the progress
// dialog and the settings round trip of the main window.
#include "frame/gui_test_util.h"
#include "support/project_version.h"

#include "app/help_window.h"
#include "frame/about_dialog.h"
#include "frame/commands.h"
#include "frame/drive_bar.h"
#include "frame/drive_info_dialog.h"
#include "frame/main_frame.h"
#include "frame/progress_dialog.h"
#include "frame/status_figures.h"
#include "platform/profile_store.h"
#include "survey/morvane_doc.h"
#include "views/tree_images.h"
#include "views/morvane_list.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QSplitter>
#include <QStatusBar>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(StatusFigures, TextsForKnownUnknownAndTruncatedFigures)
{
    struct Case {
        std::uint32_t cluster;
        double capacity, used;
        int files, folders;
        std::array<const char*, 5> texts;
    } cases[] = {
        {4096, 40e9, 30e9, -1, -1,
         {"全容量 40,000M", "未使用 10,000M", "全ﾌｧｲﾙ数 未調査", "全ﾌｫﾙﾀﾞ数 未調査", "4,096 ﾊﾞｲﾄ/ｸﾗｽﾀ"}},
        {512, 1999999, 0, 1234567, 12, {"全容量 1M", "未使用 1M", "全ﾌｧｲﾙ数 1,234,567", "全ﾌｫﾙﾀﾞ数 12", "512 ﾊﾞｲﾄ/ｸﾗｽﾀ"}},
        {0, 40e9, 1e9, 0, 0, {"全容量 ????M", "未使用 ????M", "全ﾌｧｲﾙ数 0", "全ﾌｫﾙﾀﾞ数 0", "???? ﾊﾞｲﾄ/ｸﾗｽﾀ"}},
        {65536, 5e15, 0, 1, 1, {"全容量 5,000,000,000M", "未使用 5,000,000,000M", "全ﾌｧｲﾙ数 1", "全ﾌｫﾙﾀﾞ数 1", "65,536 ﾊﾞｲﾄ/ｸﾗｽﾀ"}},
    };
    for (const Case& c : cases) {
        CMorvaneDoc doc;
        doc.clusterSize = c.cluster;
        doc.volumeCapacity = c.capacity;
        doc.usedCapacity = c.used;
        doc.totalFiles = c.files;
        doc.totalFolders = c.folders;
        const auto texts = StatusTexts(doc);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(texts[i], QString::fromUtf8(c.texts[i])) << c.capacity << " pane " << i + 1;
    }
    // The panes follow the texts, and their widths with them.
    QStatusBar bar;
    CStatusFigures figures(&bar);
    CMorvaneDoc doc;
    doc.clusterSize = 4096;
    doc.volumeCapacity = 1e6;
    doc.totalFiles = 5;
    figures.Update(doc);
    EXPECT_EQ(figures.Text(3), QStringLiteral("全ﾌｧｲﾙ数 5"));
    const int narrow = figures.Label(3)->width();
    doc.totalFiles = 123456789;
    figures.Update(doc);
    EXPECT_GT(figures.Label(3)->width(), narrow);
}

TEST(DriveInfoDialog, LinesWithValuesAndWithUnknownGeometry)
{
    DriveGeometry g;
    g.sectorsPerCluster = 8;
    g.bytesPerSector = 512;
    g.freeClusters = 1000000;
    g.totalClusters = 9000000;
    CDriveInfoDialog dialog(QStringLiteral("/home"), g);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ドライブ情報"));
    const QStringList expected = {QStringLiteral("/homeﾄﾞﾗｲﾌﾞの情報"), QStringLiteral("1ｸﾗｽﾀ当たりのｾｸﾀ数:8"),
                                  QStringLiteral("1ｾｸﾀ当たりのﾊﾞｲﾄ数:512"), QStringLiteral("使用可能ｸﾗｽﾀ数:1000000"),
                                  QStringLiteral("全ｸﾗｽﾀ数:9000000")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dialog.LineText(i), expected[i]);
    g.sectorsPerCluster = 0;
    const QStringList unknown = CDriveInfoDialog::Lines(QStringLiteral("//server/share"), g);
    EXPECT_EQ(unknown[0], QStringLiteral("//server/shareﾄﾞﾗｲﾌﾞの情報"));
    EXPECT_EQ(unknown[2], QStringLiteral("1ｾｸﾀ当たりのﾊﾞｲﾄ数:????"));
    EXPECT_EQ(unknown[4], QStringLiteral("全ｸﾗｽﾀ数:????"));
}

TEST(AboutDialog, TitleAndVersion)
{
    CAboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Morvane)"));
    // All three parts of the build's version, not a packed major.patch.
    const QString text = dialog.VersionLabelText();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Morvane Version \\d+\\.\\d+\\.\\d+$")).match(text).hasMatch())
        << text.toStdString();
    // The version the project declares, read from its build file.
    EXPECT_EQ(text.toStdString(), "Morvane Version " + test::ProjectVersion(MORVANE_SOURCE_DIR));
}

TEST(ApplicationIcon, InstalledPicturesInTheWindowAndTheAboutBox)
{
    const QIcon icon = AppIcon();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    // Read by hand from data/icons/morvane-16.png: a transparent corner and
    // the red part of the share bar.
    const QImage small = icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0);
    EXPECT_EQ(small.pixel(5, 9), qRgba(0xd6, 0x30, 0x2a, 0xff));

    CAboutDialog about;
    QImage shown;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            shown = label->pixmap().toImage();
    }
    ASSERT_FALSE(shown.isNull()) << "the About box shows no icon";
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              icon.pixmap(QSize(32, 32), about.devicePixelRatioF()).toImage().convertToFormat(QImage::Format_ARGB32));

    test::TempConfigHome config;
    Settings settings = LoadSettings();
    {
        CMainFrame frame(settings, ListSystemVolumes());
        frame.SetNoticeHandler([](const Notice&) {});
        EXPECT_EQ(frame.windowIcon().pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32), small);
    }
}

TEST(AboutDialog, TheTwoButtonsCloseTheBoxAndOpenTheHelpPages)
{
    struct Case {
        QPushButton* (CAboutDialog::*button)() const;
        const char* page;
    };
    const Case cases[] = {{&CAboutDialog::ContentsButton, "index.html"}, {&CAboutDialog::SupportButton, "support.html"}};
    QWidget frame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        CAboutDialog dialog(&frame);
        dialog.show();
        (dialog.*c.button)()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        CHelpWindow* window = CHelpWindow::Current();
        ASSERT_NE(window, nullptr);
        // Owned by the frame, not by the closing box.
        EXPECT_EQ(window->parentWidget(), &frame);
        EXPECT_EQ(window->Browser()->source().fileName(), QString::fromUtf8(c.page));
        delete window;
    }
}

TEST(ProgressDialog, AbortEscapeAndCloseOnlyAskForTheAbort)
{
    CProgressDialog dialog;
    int asked = 0;
    QObject::connect(&dialog, &CProgressDialog::AbortRequested, [&asked] { ++asked; });
    dialog.show();
    dialog.SetFolder(QStringLiteral("/some/folder"));
    EXPECT_EQ(dialog.FolderText(), QStringLiteral("/some/folder"));
    dialog.SetPercent(-1);
    EXPECT_FALSE(dialog.ProgressBar()->isVisibleTo(&dialog));
    dialog.SetPercent(40);
    EXPECT_TRUE(dialog.ProgressBar()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.ProgressBar()->value(), 40);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &escape);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(dialog.isVisible());
    dialog.AbortButton()->click();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(MainFrameSettings, RoundTripThroughTheStore)
{
    test::TempConfigHome config;
    Settings settings = LoadSettings();
    EXPECT_TRUE(settings.firstStart);
    EXPECT_EQ(settings.width, 320);
    {
        CMainFrame frame(settings, ListSystemVolumes());
        frame.SetNoticeHandler([](const Notice&) {});
        frame.show();
        frame.resize(700, 500);
        frame.move(40, 30);
        frame.Splitter()->setSizes({250, 450});
        frame.Sort(SortMode::Name); // the menu item is grey before a survey
        frame.Action(cmd::kClusterMode)->trigger();
        frame.Action(cmd::kShowFileCount)->trigger();
        frame.Action(32805)->trigger();
        frame.close();
    }
    ASSERT_TRUE(SaveSettings(settings));
    const Settings loaded = LoadSettings();
    EXPECT_FALSE(loaded.firstStart);
    EXPECT_EQ(loaded.width, 700);
    EXPECT_EQ(loaded.height, 500);
    EXPECT_EQ(loaded.splitterPos, settings.splitterPos);
    EXPECT_GT(loaded.splitterPos, 0);
    EXPECT_EQ(loaded.sortType, 1);
    EXPECT_EQ(loaded.dispByCluster, 0);
    EXPECT_EQ(loaded.showFileNumber, 0);
    EXPECT_EQ(loaded.dispUnitType, 3);
    EXPECT_EQ(loaded.left, settings.left);
    EXPECT_EQ(loaded.top, settings.top);

    Settings again = loaded;
    CMainFrame frame(again, ListSystemVolumes());
    frame.SetNoticeHandler([](const Notice&) {});
    frame.show();
    frame.UpdateActions();
    EXPECT_TRUE(frame.Action(cmd::kSortByName)->isChecked());
    EXPECT_FALSE(frame.Action(cmd::kClusterMode)->isChecked());
    EXPECT_FALSE(frame.GraphPane()->ShowFileCount());
    EXPECT_TRUE(frame.Action(32805)->isChecked());
    EXPECT_EQ(frame.Splitter()->sizes().first(), loaded.splitterPos);
}

} // namespace
} // namespace morvane
