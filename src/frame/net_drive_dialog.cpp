#include "frame/net_drive_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

CNetDriveDialog::CNetDriveDialog(QWidget* parent)
    : QDialog(parent)
    , m_edit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞの直接指定"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞ名を直接入力します"), this));
    layout->addWidget(new QLabel(QStringLiteral("入力例  //server/share"), this));
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    layout->addWidget(m_edit);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_edit->setFocus();
}

QString CNetDriveDialog::NetworkPath() const { return m_edit->text(); }

void CNetDriveDialog::SetNetworkPath(const QString& path) { m_edit->setText(path); }

} // namespace morvane
