#include "services/desktop_services.h"

#include "platform/process_start.h"

#include <QByteArray>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <cstring>

namespace morvane {

bool OpenPath(const std::string& path)
{
    if (path.empty())
        return false;
    // Percent-encoded from the bytes: a name that is not valid UTF-8 keeps them.
    return QDesktopServices::openUrl(QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/")));
}

bool StartProgramOnPath(const std::string& commandLine, const std::string& path, QString* message)
{
    auto words = SplitCommandLine(commandLine);
    if (!words || words->empty()) {
        if (message)
            *message = QStringLiteral("起動するプログラムの指定が正しくありません: %1").arg(QString::fromStdString(commandLine));
        return false;
    }
    words->push_back(path);
    const int error = StartDetached(*words);
    if (error != 0) {
        if (message)
            *message = QStringLiteral("%1 を起動できませんでした（%2）。")
                           .arg(QString::fromStdString(words->front()), QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    return true;
}

void CopyToClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace morvane
