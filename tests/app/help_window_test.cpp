// The help window: each context opens its own page, every link of every
// page leads somewhere, and the window stays one window.
#include "app/help_window.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

namespace morvane {
namespace {

struct HelpFixture : ::testing::Test {
    QWidget owner;
    void TearDown() override { delete CHelpWindow::Current(); }
};

QString PageText(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Every page of the help, by file name.
QStringList HelpPages()
{
    ShowHelp(nullptr, 0); // the first window registers the pages
    delete CHelpWindow::Current();
    return QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

TEST_F(HelpFixture, EachContextOpensItsOwnTopic)
{
    struct Case {
        int context;
        const char* page;
        const char* title;
        const char* phrase; // something only that page says
    };
    const Case cases[] = {
        {help::kMainWindow, "main.html", "メインウィンドウ", "ドライブボタン"},
        {help::kOptions, "options.html", "オプション", "占有率大のしきい値(%)"},
        {help::kBackup, "backup.html", "バックアップシミュレーション", "ﾊﾞｯｸｱｯﾌﾟ後の空き"},
        {0, "index.html", "目次", "困ったときは"},
        {42, "index.html", "目次", "困ったときは"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        ShowHelp(&owner, c.context);
        CHelpWindow* window = CHelpWindow::Current();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->Browser()->source().fileName(), QString::fromUtf8(c.page));
        EXPECT_EQ(window->Browser()->documentTitle(), QString::fromUtf8(c.title));
        EXPECT_TRUE(window->Browser()->toPlainText().contains(QString::fromUtf8(c.phrase)));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane ヘルプ - ") + QString::fromUtf8(c.title));
    }
}

TEST_F(HelpFixture, EveryTopicTheProgramPromisesHasAPage)
{
    const QStringList pages = HelpPages();
    for (const char* page : {"index.html", "main.html", "survey.html", "tree.html", "units.html", "status.html",
                             "export.html", "filelist.html", "backup.html", "options.html", "filemanager.html",
                             "support.html"}) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(pages.contains(QString::fromUtf8(page)));
        EXPECT_FALSE(PageText(QStringLiteral(":/help/") + QString::fromUtf8(page)).isEmpty());
    }
}

TEST_F(HelpFixture, EveryLinkLeadsToAPageAndEveryPageIsReachable)
{
    const QStringList pages = HelpPages();
    ASSERT_FALSE(pages.isEmpty());
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    QSet<QString> reached{QStringLiteral("index.html")};
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString text = PageText(QStringLiteral(":/help/") + page);
        EXPECT_TRUE(text.contains(QStringLiteral("<title>"))) << "a page without title";
        for (auto it = href.globalMatch(text); it.hasNext();) {
            const QString link = it.next().captured(1);
            SCOPED_TRACE(link.toStdString());
            // Nothing that needs a browser or a network.
            EXPECT_FALSE(link.contains(QLatin1Char(':')));
            const QString file = link.section(QLatin1Char('#'), 0, 0);
            const QString anchor = link.section(QLatin1Char('#'), 1);
            const QString target = file.isEmpty() ? page : file;
            ASSERT_TRUE(pages.contains(target));
            reached.insert(target);
            if (!anchor.isEmpty()) {
                EXPECT_TRUE(PageText(QStringLiteral(":/help/") + target)
                                .contains(QStringLiteral("name=\"%1\"").arg(anchor)));
            }
        }
    }
    for (const QString& page : pages)
        EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " is linked from nowhere";
}

TEST_F(HelpFixture, OneWindowWithHistoryAndTheContentsButton)
{
    ShowHelp(&owner, help::kMainWindow);
    CHelpWindow* first = CHelpWindow::Current();
    ShowHelp(&owner, help::kOptions);
    ASSERT_EQ(CHelpWindow::Current(), first);
    const auto buttons = first->findChildren<QToolButton*>();
    auto button = [&](const QString& text) -> QToolButton* {
        for (QToolButton* b : buttons)
            if (b->text() == text)
                return b;
        return nullptr;
    };
    ASSERT_NE(button(QStringLiteral("戻る")), nullptr);
    ASSERT_TRUE(button(QStringLiteral("戻る"))->isEnabled());
    button(QStringLiteral("戻る"))->click();
    EXPECT_EQ(first->Browser()->source().fileName(), QStringLiteral("main.html"));
    EXPECT_TRUE(button(QStringLiteral("進む"))->isEnabled());
    button(QStringLiteral("目次"))->click();
    EXPECT_EQ(first->Browser()->source().fileName(), QStringLiteral("index.html"));
    // Following a link works inside the window.
    first->Browser()->setSource(QUrl(QStringLiteral("support.html")));
    EXPECT_EQ(first->Browser()->documentTitle(), QStringLiteral("困ったときは"));
}

TEST_F(HelpFixture, StaysUsableAboveAModalDialogAndOutlivesIt)
{
    auto* dialog = new QDialog(&owner);
    dialog->setModal(true);
    dialog->show();
    ShowHelp(dialog, help::kOptions);
    QPointer<CHelpWindow> window = CHelpWindow::Current();
    ASSERT_TRUE(window);
    // Owned by the modal dialog, so that the dialog's modality does not block it.
    EXPECT_EQ(window->parentWidget(), dialog);
    EXPECT_TRUE(window->isWindow());
    // The dialog closes: the help passes to the window below and stays open.
    dialog->hide();
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Browser()->source().fileName(), QStringLiteral("options.html"));
    delete dialog;
    EXPECT_TRUE(window);
    // Asked for from another dialog, then from the main window again: it
    // moves over each time.
    dialog = new QDialog(&owner);
    ShowHelp(dialog, help::kBackup);
    EXPECT_EQ(window->parentWidget(), dialog);
    ShowHelp(&owner, help::kMainWindow);
    EXPECT_EQ(window->parentWidget(), &owner);
    delete dialog;
    EXPECT_TRUE(window);
    // A window without a window below: the help goes with it, and a new
    // one is made next time.
    QWidget* lone = new QWidget;
    ShowHelp(lone, help::kBackup);
    window = CHelpWindow::Current();
    delete lone;
    EXPECT_FALSE(window);
    EXPECT_EQ(CHelpWindow::Current(), nullptr);
}

} // namespace
} // namespace morvane
