#include "views/anchored_widgets.h"

namespace morvane {

namespace {
LayoutRect ToLayout(const QRect& r)
{
    // QRect's right() is inclusive; the layout works with exclusive edges.
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}
} // namespace

CAnchoredWidgets::CAnchoredWidgets(QWidget* owner) : m_owner(owner)
{
    m_layout.SetOwner(this);
}

void CAnchoredWidgets::Start()
{
    m_layout.SetInitialClientRect(ClientRect());
}

bool CAnchoredWidgets::Anchor(QWidget* child, std::uint32_t flags)
{
    if (!child || child->parentWidget() != m_owner)
        return false;
    m_widgets.emplace_back(child);
    const bool ok = m_layout.Register(static_cast<int>(m_widgets.size()), flags);
    if (!ok)
        m_widgets.pop_back();
    return ok;
}

void CAnchoredWidgets::Relayout()
{
    if (m_owner->isMinimized() || m_owner->width() <= 0 || m_owner->height() <= 0)
        return;
    m_layout.Replace();
}

QWidget* CAnchoredWidgets::WidgetOf(int id) const
{
    if (id < 1 || static_cast<std::size_t>(id) > m_widgets.size())
        return nullptr;
    return m_widgets[static_cast<std::size_t>(id - 1)].data();
}

bool CAnchoredWidgets::ControlRect(int id, LayoutRect& out) const
{
    QWidget* w = WidgetOf(id);
    if (!w)
        return false;
    out = ToLayout(w->geometry());
    return true;
}

std::vector<int> CAnchoredWidgets::ChildIds() const
{
    std::vector<int> ids;
    for (QWidget* child : m_owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        for (std::size_t k = 0; k < m_widgets.size(); ++k)
            if (m_widgets[k] == child) {
                ids.push_back(static_cast<int>(k + 1));
                break; // anchored twice: the first anchoring counts
            }
    }
    return ids;
}

LayoutRect CAnchoredWidgets::ClientRect() const
{
    return ToLayout(m_owner->rect());
}

void CAnchoredWidgets::MoveControl(int id, const LayoutRect& r)
{
    if (QWidget* w = WidgetOf(id)) {
        w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        w->update();
    }
}

} // namespace morvane
