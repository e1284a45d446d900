// The folder list of the tool bar, driven as a real widget on fixture trees.
#include "frame/folder_list_box.h"

#include "platform/volumes.h"
#include "support/temp_tree.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteFile;

const QString kUp = QStringLiteral("上の階層へ戻る");

// Collects every row's full path in row order, so a whole listing can be checked against one
// vector; an empty list gives an empty vector.
std::vector<std::string> Entries(const CFolderListBox& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.EntryPath(i));
    return out;
}

// The fixture tree holds three folders (beta, Alpha with a child inner, and gamma), one file and a
// link to beta. This lets each listing test show that files and links are left out and that case
// is ignored when sorting.
class FolderListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDirs(tmp / "top/beta");
        MakeDirs(tmp / "top/Alpha/inner");
        MakeDirs(tmp / "top/gamma");
        WriteFile(tmp / "top/afile.txt", 10);
        // The link must exist before any listing. The assertion stops the test early, because
        // later expectations about links would mean nothing without it.
        ASSERT_EQ(symlink((tmp / "top/beta").c_str(), (tmp / "top/link").c_str()), 0);
        top = tmp / "top";
        // A fixed size gives rows real rectangles, which the click and drawing tests rely on.
        list.resize(300, 200);
    }

    TempDir tmp;
    std::string top;
    CFolderListBox list;
};

// Without the up flag, the given folder is entry 0 and is selected. Alpha sorts ahead of beta
// despite its capital letter. Item text holds the full path, while EntryLabel gives the short
// name. One TargetChanged signal carries the selected path.
TEST_F(FolderListBoxTest, ListsFolderAndItsSubfoldersSortedWithoutFilesOrLinks)
{
    QSignalSpy spy(&list, &CFolderListBox::TargetChanged);
    EXPECT_TRUE(list.ListFolder(top, false));
    EXPECT_EQ(Entries(list), (std::vector<std::string>{top, top + "/Alpha", top + "/beta", top + "/gamma"}));
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.SelectedPath(), top);
    // Entry 0 has a level above it; subfolders show their names with the folder picture.
    EXPECT_EQ(list.EntryLabel(0), kUp);
    EXPECT_EQ(list.EntryImage(0), 1);
    EXPECT_EQ(list.EntryLabel(1), QStringLiteral("Alpha"));
    EXPECT_EQ(list.EntryImage(1), 0);
    EXPECT_EQ(list.item(2)->text(), QString::fromStdString(top + "/beta"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString::fromStdString(top));
}

// Comparison is character by character, not numeric. So "10" comes before "9", since '1' (0x31) is
// below '9' (0x39).
TEST_F(FolderListBoxTest, OrderIgnoresLetterCaseThenBytesDecide)
{
    // Letters compare as lower case, so '_' (0x5F) and '[' (0x5B) come before
    // every letter, '~' (0x7E) after; names equal but for case keep byte
    // order (upper case first); UTF-8 names come after ASCII.
    for (const char* name : {"zeta", "_private", "[x]", "~tilde", "alpha", "æ¥æ¬", "Zeta", "10", "9"})
        MakeDirs(tmp / (std::string("order/") + name));
    list.ListFolder(tmp / "order", false);
    const std::string o = tmp / "order";
    EXPECT_EQ(Entries(list), (std::vector<std::string>{o, o + "/10", o + "/9", o + "/[x]", o + "/_private", o + "/alpha",
                                                       o + "/Zeta", o + "/zeta", o + "/~tilde",
                                                       o + "/æ¥æ¬"}));
}

// With or without the slash, top gives the same entry 0, so later path comparisons need no
// normalising.
TEST_F(FolderListBoxTest, TrailingSlashIsDropped)
{
    list.ListFolder(top + "/", false);
    EXPECT_EQ(list.EntryPath(0), top);
}

// A leaf folder gives a one-row list.
TEST_F(FolderListBoxTest, FolderWithoutSubfoldersListsOnlyItself)
{
    list.ListFolder(top + "/gamma", false);
    EXPECT_EQ(Entries(list), std::vector<std::string>{top + "/gamma"});
}

// The up flag lists the parent instead. Row 0 is top, row 1 is Alpha and row 2 is beta, so beta is
// selected at row 2. The signal carries beta's path, not the parent's.
TEST_F(FolderListBoxTest, UpFlagListsParentWithPathSelected)
{
    QSignalSpy spy(&list, &CFolderListBox::TargetChanged);
    list.ListFolder(top + "/beta", true);
    EXPECT_EQ(list.EntryPath(0), top);
    EXPECT_EQ(list.SelectedPath(), top + "/beta");
    EXPECT_EQ(list.currentRow(), 2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString::fromStdString(top + "/beta"));
}

TEST_F(FolderListBoxTest, UpFlagSelectsTheFolderWithExactlyThoseBytes)
{
    // This adds "alpha" beside "Alpha", two folders differing only in case. The case-blind order
    // puts them next to each other, but the selection must still match the exact spelling given.
    MakeDirs(tmp / "top/alpha");
    list.ListFolder(top + "/alpha", true);
    EXPECT_EQ(list.SelectedPath(), top + "/alpha");
    list.ListFolder(top + "/Alpha", true);
    EXPECT_EQ(list.SelectedPath(), top + "/Alpha");
    // No folder of that spelling: nothing is selected rather than "gamma".
    list.ListFolder(top + "/GAMMA", true);
    EXPECT_EQ(list.SelectedPath(), "");
}

TEST_F(FolderListBoxTest, UpFlagWithALinkToAFolderListsAndSelectsTheLink)
{
    // Named as the target, a link to a folder is listed in its place and
    // selected as given; a plain listing still leaves links out.
    list.ListFolder(top + "/link/", true);
    EXPECT_EQ(Entries(list),
              (std::vector<std::string>{top, top + "/Alpha", top + "/beta", top + "/gamma", top + "/link"}));
    EXPECT_EQ(list.SelectedPath(), top + "/link");
    // Once beta is the target, the link is no longer listed, and the four plain entries remain.
    list.ListFolder(top + "/beta", true);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{top, top + "/Alpha", top + "/beta", top + "/gamma"}));
    // A link to a file, or one that leads nowhere, is no folder to survey.
    ASSERT_EQ(symlink((tmp / "top/afile.txt").c_str(), (tmp / "top/filelink").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "top/nowhere").c_str(), (tmp / "top/dangling").c_str()), 0);
    // In each case the parent's four entries are still listed, but no row is selected.
    for (const char* name : {"/filelink", "/dangling"}) {
        list.ListFolder(top + name, true);
        EXPECT_EQ(list.SelectedPath(), "") << name;
        EXPECT_EQ(list.count(), 4) << name;
    }
}

// The parent is still listed even though the target is gone. The signal still fires once, with an
// empty string, so a listener learns that nothing is selected.
TEST_F(FolderListBoxTest, UpFlagWithMissingPathSelectsNothing)
{
    QSignalSpy spy(&list, &CFolderListBox::TargetChanged);
    list.ListFolder(top + "/vanished", true);
    EXPECT_EQ(list.EntryPath(0), top);
    EXPECT_EQ(list.SelectedPath(), "");
    EXPECT_TRUE(list.selectedItems().isEmpty());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toString().isEmpty());
}

// Without the up flag, a folder that cannot be opened still becomes entry 0 and is selected. Only
// the return value reports the failure.
TEST_F(FolderListBoxTest, FolderThatCannotBeOpenedLeavesEntryZeroAlone)
{
    EXPECT_FALSE(list.ListFolder(top + "/missing", false));
    EXPECT_EQ(Entries(list), std::vector<std::string>{top + "/missing"});
    EXPECT_EQ(list.SelectedPath(), top + "/missing");
}

TEST_F(FolderListBoxTest, UnreadableFolderReportsFailure)
{
    // Root reads every folder: the check runs as "nobody".
    MakeDirs(tmp / "top/closed/sub");
    chmod((tmp / "top/closed").c_str(), 0);
    // The temporary root is opened to 0755 so the unprivileged run can reach top; only closed
    // itself is shut.
    chmod(tmp.Path().c_str(), 0755);
    const std::string closed = tmp / "top/closed";
    const int status = test::RunUnprivileged([&] {
        CFolderListBox probe;
        // The check passes when ListFolder reports failure and entry 0 is the only row.
        return !probe.ListFolder(closed, false) && probe.count() == 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(FolderListBoxTest, InvalidUtf8NamesKeepTheirBytes)
{
    // The bytes 0xFF 0xFE are not valid UTF-8. Item text shows U+FFFD in their place, while
    // EntryPath must still return the original bytes.
    const std::string odd = top + "/bad\xff\xfename";
    MakeDirs(odd);
    list.ListFolder(top, false);
    int row = -1;
    for (int i = 0; i < list.count(); ++i)
        if (list.EntryPath(i) == odd)
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_TRUE(list.item(row)->text().contains(QChar(0xFFFD)));
    EXPECT_TRUE(list.EntryLabel(row).startsWith(QStringLiteral("bad")));
    list.setCurrentRow(row);
    EXPECT_EQ(list.SelectedPath(), odd);
    // Walking into it and back up keeps the bytes.
    list.ActivateSelected();
    EXPECT_EQ(list.EntryPath(0), odd);
    list.ActivateSelected();
    EXPECT_EQ(list.SelectedPath(), odd);
}

TEST_F(FolderListBoxTest, DoubleClickAndEnterWalkTheHierarchy)
{
    // The widget must be shown for the mouse events to land on real item rectangles.
    list.show();
    list.ListFolder(top, false);
    struct Step {
        bool enterKey;
        int row;
        std::string entry0;
        std::string selected;
    };
    // Each step starts from the previous listing. Double-clicking Alpha enters it. Return on entry
    // 0 goes back up to top, with Alpha still selected. Return on row 1 enters Alpha again.
    // Double-clicking inner enters it. Double-clicking entry 0 returns to Alpha, with inner
    // selected.
    const std::vector<Step> steps = {
        {false, 1, top + "/Alpha", top + "/Alpha"},      // into a subfolder
        {true, 0, top, top + "/Alpha"},                  // entry 0: one level up
        {true, 1, top + "/Alpha", top + "/Alpha"},
        {false, 1, top + "/Alpha/inner", top + "/Alpha/inner"},
        {false, 0, top + "/Alpha", top + "/Alpha/inner"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.selected);
        if (step.enterKey) {
            list.setCurrentRow(step.row);
            QTest::keyClick(&list, Qt::Key_Return);
        } else {
            const QRect r = list.visualItemRect(list.item(step.row));
            // QTest::mouseDClick sends only the double-click event, so the plain click first
            // supplies the press and release that a real double click begins with.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, r.center());
        }
        EXPECT_EQ(list.EntryPath(0), step.entry0);
        EXPECT_EQ(list.SelectedPath(), step.selected);
    }
}

TEST_F(FolderListBoxTest, RootIsTheTopWithItsDrivePicture)
{
    list.ListFolder("/", false);
    EXPECT_EQ(list.EntryPath(0), "/");
    EXPECT_EQ(list.EntryLabel(0), QStringLiteral("/"));
    // The picture for / follows its drive type: 2 to 6 for removable, fixed, remote, CD-ROM and
    // RAM disk, and otherwise 0.
    int expected = 0;
    switch (GetDriveType("/")) {
    case DriveType::Removable: expected = 2; break;
    case DriveType::Fixed: expected = 3; break;
    case DriveType::Remote: expected = 4; break;
    case DriveType::CdRom: expected = 5; break;
    case DriveType::RamDisk: expected = 6; break;
    default: break;
    }
    EXPECT_EQ(list.EntryImage(0), expected);
    // Going up from the top lists the top again.
    list.setCurrentRow(0);
    list.ActivateSelected();
    EXPECT_EQ(list.EntryPath(0), "/");
    EXPECT_EQ(list.SelectedPath(), "/");
    // A subfolder of / lists / with itself selected when given with the up flag.
    list.ListFolder(top.substr(0, top.find('/', 1)), true);
    EXPECT_EQ(list.EntryPath(0), "/");
}

TEST_F(FolderListBoxTest, ShareRootShowsTheSharePictureAndStaysOnTop)
{
    const std::string share = tmp / "gvfs/smb-share:server=nas,share=pub";
    MakeDirs(share + "/docs");
    // The folder set here marks its share folders as top folders. Entry 0 then gets picture 7 and
    // its bare name as the label.
    list.SetShareFolder(tmp / "gvfs");
    list.ListFolder(share, false);
    EXPECT_EQ(list.EntryImage(0), 7);
    EXPECT_EQ(list.EntryLabel(0), QStringLiteral("smb-share:server=nas,share=pub"));
    EXPECT_TRUE(list.IsTopFolder(share));
    // Activating entry 0 of a top folder does not go up; the share stays as entry 0.
    list.ActivateSelected();
    EXPECT_EQ(list.EntryPath(0), share);
    list.ListFolder(share + "/docs", true);
    EXPECT_EQ(list.EntryPath(0), share);
    EXPECT_EQ(list.SelectedPath(), share + "/docs");
}

// The list is placed in a shown, active window so that focus and active palette colours behave as
// on screen. Row 1 (Alpha) is current in every drawing test.
class FolderListBoxDrawing : public FolderListBoxTest {
protected:
    QWidget window;
    void SetUp() override
    {
        FolderListBoxTest::SetUp();
        list.setParent(&window);
        list.setGeometry(0, 0, 300, 200);
        window.resize(320, 220);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        list.ListFolder(top, false);
        list.setCurrentRow(1);
    }
    // The list is a member of the fixture, not the window's to delete.
    void TearDown() override { list.setParent(nullptr); }
    // The colour counts in the selected item's rectangle.
    int CountIn(const QImage& image, const QRect& rect, QRgb colour)
    {
        int n = 0;
        // The bounds are inclusive, since a QRect's right and bottom are its last pixels. Masking
        // with 0xFFFFFF compares RGB only, ignoring alpha.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }
};

TEST_F(FolderListBoxDrawing, SelectedEntryIsTealWithWhiteTextWhileFocused)
{
    list.setFocus();
    ASSERT_TRUE(list.hasFocus());
    const QImage image = list.viewport()->grab().toImage();
    const QRect r = list.visualItemRect(list.item(1));
    // The sample is taken near the right edge, away from the text, so it reads the background
    // fill.
    EXPECT_EQ(image.pixel(r.right() - 2, r.center().y()) & 0xFFFFFF, 0x008080u);
    EXPECT_GT(CountIn(image, r, qRgb(255, 255, 255)), 0);
    // The white text, teal fill and dark red dotted rectangle together make up the focused
    // selection.
    EXPECT_GT(CountIn(image, r, qRgb(128, 0, 0)), 0); // the dotted rectangle
    // An entry that is not selected keeps the list's colours.
    const QRect other = list.visualItemRect(list.item(2));
    EXPECT_EQ(image.pixel(other.right() - 2, other.center().y()) & 0xFFFFFF,
              list.palette().color(QPalette::Base).rgb() & 0xFFFFFF);
    EXPECT_EQ(CountIn(image, other, qRgb(128, 0, 0)), 0);
}

// Without focus, the current row keeps the Base background and loses its teal fill. It still draws
// the dotted rectangle.
TEST_F(FolderListBoxDrawing, SelectedEntryKeepsListColoursWithoutFocus)
{
    list.clearFocus();
    ASSERT_FALSE(list.hasFocus());
    const QImage image = list.viewport()->grab().toImage();
    const QRect r = list.visualItemRect(list.item(1));
    EXPECT_EQ(image.pixel(r.right() - 2, r.center().y()) & 0xFFFFFF,
              list.palette().color(QPalette::Base).rgb() & 0xFFFFFF);
    EXPECT_EQ(CountIn(image, r, 0x008080), 0);
    EXPECT_GT(CountIn(image, r, qRgb(128, 0, 0)), 0);
}

TEST_F(FolderListBoxDrawing, SunkenFrameSurroundsTheEntries)
{
    const QImage image = list.grab().toImage();
    const int W = list.width();
    const int H = list.height();
    const QPalette& pal = list.palette();
    // The outer line on the top and left edges is Dark, and the inner line is black. The bottom
    // and right outer lines are Light, giving a sunken edge.
    EXPECT_EQ(image.pixel(5, 0) & 0xFFFFFF, pal.color(QPalette::Dark).rgb() & 0xFFFFFF);
    EXPECT_EQ(image.pixel(0, 5) & 0xFFFFFF, pal.color(QPalette::Dark).rgb() & 0xFFFFFF);
    EXPECT_EQ(image.pixel(5, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(1, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(5, H - 1) & 0xFFFFFF, pal.color(QPalette::Light).rgb() & 0xFFFFFF);
    EXPECT_EQ(image.pixel(W - 1, 5) & 0xFFFFFF, pal.color(QPalette::Light).rgb() & 0xFFFFFF);
    // Entries and the scroll bar stay inside the frame.
    EXPECT_GE(list.viewport()->geometry().left(), CFolderListBox::kFrameWidth);
    // The scroll bar must end at least three pixels in from the right and bottom, leaving room for
    // the frame.
    EXPECT_LE(list.verticalScrollBar()->geometry().right(), W - 3);
    EXPECT_LE(list.verticalScrollBar()->geometry().bottom(), H - 3);
}

TEST_F(FolderListBoxDrawing, ItemHeightFollowsFontAndMinimum)
{
    QFont big = list.font();
    big.setPixelSize(40);
    list.setFont(big);
    // The row height is the font's line height plus 2. A 40-pixel font therefore gives its metrics
    // height plus 2.
    EXPECT_EQ(list.ItemHeight(), QFontMetrics(big).height() + 2);
    list.SetMinimumItemHeight(80);
    // A minimum larger than the font-based height replaces it.
    EXPECT_EQ(list.ItemHeight(), 80);
    // Pending layout events are processed so that the item rectangle reflects the new height
    // before it is measured.
    QApplication::processEvents();
    EXPECT_EQ(list.visualItemRect(list.item(1)).height(), 80);
}

} // namespace
} // namespace morvane
