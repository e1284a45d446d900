#include "app/help_window.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

// The pages live in a static library: make sure the linker keeps them.
static void InitHelpResources() { Q_INIT_RESOURCE(help); }

namespace morvane {

namespace {

const QString kContentsPage = QStringLiteral("index.html");

// The one help window; a QPointer because its owner may delete it.
QPointer<CHelpWindow>& HelpWindowSlot()
{
    static QPointer<CHelpWindow> window;
    return window;
}

CHelpWindow* HelpWindowFor(QWidget* parent)
{
    QWidget* owner = parent ? parent->window() : nullptr;
    QPointer<CHelpWindow>& slot = HelpWindowSlot();
    if (!slot)
        slot = new CHelpWindow(owner);
    else
        slot->MoveTo(owner);
    return slot;
}

} // namespace

QUrl HelpPageUrl(const QString& page)
{
    return QUrl(QStringLiteral("qrc:/help/") + (page.isEmpty() ? kContentsPage : page));
}

QUrl HelpTopicUrl(int context)
{
    switch (context) {
    case help::kMainWindow: return HelpPageUrl(QStringLiteral("main.html"));
    case help::kOptions: return HelpPageUrl(QStringLiteral("options.html"));
    case help::kBackup: return HelpPageUrl(QStringLiteral("backup.html"));
    default: return HelpPageUrl(kContentsPage);
    }
}

CHelpWindow::CHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    InitHelpResources();
    if (parent)
        parent->installEventFilter(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Morvane ヘルプ"));

    m_browser = new QTextBrowser(this);
    m_browser->setOpenLinks(true);
    // Links to web addresses would need a browser; the pages have none.
    m_browser->setOpenExternalLinks(false);

    auto makeButton = [this](const QString& text) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    m_back = makeButton(QStringLiteral("戻る"));
    m_forward = makeButton(QStringLiteral("進む"));
    QToolButton* contents = makeButton(QStringLiteral("目次"));
    QToolButton* close = makeButton(QStringLiteral("閉じる"));
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(contents, &QToolButton::clicked, this, [this] { ShowPage(HelpPageUrl({})); });
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Morvane ヘルプ") : QStringLiteral("Morvane ヘルプ - ") + title);
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addWidget(contents);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);

    // About 40 by 30 lines of text, never more than the screen.
    const QFontMetrics fm(font());
    QSize size(fm.horizontalAdvance(QLatin1Char('M')) * 60, fm.lineSpacing() * 34);
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableSize() * 9 / 10);
    resize(size);
}

void CHelpWindow::ShowPage(const QUrl& url)
{
    if (m_browser->source() == url)
        m_browser->scrollToAnchor(url.fragment());
    else
        m_browser->setSource(url);
}

CHelpWindow* CHelpWindow::Current() { return HelpWindowSlot(); }

void CHelpWindow::MoveTo(QWidget* owner)
{
    if (parentWidget() == owner)
        return;
    // Re-parenting keeps the history and the place on the screen.
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    const QRect geometry = this->geometry();
    const bool shown = isVisible();
    setParent(owner, Qt::Window);
    setGeometry(geometry);
    if (owner)
        owner->installEventFilter(this);
    if (shown)
        show();
}

bool CHelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A dialog that closes hands the help on to the window below it, so
    // that the page stays open after the dialog.
    if (watched == parentWidget() && event->type() == QEvent::Hide) {
        QWidget* below = parentWidget()->parentWidget();
        if (qobject_cast<QDialog*>(parentWidget()) && below) {
            MoveTo(below->window());
            show();
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
void OpenHelpAt(QWidget* parent, const QUrl& url)
{
    CHelpWindow* window = HelpWindowFor(parent);
    window->ShowPage(url);
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

void ShowHelpPage(QWidget* parent, const QString& page) { OpenHelpAt(parent, HelpPageUrl(page)); }

void ShowHelp(QWidget* parent, int context) { OpenHelpAt(parent, HelpTopicUrl(context)); }

} // namespace morvane
