#include "frame/window_keys.h"

#include "frame/drive_bar.h"
#include "frame/folder_list_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace morvane {

CWindowKeys::CWindowKeys(QWidget* window, CDriveBar* bar, QWidget* tree)
    : QObject(window)
    , m_window(window)
    , m_bar(bar)
    , m_tree(tree)
{
    qApp->installEventFilter(this);
}

CWindowKeys::~CWindowKeys() { qApp->removeEventFilter(this); }

bool CWindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_window)
        return HandleKey(*static_cast<QKeyEvent*>(event));
    return false;
}

bool CWindowKeys::HandleKey(const QKeyEvent& event)
{
    QWidget* focus = QApplication::focusWidget();
    const auto has = [focus](QWidget* w) { return w && focus && (focus == w || w->isAncestorOf(focus)); };
    QWidget* list = m_bar->FolderList();
    QPushButton* start = m_bar->StartButton();
    const Qt::KeyboardModifiers mods = event.modifiers();
    if ((event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        if (has(list)) {
            if (m_tree)
                m_tree->setFocus(Qt::TabFocusReason);
        } else if (has(start)) {
            list->setFocus(Qt::TabFocusReason);
        } else {
            start->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && has(start)) {
        start->click();
        return true;
    }
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    if (text.size() == 1) {
        const QChar c = text[0];
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            const int index = m_bar->DriveIndexForLetter(c);
            if (index >= 0)
                m_bar->SelectDrive(index);
            return true; // used up even without such a volume
        }
    }
    return false;
}

} // namespace morvane
