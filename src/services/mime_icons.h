#pragma once
// File icons from the shared MIME database and the icon theme: the type of
// a name by its extension (QMimeDatabase), then the theme icon of the type,
// then its generic icon, then a generic document. Desktop entries show the
// icon they name; executables without a type of their own the program icon.
// Icons are cached per type and per extension, so a folder of 100,000 files
// costs one look-up per type. Interface thread only.
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <cstdint>
#include <string>

namespace morvane {

class CMimeIcons {
public:
    CMimeIcons();

    // `fileName` is the entry's name, `fullPath` its path (bytes), `mode`
    // its st_mode (links not followed).
    QIcon FileIcon(const std::string& fileName, const std::string& fullPath, std::uint32_t mode);
    // The icon theme icon of a MIME type name ("text/plain"), or the generic one.
    QIcon TypeIcon(const QString& mimeName);
    QIcon GenericIcon();

    // Makes sure a theme is searched where the system keeps its icons, also
    // under platforms that set none (offscreen). Called by the constructor.
    static void PrepareTheme();

private:
    QIcon DesktopEntryIcon(const std::string& fullPath);

    QMimeDatabase m_db;
    QHash<QByteArray, QString> m_byKey; // lower-cased extension, or "/" + whole name: MIME type name
    QHash<QString, QIcon> m_byType;    // MIME type name
    QIcon m_generic;
};

} // namespace morvane
