// The backup window driven as a user drives it, headless: texts, enable
// rules, candidates, drops, sorting, destination, survey, list files.
#include "backupsim/backup_dialog.h"
#include "common/format.h"
#include "backupsim/scripted_asker.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <sys/statvfs.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteFile;

// Converts a UTF-8 std::string path into a QString so it can be compared with the texts the dialog
// shows.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A dialog whose questions are answered by a script and recorded.
struct Fixture {
    CBackupDialog dialog;
    test::ScriptedAsker script;
    // These two references alias the script's own vectors, so `f.asked` shows every question the
    // dialog has asked, as (title, text) pairs, and `f.answers` holds the replies still queued.
    std::vector<std::pair<QString, QString>>& asked = script.asked;
    std::vector<QMessageBox::StandardButton>& answers = script.answers;
    // Records each help context the dialog asks to open, in call order, in place of a real help
    // viewer.
    std::vector<int> helpCalls;
    QString chosenFolder;
    // The folder and file choosers return these two strings, so a test sets one of them before
    // triggering the action that asks for it.
    QString chosenFile;

    Fixture()
    {
        // The script must be installed before any call that can ask a question, or that question
        // would reach a real message box.
        script.Install(dialog);
        dialog.SetFolderChooser([this](const QString&) { return chosenFolder; });
        // The bool the dialog passes is ignored, so the same `chosenFile` is returned for both
        // opening and saving.
        dialog.SetFileChooser([this](bool) { return chosenFile; });
        dialog.helpOpener = [this](QWidget*, int context) { helpCalls.push_back(context); };
    }
    // Reads column `c` of every top-level row in view order, including the total row, which is
    // always last.
    QStringList Column(int c) const
    {
        QStringList out;
        for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
            out << dialog.List()->topLevelItem(i)->text(c);
        return out;
    }
    // Returns the total row's size, destination-size and increment cells, which are columns 2 to
    // 4.
    QStringList TotalFigures() const
    {
        QTreeWidgetItem* t = dialog.TotalRow();
        return {t->text(2), t->text(3), t->text(4)};
    }
    void Select(std::initializer_list<int> rows)
    {
        // Clears the selection first, so only the listed rows end up selected.
        dialog.List()->clearSelection();
        for (int r : rows)
            dialog.List()->topLevelItem(r)->setSelected(true);
    }
    // Uses a throwaway menu holding one action whose data is the command id. `UpdateMenu` enables
    // or greys it by the dialog's current rules, and that state is returned.
    bool Enabled(int command)
    {
        QMenu menu;
        QAction* a = menu.addAction(QStringLiteral("x"));
        a->setData(command);
        dialog.UpdateMenu(&menu);
        return a->isEnabled();
    }
    void Measure(const std::string& dest)
    {
        // The spy is created before the text changes, so a measurement that finishes quickly is
        // still caught. An ASSERT failing inside this void helper only returns from the helper,
        // and the calling test goes on.
        QSignalSpy spy(&dialog, &CBackupDialog::DestinationMeasured);
        dialog.DestinationEdit()->setText(Q(dest));
        ASSERT_TRUE(spy.wait(20000));
    }
    // The menu's "開く(&O)", to the end: the paths are looked at off the window's thread.
    void Open()
    {
        QSignalSpy spy(&dialog, &CBackupDialog::ListOpened);
        dialog.Action(CBackupDialog::kCmdOpen)->trigger();
        // The signal may already have fired during `trigger()`, so the count is checked before
        // waiting.
        ASSERT_TRUE(spy.count() > 0 || spy.wait(20000));
    }
    void ChooseCluster(int index)
    {
        dialog.ClusterCombo()->setCurrentIndex(index);
        // Qt emits `activated` only for user interaction, not for `setCurrentIndex`, so it is
        // emitted by hand to reach the dialog's handler.
        emit dialog.ClusterCombo()->activated(index);
    }
    void Survey()
    {
        QSignalSpy spy(&dialog, &CBackupDialog::SurveyFinished);
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        // The spy is checked before waiting in case the survey finished before `wait` was called.
        ASSERT_TRUE(spy.count() > 0 || spy.wait(30000));
    }
};

TEST(BackupDialog, AFreshWindow)
{
    Fixture f;
    CBackupDialog& d = f.dialog;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("ﾊﾞｯｸｱｯﾌﾟｼﾐｭﾚｰｼｮﾝ"));
    EXPECT_FALSE(d.isModal());
    EXPECT_FALSE(d.StartButton()->isEnabled());
    EXPECT_FALSE(d.CopyButton()->isEnabled());
    EXPECT_FALSE(f.Enabled(CBackupDialog::kCmdSaveAs));
    EXPECT_TRUE(f.Enabled(CBackupDialog::kCmdOpen));
    EXPECT_TRUE(f.Enabled(CBackupDialog::kCmdAdd));
    EXPECT_EQ(f.Column(0), QStringList{QStringLiteral("合計")});
    EXPECT_EQ(f.TotalFigures(), (QStringList{"0", "0", "0"}));
    EXPECT_EQ(d.StartButton()->text(), QStringLiteral("調査開始"));
    EXPECT_EQ(d.CopyButton()->text(), QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ実行"));
    EXPECT_EQ(d.HelpButton()->text(), QStringLiteral("ﾍﾙﾌﾟ"));
    EXPECT_EQ(d.CloseButton()->text(), QStringLiteral("閉じる"));
    EXPECT_TRUE(d.CloseButton()->isDefault());
    EXPECT_EQ(d.OverwriteCheck()->text(), QStringLiteral("上書きをﾁｪｯｸする"));
    EXPECT_EQ(d.FullPathsCheck()->text(), QStringLiteral("ｺﾋﾟｰ元ﾊﾟｽ名を全て使用"));
    EXPECT_TRUE(d.OverwriteCheck()->isChecked());
    EXPECT_TRUE(d.FullPathsCheck()->isChecked());
    EXPECT_TRUE(d.StatusLine()->isHidden());
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << d.List()->headerItem()->text(c);
    EXPECT_EQ(headers, (QStringList{"ﾊﾟｽ名", "候補", "ｻｲｽﾞ", "ｺﾋﾟｰ先でのｻｲｽﾞ", "ｺﾋﾟｰ先の増分"}));
    QStringList sizes;
    for (int i = 0; i < d.ClusterCombo()->count(); ++i)
        sizes << d.ClusterCombo()->itemText(i);
    EXPECT_EQ(sizes, (QStringList{"512", "1,024", "2,048", "4,096", "8,192", "16,384", "32,768"}));
    // No cluster size is chosen until a destination is measured or the user picks one.
    EXPECT_EQ(d.ClusterCombo()->currentIndex(), -1);
    QStringList menus;
    for (QAction* a : d.MenuBar()->actions()) {
        menus << a->text();
        for (QAction* item : a->menu()->actions())
            menus << item->text();
    }
    EXPECT_EQ(menus, (QStringList{"ﾌｧｲﾙ(&F)", "開く(&O)", "名前を付けて保存(&S)", "", "閉じる(&X)", "編集(&E)",
                                  "候補の追加(&A)", "候補の削除(&D)", "一時取り消し／復活(&R)"}));
    QTest::mouseClick(d.HelpButton(), Qt::LeftButton);
    // The help button passes context 3, and it does so exactly once per click.
    EXPECT_EQ(f.helpCalls, std::vector<int>{3});
}

TEST(BackupDialog, CandidatesOverlapsRemovalAndCancelling)
{
    TempDir dir;
    MakeDirs(dir / "a/sub");
    MakeDirs(dir / "b");
    WriteFile(dir / "c.txt", 3);
    Fixture f;
    CBackupDialog& d = f.dialog;
    EXPECT_TRUE(d.AddCandidate(dir / "a", 1024));
    // A subfolder of an existing candidate is refused with one question, and the list keeps the
    // parent.
    EXPECT_FALSE(d.AddCandidate(dir / "a/sub", -1));
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].second, QStringLiteral("同じﾃﾞｨﾚｸﾄﾘまたは親子関係にあるﾃﾞｨﾚｸﾄﾘが候補になっています。"));
    // The trailing slash is dropped, as the stored path in the next check shows.
    EXPECT_TRUE(d.AddCandidate(dir / "b/", -1));
    EXPECT_TRUE(d.AddCandidate(dir / "c.txt", 2048));
    // A path that does not exist is still accepted as a candidate.
    EXPECT_TRUE(d.AddCandidate(dir / "missing", -1));
    EXPECT_EQ(f.Column(0), (QStringList{Q(dir / "a"), Q(dir / "b"), Q(dir / "c.txt"), Q(dir / "missing"), "合計"}));
    EXPECT_EQ(f.Column(1), (QStringList{"○", "○", "○", "○", ""}));
    // Known sizes are summed into the total, 1,024 + 2,048 = 3,072. The leading "? " appears
    // because some rows are still unsurveyed.
    EXPECT_EQ(f.Column(2), (QStringList{"1,024", "未調査", "2,048", "未調査", "? 3,072"}));
    EXPECT_EQ(f.Column(3), (QStringList{"未調査", "未調査", "未調査", "未調査", "未調査"}));
    // With at least one candidate, saving the list becomes possible.
    EXPECT_TRUE(f.Enabled(CBackupDialog::kCmdSaveAs));

    // Only the total row selected: nothing to remove or cancel.
    f.Select({4});
    EXPECT_FALSE(f.Enabled(CBackupDialog::kCmdRemove));
    EXPECT_FALSE(f.Enabled(CBackupDialog::kCmdToggle));
    // The total row and one candidate: only the candidate is affected.
    f.Select({2, 4});
    EXPECT_TRUE(f.Enabled(CBackupDialog::kCmdRemove));
    d.ToggleSelected();
    // Toggling clears the mark only on the candidate row, and the total drops to 1,024 because the
    // unmarked row no longer counts.
    EXPECT_EQ(f.Column(1), (QStringList{"○", "○", "", "○", ""}));
    EXPECT_EQ(f.Column(2), (QStringList{"1,024", "未調査", "2,048", "未調査", "? 1,024"}));
    d.ToggleSelected();
    // A second toggle restores the mark and the 3,072 total.
    EXPECT_EQ(f.Column(2).last(), QStringLiteral("? 3,072"));

    // Removing the middle candidate keeps rows and records tied.
    f.Select({1, 4});
    d.RemoveSelected();
    EXPECT_EQ(f.Column(0), (QStringList{Q(dir / "a"), Q(dir / "c.txt"), Q(dir / "missing"), "合計"}));
    EXPECT_EQ(f.Column(2), (QStringList{"1,024", "2,048", "未調査", "? 3,072"}));
    for (int r = 0; r < 3; ++r) {
        // Each row keeps, in `Qt::UserRole`, the index of its record in `Candidates()`. After
        // removal these indices must still point at the record with the same path.
        const auto index = d.List()->topLevelItem(r)->data(0, Qt::UserRole).toULongLong();
        EXPECT_EQ(Q(d.Candidates().At(index).path), d.List()->topLevelItem(r)->text(0));
    }
    // The total row carries -1 in place of a record index.
    EXPECT_EQ(d.List()->topLevelItem(3)->data(0, Qt::UserRole).toLongLong(), -1);

    // The context menu is the edit menu with the same rules.
    f.Select({0});
    QMenu* menu = d.BuildContextMenu(&d);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text() + (a->isEnabled() ? "" : " (grey)");
    EXPECT_EQ(texts, (QStringList{"候補の追加(&A)", "候補の削除(&D)", "一時取り消し／復活(&R)"}));
    // The second entry is the remove command, and it acts on row 0, the first candidate.
    menu->actions().at(1)->trigger();
    delete menu;
    EXPECT_EQ(f.Column(0), (QStringList{Q(dir / "c.txt"), Q(dir / "missing"), "合計"}));
}

TEST(BackupDialog, DroppedFoldersInOrderWithOneConflict)
{
    TempDir dir;
    MakeDirs(dir / "one/inner");
    MakeDirs(dir / "two");
    MakeDirs(dir / std::string("bytes\xff"));
    Fixture f;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Q(dir / "one")), QUrl::fromLocalFile(Q(dir / "one/inner")),
                  QUrl::fromLocalFile(Q(dir / "two")),
                  QUrl(QStringLiteral("file://") + QString::fromLatin1(QByteArray((dir / "bytes").c_str()).toPercentEncoding("/")) + "%FF")});
    // Drops reach only the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drag must be accepted at entry, or the drop event that follows is not delivered.
    QApplication::sendEvent(&f.dialog, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.dialog, &drop);
    // Only "one/inner" conflicts with "one", so exactly one question is asked. The order of the
    // other drops is kept.
    EXPECT_EQ(f.asked.size(), 1u);
    ASSERT_EQ(f.dialog.Candidates().Count(), 3u);
    EXPECT_EQ(f.dialog.Candidates().At(0).path, dir / "one");
    EXPECT_EQ(f.dialog.Candidates().At(1).path, dir / "two");
    // The raw byte in the name survives, and the stored path is byte-for-byte the folder that was
    // made.
    EXPECT_EQ(f.dialog.Candidates().At(2).path, dir / std::string("bytes\xff"));
}

TEST(BackupDialog, SortingKeepsTheTotalRowLast)
{
    Fixture f;
    CBackupDialog& d = f.dialog;
    d.AddCandidate("/zz/b", 300);
    d.AddCandidate("/zz/A", -1);
    d.AddCandidate("/zz/c", 100);
    d.show();
    QApplication::processEvents();
    QHeaderView* header = d.List()->header();
    auto click = [&](int column) {
        // Lets pending events run before each click, so successive header clicks are each handled
        // on their own.
        QTest::qWait(0);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    click(2);
    // The rows sort ascending by size, with the unsurveyed -1 first (A, then c at 100, then b at
    // 300). The total row stays last.
    EXPECT_EQ(f.Column(0), (QStringList{"/zz/A", "/zz/c", "/zz/b", "合計"}));
    click(2);
    // A second click on the same column reverses the order, and the total is still last.
    EXPECT_EQ(f.Column(0), (QStringList{"/zz/b", "/zz/c", "/zz/A", "合計"}));
    click(1); // the mark column does not sort
    EXPECT_EQ(f.Column(0), (QStringList{"/zz/b", "/zz/c", "/zz/A", "合計"}));
    click(0);
    // The path column sorts with "A" before "b" and "c".
    EXPECT_EQ(f.Column(0), (QStringList{"/zz/A", "/zz/b", "/zz/c", "合計"}));
    // Saving writes the rows' order.
    TempDir dir;
    f.chosenFile = Q(dir / "set.ini");
    d.Action(CBackupDialog::kCmdSaveAs)->trigger();
    // The saved file uses CRLF line ends and numbers Dir[i] in the list's current row order, not
    // in the order the candidates were added.
    EXPECT_NE(test::ReadFile(dir / "set.ini").find("Dir[0]=/zz/A\r\nDir[1]=/zz/b\r\nDir[2]=/zz/c\r\n"),
              std::string::npos);
}

TEST(BackupDialog, DestinationMeasuredAsTyped)
{
    TempDir dir;
    MakeDirs(dir / "dest");
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir.Path().c_str(), &vfs), 0);
    Fixture f;
    CBackupDialog& d = f.dialog;
    d.AddCandidate(dir / "src", -1);
    f.Measure(dir / "dest");
    // The destination's cluster size is the volume's fragment size from statvfs.
    EXPECT_EQ(d.DestinationCluster(), vfs.f_frsize);
    EXPECT_FALSE(d.TotalEdit()->text().isEmpty());
    // The total figure is the volume size in bytes, f_blocks × f_frsize, shown with digit
    // grouping. The commas are stripped before comparing.
    EXPECT_EQ(d.TotalEdit()->text().remove(',').toULongLong(), std::uint64_t(vfs.f_blocks) * vfs.f_frsize);
    // With a candidate and a measured destination, both the survey and the copy are enabled.
    EXPECT_TRUE(d.StartButton()->isEnabled());
    EXPECT_TRUE(d.CopyButton()->isEnabled());
    // No survey has run yet, so the free-after figure is not known.
    EXPECT_EQ(d.FreeAfterEdit()->text(), QStringLiteral("未調査"));

    // A folder that does not exist: figures gone, copy off, the survey can still run.
    f.Measure(dir / "nothing");
    // A destination that does not exist blanks both volume figures.
    EXPECT_TRUE(d.TotalEdit()->text().isEmpty());
    EXPECT_TRUE(d.FreeEdit()->text().isEmpty());
    EXPECT_FALSE(d.CopyButton()->isEnabled());
    EXPECT_TRUE(d.StartButton()->isEnabled());

    // The cluster list: another size forgets the destination figures.
    f.ChooseCluster(6);
    EXPECT_EQ(d.DestinationCluster(), 32768u);
}

// A volume's size in bytes is wider than the template's field in the fonts
// a desktop has: every digit must still show, not the last ones scrolled in.
TEST(BackupDialog, FiguresShowEveryDigit)
{
    Fixture f;
    f.dialog.show();
    for (QLineEdit* e : {f.dialog.TotalEdit(), f.dialog.FreeEdit(), f.dialog.FreeAfterEdit()}) {
        const QFont before = e->font();
        for (const QString& text : {QStringLiteral("270,553,174,016"), QStringLiteral("18,446,744,073,709,551,615"),
                                    QStringLiteral("4,096")}) {
            e->setText(text);
            QApplication::processEvents();
            const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
            // Room is the field's width less its frame on both sides and 4 more pixels for the
            // text margin.
            const int room = e->width() - 2 * frame - 4;
            // Only the 15-character volume size and "4,096" are required to fit fully. The
            // 26-character figure may not fit even after shrinking.
            if (text.size() <= 15) {
                EXPECT_LE(QFontMetrics(e->font()).horizontalAdvance(text), room) << text.toStdString();
                // A cursor at 0 means the figure is shown from its first digit, not scrolled to
                // its end.
                EXPECT_EQ(e->cursorPosition(), 0);
            }
            if (text.size() == 5) {
                EXPECT_EQ(e->font(), before) << "a short figure keeps the window's font";
            }
        }
        // The font never shrinks below 70 %, whatever the figure.
        e->setText(QStringLiteral("18,446,744,073,709,551,615"));
        // The 0.01 allows for rounding when the shrunken point size is stored.
        EXPECT_GE(e->font().pointSizeF(), before.pointSizeF() * 0.7 - 0.01);
    }
}

// Holds a look-up until the test lets it go, as a dead network mount would.
struct Gate {
    // A probe waits on `cv` under `mutex` until `open` is set. It is shared through a shared_ptr
    // so the waiting threads keep it alive after the test's locals are gone.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
};

TEST(BackupDialog, ADestinationThatHangsNeverHoldsTheWindow)
{
    auto gate = std::make_shared<Gate>();
    TempDir dir;
    MakeDirs(dir / "live");
    {
        Fixture f;
        CBackupDialog& d = f.dialog;
        // The probe runs off the window's thread. Only paths containing "/dead" wait at the gate,
        // and every path is then measured by the real probe.
        d.destinationProbe = [gate](const std::string& path) {
            if (path.find("/dead") != std::string::npos) {
                std::unique_lock lock(gate->mutex);
                gate->cv.wait(lock, [&] { return gate->open; });
            }
            return ProbeDestination(path);
        };
        d.AddCandidate(dir / "src", -1);
        // This probe hangs, yet the window must keep handling the calls that follow.
        d.DestinationEdit()->setText(QStringLiteral("/mnt/dead/share"));
        // The window goes on: typing, adding, and another destination measured.
        EXPECT_TRUE(d.AddCandidate(dir / "other", -1));
        f.Measure(dir / "live");
        EXPECT_FALSE(d.TotalEdit()->text().isEmpty());
        EXPECT_TRUE(d.CopyButton()->isEnabled());
        // Keys typed quickly start one probe, not one per key.
        QSignalSpy started(&d, &CBackupDialog::ProbeStarted);
        for (int i = 0; i < 20; ++i)
            d.DestinationEdit()->setText(QStringLiteral("/mnt/dead/x%1").arg(i));
        ASSERT_TRUE(started.wait(20000));
        // The twenty quick edits are gathered into a single probe start.
        EXPECT_EQ(started.count(), 1);
        // More dead paths than probes may run: a live one typed afterwards is
        // still measured once the stuck ones are taken for stuck.
        for (int i = 0; i < 4; ++i) {
            QSignalSpy next(&d, &CBackupDialog::ProbeStarted);
            d.DestinationEdit()->setText(QStringLiteral("/mnt/dead/y%1").arg(i));
            // Each of these waits until a new probe has actually started, so the four edits give
            // four separate hung probes.
            ASSERT_TRUE(next.wait(20000));
        }
        EXPECT_EQ(d.ProbesInFlight(), 5); // those 20 keys, these 4 (the first dead path was overtyped)
        // The live path is still measured even though every earlier probe is stuck.
        f.Measure(dir / "live");
        EXPECT_FALSE(d.TotalEdit()->text().isEmpty());
    } // the window goes while probes still hang: their results are dropped
    {
        std::lock_guard lock(gate->mutex);
        // Opening the gate only after the dialog is gone lets the hung probes finish. Their
        // results must then have no window to reach.
        gate->open = true;
    }
    gate->cv.notify_all();
    // Gives the released threads time to run out before the test ends.
    QTest::qWait(50);
}

TEST(BackupDialog, AListWhosePathsDoNotAnswerNeverHoldsTheWindow)
{
    auto gate = std::make_shared<Gate>();
    TempDir dir;
    MakeDirs(dir / "a");
    MakeDirs(dir / "old");
    // The list file names one existing folder and one path on the dead share, under a "Number"
    // count of 2.
    test::WriteText(dir / "set.ini", "[BackupDir]\r\nNumber=2\r\nDir[0]=" + dir / "a" + "\r\nDir[1]=/mnt/dead/share\r\n");
    {
        Fixture f;
        CBackupDialog& d = f.dialog;
        // A look at a path on a dead share hangs until the test lets it go.
        d.pathQuery = [gate](const std::string& path) {
            if (path.find("/dead") != std::string::npos) {
                std::unique_lock lock(gate->mutex);
                gate->cv.wait(lock, [&] { return gate->open; });
            }
            return CBackupDialog::QueryPathKind(path);
        };
        d.AddCandidate(dir / "old", -1);
        f.chosenFile = Q(dir / "set.ini");
        QSignalSpy opened(&d, &CBackupDialog::ListOpened);
        d.Action(CBackupDialog::kCmdOpen)->trigger(); // returns while the look hangs
        // The window goes on, the list as it was until the answer comes.
        QApplication::processEvents();
        QTest::keyClicks(d.DestinationEdit(), QStringLiteral("/tmp"));
        EXPECT_EQ(d.DestinationEdit()->text(), QStringLiteral("/tmp"));
        // Until the look-up answers, the list still shows the old candidate alone.
        EXPECT_EQ(f.Column(0), (QStringList{Q(dir / "old"), "合計"}));
        EXPECT_EQ(opened.count(), 0);
        // The missing-path question is not asked while the look-up hangs.
        EXPECT_TRUE(f.asked.empty());
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->cv.notify_all();
        ASSERT_TRUE(opened.count() > 0 || opened.wait(20000));
        // The loaded list replaces the old candidate rather than adding to it.
        EXPECT_EQ(f.Column(0), (QStringList{Q(dir / "a"), "合計"}));
        ASSERT_EQ(f.asked.size(), 1u);
        // The unreachable entry is reported once and left out of the list.
        EXPECT_EQ(f.asked[0].second, QStringLiteral("/mnt/dead/shareは存在しません"));

        // Gone while the look hangs: the answer is dropped.
        {
            std::lock_guard lock(gate->mutex);
            // The gate is closed again so the next open hangs, and the dialog is then destroyed
            // while that open is still waiting.
            gate->open = false;
        }
        d.Action(CBackupDialog::kCmdOpen)->trigger();
    }
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->cv.notify_all();
    QTest::qWait(50);
}

TEST(BackupDialog, SurveyFiguresWithOverwriteBelowZero)
{
    TempDir dir;
    WriteFile(dir / "src/data/one", 1);
    WriteFile(dir / "src/data/two", 5000);
    // The whole-path layout puts a source file at the destination followed by the source's full
    // absolute path.
    WriteFile(dir / "dest" + dir.Path() + "/src/data/one", 12288); // where the whole-path layout puts it
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir.Path().c_str(), &vfs), 0);
    const std::int64_t c = static_cast<std::int64_t>(vfs.f_frsize);
    // One cluster for the 1-byte file plus 5,000 bytes rounded up to whole clusters. With c =
    // 4,096 that is 4,096 + 8,192 = 12,288.
    const std::int64_t sourceSize = c * 1 + c * ((5000 + c - 1) / c); // one cluster for 1 byte
    Fixture f;
    CBackupDialog& d = f.dialog;
    d.AddCandidate(dir / "src/data", -1);
    d.AddCandidate(dir / "src/none", -1);
    f.Measure(dir / "dest");
    // Index 3 of the size list is 4,096, which sets the cluster size used for the destination
    // figures.
    f.ChooseCluster(3); // 4,096
    const QString freeText = d.FreeEdit()->text();
    f.Survey();
    // The missing candidate contributes 0, so the total equals the first candidate's size.
    EXPECT_EQ(f.Column(2), (QStringList{Q(GroupDigits(std::to_string(sourceSize))), "0", Q(GroupDigits(std::to_string(sourceSize)))}));
    EXPECT_EQ(f.Column(3), (QStringList{"12,288", "0", "12,288"}));
    // The increment is one at 4,096 less the 12,288 already there, plus two's new 8,192, which
    // gives -8,192 + 8,192 = 0.
    EXPECT_EQ(f.Column(4), (QStringList{"0", "0", "0"}));
    // A larger file there: the destination shrinks, shown as the negative figure.
    WriteFile(dir / "dest" + dir.Path() + "/src/data/two", 20480);
    // A made-up free figure makes the free-after arithmetic visible.
    d.FreeEdit()->setText(QStringLiteral("1,000,000"));
    f.Survey();
    // one: 4,096 - 12,288; two: 8,192 - 20,480.
    EXPECT_EQ(f.Column(4), (QStringList{"-20,480", "0", "-20,480"}));
    // Free after is free minus the increment: 1,000,000 - (-20,480) = 1,020,480.
    EXPECT_EQ(d.FreeAfterEdit()->text(), QStringLiteral("1,020,480"));
    EXPECT_EQ(d.StartButton()->text(), QStringLiteral("調査開始"));
    EXPECT_TRUE(d.StatusLine()->isHidden());
    // Once the survey ends, the status line is hidden again and the overwrite check is shown
    // again.
    EXPECT_FALSE(d.OverwriteCheck()->isHidden());
    // The other layout finds nothing to overwrite.
    d.FullPathsCheck()->setChecked(false);
    f.Survey();
    // Without the whole-path layout neither file is found at the destination, so the increment is
    // the full 4,096 + 8,192 = 12,288.
    EXPECT_EQ(f.Column(4), (QStringList{"12,288", "0", "12,288"}));
    (void)freeText;
}

TEST(BackupDialog, AbortAndClosingMidSurvey)
{
    TempDir dir;
    for (int i = 0; i < 300; ++i)
        WriteFile(dir / ("src/big/d" + std::to_string(i % 30) + "/f" + std::to_string(i)), 10);
    MakeDirs(dir / "dest");
    {
        Fixture f;
        CBackupDialog& d = f.dialog;
        d.AddCandidate(dir / "src/big", -1);
        f.Measure(dir / "dest");
        QSignalSpy spy(&d, &CBackupDialog::SurveyFinished);
        QTest::mouseClick(d.StartButton(), Qt::LeftButton);
        // While the survey runs, the start button becomes the abort button, and the status line
        // takes the overwrite check's place.
        EXPECT_EQ(d.StartButton()->text(), QStringLiteral("中断"));
        EXPECT_FALSE(d.StatusLine()->isHidden());
        EXPECT_TRUE(d.OverwriteCheck()->isHidden());
        // While it runs the list stays as it is.
        EXPECT_FALSE(d.AddCandidate(dir / "other", -1));
        EXPECT_FALSE(f.Enabled(CBackupDialog::kCmdAdd));
        QTest::mouseClick(d.StartButton(), Qt::LeftButton); // abort
        ASSERT_TRUE(spy.count() > 0 || spy.wait(30000));
        EXPECT_EQ(d.StartButton()->text(), QStringLiteral("調査開始"));
        // An aborted survey leaves the candidate list unchanged.
        EXPECT_EQ(d.Candidates().Count(), 1u);
    }
    {
        // Destroyed while the survey runs: aborted and joined, nothing left behind.
        Fixture f;
        f.dialog.AddCandidate(dir / "src/big", -1);
        f.Measure(dir / "dest");
        QTest::mouseClick(f.dialog.StartButton(), Qt::LeftButton);
        // The survey may still be running or may already have ended. Either way, the dialog's
        // destructor at the end of the scope must stop it and wait for it.
        EXPECT_TRUE(f.dialog.SurveyRunning() || f.dialog.StartButton()->text() == QStringLiteral("調査開始"));
    }
}

TEST(BackupDialog, CloseEscapeAndReopen)
{
    Fixture f;
    CBackupDialog& d = f.dialog;
    d.ShowAndRaise();
    d.AddCandidate("/zz/a", 1);
    d.DestinationEdit()->setText(QStringLiteral("/zz/nowhere"));
    // Escape hides the window but keeps the candidates.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    d.ShowAndRaise();
    EXPECT_EQ(d.Candidates().Count(), 1u);
    // The Close button also hides the window, but the next reopen starts with no candidates while
    // the typed destination is kept.
    QTest::mouseClick(d.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    d.ShowAndRaise();
    EXPECT_EQ(d.Candidates().Count(), 0u);
    EXPECT_EQ(d.DestinationEdit()->text(), QStringLiteral("/zz/nowhere"));
}

TEST(BackupDialog, ResizingMovesAndStretches)
{
    Fixture f;
    CBackupDialog& d = f.dialog;
    d.show();
    QApplication::processEvents();
    const QRect list = d.List()->geometry();
    const QRect close = d.CloseButton()->geometry();
    const QRect dest = d.DestinationEdit()->geometry();
    // Growing the window by 100 × 50 must stretch the list by the same amounts, while the Close
    // button and destination field only move down by 50.
    d.resize(d.width() + 100, d.height() + 50);
    QApplication::processEvents();
    EXPECT_EQ(d.List()->width(), list.width() + 100);
    EXPECT_EQ(d.List()->height(), list.height() + 50);
    EXPECT_EQ(d.List()->pos(), list.topLeft());
    EXPECT_EQ(d.CloseButton()->geometry(), close.translated(0, 50));
    EXPECT_EQ(d.DestinationEdit()->geometry(), dest.translated(0, 50));
}

TEST(BackupDialog, ListFilesThroughTheMenu)
{
    TempDir dir;
    MakeDirs(dir / "a/sub");
    MakeDirs(dir / "b");
    Fixture f;
    CBackupDialog& d = f.dialog;
    d.AddCandidate(dir / "a", 5);
    d.AddCandidate(dir / "b", 5);
    d.AddCandidate(dir / "gone", -1);
    // Row 1 is unmarked before saving. The reopened list below shows this mark is not kept.
    f.Select({1});
    d.ToggleSelected();
    f.chosenFile = Q(dir / "set.ini");
    d.Action(CBackupDialog::kCmdSaveAs)->trigger();
    // Emptying the list and the questions means only what the open itself adds is checked.
    d.ClearCandidates();
    f.asked.clear();
    f.Open();
    EXPECT_EQ(f.Column(0), (QStringList{Q(dir / "a"), Q(dir / "b"), "合計"}));
    EXPECT_EQ(f.Column(1), (QStringList{"○", "○", ""}));
    // Sizes are not stored in the file, so the reopened rows start unsurveyed.
    EXPECT_EQ(f.Column(2), (QStringList{"未調査", "未調査", "未調査"}));
    ASSERT_EQ(f.asked.size(), 1u);
    // The path that no longer exists is reported once and left out.
    EXPECT_EQ(f.asked[0].second, Q(dir / "gone") + QStringLiteral("は存在しません"));

    // Number 0 leaves the list alone; an overlap inside the file is refused.
    test::WriteText(dir / "zero.ini", "[BackupDir]\r\nNumber=0\r\nDir[0]=/x\r\n");
    f.chosenFile = Q(dir / "zero.ini");
    f.Open();
    EXPECT_EQ(d.Candidates().Count(), 2u);
    test::WriteText(dir / "overlap.ini", "[BackupDir]\r\nNumber=2\r\nDir[0]=" + dir / "a" + "\r\nDir[1]=" + dir / "a/sub" + "\r\n");
    f.chosenFile = Q(dir / "overlap.ini");
    f.asked.clear();
    f.Open();
    // The file's second entry lies inside its first, so it is refused with the overlap question
    // and only the first is loaded.
    EXPECT_EQ(f.Column(0), (QStringList{Q(dir / "a"), "合計"}));
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].second, QStringLiteral("同じﾃﾞｨﾚｸﾄﾘまたは親子関係にあるﾃﾞｨﾚｸﾄﾘが候補になっています。"));
}

} // namespace
} // namespace morvane
