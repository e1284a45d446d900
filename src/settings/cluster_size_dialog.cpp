#include "settings/cluster_size_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

std::uint32_t CClusterSizeDialog::SizeForIndex(int index)
{
    if (index < 1 || index > 7)
        return 0;
    return 512u << (index - 1);
}

CClusterSizeDialog::CClusterSizeDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("クラスタサイズを変えてシミュレート"));
    auto* prompt = new QLabel(QStringLiteral("クラスタサイズを指定してください。"), this);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->addItem(QStringLiteral("シミュレートしない"));
    for (int i = 1; i <= 7; ++i)
        m_list->addItem(QStringLiteral("%1 byte").arg(SizeForIndex(i), 5)); // ten characters, right-aligned
    m_list->setCurrentRow(0);
    QFont mono = m_list->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("monospace")});
    m_list->setFont(mono);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CClusterSizeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CClusterSizeDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

void CClusterSizeDialog::accept()
{
    m_result = SizeForIndex(m_list->currentRow());
    QDialog::accept();
}

} // namespace morvane
