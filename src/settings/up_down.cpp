#include "settings/up_down.h"

#include "settings/option_values.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace morvane {

CUpDown::CUpDown(QLineEdit* buddy, int lower, int upper, QWidget* parent)
    : QWidget(parent), m_buddy(buddy), m_lower(lower), m_upper(upper)
{
    m_buddy->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_buddy->installEventFilter(this);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CUpDown::Step(int delta)
{
    // The position comes from the field; a number outside the range counts
    // as the nearest end of it.
    const std::optional<int> now = ParseFieldNumber(m_buddy->text(), true);
    const int from = std::clamp(now.value_or(m_lower), m_lower, m_upper);
    m_buddy->setText(QString::number(std::clamp(from + delta, m_lower, m_upper)));
}

bool CUpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CUpDown::resizeEvent(QResizeEvent*)
{
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

} // namespace morvane
