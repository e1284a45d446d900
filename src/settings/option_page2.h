#pragma once
// "オプション２": the two folder colour thresholds and the external file
// manager that takes the place of the built-in file list window.
// Interface thread only.
#include "settings/option_values.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace morvane {

class COptionPage2 : public QWidget {
    Q_OBJECT
public:
    explicit COptionPage2(const OptionValues& values, QWidget* parent = nullptr);

    // Puts the controls into `values`; false (after the refusal message) when
    // a number field holds no number, whose field then has the focus.
    bool Save(OptionValues& values);

    // Picks the file manager program: (title, start folder) -> chosen file or
    // empty. Default: a file dialog that lists executable files.
    using ProgramChooser = std::function<QString(const QString& title, const QString& folder)>;
    void SetProgramChooser(ProgramChooser chooser) { m_chooseProgram = std::move(chooser); }

    QLineEdit* Level1() const { return m_level1; }
    QLineEdit* Level2() const { return m_level2; }
    QLineEdit* ExtFiler() const { return m_extFiler; }
    QPushButton* BrowseButton() const { return m_browse; }

private:
    void Browse();

    ProgramChooser m_chooseProgram;
    QLineEdit* m_level1;
    QLineEdit* m_level2;
    QLineEdit* m_extFiler;
    QPushButton* m_browse;
};

} // namespace morvane
