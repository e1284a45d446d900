#pragma once
// The About box: the program's name and version.
#include <QDialog>

class QLabel;

namespace morvane {

class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
    // "Morvane Version " followed by "%d.%02d" of the major and the patch
    // numbers of the compiled-in version; the bare text when none is known.
    static QString VersionText();
    QString versionLabelText() const;

private:
    QLabel* m_version;
};

} // namespace morvane
