#include "services/desktop_services.h"

#include "support/qt/url_catcher.h"
#include "support/temp_tree.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvane {
namespace {

using test::UrlCatcher;

TEST(DesktopServices, OpenPathHandsTheDesktopTheExactBytes)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    EXPECT_TRUE(OpenPath("/tmp/a b/\xe5\x86\x99\xe7\x9c\x9f/\xff.txt"));
    EXPECT_FALSE(OpenPath(""));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toEncoded(), QByteArray("file:///tmp/a%20b/%E5%86%99%E7%9C%9F/%FF.txt"));
}

TEST(DesktopServices, ClipboardTakesPlainText)
{
    CopyToClipboard(QStringLiteral("C:\\ﾃｽﾄ\n2 行目"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("C:\\ﾃｽﾄ\n2 行目"));
}

TEST(DesktopServices, StartProgramGivesThePathAsTheLastArgument)
{
    test::TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::MakeDirs(dir / "My Filer");
    const std::string program = dir / "My Filer/filer";
    test::WriteText(program, "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > '" + fifo + "'\n");
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    const std::string target = dir / "\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80 \xfe";
    QString message;
    ASSERT_TRUE(StartProgramOnPath("'" + program + "' --open", target, &message)) << message.toStdString();
    EXPECT_EQ(test::ReadFromFifo(fifo), "--open|" + target);
}

TEST(DesktopServices, StartProgramExplainsWhatWentWrong)
{
    const struct {
        const char* command;
        const char* inMessage;
    } cases[] = {
        {"'unterminated", "正しくありません"},
        {"   ", "正しくありません"},
        {"morvane-no-such-filer --x", "morvane-no-such-filer を起動できませんでした"},
    };
    for (const auto& c : cases) {
        QString message;
        EXPECT_FALSE(StartProgramOnPath(c.command, "/tmp", &message)) << c.command;
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.inMessage))) << message.toStdString();
    }
}

} // namespace
} // namespace morvane

