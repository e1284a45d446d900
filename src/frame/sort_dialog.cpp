#include "frame/sort_dialog.h"

#include "views/view_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace morvane {

CSortDialog::CSortDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Morvane"));
    setModal(false);
    auto* title = new QLabel(QStringLiteral("ｿｰﾄ中です"), this);
    title->setAlignment(Qt::AlignCenter);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_label);
    m_clock.start();
}

void CSortDialog::SetFolder(std::string_view label)
{
    if (m_clock.elapsed() < 50 && !m_label->text().isEmpty())
        return;
    m_clock.restart();
    m_label->setText(DisplayText(label));
    m_label->repaint();
}

} // namespace morvane
