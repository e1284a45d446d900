// The "エクスプローラと連携" dialog on the real files below a temporary
// XDG_DATA_HOME: titles, the empty-title refusal, adding and removing each
// kind separately, failures shown.
#include "settings/explorer_dialog.h"

#include "frame/gui_test_util.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace morvane {
namespace {

using test::ModalAnswerer;
using test::TempDir;

// XDG_DATA_HOME pointed at `path` for the object's life.
class DataHome {
public:
    explicit DataHome(const std::string& path)
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_old = old;
        setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataHome() { m_old ? setenv("XDG_DATA_HOME", m_old->c_str(), 1) : unsetenv("XDG_DATA_HOME"); }

private:
    std::optional<std::string> m_old;
};

QString Text(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct ExplorerFixture : ::testing::Test {
    TempDir tmp;
    std::string data = tmp / "share";
    DataHome home{data};
    std::string folderApp = data + "/applications/morvane-survey-folder.desktop";
    std::string folderNemo = data + "/nemo/actions/morvane-survey-folder.nemo_action";
    std::string driveNemo = data + "/nemo/actions/morvane-survey-drive.nemo_action";
};

TEST_F(ExplorerFixture, TextsAndTitlesThatStartAgainEachTime)
{
    {
        CExplorerDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("エクスプローラと連携"));
        EXPECT_EQ(dialog.FolderTitle()->text(), QStringLiteral("容量調査"));
        EXPECT_EQ(dialog.DriveTitle()->text(), QStringLiteral("容量調査"));
        QStringList texts;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            texts << l->text();
        for (QGroupBox* g : dialog.findChildren<QGroupBox*>())
            texts << g->title();
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            texts << b->text();
        texts.sort();
        QStringList expected = {
            QStringLiteral("ｴｸｽﾌﾟﾛｰﾗを右ｸﾘｯｸすると出るﾎﾟｯﾌﾟｱｯﾌﾟﾒﾆｭｰにMorvaneに調査をさせる項目を追加します"),
            QStringLiteral("ﾃﾞｨﾚｸﾄﾘを右ｸﾘｯｸ"), QStringLiteral("ﾄﾞﾗｲﾌﾞを右ｸﾘｯｸ"), QStringLiteral("ﾒﾆｭｰﾀｲﾄﾙ"),
            QStringLiteral("ﾒﾆｭｰﾀｲﾄﾙ"), QStringLiteral("設定する"), QStringLiteral("設定する"),
            QStringLiteral("取り消し"), QStringLiteral("取り消し"), QStringLiteral("OK")};
        expected.sort();
        EXPECT_EQ(texts, expected);
        // Every control lies inside the dialog, nothing cut off at its edges.
        const QRect inside(QPoint(0, 0), dialog.size());
        for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(inside.contains(w->geometry())) << w->metaObject()->className();
        dialog.FolderTitle()->setText(QStringLiteral("自分の題"));
        ModalAnswerer answers;
        dialog.FolderAdd()->click();
        EXPECT_TRUE(answers.texts.isEmpty());
    }
    EXPECT_TRUE(Text(folderApp).contains(QStringLiteral("Name=自分の題\n")));
    CExplorerDialog again;
    EXPECT_EQ(again.FolderTitle()->text(), QStringLiteral("容量調査"));
    EXPECT_EQ(again.DriveTitle()->text(), QStringLiteral("容量調査"));
}

TEST_F(ExplorerFixture, AnEmptyTitleIsRefusedAndNothingIsWritten)
{
    struct Case {
        QLineEdit* (CExplorerDialog::*field)() const;
        QPushButton* (CExplorerDialog::*button)() const;
    };
    const Case cases[] = {{&CExplorerDialog::FolderTitle, &CExplorerDialog::FolderAdd},
                          {&CExplorerDialog::DriveTitle, &CExplorerDialog::DriveAdd}};
    for (const Case& c : cases) {
        CExplorerDialog dialog;
        (dialog.*c.field)()->clear();
        ModalAnswerer answers;
        (dialog.*c.button)()->click();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(answers.texts[0], QStringLiteral("タイトルを入れてください"));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(data)));
    }
}

TEST_F(ExplorerFixture, EachKindIsAddedAndRemovedOnItsOwn)
{
    CExplorerDialog dialog;
    ModalAnswerer answers;
    dialog.FolderTitle()->setText(QStringLiteral("一回目"));
    dialog.FolderAdd()->click();
    dialog.FolderTitle()->setText(QStringLiteral("二回目"));
    dialog.FolderAdd()->click();
    EXPECT_TRUE(Text(folderNemo).contains(QStringLiteral("Name=二回目\n")));
    EXPECT_FALSE(Text(folderNemo).contains(QStringLiteral("一回目")));
    const QString folderFile = Text(folderApp);

    dialog.DriveTitle()->setText(QStringLiteral("ドライブ"));
    dialog.DriveAdd()->click();
    EXPECT_TRUE(Text(driveNemo).contains(QStringLiteral("Name=ドライブ\n")));
    EXPECT_EQ(Text(folderApp), folderFile) << "the folder entry stays as it was";

    dialog.FolderRemove()->click();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folderApp)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folderNemo)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(driveNemo)));
    dialog.DriveRemove()->click();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(driveNemo)));
    // Removing again: nothing there, nothing said.
    dialog.DriveRemove()->click();
    EXPECT_TRUE(answers.texts.isEmpty());
}

TEST_F(ExplorerFixture, AFolderThatCannotBeWrittenGetsAMessage)
{
    test::WriteText(tmp / "file", "x");
    DataHome blocked(tmp / "file/share");
    CExplorerDialog dialog;
    ModalAnswerer answers;
    dialog.FolderAdd()->click();
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].startsWith(QStringLiteral("次のファイルを書き換えられませんでした。\n")));
    EXPECT_TRUE(answers.texts[0].contains(QString::fromStdString(tmp / "file/share")));
    EXPECT_EQ(answers.captions[0], QStringLiteral("Morvane"));
}

} // namespace
} // namespace morvane
