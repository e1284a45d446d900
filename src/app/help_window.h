#pragma once
// Morvane's own help: Japanese pages compiled into the program, shown in a
// window of their own (no browser needed). One help window at a time; it
// belongs to the window that last asked for it, so that it stays usable
// above a modal dialog and goes away with its owner. Interface thread only.
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace morvane {

// Help contexts: where "ヘルプ", F1 and the help buttons open the pages.
namespace help {
inline constexpr int kMainWindow = 1;
inline constexpr int kOptions = 2;
inline constexpr int kBackup = 3;
} // namespace help

// The page of a context; an unknown context gives the contents page.
QUrl HelpTopicUrl(int context);
// A named page ("support.html"); the contents page for an empty name.
QUrl HelpPageUrl(const QString& page);

class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);
    void ShowPage(const QUrl& url);
    QTextBrowser* Browser() const { return m_browser; }
    // The help window that is open now, or null.
    static CHelpWindow* Current();
    // Makes `owner`'s window the one the help belongs to (null: none).
    void MoveTo(QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextBrowser* m_browser;
    QToolButton* m_back;
    QToolButton* m_forward;
};

// Opens the help at the topic of `context` (see namespace help), above
// `parent`'s window.
void ShowHelp(QWidget* parent, int context);
// Opens the help at one page (the About box's buttons).
void ShowHelpPage(QWidget* parent, const QString& page);

} // namespace morvane
