#pragma once
// CControlLayout over the direct child widgets of one window: a resizable
// dialog anchors its list and buttons once, then calls Relayout() from its
// resizeEvent. The anchored widgets must not be under a QLayout.
#include "common/control_layout.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace morvane {

class CAnchoredWidgets : public CControlLayout::Host {
public:
    // `owner` outlives this object (it is usually a member of the owner).
    explicit CAnchoredWidgets(QWidget* owner);
    CAnchoredWidgets(const CAnchoredWidgets&) = delete; // the layout points back at this object
    CAnchoredWidgets& operator=(const CAnchoredWidgets&) = delete;

    // Takes the owner's client rectangle as the initial one. Call once the
    // children have their first geometry, before Anchor().
    void Start();
    // Anchors a direct child of the owner with ANCHOR_* flags; false when
    // the widget is not a direct child.
    bool Anchor(QWidget* child, std::uint32_t flags);
    // Re-places the anchored children; does nothing while the owner is
    // minimised or has no area.
    void Relayout();

    bool ControlRect(int id, LayoutRect& out) const override;
    std::vector<int> ChildIds() const override;
    LayoutRect ClientRect() const override;
    void MoveControl(int id, const LayoutRect& rect) override;

private:
    QWidget* WidgetOf(int id) const;

    QWidget* m_owner;
    CControlLayout m_layout;
    std::vector<QPointer<QWidget>> m_widgets; // id k + 1 is m_widgets[k]
};

} // namespace morvane
