#pragma once
// Dialog templates in dialog units, laid out with the dialog's own font: one
// horizontal unit is a quarter of the font's average character width (the
// width of "A".."Z" and "a".."z" over 52, as the templates were measured),
// one vertical unit an eighth of its height. Interface thread only.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QWidget>

namespace morvane {

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font)
    {
        const QFontMetrics fm(font);
        static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        m_charWidth = (fm.horizontalAdvance(kLetters) + 26) / 52;
        m_charHeight = fm.height();
    }
    int X(int units) const { return (units * m_charWidth + 2) / 4; }
    int Y(int units) const { return (units * m_charHeight + 4) / 8; }
    // Edges converted, not sizes, so that controls that meet in the template
    // meet on the screen.
    QRect Rect(int x, int y, int w, int h) const
    {
        return QRect(QPoint(X(x), Y(y)), QPoint(X(x + w) - 1, Y(y + h) - 1));
    }
    QSize Size(int w, int h) const { return QSize(X(w), Y(h)); }
    void Place(QWidget* widget, int x, int y, int w, int h) const { widget->setGeometry(Rect(x, y, w, h)); }

private:
    int m_charWidth = 8;
    int m_charHeight = 16;
};

// Group boxes as the templates draw them: the title sits on the frame's top
// line, so that a control placed ten units below the box's top is inside it.
inline void UseTemplateGroupBoxes(QWidget* dialog)
{
    dialog->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"));
}

} // namespace morvane
