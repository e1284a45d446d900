#include "services/mime_icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <sys/stat.h>

namespace morvane {

void CMimeIcons::PrepareTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/icons"))) {
        paths << QStringLiteral("/usr/share/icons");
        QIcon::setThemeSearchPaths(paths);
    }
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor")) {
        for (const char* theme : {"Adwaita", "breeze", "gnome"}) {
            if (QDir(QStringLiteral("/usr/share/icons/") + QLatin1String(theme)).exists()) {
                QIcon::setThemeName(QLatin1String(theme));
                break;
            }
        }
    }
}

CMimeIcons::CMimeIcons()
{
    PrepareTheme();
}

QIcon CMimeIcons::GenericIcon()
{
    if (m_generic.isNull()) {
        m_generic = QIcon::fromTheme(QStringLiteral("text-x-generic"));
        if (m_generic.isNull())
            m_generic = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    }
    return m_generic;
}

QIcon CMimeIcons::TypeIcon(const QString& mimeName)
{
    auto it = m_byType.constFind(mimeName);
    if (it != m_byType.constEnd())
        return *it;
    const QMimeType type = m_db.mimeTypeForName(mimeName);
    QIcon icon;
    if (type.isValid()) {
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull())
        icon = GenericIcon();
    m_byType.insert(mimeName, icon);
    return icon;
}

QIcon CMimeIcons::DesktopEntryIcon(const std::string& fullPath)
{
    // The Icon= key of the [Desktop Entry] group: a theme name or a file.
    QFile file(QString::fromLocal8Bit(fullPath.c_str()));
    if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(4096).trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || !line.startsWith("Icon"))
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0 || line.left(eq).trimmed() != "Icon")
            continue;
        const QString name = QString::fromUtf8(line.mid(eq + 1).trimmed());
        if (name.startsWith(QLatin1Char('/')))
            return QFile::exists(name) ? QIcon(name) : QIcon();
        return QIcon::fromTheme(name);
    }
    return {};
}

QIcon CMimeIcons::FileIcon(const std::string& fileName, const std::string& fullPath, std::uint32_t mode)
{
    const auto dot = fileName.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    if (hasExt && S_ISREG(mode) && fileName.compare(dot, std::string::npos, ".desktop") == 0) {
        const QIcon own = DesktopEntryIcon(fullPath);
        if (!own.isNull())
            return own;
    }
    // Extension keys ignore case: a.TXT and b.txt share one look-up.
    QByteArray key = hasExt ? QByteArray(fileName.data() + dot, static_cast<int>(fileName.size() - dot)).toLower()
                            : "/" + QByteArray::fromStdString(fileName);
    if (!S_ISREG(mode)) // links, fifos, devices: their kind, not their name, decides
        key.prepend(QByteArray::number(mode & S_IFMT) + ':');
    QString mimeName;
    auto it = m_byKey.constFind(key);
    if (it != m_byKey.constEnd()) {
        mimeName = *it;
    } else {
        if (S_ISLNK(mode)) {
            mimeName = QStringLiteral("inode/symlink");
        } else if (!S_ISREG(mode)) {
            mimeName = S_ISFIFO(mode) ? QStringLiteral("inode/fifo")
                       : S_ISSOCK(mode) ? QStringLiteral("inode/socket")
                       : S_ISCHR(mode)  ? QStringLiteral("inode/chardevice")
                                        : QStringLiteral("inode/blockdevice");
        } else {
            mimeName = m_db.mimeTypeForFile(QString::fromUtf8(fileName.data(), static_cast<int>(fileName.size())),
                                            QMimeDatabase::MatchExtension)
                           .name();
        }
        m_byKey.insert(key, mimeName);
    }
    // A file without a type of its own that can be run shows as a program.
    if (S_ISREG(mode) && (mode & 0111) && mimeName == QStringLiteral("application/octet-stream"))
        mimeName = QStringLiteral("application/x-executable");
    return TypeIcon(mimeName);
}

} // namespace morvane
