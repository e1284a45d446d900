#include "frame/progress_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

CProgressDialog::CProgressDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Morvane"));
    setModal(false);
    // The layout of the 187 x 75 dialog-unit template, converted with the
    // font's average character width (x / 4) and height (y / 8).
    const QFontMetrics fm(font());
    const int du_x = fm.averageCharWidth();
    const int du_y = fm.height();
    setMinimumSize(187 * du_x / 4, 75 * du_y / 8);

    auto* title = new QLabel(QStringLiteral("検索しています"), this);
    title->setAlignment(Qt::AlignCenter);
    m_folder = new QLabel(this);
    m_folder->setAlignment(Qt::AlignCenter);
    m_folder->setMinimumHeight(20 * du_y / 8);
    m_folder->setFixedWidth(173 * du_x / 4);
    m_folder->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(135 * du_x / 4);
    m_bar->setVisible(false); // shown once the survey reports a percentage
    m_abort = new QPushButton(QStringLiteral("中断"), this);
    m_abort->setAutoDefault(false);
    connect(m_abort, &QPushButton::clicked, this, &CProgressDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_folder, 0, Qt::AlignHCenter);
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_abort);
    row->addStretch();
    layout->addLayout(row);
}

void CProgressDialog::SetFolder(const QString& path)
{
    m_fullFolder = path;
    // Long paths keep their start and end.
    m_folder->setText(m_folder->fontMetrics().elidedText(path, Qt::ElideMiddle, m_folder->width()));
}

QString CProgressDialog::FolderText() const { return m_fullFolder; }

void CProgressDialog::SetPercent(int percent)
{
    if (percent < 0) {
        m_bar->setVisible(false);
        return;
    }
    m_bar->setVisible(true);
    m_bar->setValue(qBound(0, percent, 100));
}

void CProgressDialog::reject() { emit AbortRequested(); }

void CProgressDialog::closeEvent(QCloseEvent* event)
{
    emit AbortRequested();
    event->ignore();
}

} // namespace morvane
