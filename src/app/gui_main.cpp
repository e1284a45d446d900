#include "app/gui_main.h"

#include "frame/main_frame.h"
#include "platform/profile_store.h"
#include "platform/volumes.h"
#include "views/tree_images.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace morvane {

namespace {

// Qt's own dialogs (file dialogs, message box buttons, colour and font
// dialogs) in Japanese.
void InstallJapaneseTranslations(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QStringLiteral("/usr/share/qt6/translations")};
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_ja"), folder)) {
            app.installTranslator(translator);
            return;
        }
    }
    delete translator;
}

// The desktop's font, with a Japanese gothic font for what it lacks.
void ChooseFonts(QApplication& app)
{
    const QStringList families = QFontDatabase::families();
    for (const char* name : {"IPAPGothic", "IPAGothic"}) {
        const QString family = QString::fromLatin1(name);
        if (families.contains(family)) {
            QFont font = app.font();
            font.setFamilies({font.family(), family});
            app.setFont(font);
            return;
        }
    }
}

} // namespace

int RunGui(int argc, char** argv, const std::string& startPath)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    QApplication::setOrganizationName(QStringLiteral("Brenak Soft"));
    QApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION_STRING));
    QApplication::setWindowIcon(AppIcon());
    // Ties the windows to the installed menu entry (Wayland's app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.morvane.Morvane"));
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    InstallJapaneseTranslations(app);
    ChooseFonts(app);

    // Read once before the window exists, written once at exit.
    Settings settings = LoadSettings();
    int status = 0;
    {
        CMainFrame frame(settings, ListSystemVolumes());
        frame.show();
        frame.StartUp(startPath);
        status = app.exec();
        frame.StoreState();
    }
    if (!SaveSettings(settings)) {
        QMessageBox::warning(nullptr, QStringLiteral("Morvane"),
                             QStringLiteral("設定を保存できませんでした: %1")
                                 .arg(QString::fromStdString(SettingsFilePath())));
    }
    return status;
}

} // namespace morvane
