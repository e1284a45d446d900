// The drive bar: layout rules, selection of drives, folders and shares, and
// the keyboard rules, driven on real widgets with fixture volume lists.
#include "frame/drive_bar.h"

#include "common/path_utils.h"
#include "frame/drive_button.h"
#include "frame/folder_list_box.h"
#include "frame/net_drive_dialog.h"
#include "frame/window_keys.h"
#include "support/temp_tree.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;

// ---------------------------------------------------------------- layout rule

struct LayoutCase {
    int count;
    int orikaesi;
    int rows;
    int separatorWidth;
    std::vector<QPoint> buttons; // top left corners
    QRect folderList;
    QRect start;
    QSize size;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.count << " labels, wrap " << c.orikaesi;
}

class DriveBarLayoutRule : public ::testing::TestWithParam<LayoutCase> {};

// Labels 20 wide, text 15 high (the 16-pixel image is taller), a sample path
// 200 wide: rows of 16 + 13 = 29, buttons 20 + 16 + 18 = 54 wide, a margin
// of 2 around the bar and a gap of 8 before the folder list. The list is
// 29 * (rows + 1) + 29 / 2 high inside, 4 more with its frame; START begins
// 29 / 8 = 3 below the last row and ends with the list.
TEST_P(DriveBarLayoutRule, RowsSeparatorButtonsStartAndList)
{
    const LayoutCase c = GetParam();
    DriveBarMetrics m;
    m.labelWidth = 20;
    m.textHeight = 15;
    m.sampleWidth = 200;
    const DriveBarLayout l = ComputeDriveBarLayout(c.count, c.orikaesi, m);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.rowHeight, 29);
    EXPECT_EQ(l.buttonWidth, 54);
    EXPECT_EQ(l.separatorWidth, c.separatorWidth);
    ASSERT_EQ(int(l.buttons.size()), c.count);
    ASSERT_EQ(int(c.buttons.size()), c.count);
    for (int i = 0; i < c.count; ++i)
        EXPECT_EQ(l.buttons[i], QRect(c.buttons[i], QSize(54, 29))) << i;
    EXPECT_EQ(l.folderList, c.folderList);
    EXPECT_EQ(l.start, c.start);
    EXPECT_EQ(l.size, c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DriveBarLayoutRule,
    ::testing::Values(
        // Seven drives and the network: rows of 3, 3, 2; the list 29 * 4 + 14 + 4 = 134 high.
        LayoutCase{8, 3, 3, 162,
                   {{2, 2}, {56, 2}, {110, 2}, {2, 31}, {56, 31}, {110, 31}, {2, 60}, {56, 60}},
                   QRect(172, 2, 204, 134), QRect(2, 92, 162, 44), QSize(378, 138)},
        // No wrap: one row; the list 29 * 2 + 14 + 4 = 76 high.
        LayoutCase{12, 0, 1, 648,
                   {{2, 2}, {56, 2}, {110, 2}, {164, 2}, {218, 2}, {272, 2}, {326, 2}, {380, 2}, {434, 2},
                    {488, 2}, {542, 2}, {596, 2}},
                   QRect(658, 2, 204, 76), QRect(2, 34, 648, 44), QSize(864, 80)},
        LayoutCase{5, 5, 1, 270, {{2, 2}, {56, 2}, {110, 2}, {164, 2}, {218, 2}}, QRect(280, 2, 204, 76),
                   QRect(2, 34, 270, 44), QSize(486, 80)},
        // A second row: the list 29 * 3 + 14 + 4 = 105 high.
        LayoutCase{6, 5, 2, 270, {{2, 2}, {56, 2}, {110, 2}, {164, 2}, {218, 2}, {2, 31}}, QRect(280, 2, 204, 105),
                   QRect(2, 63, 270, 44), QSize(486, 109)},
        // Fewer than a row: the row is as wide as its buttons.
        LayoutCase{2, 5, 1, 108, {{2, 2}, {56, 2}}, QRect(118, 2, 204, 76), QRect(2, 34, 108, 44), QSize(324, 80)},
        LayoutCase{1, 0, 1, 54, {{2, 2}}, QRect(64, 2, 204, 76), QRect(2, 34, 54, 44), QSize(270, 80)}));

TEST(DriveBarLayoutRuleEdges, TallFontGrowsTheRows)
{
    DriveBarMetrics m;
    m.labelWidth = 30;
    m.textHeight = 30;
    m.sampleWidth = 100;
    const DriveBarLayout l = ComputeDriveBarLayout(4, 2, m);
    EXPECT_EQ(l.rowHeight, 43);
    EXPECT_EQ(l.buttons[3], QRect(kDriveBarMargin + 64, kDriveBarMargin + 43, 64, 43));
    EXPECT_EQ(l.start.top(), kDriveBarMargin + 2 * 43 + 43 / 8);
}

TEST(DriveBarLayoutRuleEdges, EmptyBarKeepsAStartButton)
{
    DriveBarMetrics m;
    m.labelWidth = 20;
    m.textHeight = 15;
    const DriveBarLayout l = ComputeDriveBarLayout(0, 0, m);
    EXPECT_EQ(l.rows, 0);
    EXPECT_TRUE(l.buttons.empty());
    EXPECT_EQ(l.start.width(), 54);
    EXPECT_GT(l.start.height(), 0);
}

// ------------------------------------------------------------------ fixtures

std::vector<Notice>& Notices()
{
    static std::vector<Notice> notices;
    return notices;
}

// Runs `action` on the next modal widget that opens (polling, so that it
// also works when the widget opens later in the call).
void OnNextModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start(5);
}

class DriveBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Notices().clear();
        for (const char* dir : {"Backup/old", "Docs/letters", "data/2024", "nas/docs", "share/inner"})
            MakeDirs(tmp / dir);
    }
    // The bar's messages, collected in Notices().
    static NoticeHandler Collect()
    {
        return [](const Notice& n) { Notices().push_back(n); };
    }

    // "/" plus folders of the fixture standing for mounted volumes.
    std::vector<Volume> FixtureVolumes(std::initializer_list<const char*> names = {"Backup", "Docs", "data"})
    {
        std::vector<Volume> v{{"/", "ext4", "/dev/sda1", DriveType::Fixed}};
        for (const char* name : names)
            v.push_back({tmp / name, "vfat", "/dev/sdb1", DriveType::Removable});
        return v;
    }

    int IndexOf(const CDriveBar& bar, const std::string& mountPoint)
    {
        const auto& buttons = bar.DriveButtons();
        for (int i = 0; i < int(buttons.size()); ++i)
            if (buttons[i]->FullLabel() == QString::fromStdString(mountPoint))
                return i;
        return -1;
    }

    std::vector<int> Checked(const CDriveBar& bar)
    {
        std::vector<int> out;
        for (int i = 0; i < int(bar.DriveButtons().size()); ++i)
            if (bar.DriveButtons()[i]->IsDriveChecked())
                out.push_back(i);
        return out;
    }

    TempDir tmp;
    Settings settings;
};

// ------------------------------------------------------------ built widgets

TEST_F(DriveBarTest, WidgetGeometryFollowsTheLayoutRule)
{
    settings.orikaesi = 3;
    std::vector<Volume> volumes = FixtureVolumes({"Backup", "Docs", "data", "nas", "share", "Backup/old"});
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    ASSERT_EQ(bar.DriveButtons().size(), 8u); // seven volumes and the network button
    const DriveBarLayout& l = bar.CurrentLayout();
    EXPECT_EQ(l.rows, 3);
    EXPECT_EQ(l.separatorWidth, 3 * l.buttonWidth);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(bar.DriveButtons()[i]->geometry(), l.buttons[i]);
    EXPECT_EQ(bar.DriveButtons()[7]->geometry().top(), bar.DriveButtons()[6]->geometry().top());
    EXPECT_EQ(bar.DriveButtons()[6]->geometry().left(), bar.DriveButtons()[0]->geometry().left());
    const QRect start = bar.StartButton()->geometry();
    EXPECT_EQ(start, l.start);
    EXPECT_EQ(start.top(), bar.DriveButtons()[6]->geometry().bottom() + 1 + l.rowHeight / 8);
    EXPECT_EQ(start.width(), 3 * l.buttonWidth);
    EXPECT_EQ(bar.FolderList()->geometry(), l.folderList);
    EXPECT_EQ(bar.size(), l.size);
    // Buttons fit their labels and the sample path sets the list's width.
    const QFontMetrics fm(bar.FolderList()->font());
    int widest = fm.horizontalAdvance(QStringLiteral("W:"));
    for (const CDriveButton* button : bar.DriveButtons())
        widest = std::max(widest, button->LabelWidth());
    EXPECT_EQ(l.buttonWidth, widest + 16 + 18);
    EXPECT_EQ(l.folderList.width(), fm.horizontalAdvance(QStringLiteral("/home/user/Documents/MYDIRECTORY")) + 4);

    // Orikaesi 0 after the options: one row.
    settings.orikaesi = 0;
    bar.LayOutBar();
    EXPECT_EQ(bar.CurrentLayout().rows, 1);
    EXPECT_EQ(bar.DriveButtons()[7]->geometry().top(), bar.DriveButtons()[0]->geometry().top());
    EXPECT_EQ(bar.StartButton()->geometry().width(), 8 * bar.CurrentLayout().buttonWidth);
}

TEST_F(DriveBarTest, ToolBarFontSetsRowsAndIsApplied)
{
    settings.toolBarFont.height = -40;
    settings.toolBarFont.weight = 700;
    CDriveBar bar(settings, FixtureVolumes(), Collect(), nullptr);
    EXPECT_EQ(bar.StartButton()->font().pixelSize(), 40);
    EXPECT_TRUE(bar.DriveButtons()[0]->font().bold());
    EXPECT_EQ(bar.FolderList()->font().pixelSize(), 40);
    const int r = QFontMetrics(bar.StartButton()->font()).height() + 13;
    EXPECT_EQ(bar.CurrentLayout().rowHeight, r);
    EXPECT_EQ(bar.DriveButtons()[0]->height(), r);

    settings.toolBarFont.height = -12;
    settings.toolBarFont.weight = 400;
    bar.ApplyToolBarFont();
    EXPECT_EQ(bar.DriveButtons()[0]->font().pixelSize(), 12);
    EXPECT_EQ(bar.CurrentLayout().rowHeight, 16 + 13);
}

struct FirstStartCase {
    bool firstStart;
    int orikaesi;
    int volumes; // besides "/"
    int showNetwork;
    int expected;
};

void PrintTo(const FirstStartCase& c, std::ostream* os)
{
    *os << (c.firstStart ? "first start" : "later start") << ", wrap " << c.orikaesi << ", "
        << c.volumes + 1 + c.showNetwork << " labels";
}

class DriveBarFirstStart : public DriveBarTest, public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(DriveBarFirstStart, WrapsAfterFiveOnFirstStart)
{
    const FirstStartCase c = GetParam();
    settings.firstStart = c.firstStart;
    settings.orikaesi = c.orikaesi;
    settings.showNetwork = c.showNetwork;
    std::vector<Volume> volumes = FixtureVolumes({"Backup", "Docs", "data", "nas", "share"});
    volumes.resize(std::size_t(c.volumes) + 1);
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    EXPECT_EQ(settings.orikaesi, c.expected);
    EXPECT_EQ(bar.CurrentLayout().wrap, c.expected > 0 ? c.expected : 9999);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriveBarFirstStart,
                         ::testing::Values(FirstStartCase{true, 0, 3, 1, 5},  // five labels with the network
                                           FirstStartCase{true, 0, 3, 0, 0},  // four labels
                                           FirstStartCase{true, 0, 5, 0, 5},
                                           FirstStartCase{false, 0, 5, 1, 0}, // not the first start
                                           FirstStartCase{true, 2, 5, 1, 2})); // a wrap of its own stays

TEST_F(DriveBarTest, ButtonsLabelsPicturesAndTips)
{
    std::vector<Volume> volumes = FixtureVolumes({"Backup"});
    const std::string longName = tmp / "a-very-long-volume-name-that-needs-eliding";
    MakeDirs(longName);
    volumes.push_back({longName, "nfs", "srv:/x", DriveType::Remote});
    volumes.push_back({tmp / "data", "iso9660", "/dev/sr0", DriveType::CdRom});
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    const auto& b = bar.DriveButtons();
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0]->ShownLabel(), QStringLiteral("/"));
    EXPECT_EQ(b[0]->toolTip(), QStringLiteral("/を選択"));
    EXPECT_EQ(b[0]->ImageIndex(), 3);
    const int backup = IndexOf(bar, tmp / "Backup");
    EXPECT_EQ(b[backup]->ShownLabel(), QStringLiteral("Backup"));
    EXPECT_EQ(b[backup]->toolTip(), QString::fromStdString(tmp / "Backup") + QStringLiteral("を選択"));
    EXPECT_EQ(b[backup]->ImageIndex(), 2);
    const int remote = IndexOf(bar, longName);
    EXPECT_TRUE(b[remote]->ShownLabel().endsWith(QChar(0x2026)));
    EXPECT_EQ(b[remote]->ImageIndex(), 4);
    EXPECT_EQ(b[IndexOf(bar, tmp / "data")]->ImageIndex(), 5);
    EXPECT_EQ(bar.NetworkButtonIndex(), 4);
    EXPECT_TRUE(b[4]->IsNetwork());
    EXPECT_EQ(b[4]->ImageIndex(), 7);
    EXPECT_EQ(b[4]->toolTip(), QStringLiteral("ネットワークを参照"));
    EXPECT_EQ(bar.StartButton()->text(), QStringLiteral("START"));
    EXPECT_EQ(bar.StartButton()->toolTip(), QStringLiteral("調査を開始します"));
    EXPECT_EQ(bar.FolderList()->toolTip(), QStringLiteral("調査したいフォルダの選択"));

    settings.showNetwork = 0;
    CDriveBar noNetwork(settings, FixtureVolumes({"Backup"}), Collect(), nullptr);
    EXPECT_EQ(noNetwork.NetworkButtonIndex(), -1);
    EXPECT_EQ(noNetwork.DriveButtons().size(), 2u);
}

TEST_F(DriveBarTest, ButtonFaceIsDrawnPressedOrRaised)
{
    CDriveBar bar(settings, FixtureVolumes({"Backup"}), Collect(), nullptr);
    for (CDriveButton* button : bar.DriveButtons()) {
        const QImage face = button->grab().toImage();
        const int W = face.width();
        const int H = face.height();
        const QPalette& pal = button->palette();
        auto at = [&](int x, int y) { return face.pixel(x, y) & 0xFFFFFF; };
        const QRgb dark = pal.color(QPalette::Dark).rgb() & 0xFFFFFF;
        const QRgb light = pal.color(QPalette::Light).rgb() & 0xFFFFFF;
        SCOPED_TRACE(button->FullLabel().toStdString());
        if (button->IsDriveChecked()) {
            EXPECT_EQ(at(0, H / 2), 0u);
            EXPECT_EQ(at(W / 2, 0), 0u);
            EXPECT_EQ(at(1, H / 2), dark);
            EXPECT_EQ(at(W / 2, H - 1), light);
            EXPECT_EQ(at(W - 1, H / 2), light);
        } else {
            EXPECT_EQ(at(W / 2, H - 1), 0u);
            EXPECT_EQ(at(W - 1, H / 2), 0u);
            EXPECT_EQ(at(W / 2, H - 2), dark);
            EXPECT_EQ(at(0, H / 2), light);
            EXPECT_EQ(at(W / 2, 0), light);
        }
    }
}

// ---------------------------------------------------------------- selection

TEST_F(DriveBarTest, StartsOnTheRootVolumeWithItsGeometry)
{
    std::vector<Volume> volumes = FixtureVolumes();
    std::reverse(volumes.begin(), volumes.end()); // given in any order, shown by mount point
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    EXPECT_EQ(bar.DriveButtons()[0]->FullLabel(), QStringLiteral("/"));
    EXPECT_EQ(bar.DefaultDriveIndex(), 0);
    EXPECT_EQ(Checked(bar), std::vector<int>{0});
    EXPECT_EQ(bar.FolderList()->EntryPath(0), "/");
    EXPECT_EQ(bar.TargetPath(), QStringLiteral("/"));
    EXPECT_EQ(bar.CurrentDriveLabel(), QStringLiteral("/"));
    ASSERT_TRUE(bar.GeometryKnown());
    struct statvfs st;
    ASSERT_EQ(statvfs("/", &st), 0);
    EXPECT_EQ(bar.Geometry().ClusterSize(), st.f_frsize);
    EXPECT_EQ(bar.Geometry().totalClusters, st.f_blocks);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(DriveBarTest, DefaultIsTheFirstFixedVolumeWithoutRoot)
{
    std::vector<Volume> volumes = FixtureVolumes();
    volumes.erase(volumes.begin());
    volumes[1].type = DriveType::Fixed;
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    EXPECT_EQ(bar.DefaultDriveIndex(), 1);
    EXPECT_EQ(Checked(bar), std::vector<int>{1});
}

TEST_F(DriveBarTest, ClickSelectsAVolumeUnlessItIsChecked)
{
    CDriveBar bar(settings, FixtureVolumes(), Collect(), nullptr);
    bar.show();
    QSignalSpy titles(&bar, &CDriveBar::TargetChanged);
    std::vector<std::pair<DriveGeometry, bool>> queried;
    QObject::connect(&bar, &CDriveBar::DriveQueried, &bar,
                     [&](const DriveGeometry& g, bool ok) { queried.emplace_back(g, ok); });
    const std::string data = tmp / "data";
    const int index = IndexOf(bar, data);
    QTest::mouseClick(bar.DriveButtons()[index], Qt::LeftButton);
    EXPECT_EQ(Checked(bar), std::vector<int>{index});
    EXPECT_EQ(bar.FolderList()->EntryPath(0), data);
    EXPECT_EQ(bar.FolderList()->EntryPath(1), data + "/2024");
    EXPECT_EQ(bar.TargetPathBytes(), data);
    EXPECT_EQ(bar.CurrentDriveLabel(), QString::fromStdString(data));
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles.at(0).at(0).toString(), QString::fromStdString(data));
    ASSERT_EQ(queried.size(), 1u);
    EXPECT_TRUE(queried[0].second);
    struct statvfs st;
    ASSERT_EQ(statvfs(data.c_str(), &st), 0);
    EXPECT_EQ(queried[0].first.ClusterSize(), st.f_frsize);
    EXPECT_EQ(queried[0].first.totalClusters, st.f_blocks);
    // Free space moves with the other programs on the machine: close, not equal.
    EXPECT_NEAR(double(queried[0].first.freeClusters), double(st.f_bavail), double(st.f_blocks) / 100 + 16);

    // A click on the checked button sends nothing.
    QTest::mouseClick(bar.DriveButtons()[index], Qt::LeftButton);
    EXPECT_EQ(queried.size(), 1u);
    EXPECT_EQ(titles.count(), 1);
    // SelectDrive itself selects again and refreshes the figures.
    EXPECT_TRUE(bar.SelectDrive(index));
    EXPECT_EQ(queried.size(), 2u);
    EXPECT_FALSE(bar.SelectDrive(99));
}

TEST_F(DriveBarTest, VolumeThatCannotBeListedFallsBackToTheDefault)
{
    std::vector<Volume> volumes = FixtureVolumes();
    volumes.push_back({tmp / "gone", "vfat", "/dev/sdc1", DriveType::Removable});
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    const int data = IndexOf(bar, tmp / "data");
    bar.SelectDrive(data);
    QSignalSpy titles(&bar, &CDriveBar::TargetChanged);
    EXPECT_FALSE(bar.SelectDrive(IndexOf(bar, tmp / "gone")));
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].icon, NoticeIcon::Warning);
    EXPECT_EQ(Notices()[0].caption, QStringLiteral("お知らせ"));
    EXPECT_EQ(Notices()[0].text, QStringLiteral("現在このドライブは使えません"));
    EXPECT_EQ(Checked(bar), std::vector<int>{bar.DefaultDriveIndex()});
    EXPECT_EQ(bar.FolderList()->EntryPath(0), "/");
    EXPECT_EQ(bar.TargetPath(), QStringLiteral("/"));
    EXPECT_EQ(bar.CurrentDriveLabel(), QStringLiteral("/"));
    ASSERT_GE(titles.count(), 1);
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("/"));
}

class DriveBarPathTest : public DriveBarTest {
protected:
    void SetUp() override
    {
        DriveBarTest::SetUp();
        MakeDirs(tmp / "a/b/c");
        MakeDirs(tmp / "a/other");
        root = VolumeRootOf(tmp.Path());
        ASSERT_FALSE(root.empty());
        volumes = {{"/", "ext4", "/dev/sda1", DriveType::Fixed}};
        if (root != "/")
            volumes.push_back({root, "tmpfs", "tmpfs", DriveType::RamDisk});
    }
    std::string root;
    std::vector<Volume> volumes;
};

TEST_F(DriveBarPathTest, PathChecksItsVolumeAndListsItsParent)
{
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    QSignalSpy titles(&bar, &CDriveBar::TargetChanged);
    int queried = 0;
    QObject::connect(&bar, &CDriveBar::DriveQueried, &bar, [&](const DriveGeometry&, bool ok) { queried += ok; });
    const std::string target = tmp / "a/b";
    bar.SelectPath(QString::fromStdString(target + "/"));
    EXPECT_EQ(Checked(bar), std::vector<int>{IndexOf(bar, root)});
    EXPECT_EQ(bar.FolderList()->EntryPath(0), tmp / "a");
    EXPECT_EQ(bar.TargetPathBytes(), target);
    EXPECT_EQ(bar.CurrentDriveLabel(), QString::fromStdString(root));
    EXPECT_EQ(queried, 1);
    ASSERT_GE(titles.count(), 1);
    EXPECT_EQ(titles.last().at(0).toString(), QString::fromStdString(target));

    // A relative spelling is taken from the current folder.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(tmp.Path().c_str()), 0);
    bar.SelectPath(QStringLiteral("a/b/c/../../other"));
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(bar.TargetPathBytes(), tmp / "a/other");
}

TEST_F(DriveBarPathTest, RelativePathInADeletedCurrentFolderChangesNothing)
{
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    const std::string target = tmp / "a/b";
    bar.SelectPath(QString::fromStdString(target));
    ASSERT_EQ(bar.TargetPathBytes(), target);
    QSignalSpy titles(&bar, &CDriveBar::TargetChanged);
    QSignalSpy queried(&bar, &CDriveBar::DriveQueried);

    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    MakeDirs(tmp / "gone");
    ASSERT_EQ(chdir((tmp / "gone").c_str()), 0);
    ASSERT_EQ(rmdir((tmp / "gone").c_str()), 0);
    // Neither "/" nor a folder below it: a relative name means nothing now.
    bar.SelectPath(QStringLiteral("a"));
    bar.SelectPath(QStringLiteral("."));
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(bar.TargetPathBytes(), target);
    EXPECT_EQ(bar.FolderList()->EntryPath(0), tmp / "a");
    EXPECT_EQ(titles.count(), 0);
    EXPECT_EQ(queried.count(), 0);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(DriveBarPathTest, VolumeRootIsListedAsItself)
{
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    bar.SelectPath(QString::fromStdString(root));
    EXPECT_EQ(bar.FolderList()->EntryPath(0), root);
    EXPECT_EQ(bar.TargetPathBytes(), root);
}

TEST_F(DriveBarPathTest, PathOnAVolumeWithoutButtonKeepsTheCheckedOne)
{
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    const std::vector<int> before = Checked(bar);
    bar.SelectPath(QStringLiteral("/proc"));
    EXPECT_EQ(Checked(bar), before);
    EXPECT_EQ(bar.TargetPathBytes(), "/proc");
}

TEST_F(DriveBarPathTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    const std::string odd = tmp / "a/\xff\xfe-odd";
    MakeDirs(odd);
    bar.SelectPathBytes(odd);
    EXPECT_EQ(bar.TargetPathBytes(), odd);
    EXPECT_TRUE(bar.TargetPath().contains(QChar(0xFFFD)));
}

// ------------------------------------------------------------------ network

class DriveBarNetworkTest : public DriveBarTest {
protected:
    std::vector<MountEntry> Mounts()
    {
        MountEntry nas;
        nas.mountPoint = tmp / "nas";
        nas.fsType = "cifs";
        nas.source = "//server/share";
        return {nas};
    }
    // Opens the direct entry and types `text` (empty: cancel).
    void Enter(CDriveBar& bar, const QString& text)
    {
        OnNextModal([text](QWidget* modal) {
            auto* dialog = qobject_cast<CNetDriveDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (text.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->Edit()->setText(text);
            dialog->accept();
        });
        bar.OpenNetworkEntry();
    }
};

TEST_F(DriveBarNetworkTest, DirectEntryDialogTexts)
{
    CNetDriveDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞの直接指定"));
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞ名を直接入力します")));
    EXPECT_TRUE(labels.contains(QStringLiteral("入力例  //server/share")));
    QStringList buttons;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("ｷｬﾝｾﾙ")}));
    EXPECT_TRUE(dialog.NetworkPath().isEmpty());
}

TEST_F(DriveBarNetworkTest, TypedShareThatIsMountedIsSelected)
{
    CDriveBar bar(settings, FixtureVolumes(), Collect(), nullptr);
    bar.SetShareSources({Mounts(), ""});
    std::vector<bool> queried;
    QObject::connect(&bar, &CDriveBar::DriveQueried, &bar, [&](const DriveGeometry&, bool ok) { queried.push_back(ok); });
    struct Case {
        QString typed;
        std::string listed;
    };
    for (const Case& c : {Case{QStringLiteral("//server/share"), tmp / "nas"},
                          Case{QStringLiteral("\\\\SERVER\\share\\docs"), tmp / "nas/docs"},
                          Case{QString::fromStdString(tmp / "share"), tmp / "share"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        Enter(bar, c.typed);
        EXPECT_EQ(Checked(bar), std::vector<int>{bar.NetworkButtonIndex()});
        EXPECT_EQ(bar.FolderList()->EntryPath(0), c.listed);
        EXPECT_EQ(bar.TargetPathBytes(), c.listed);
        EXPECT_EQ(bar.CurrentDriveLabel(), c.typed);
        ASSERT_FALSE(queried.empty());
        EXPECT_TRUE(queried.back());
    }
    EXPECT_EQ(queried.size(), 3u);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(DriveBarNetworkTest, TypedShareThatIsNotMountedChangesNothing)
{
    CDriveBar bar(settings, FixtureVolumes(), Collect(), nullptr);
    bar.SetShareSources({Mounts(), ""});
    int queried = 0;
    QObject::connect(&bar, &CDriveBar::DriveQueried, &bar, [&](const DriveGeometry&, bool) { ++queried; });
    Enter(bar, QStringLiteral("//nobody/none"));
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].caption, QStringLiteral("Morvane"));
    EXPECT_EQ(Notices()[0].text, QStringLiteral("クラスタサイズなどのドライブ情報を取得できませんでした。"));
    EXPECT_EQ(Checked(bar), std::vector<int>{0});
    EXPECT_EQ(bar.TargetPathBytes(), "/");
    EXPECT_EQ(queried, 0);
}

TEST_F(DriveBarNetworkTest, FailureIsAMessageBoxWithTheApplicationTitle)
{
    CDriveBar bar(settings, FixtureVolumes(), NoticeHandler{}, nullptr);
    bar.SetShareSources({Mounts(), ""});
    QString title;
    QString text;
    // First the direct entry, then the message box that follows it.
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<CNetDriveDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->Edit()->setText(QStringLiteral("smb://nobody/none"));
        OnNextModal([&](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            title = message->windowTitle();
            text = message->text();
            message->accept();
        });
        dialog->accept();
    });
    bar.OpenNetworkEntry();
    EXPECT_EQ(title, QStringLiteral("Morvane"));
    EXPECT_EQ(text, QStringLiteral("クラスタサイズなどのドライブ情報を取得できませんでした。"));
}

TEST_F(DriveBarNetworkTest, CancelledOrEmptyEntryChangesNothing)
{
    CDriveBar bar(settings, FixtureVolumes(), Collect(), nullptr);
    bar.SetShareSources({Mounts(), ""});
    QSignalSpy titles(&bar, &CDriveBar::TargetChanged);
    Enter(bar, QString());
    Enter(bar, QStringLiteral("   "));
    EXPECT_EQ(titles.count(), 0);
    EXPECT_EQ(Checked(bar), std::vector<int>{0});
    EXPECT_TRUE(Notices().empty());
}

TEST_F(DriveBarNetworkTest, WithoutNetworkButtonTheCheckedDriveStays)
{
    settings.showNetwork = 0;
    CDriveBar bar(settings, FixtureVolumes(), Collect(), nullptr);
    bar.SetShareSources({Mounts(), ""});
    const int data = IndexOf(bar, tmp / "data");
    bar.SelectDrive(data);
    Enter(bar, QStringLiteral("//server/share"));
    EXPECT_EQ(Checked(bar), std::vector<int>{data});
    EXPECT_EQ(bar.TargetPathBytes(), tmp / "nas");
    EXPECT_EQ(bar.CurrentDriveLabel(), QStringLiteral("//server/share"));
}

TEST_F(DriveBarNetworkTest, NetworkButtonChoosesAFolderEveryTime)
{
    CDriveBar bar(settings, FixtureVolumes(), Collect(), nullptr);
    bar.show();
    std::vector<std::pair<QString, QString>> asked;
    QString answer = QString::fromStdString(tmp / "share");
    bar.SetFolderChooser([&](const QString& title, const QString& start) {
        asked.emplace_back(title, start);
        return answer;
    });
    CDriveButton* network = bar.DriveButtons()[std::size_t(bar.NetworkButtonIndex())];
    QTest::mouseClick(network, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, QStringLiteral("ネットワークドライブの選択"));
    EXPECT_EQ(asked[0].second, QString::fromStdString(NetworkBrowseRoot()));
    EXPECT_TRUE(network->IsDriveChecked());
    EXPECT_EQ(bar.TargetPathBytes(), tmp / "share");
    // Checked or not, the network button asks again; a cancel changes nothing.
    answer.clear();
    QTest::mouseClick(network, Qt::LeftButton);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(bar.TargetPathBytes(), tmp / "share");
    EXPECT_FALSE(bar.SelectDrive(bar.NetworkButtonIndex()));
}

TEST_F(DriveBarNetworkTest, FoldersOnTheNetworkBelongToTheNetworkButton)
{
    // No button for the volume that really holds the fixture: what the
    // share sources say decides.
    const std::vector<Volume> volumes{{tmp / "Backup", "vfat", "/dev/sdb1", DriveType::Removable}};
    CDriveBar bar(settings, volumes, Collect(), nullptr);
    MakeDirs(tmp / "gvfs/smb-share:server=s,share=x/inner");
    bar.SetShareSources({Mounts(), tmp / "gvfs"});
    const int network = bar.NetworkButtonIndex();
    const int backup = IndexOf(bar, tmp / "Backup");
    ASSERT_NE(network, backup);
    struct Case {
        std::string path;
        int checked;
    } const cases[] = {
        {tmp / "nas/docs", network},                              // on the cifs mount of the table
        {tmp / "gvfs/smb-share:server=s,share=x/inner", network}, // where gvfs shows shares
        {tmp / "share/inner", backup},                            // local, no button: the checked one stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bar.SelectDrive(backup);
        bar.SelectPathBytes(c.path);
        EXPECT_EQ(bar.TargetPathBytes(), c.path);
        EXPECT_EQ(Checked(bar), std::vector<int>{c.checked});
    }
    EXPECT_TRUE(Notices().empty());
}

TEST_F(DriveBarNetworkTest, RightReleaseOnTheNetworkButtonOpensTheDirectEntry)
{
    CDriveBar bar(settings, FixtureVolumes(), Collect(), nullptr);
    bar.show();
    int opened = 0;
    auto closeNext = [&] {
        OnNextModal([&](QWidget* modal) {
            opened += qobject_cast<CNetDriveDialog*>(modal) != nullptr;
            static_cast<QDialog*>(modal)->reject();
        });
    };
    closeNext();
    QTest::mouseClick(bar.DriveButtons()[std::size_t(bar.NetworkButtonIndex())], Qt::RightButton);
    QApplication::processEvents(); // the entry opens once the mouse event is done
    EXPECT_EQ(opened, 1);
    // A drive button opens nothing (the watcher above has been used up; a
    // dialog opened now would be closed by the next one and counted).
    closeNext();
    QTest::mouseClick(bar.DriveButtons()[0], Qt::RightButton);
    QApplication::processEvents();
    EXPECT_EQ(opened, 1);
    bar.OpenNetworkEntry(); // use up the watcher
    EXPECT_EQ(opened, 2);
}

// ----------------------------------------------------------------- keyboard

// Counts the key presses that reach a widget: a key the window's rules use
// up never does.
class KeyArrivals : public QObject {
public:
    int arrived = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The modifier keys pressed on their own (QTest sends them first) do not count.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            arrived += key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta;
        }
        return false;
    }
};

class DriveBarKeyTest : public DriveBarTest {
protected:
    void SetUp() override
    {
        DriveBarTest::SetUp();
        bar = new CDriveBar(settings, FixtureVolumes(), Collect(), &window);
        tree = new QTreeView(&window);
        tree->move(0, bar->height());
        window.resize(bar->width(), bar->height() + 100);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        keys = new CWindowKeys(&window, bar, tree);
        for (QWidget* w : std::initializer_list<QWidget*>{bar->FolderList(), tree, bar->StartButton(), bar->DriveButtons()[1]})
            w->installEventFilter(&arrivals);
    }

    QWidget window;
    CDriveBar* bar = nullptr;
    QTreeView* tree = nullptr;
    CWindowKeys* keys = nullptr; // owned by the window
    KeyArrivals arrivals;
};

TEST_F(DriveBarKeyTest, LettersSelectTheFirstVolumeWhoseLabelBeginsWithThem)
{
    bar->FolderList()->setFocus();
    int queried = 0;
    QObject::connect(bar, &CDriveBar::DriveQueried, bar, [&](const DriveGeometry&, bool) { ++queried; });
    struct Case {
        char key;
        Qt::KeyboardModifiers mods;
        std::string selected; // empty: no change
        bool consumed;
    };
    const std::vector<Case> cases = {
        {'d', {}, tmp / "Docs", true}, // "Docs" comes before "data" in mount point order
        {'B', {}, tmp / "Backup", true},
        {'b', {}, tmp / "Backup", true}, // the checked drive again: selected and queried again
        {'x', {}, "", true},             // no volume: consumed, nothing changes
        {'/', {}, "", false},
        {'d', Qt::ControlModifier, "", false},
    };
    std::string current = "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key));
        const int arrivedBefore = arrivals.arrived;
        const int queriedBefore = queried;
        QTest::keyClick(bar->FolderList(), c.key, c.mods);
        EXPECT_EQ(arrivals.arrived == arrivedBefore, c.consumed);
        if (!c.selected.empty()) {
            current = c.selected;
            EXPECT_EQ(queried, queriedBefore + 1);
            EXPECT_EQ(Checked(*bar), std::vector<int>{IndexOf(*bar, c.selected)});
        } else {
            EXPECT_EQ(queried, queriedBefore);
        }
        EXPECT_EQ(bar->FolderList()->EntryPath(0), current);
    }
}

TEST_F(DriveBarKeyTest, TabCyclesListTreeStart)
{
    bar->FolderList()->setFocus();
    ASSERT_TRUE(bar->FolderList()->hasFocus());
    QTest::keyClick(bar->FolderList(), Qt::Key_Tab);
    EXPECT_TRUE(tree->hasFocus());
    QTest::keyClick(tree, Qt::Key_Tab);
    EXPECT_TRUE(bar->StartButton()->hasFocus());
    QTest::keyClick(bar->StartButton(), Qt::Key_Tab);
    EXPECT_TRUE(bar->FolderList()->hasFocus());
    // From a drive button the focus goes to START too.
    bar->DriveButtons()[1]->setFocus();
    QTest::keyClick(bar->DriveButtons()[1], Qt::Key_Tab);
    EXPECT_TRUE(bar->StartButton()->hasFocus());
    QTest::keyClick(bar->StartButton(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(bar->FolderList()->hasFocus());
    EXPECT_EQ(arrivals.arrived, 0) << "every Tab is the window's";
}

TEST_F(DriveBarKeyTest, EnterOnStartStartsAndClicksToo)
{
    QSignalSpy starts(bar, &CDriveBar::StartRequested);
    bar->StartButton()->setFocus();
    QTest::keyClick(bar->StartButton(), Qt::Key_Return);
    EXPECT_EQ(starts.count(), 1);
    EXPECT_EQ(arrivals.arrived, 0) << "the window's Enter, not the button's";
    QTest::mouseClick(bar->StartButton(), Qt::LeftButton);
    EXPECT_EQ(starts.count(), 2);
    // Enter in the folder list walks the list instead.
    bar->SelectDrive(IndexOf(*bar, tmp / "data"));
    bar->FolderList()->setFocus();
    bar->FolderList()->setCurrentRow(1);
    QTest::keyClick(bar->FolderList(), Qt::Key_Return);
    EXPECT_EQ(starts.count(), 2);
    EXPECT_EQ(arrivals.arrived, 1) << "the folder list's own Enter";
    EXPECT_EQ(bar->FolderList()->EntryPath(0), tmp / "data/2024");
}

} // namespace
} // namespace morvane
