#include "frame/drive_info_dialog.h"

#include "views/tree_images.h"
#include "survey/morvane_doc.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

QStringList CDriveInfoDialog::Lines(const QString& driveLabel, const DriveGeometry& g)
{
    const bool known = g.sectorsPerCluster != 0;
    const auto value = [known](unsigned long long v) { return known ? QString::number(v) : QStringLiteral("????"); };
    return {driveLabel + QStringLiteral("ﾄﾞﾗｲﾌﾞの情報"),
            QStringLiteral("1ｸﾗｽﾀ当たりのｾｸﾀ数:") + value(g.sectorsPerCluster),
            QStringLiteral("1ｾｸﾀ当たりのﾊﾞｲﾄ数:") + value(g.bytesPerSector),
            QStringLiteral("使用可能ｸﾗｽﾀ数:") + value(g.freeClusters),
            QStringLiteral("全ｸﾗｽﾀ数:") + value(g.totalClusters)};
}

CDriveInfoDialog::CDriveInfoDialog(const QString& driveLabel, const DriveGeometry& geometry, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ドライブ情報"));
    const QStringList lines = Lines(driveLabel, geometry);
    auto* grid = new QGridLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(TreeIcon(kImageFixed).pixmap(QSize(32, 32), devicePixelRatioF()));
    grid->addWidget(icon, 0, 0, 5, 1, Qt::AlignTop);
    for (int i = 0; i < 5; ++i) {
        m_lines[i] = new QLabel(lines[i], this);
        m_lines[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(m_lines[i], i, 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

QString CDriveInfoDialog::LineText(int line) const { return m_lines[line]->text(); }

} // namespace morvane
