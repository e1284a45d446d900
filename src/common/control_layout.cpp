#include "common/control_layout.h"

namespace morvane {

void CControlLayout::Reset()
{
    m_owner = nullptr;
    m_initial = LayoutRect{};
    m_rects.clear();
    m_ids.clear();
    m_flags.clear();
}

bool CControlLayout::Register(int id, std::uint32_t flags)
{
    LayoutRect rect;
    if (!m_owner || !m_owner->ControlRect(id, rect))
        return false;
    m_rects.push_back(rect);
    m_ids.push_back(id);
    m_flags.push_back(flags);
    return true;
}

LayoutRect CControlLayout::Place(std::uint32_t flags, const LayoutRect& current,
                                 const LayoutRect& o, const LayoutRect& c, const LayoutRect& k)
{
    // 64-bit intermediates: sums of two 32-bit edges must not overflow.
    LayoutRect n = current;
    const std::int32_t width = o.right - o.left;
    const std::int32_t height = o.bottom - o.top;

    if ((flags & ANCHOR_LEFT) && (flags & ANCHOR_KEEPWIDTH))
        n.right = n.left + width;
    if (flags & ANCHOR_RIGHT) {
        n.right = static_cast<std::int32_t>(std::int64_t{o.right} + c.right - k.right);
        if (flags & ANCHOR_KEEPWIDTH)
            n.left = n.right - width;
    }
    if (flags & ANCHOR_HCENTER) {
        // Each halving rounds toward zero, as integer division does.
        const std::int64_t d = (std::int64_t{c.left} + c.right) / 2 - (std::int64_t{k.right} + k.left) / 2;
        n.left = static_cast<std::int32_t>(o.left + d);
        n.right = static_cast<std::int32_t>(o.right + d);
    }

    if ((flags & ANCHOR_TOP) && (flags & ANCHOR_KEEPHEIGHT))
        n.bottom = n.top + height;
    if (flags & ANCHOR_BOTTOM) {
        n.bottom = static_cast<std::int32_t>(std::int64_t{o.bottom} + c.bottom - k.bottom);
        if (flags & ANCHOR_KEEPHEIGHT)
            n.top = n.bottom - height;
    }
    if (flags & ANCHOR_VCENTER) {
        const std::int64_t d = (std::int64_t{c.top} + c.bottom) / 2 - (std::int64_t{k.bottom} + k.top) / 2;
        n.top = static_cast<std::int32_t>(o.top + d);
        n.bottom = static_cast<std::int32_t>(o.bottom + d);
    }
    return n;
}

void CControlLayout::Replace()
{
    if (!m_owner)
        return;
    const LayoutRect client = m_owner->ClientRect();
    for (int id : m_owner->ChildIds()) {
        std::size_t k = 0;
        while (k < m_ids.size() && m_ids[k] != id)
            ++k;
        if (k == m_ids.size())
            continue;
        LayoutRect current;
        if (!m_owner->ControlRect(id, current))
            continue;
        m_owner->MoveControl(id, Place(m_flags[k], current, m_rects[k], client, m_initial));
    }
}

} // namespace morvane
