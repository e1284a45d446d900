#pragma once
// The keys of the main window that belong to no single child: Tab cycles
// folder list -> tree -> START -> folder list (Shift+Tab too: the cycle has
// one direction), Enter on START starts the survey, and a letter selects the
// first volume whose button label begins with it. Interface thread only.
#include <QObject>

class QKeyEvent;
class QWidget;

namespace morvane {

class CDriveBar;

class CWindowKeys : public QObject {
    Q_OBJECT
public:
    // Watches the key presses of every widget in `window` before the focused
    // widget gets them (an application event filter, removed when this goes).
    // `bar` and `tree` belong to `window`; `window` owns this object or
    // outlives it.
    CWindowKeys(QWidget* window, CDriveBar* bar, QWidget* tree);
    ~CWindowKeys() override;

    // The rule for one key press; true when the key was used up.
    bool HandleKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    CDriveBar* m_bar;
    QWidget* m_tree;
};

} // namespace morvane
