#include "settings/option_sheet.h"

#include "app/help_window.h"
#include "settings/option_page1.h"
#include "settings/option_page2.h"

#include <QDialogButtonBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace morvane {

COptionSheet1::COptionSheet1(const OptionValues& values, QWidget* parent) : QDialog(parent), m_values(values)
{
    setWindowTitle(QStringLiteral("オプションプロパティ"));
    m_values.treeFontChanged = false;
    m_values.toolBarFontChanged = false;
    m_tabs = new QTabWidget(this);
    m_page1 = new COptionPage1(m_values, m_tabs);
    m_page2 = new COptionPage2(m_values, m_tabs);
    m_tabs->addTab(m_page1, QStringLiteral("オプション"));
    m_tabs->addTab(m_page2, QStringLiteral("オプション２"));
    // Leaving a page takes its numbers; one that holds no number keeps the page.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == m_shownPage)
            return;
        const int left = m_shownPage;
        if (!SavePage(left)) {
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(left);
            return;
        }
        m_shownPage = index;
    });

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("ﾍﾙﾌﾟ"), QDialogButtonBox::HelpRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionSheet1::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { ShowHelp(this, help::kOptions); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { ShowHelp(this, help::kOptions); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool COptionSheet1::SavePage(int index)
{
    return index == 0 ? m_page1->Save(m_values) : m_page2->Save(m_values);
}

void COptionSheet1::accept()
{
    // The page on show first, then the other, which shows itself when it refuses.
    const int shown = m_tabs->currentIndex();
    for (int index : {shown, 1 - shown}) {
        if (!SavePage(index)) {
            if (index != shown) {
                const QSignalBlocker block(m_tabs);
                m_tabs->setCurrentIndex(index);
                m_shownPage = index;
            }
            return;
        }
    }
    QDialog::accept();
}

} // namespace morvane
