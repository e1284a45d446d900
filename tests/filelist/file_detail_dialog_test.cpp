#include "filelist/file_detail_dialog.h"
#include "frame/gui_test_util.h"
#include "platform/file_listing.h"
#include "support/temp_tree.h"

#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::ReadFile;
using test::TempDir;
using test::WaitFor;
using test::WriteFile;
using test::WriteText;

// The percent-encoded form of a path, as a uri-list carries it.
std::string Encoded(const std::string& path)
{
    const std::string line = UriListOf({path});
    return std::string(line.begin() + 7, line.end() - 2); // without "file://" and CR LF
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Column 0 and 1 texts joined, in display order.
std::string ShownNames(CFileListCtrl* list)
{
    std::string s;
    const QAbstractItemModel* m = list->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (r > 0)
            s += ' ';
        s += (m->index(r, 0).data().toString() + m->index(r, 1).data().toString()).toStdString();
    }
    return s;
}

int RowOf(CFileListCtrl* list, const std::string& fileName)
{
    const auto& rows = list->Model()->Rows();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].fileName == fileName)
            return static_cast<int>(r);
    return -1;
}

void Select(CFileListCtrl* list, const std::vector<std::string>& names)
{
    list->clearSelection();
    for (const auto& n : names) {
        const int r = RowOf(list, n);
        ASSERT_GE(r, 0) << n;
        list->selectionModel()->select(list->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void ClickHeader(CFileListCtrl* list, int section)
{
    QHeaderView* h = list->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2));
}

void DoubleClickRow(CFileListCtrl* list, const std::string& fileName)
{
    const int r = RowOf(list, fileName);
    ASSERT_GE(r, 0) << fileName;
    const QModelIndex i = list->model()->index(r, 0);
    list->scrollTo(i);
    const QPoint at = list->visualRect(i).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// A temporary HOME, so that deletes go to a trash of the test's own.
class FileDetailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture folder.
        WriteFile(F("big.bin"), 1000000);
        WriteFile(F("mid.txt"), 999999);
        WriteFile(F("Small.TXT"), 5);
        WriteText(F("readme"), "r");
        WriteText(F("sub/inner.txt"), "inner");
        MakeDirs(F("alpha"));
    }
    std::string F(const std::string& rel) const { return m_dir / ("box/" + rel); }
    std::string Trash(const std::string& rel) const { return m_dir / ("home/.local/share/Trash/" + rel); }

    void Open(CFileDetailDialog& dlg, const std::string& folder)
    {
        dlg.SetStartFolder(folder);
        dlg.confirmer = [this](QWidget*, const QString& text) {
            questions << text;
            return confirm;
        };
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.isVisible(); }));
    }

    TempDir m_dir;
    QStringList questions;
    bool confirm = true;
    test::ScopedHome m_home{m_dir / "home"};
};

TEST_F(FileDetailTest, RowsColumnsTitleAndStartOrder)
{
    CFileDetailDialog dlg;
    Open(dlg, m_dir / "box");
    CFileListCtrl* list = dlg.List();
    EXPECT_EQ(dlg.windowTitle(), QString::fromStdString("ファイル詳細 " + m_dir / "box"));
    const QStringList titles = {"名前", "拡張子", "サイズ", "日付", "属性"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(dlg.OkButton()->text(), "OK");
    EXPECT_EQ(dlg.EditMenu()->title(), "編集(&E)");
    EXPECT_EQ(dlg.DeleteAction()->text(), "削除(&D)");
    // Largest first: the window starts sorted by size, downwards.
    EXPECT_EQ(ShownNames(list), ".. sub alpha big.bin mid.txt Small.TXT readme");
    const int big = RowOf(list, "big.bin");
    EXPECT_EQ(list->model()->index(big, 2).data().toString(), "1,000,000");
    EXPECT_EQ(list->model()->index(big, 4).data().toString(), "-----");
    EXPECT_EQ(list->model()->index(RowOf(list, "alpha"), 4).data().toString(), "----D");
    EXPECT_EQ(list->model()->index(big, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_FALSE(list->model()->index(big, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(list->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    dlg.reject();
}

TEST_F(FileDetailTest, HeaderClicksKeepOneDirectionPerColumn)
{
    CFileDetailDialog dlg;
    Open(dlg, m_dir / "box");
    CFileListCtrl* list = dlg.List();
    const struct {
        int section;
        const char* order;
    } clicks[] = {
        {0, ".. sub alpha Small.TXT readme mid.txt big.bin"}, // name: first click descending
        {0, ".. alpha sub big.bin mid.txt readme Small.TXT"}, // then ascending
        {2, ".. alpha sub readme Small.TXT mid.txt big.bin"}, // size: starts at -1, so ascending
        {4, ".. alpha sub readme Small.TXT mid.txt big.bin"}, // attributes: no change
        {1, ".. sub alpha Small.TXT mid.txt big.bin readme"}, // extension: first click descending
        {0, ".. sub alpha Small.TXT readme mid.txt big.bin"}, // name keeps its own direction: descending again
        {2, ".. sub alpha big.bin mid.txt Small.TXT readme"}, // size: descending now
    };
    for (const auto& c : clicks) {
        ClickHeader(list, c.section);
        EXPECT_EQ(ShownNames(list), c.order) << "section " << c.section;
    }
    dlg.reject();
}

TEST_F(FileDetailTest, DoubleClickAndEnterWalkFoldersAndOpenFiles)
{
    CFileDetailDialog dlg;
    Open(dlg, m_dir / "box");
    CFileListCtrl* list = dlg.List();
    std::vector<std::string> opened;
    list->opener = [&](const std::string& p) { opened.push_back(p); };

    DoubleClickRow(list, "sub");
    EXPECT_EQ(list->CurrentFolder(), F("sub"));
    EXPECT_EQ(dlg.windowTitle(), QString::fromStdString("ファイル詳細 " + F("sub")));
    EXPECT_EQ(ShownNames(list), ".. inner.txt");
    DoubleClickRow(list, "inner.txt");
    EXPECT_EQ(opened, std::vector<std::string>{F("sub/inner.txt")});
    EXPECT_EQ(list->CurrentFolder(), F("sub"));
    DoubleClickRow(list, "..");
    EXPECT_EQ(list->CurrentFolder(), m_dir / "box");

    // Enter in the list walks too, and does not close the window.
    list->setCurrentIndex(list->model()->index(RowOf(list, "alpha"), 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(list->CurrentFolder(), F("alpha"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(ShownNames(list), "..");

    // The root lists without "..".
    ASSERT_TRUE(list->ListFolder("/"));
    EXPECT_EQ(RowOf(list, ".."), -1);
    EXPECT_EQ(dlg.windowTitle(), "ファイル詳細 /");
    // A folder that cannot be listed leaves the rows and the title.
    const std::string before = ShownNames(list);
    EXPECT_FALSE(list->ListFolder(m_dir / "gone"));
    EXPECT_EQ(ShownNames(list), before);
    EXPECT_EQ(dlg.windowTitle(), "ファイル詳細 /");
    dlg.reject();
}

TEST_F(FileDetailTest, DeleteGreyRuleTrashAndCancel)
{
    CFileDetailDialog dlg;
    Open(dlg, m_dir / "box");
    CFileListCtrl* list = dlg.List();
    QAction* del = dlg.DeleteAction();
    int deletedSignals = 0;
    QObject::connect(&dlg, &CFileDetailDialog::FilesDeleted, [&] { ++deletedSignals; });

    list->clearSelection();
    EXPECT_FALSE(del->isEnabled());
    Select(list, {".."});
    EXPECT_FALSE(del->isEnabled());
    Select(list, {"..", "readme"});
    EXPECT_TRUE(del->isEnabled());

    // Cancel keeps everything.
    confirm = false;
    EXPECT_FALSE(dlg.DeleteSelected());
    EXPECT_EQ(questions.value(0), "'readme' をごみ箱に移しますか？");
    EXPECT_TRUE(Exists(F("readme")));
    EXPECT_FALSE(Exists(Trash("files/readme")));
    EXPECT_EQ(deletedSignals, 0);

    // Yes: only the file goes, to the home trash, with its original path.
    confirm = true;
    del->trigger();
    EXPECT_FALSE(Exists(F("readme")));
    EXPECT_EQ(ReadFile(Trash("files/readme")), "r");
    EXPECT_NE(ReadFile(Trash("info/readme.trashinfo")).find("\nPath=" + F("readme") + "\n"), std::string::npos);
    EXPECT_EQ(deletedSignals, 1);
    EXPECT_EQ(dlg.DeletedFiles(), std::vector<std::string>{"readme"});
    EXPECT_EQ(dlg.DeletedBytes(), 1.0);
    EXPECT_EQ(RowOf(list, "readme"), -1) << "listed again";

    // The Delete key, with a folder and two files: counts in the question, sums.
    dlg.SetClusterSize(4096);
    Select(list, {"sub", "big.bin", "Small.TXT"});
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(questions.size(), 3);
    EXPECT_EQ(questions.value(2), "これら 3 個の項目をごみ箱に移しますか？");
    EXPECT_FALSE(Exists(F("sub")));
    EXPECT_EQ(ReadFile(Trash("files/sub/inner.txt")), "inner");
    EXPECT_EQ(dlg.DeletedFolders(), std::vector<std::string>{"sub"});
    EXPECT_EQ(dlg.DeletedBytes(), 1000005.0);
    EXPECT_EQ(dlg.DeletedBytesInClusters(), 1003520.0 + 4096.0); // 245 and 1 clusters
    EXPECT_EQ(deletedSignals, 2);
    dlg.reject();
}

TEST_F(FileDetailTest, AFileThatCannotBeTrashedIsNamedAndStays)
{
    CFileDetailDialog dlg;
    Open(dlg, m_dir / "box");
    CFileListCtrl* list = dlg.List();
    Select(list, {"mid.txt", "readme"});
    ASSERT_EQ(unlink(F("mid.txt").c_str()), 0); // vanishes between listing and delete
    test::ModalAnswerer answers;
    dlg.DeleteSelected();
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].contains("mid.txt: 見つかりません")) << answers.texts[0].toStdString();
    EXPECT_EQ(answers.captions[0], "お知らせ");
    EXPECT_FALSE(Exists(F("readme")));
    EXPECT_EQ(dlg.DeletedFiles(), std::vector<std::string>{"readme"});
    dlg.reject();
}

TEST_F(FileDetailTest, DragDataIsByteExact)
{
    WriteText(F("n\xff\xfe odd.dat"), "odd");
    CFileDetailDialog dlg;
    Open(dlg, m_dir / "box");
    CFileListCtrl* list = dlg.List();
    Select(list, {"..", "n\xff\xfe odd.dat", "alpha"});
    std::unique_ptr<QMimeData> data(list->DragData());
    ASSERT_TRUE(data);
    const QByteArray raw = data->data("text/uri-list");
    const std::string base = Encoded(m_dir / "box");
    std::string expected;
    // List order: folders first (size order), then files.
    for (const char* n : {"alpha", "n%FF%FE%20odd.dat"})
        expected += "file://" + base + "/" + n + "\r\n";
    EXPECT_EQ(raw.toStdString(), expected);
    EXPECT_EQ(PathsFromUriList(raw.toStdString()),
              (std::vector<std::string>{F("alpha"), F("n\xff\xfe odd.dat")}));
    Select(list, {".."});
    EXPECT_EQ(list->DragData(), nullptr);
    dlg.reject();
}

void Drop(CFileListCtrl* list, const std::vector<std::string>& paths)
{
    QMimeData data;
    data.setData("text/uri-list", QByteArray::fromStdString(UriListOf(paths)));
    // As a drag session does: enter (which makes the list the target), then drop.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &drop);
}

TEST_F(FileDetailTest, DropCopiesInAsksBeforeOverwritingAndRefusesCopiesIntoThemselves)
{
    WriteText(m_dir / "in/readme", "new readme");
    WriteText(m_dir / "in/mid.txt", "new mid");
    WriteText(m_dir / "in/n\xff\xfe.dat", "odd");
    WriteText(m_dir / "in/folder/deep/x", "x");
    symlink("readme", (m_dir / "in/link").c_str());
    CFileDetailDialog dlg;
    Open(dlg, m_dir / "box");
    CFileListCtrl* list = dlg.List();
    std::vector<std::string> asked;
    dlg.Job().asker = [&](QWidget*, const OverwriteQuestion& q) {
        asked.push_back(q.target);
        return q.target == F("readme") ? OverwriteChoice::Replace : OverwriteChoice::Skip;
    };
    test::ModalAnswerer answers;
    Drop(list, {m_dir / "in/readme", m_dir / "in/mid.txt", m_dir / "in/n\xff\xfe.dat", m_dir / "in/folder",
                m_dir / "in/link"});
    EXPECT_EQ(asked, (std::vector<std::string>{F("readme"), F("mid.txt")}));
    EXPECT_EQ(ReadFile(F("readme")), "new readme");
    EXPECT_EQ(ReadFile(F("mid.txt")).size(), 999999u) << "skipped";
    EXPECT_EQ(ReadFile(F("n\xff\xfe.dat")), "odd");
    EXPECT_EQ(ReadFile(F("folder/deep/x")), "x");
    char target[16] = {};
    EXPECT_EQ(readlink(F("link").c_str(), target, sizeof target - 1), 6);
    EXPECT_STREQ(target, "readme");
    EXPECT_TRUE(answers.texts.isEmpty());
    EXPECT_GE(RowOf(list, "folder"), 0) << "listed again";

    // Onto itself and into itself: refused and named, nothing written.
    list->ListFolder(F("sub"));
    Drop(list, {F("sub/inner.txt"), m_dir / "box"});
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].contains("コピー元とコピー先が同じです")) << answers.texts[0].toStdString();
    EXPECT_TRUE(answers.texts[0].contains("サブフォルダの中へはコピーできません")) << answers.texts[0].toStdString();
    EXPECT_FALSE(Exists(F("sub/box")));
    EXPECT_EQ(ReadFile(F("sub/inner.txt")), "inner");
    dlg.reject();
}

TEST_F(FileDetailTest, ClosingMidCopyStopsTheCopyAndThenCloses)
{
    WriteText(m_dir / "in/readme", "new readme");
    WriteFile(m_dir / "in/later.bin", 3 << 20);
    CFileDetailDialog dlg;
    Open(dlg, m_dir / "box");
    dlg.Job().asker = [&](QWidget*, const OverwriteQuestion&) {
        dlg.reject(); // the user closes the window while the copy waits
        EXPECT_TRUE(dlg.isVisible()) << "the window waits for the copy to stop";
        return OverwriteChoice::Replace;
    };
    Drop(dlg.List(), {m_dir / "in/readme", m_dir / "in/later.bin"});
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(ReadFile(F("readme")), "r") << "the replace was stopped before it was complete";
    EXPECT_FALSE(Exists(F("later.bin")));
    DIR* d = opendir((m_dir / "box").c_str());
    while (dirent* e = readdir(d))
        EXPECT_EQ(std::string(e->d_name).find(".morvane-"), std::string::npos) << e->d_name;
    closedir(d);
}

TEST_F(FileDetailTest, AnchoringWindowPlaceAndFolderSizesFromTheOwner)
{
    CFileDetailDialog dlg;
    std::vector<int> codes;
    std::vector<std::string> queried;
    dlg.SetOwnerNotifier([&](int code, CFileListCtrl* list) -> long {
        codes.push_back(code);
        if (code != kNotifyFolderSize)
            return 0;
        queried.push_back(list->QueriedFolder());
        if (list->QueriedFolder() != F("sub"))
            return 0;
        list->SetQueriedSize(12345678.0);
        return 1;
    });
    dlg.SetWindowRect(QRect(100, 120, 640, 400));
    Open(dlg, m_dir / "box");
    CFileListCtrl* list = dlg.List();
    EXPECT_EQ(dlg.geometry(), QRect(100, 120, 640, 400));
    EXPECT_EQ(list->model()->index(RowOf(list, "sub"), 2).data().toString(), "12,345,678");
    EXPECT_EQ(list->model()->index(RowOf(list, "alpha"), 2).data().toString(), "");
    EXPECT_EQ(list->model()->index(RowOf(list, ".."), 2).data().toString(), "");
    std::sort(queried.begin(), queried.end());
    EXPECT_EQ(queried, (std::vector<std::string>{F(".."), F("alpha"), F("sub")}));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), kNotifyListed);
    // Size order with sizes: sub (known) before alpha (unknown: the empty text is shortest).
    EXPECT_EQ(ShownNames(list).substr(0, 13), ".. sub alpha ");

    QApplication::processEvents();
    const QRect listBefore = list->geometry();
    const QRect okBefore = dlg.OkButton()->geometry();
    dlg.resize(dlg.width() + 100, dlg.height() + 50);
    ASSERT_TRUE(WaitFor([&] { return list->geometry() != listBefore; }));
    EXPECT_EQ(list->geometry(), listBefore.adjusted(0, 0, 100, 50));
    EXPECT_EQ(dlg.OkButton()->geometry(), okBefore.translated(50, 50));
    dlg.accept();
    EXPECT_EQ(dlg.WindowRect(), QRect(100, 120, 740, 450));
}

} // namespace
} // namespace morvane
