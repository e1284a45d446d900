#pragma once
// "オプションプロパティ": the modal sheet with the pages "オプション" and
// "オプション２", OK, Cancel and help, no Apply. The numbers are checked when
// a page is left and at OK; a field without a number keeps the sheet open.
// Interface thread only.
#include "settings/option_values.h"

#include <QDialog>

class QPushButton;
class QTabWidget;

namespace morvane {

class COptionPage1;
class COptionPage2;

class COptionSheet1 : public QDialog {
    Q_OBJECT
public:
    explicit COptionSheet1(const OptionValues& values, QWidget* parent = nullptr);

    // The values as OK took them; the starting values before that.
    const OptionValues& Values() const { return m_values; }
    COptionPage1* Page1() const { return m_page1; }
    COptionPage2* Page2() const { return m_page2; }
    QTabWidget* Tabs() const { return m_tabs; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* HelpButton() const { return m_help; }

    void accept() override;

private:
    bool SavePage(int index);

    OptionValues m_values;
    QTabWidget* m_tabs;
    COptionPage1* m_page1;
    COptionPage2* m_page2;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_help;
    int m_shownPage = 0;
};

} // namespace morvane
