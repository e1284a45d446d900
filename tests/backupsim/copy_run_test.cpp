// The backup copy on real folders: the layout both ways, the questions
// before it, overwrite answers and the summary.
#include "backupsim/backup_copy_run.h"
#include "backupsim/backup_dialog.h"
#include "backupsim/scripted_asker.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QProgressDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using test::WriteText;

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct CopyFixture {
    TempDir dir;
    CBackupDialog dialog;
    test::ScriptedAsker script;
    std::vector<std::pair<QString, QString>>& asked = script.asked;
    std::vector<QMessageBox::StandardButton>& answers = script.answers;

    CopyFixture()
    {
        WriteText(dir / "src/data/photos/a.jpg", "new a");
        WriteFile(dir / "src/data/photos/sub/b.jpg", 5000);
        WriteFile(dir / "src/music/m.mp3", 10);
        WriteText(dir / "src/data/f.txt", "text");
        script.Install(dialog);
        dialog.AddCandidate(dir / "src/data/photos", -1);
        dialog.AddCandidate(dir / "src/music", -1);
        dialog.AddCandidate(dir / "src/data/f.txt", -1);
        dialog.List()->topLevelItem(1)->setSelected(true);
        dialog.ToggleSelected(); // music cancelled
        dialog.List()->clearSelection();
    }
    // Runs the copy to the end (or to a question that stops it).
    void Copy(const std::string& dest, bool fullPaths)
    {
        dialog.DestinationEdit()->setText(Q(dest));
        dialog.FullPathsCheck()->setChecked(fullPaths);
        QSignalSpy spy(dialog.CopyRun(), &CBackupCopyRun::Finished);
        dialog.RunCopy();
        if (dialog.CopyRun()->Running()) {
            ASSERT_TRUE(spy.count() > 0 || spy.wait(30000));
        }
    }
    QStringList Captions() const
    {
        QStringList out;
        for (const auto& a : asked)
            out << a.first;
        return out;
    }
};

TEST(BackupCopy, LayoutBothWays)
{
    struct Case {
        bool full;
        std::vector<std::string> present; // below the destination
    };
    CopyFixture f;
    const std::string src = f.dir / "src";
    const Case cases[] = {
        {false, {"/photos/a.jpg", "/photos/sub/b.jpg", "/f.txt"}},
        {true, {src + "/data/photos/a.jpg", src + "/data/photos/sub/b.jpg", src + "/data/f.txt"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string dest = f.dir / ("dest" + std::to_string(n++));
        MakeDirs(dest);
        f.asked.clear();
        f.Copy(dest, c.full);
        for (const std::string& p : c.present)
            EXPECT_TRUE(Exists(dest + p)) << dest + p;
        EXPECT_FALSE(Exists(dest + "/music"));
        EXPECT_FALSE(Exists(dest + src + "/music"));
        EXPECT_EQ(ReadFile(dest + c.present[0]), "new a");
        EXPECT_EQ(f.Captions(), (QStringList{"確認だよ～ん", "ﾊﾞｯｸｱｯﾌﾟ実行"}));
        EXPECT_EQ(f.asked[0].second, QStringLiteral("ｺﾋﾟｰを行います。"));
        EXPECT_TRUE(f.asked[1].second.contains(QStringLiteral("ｺﾋﾟｰしたﾌｧｲﾙ: 3 個"))) << f.asked[1].second.toStdString();
        EXPECT_TRUE(f.asked[1].second.contains(QStringLiteral("失敗: 0 個")));
    }
}

TEST(BackupCopy, QuestionsBeforeTheCopy)
{
    CopyFixture f;
    // Cancel at "ｺﾋﾟｰを行います。": nothing copied, the button usable again.
    MakeDirs(f.dir / "dest");
    f.dialog.DestinationEdit()->setText(Q(f.dir / "dest"));
    f.answers = {QMessageBox::Cancel};
    f.Copy(f.dir / "dest", false);
    EXPECT_FALSE(Exists(f.dir / "dest/photos"));
    EXPECT_FALSE(f.dialog.CopyRun()->Running());

    // A missing destination: asked, refused -> nothing made.
    f.asked.clear();
    f.answers = {QMessageBox::Cancel};
    f.Copy(f.dir / "new/deeper", false);
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0], std::make_pair(QStringLiteral("確認だよ～ん"),
                                         QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ先のﾌｫﾙﾀﾞがありません。作成しますか？")));
    EXPECT_FALSE(Exists(f.dir / "new"));
    // ... accepted -> made with its parents and copied into.
    f.asked.clear();
    f.Copy(f.dir / "new/deeper", false);
    EXPECT_TRUE(Exists(f.dir / "new/deeper/photos/sub/b.jpg"));
    // ... cannot be made.
    WriteFile(f.dir / "blocker", 1);
    f.asked.clear();
    f.Copy(f.dir / "blocker/x", false);
    ASSERT_EQ(f.asked.size(), 2u);
    EXPECT_EQ(f.asked[1], std::make_pair(QStringLiteral("残念"), QStringLiteral("ﾌｫﾙﾀﾞの作成に失敗しました")));

    // A destination inside a candidate is refused before anything is made.
    f.asked.clear();
    f.Copy(f.dir / "src/data/photos/backup", false);
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_TRUE(f.asked[0].second.endsWith(QStringLiteral("ｺﾋﾟｰできません。")));
    EXPECT_FALSE(Exists(f.dir / "src/data/photos/backup"));
}

TEST(BackupCopy, OverwriteAnswers)
{
    CopyFixture f;
    WriteText(f.dir / "dest/photos/a.jpg", "old a");
    WriteText(f.dir / "dest/f.txt", "old f");
    // Copy? OK. a.jpg: skip. f.txt: replace. Then the summary.
    f.answers = {QMessageBox::Ok, QMessageBox::No, QMessageBox::Yes};
    f.Copy(f.dir / "dest", false);
    EXPECT_EQ(ReadFile(f.dir / "dest/photos/a.jpg"), "old a");
    EXPECT_EQ(ReadFile(f.dir / "dest/f.txt"), "text");
    ASSERT_EQ(f.asked.size(), 4u);
    EXPECT_TRUE(f.asked[1].second.startsWith(Q(f.dir / "dest/photos/a.jpg")));
    EXPECT_TRUE(f.asked[3].second.contains(QStringLiteral("ｽｷｯﾌﾟ: 1 個")));
    EXPECT_TRUE(f.asked[3].second.contains(QStringLiteral("ｺﾋﾟｰしたﾌｧｲﾙ: 2 個")));

    // Cancel at the question: the run stops and says so.
    WriteText(f.dir / "dest2/photos/a.jpg", "old a");
    f.asked.clear();
    f.answers = {QMessageBox::Ok, QMessageBox::Cancel};
    f.Copy(f.dir / "dest2", false);
    EXPECT_EQ(ReadFile(f.dir / "dest2/photos/a.jpg"), "old a");
    EXPECT_FALSE(Exists(f.dir / "dest2/f.txt"));
    ASSERT_EQ(f.asked.size(), 3u);
    EXPECT_TRUE(f.asked[2].second.startsWith(QStringLiteral("ｺﾋﾟｰを中断しました。")));
}

TEST(BackupCopy, TheButtonStartsItWhenTheDestinationIsMeasured)
{
    CopyFixture f;
    MakeDirs(f.dir / "dest");
    QSignalSpy measured(&f.dialog, &CBackupDialog::DestinationMeasured);
    f.dialog.DestinationEdit()->setText(Q(f.dir / "dest"));
    ASSERT_TRUE(measured.wait(20000));
    ASSERT_TRUE(f.dialog.CopyButton()->isEnabled());
    QSignalSpy done(f.dialog.CopyRun(), &CBackupCopyRun::Finished);
    QTest::mouseClick(f.dialog.CopyButton(), Qt::LeftButton);
    ASSERT_TRUE(done.count() > 0 || done.wait(30000));
    EXPECT_TRUE(Exists(f.dir / "dest" + f.dir.Path() + "/src/data/photos/a.jpg"));
    EXPECT_TRUE(f.dialog.CopyButton()->isEnabled());
}

TEST(BackupCopy, ADestinationThatDoesNotAnswerNeverHoldsTheWindow)
{
    // The existence check of one destination hangs until the test lets it
    // go, as a stat on a dead network mount does.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        bool entered = false;
    };
    auto gate = std::make_shared<Gate>();
    CopyFixture f;
    f.dialog.CopyRun()->folderTest = [gate](const std::string& path) {
        if (path.find("/dead") != std::string::npos) {
            std::unique_lock lock(gate->mutex);
            gate->entered = true;
            gate->cv.notify_all();
            gate->cv.wait(lock, [&] { return gate->open; });
            return false;
        }
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    f.dialog.DestinationEdit()->setText(Q(f.dir / "dead/share"));
    QSignalSpy done(f.dialog.CopyRun(), &CBackupCopyRun::Finished);
    f.dialog.RunCopy(); // returns while the check hangs
    ASSERT_TRUE(f.dialog.CopyRun()->Running());
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(30), [&] { return gate->entered; }));
    }
    // The window goes on: events handled, typing, sorting, no question yet.
    QApplication::processEvents();
    QTest::keyClicks(f.dialog.DestinationEdit(), QStringLiteral("2"));
    EXPECT_EQ(f.dialog.DestinationEdit()->text(), Q(f.dir / "dead/share2"));
    f.dialog.SortByColumn(0);
    f.dialog.SortByColumn(0); // descending: f.txt's folder path comes first
    EXPECT_EQ(f.dialog.List()->topLevelItem(0)->text(0), Q(f.dir / "src/music"));
    EXPECT_TRUE(f.asked.empty());
    EXPECT_FALSE(f.dialog.CopyButton()->isEnabled());
    // The user gives up in the progress window; the check answers later.
    ASSERT_NE(f.dialog.CopyRun()->Progress(), nullptr);
    auto* cancelButton = f.dialog.CopyRun()->Progress()->findChild<QPushButton*>();
    ASSERT_NE(cancelButton, nullptr);
    EXPECT_EQ(cancelButton->text(), QStringLiteral("中断"));
    cancelButton->click();
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->cv.notify_all();
    ASSERT_TRUE(done.count() > 0 || done.wait(30000));
    EXPECT_FALSE(f.dialog.CopyRun()->Running());
    EXPECT_TRUE(f.asked.empty()) << "nothing is asked after the cancel";
    EXPECT_FALSE(Exists(f.dir / "dead"));
}

} // namespace
} // namespace morvane
