#pragma once
// The small up/down arrows beside a number field: they read the field,
// step by one within their range and write the number back, and the arrow
// keys in the field do the same. A number typed beyond the range stays as
// typed until an arrow is used.
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace morvane {

class CUpDown : public QWidget {
    Q_OBJECT
public:
    CUpDown(QLineEdit* buddy, int lower, int upper, QWidget* parent = nullptr);
    void Step(int delta);
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* m_buddy;
    int m_lower;
    int m_upper;
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace morvane
