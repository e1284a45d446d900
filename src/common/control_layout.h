#pragma once
// Anchoring of a resizable window's controls: each registered control keeps
// its distance to chosen edges of the owner's client area, stretches with it
// or stays centred, horizontally and vertically independently.
//
// Qt-free: the owner is reached through CControlLayout::Host, which an
// interface window implements over its widgets (see views/anchored_widgets.h).
// Positions are always computed from the rectangle at registration and the
// change of the client area since then, so repeated resizing never drifts.
// Integer pixels; not thread-safe (the interface thread owns it).
#include <cstdint>
#include <vector>

namespace morvane {

struct LayoutRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const LayoutRect&) const = default;
};

enum AnchorFlag : std::uint32_t {
    ANCHOR_LEFT = 0x1,        // with ANCHOR_KEEPWIDTH: keep the width from the current left edge
    ANCHOR_TOP = 0x2,         // with ANCHOR_KEEPHEIGHT: keep the height from the current top edge
    ANCHOR_RIGHT = 0x4,       // keep the right edge's distance to the client's right edge
    ANCHOR_BOTTOM = 0x8,      // keep the bottom edge's distance to the client's bottom edge
    ANCHOR_HCENTER = 0x10,    // keep the horizontal offset from the client's centre
    ANCHOR_VCENTER = 0x20,    // keep the vertical offset from the client's centre
    ANCHOR_KEEPWIDTH = 0x10000,  // a right-anchored control moves instead of stretching
    ANCHOR_KEEPHEIGHT = 0x20000, // a bottom-anchored control moves instead of stretching
};

class CControlLayout {
public:
    // What the layout needs of its owner window.
    class Host {
    public:
        virtual ~Host() = default;
        // The control's rectangle in the owner's client coordinates; false
        // when the owner has no control with that id.
        virtual bool ControlRect(int id, LayoutRect& out) const = 0;
        // Ids of the owner's child controls in the owner's child order.
        virtual std::vector<int> ChildIds() const = 0;
        // The owner's current client rectangle.
        virtual LayoutRect ClientRect() const = 0;
        virtual void MoveControl(int id, const LayoutRect& rect) = 0;
    };

    CControlLayout() { Reset(); }

    // No owner, an empty initial client rectangle, nothing registered.
    void Reset();
    // The host must outlive the layout or be replaced by another SetOwner/Reset.
    void SetOwner(Host* owner) { m_owner = owner; }
    void SetInitialClientRect(const LayoutRect& rect) { m_initial = rect; }
    // Records the control's current rectangle with its flags; false (nothing
    // added) without an owner or when the owner lacks the control.
    bool Register(int id, std::uint32_t flags);
    // Moves every registered child to its place for the current client size.
    // A child that was not registered is left alone; with an id registered
    // twice the first registration wins.
    void Replace();

    std::size_t Count() const { return m_ids.size(); }

    // The arithmetic of one control: `current` its rectangle now, `registered`
    // at registration, `client` the client rectangle now, `initial` at
    // registration. Edges whose flags are not set stay where they are now.
    static LayoutRect Place(std::uint32_t flags, const LayoutRect& current,
                            const LayoutRect& registered, const LayoutRect& client,
                            const LayoutRect& initial);

private:
    Host* m_owner = nullptr;
    LayoutRect m_initial;
    // Parallel arrays: entry k belongs to the k-th registration.
    std::vector<LayoutRect> m_rects;
    std::vector<int> m_ids;
    std::vector<std::uint32_t> m_flags;
};

} // namespace morvane
