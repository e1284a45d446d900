#pragma once
// The About box: the program's name and version, and two ways into the help.
#include <QDialog>

class QLabel;
class QPushButton;

namespace morvane {

class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
    // "Morvane Version " followed by "%d.%02d" of the major and the patch
    // numbers of the compiled-in version; the bare text when none is known.
    static QString VersionText();
    QString VersionLabelText() const;
    // The two buttons that lead to the help: its contents and its support page.
    QPushButton* ContentsButton() const { return m_contents; }
    QPushButton* SupportButton() const { return m_support; }

private:
    QLabel* m_version;
    QPushButton* m_contents;
    QPushButton* m_support;
};

} // namespace morvane
