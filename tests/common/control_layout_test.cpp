#include "common/control_layout.h"

#include <gtest/gtest.h>

#include <map>

namespace morvane {

// Readable failures.
void PrintTo(const LayoutRect& r, std::ostream* os)
{
    *os << '{' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '}';
}

namespace {

TEST(ControlLayoutPlace, Table)
{
    const LayoutRect k{0, 0, 440, 250};
    const struct {
        const char* what;
        std::uint32_t flags;
        LayoutRect current, registered, client, initial, expected;
    } cases[] = {
        {"stretch right and bottom: 100 wider, 50 taller", 0xC,
         {10, 20, 210, 120}, {10, 20, 210, 120}, {0, 0, 500, 350}, {0, 0, 400, 300}, {10, 20, 310, 170}},
        {"left+bottom with kept size moves down only", 0x30009,
         {150, 260, 230, 284}, {150, 260, 230, 284}, {0, 0, 500, 350}, {0, 0, 400, 300}, {150, 310, 230, 334}},
        {"list stretches both ways", 0xF,
         {7, 8, 433, 208}, {7, 8, 433, 208}, {0, 0, 540, 300}, k, {7, 8, 533, 258}},
        {"button centred, moves with the bottom", 0x30018,
         {187, 219, 262, 242}, {187, 219, 262, 242}, {0, 0, 541, 300}, k, {237, 269, 312, 292}},
        {"shrinking makes the list smaller than registered", 0xF,
         {7, 8, 433, 208}, {7, 8, 433, 208}, {0, 0, 340, 150}, k, {7, 8, 333, 108}},
        {"shrinking moves the centred button up and left", 0x30018,
         {187, 219, 262, 242}, {187, 219, 262, 242}, {0, 0, 339, 150}, k, {136, 119, 211, 142}},
        {"nothing clamps: edges cross", 0xF,
         {7, 8, 433, 208}, {7, 8, 433, 208}, {0, 0, 0, 0}, k, {7, 8, -7, -42}},
        {"no flags: stays where it is now", 0,
         {1, 2, 3, 4}, {10, 20, 30, 40}, {0, 0, 900, 900}, k, {1, 2, 3, 4}},
        {"left alone does not move or size", ANCHOR_LEFT | ANCHOR_TOP,
         {50, 60, 90, 100}, {10, 20, 50, 60}, {0, 0, 900, 900}, k, {50, 60, 90, 100}},
        {"left with kept width restores the width from the current left", ANCHOR_LEFT | ANCHOR_KEEPWIDTH,
         {50, 60, 70, 100}, {10, 20, 50, 60}, {0, 0, 900, 900}, k, {50, 60, 90, 100}},
        {"top with kept height restores the height from the current top", ANCHOR_TOP | ANCHOR_KEEPHEIGHT,
         {50, 60, 70, 65}, {10, 20, 50, 60}, {0, 0, 900, 900}, k, {50, 60, 70, 100}},
        {"right with kept width moves", ANCHOR_RIGHT | ANCHOR_KEEPWIDTH,
         {300, 10, 380, 30}, {300, 10, 380, 30}, {0, 0, 450, 250}, {0, 0, 400, 250}, {350, 10, 430, 30}},
        {"right without kept width stretches", ANCHOR_RIGHT,
         {300, 10, 380, 30}, {300, 10, 380, 30}, {0, 0, 450, 250}, {0, 0, 400, 250}, {300, 10, 430, 30}},
        {"bottom wins over top with kept height", ANCHOR_TOP | ANCHOR_BOTTOM | ANCHOR_KEEPHEIGHT,
         {0, 100, 10, 120}, {0, 100, 10, 120}, {0, 0, 10, 330}, {0, 0, 10, 300}, {0, 130, 10, 150}},
        {"centre halves round toward zero", ANCHOR_HCENTER,
         {10, 0, 20, 0}, {10, 0, 20, 0}, {-10, 0, 1, 0}, {-5, 0, 0, 0}, {8, 0, 18, 0}},
        {"vertical centre", ANCHOR_VCENTER,
         {0, 10, 0, 20}, {0, 10, 0, 20}, {0, 0, 0, 150}, {0, 0, 0, 101}, {0, 35, 0, 45}},
        {"client not at the origin", 0xC,
         {20, 20, 100, 100}, {20, 20, 100, 100}, {10, 10, 160, 90}, {10, 10, 110, 110}, {20, 20, 150, 80}},
        {"centre uses the registered place, not the current one", 0x30018,
         {0, 0, 5, 5}, {187, 219, 262, 242}, {0, 0, 440, 250}, k, {187, 219, 262, 242}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CControlLayout::Place(c.flags, c.current, c.registered, c.client, c.initial), c.expected)
            << c.what;
}

// A window with child controls in a fixed child order.
class FakeOwner : public CControlLayout::Host {
public:
    std::map<int, LayoutRect> rects;
    std::vector<int> order;
    LayoutRect client{0, 0, 400, 300};
    int moves = 0;

    void Add(int id, LayoutRect r)
    {
        rects[id] = r;
        order.push_back(id);
    }
    bool ControlRect(int id, LayoutRect& out) const override
    {
        auto it = rects.find(id);
        if (it == rects.end())
            return false;
        out = it->second;
        return true;
    }
    std::vector<int> ChildIds() const override { return order; }
    LayoutRect ClientRect() const override { return client; }
    void MoveControl(int id, const LayoutRect& r) override
    {
        rects[id] = r;
        ++moves;
    }
};

TEST(ControlLayout, RegisterAndReplace)
{
    FakeOwner owner;
    owner.Add(1031, {10, 20, 210, 120});  // group box
    owner.Add(1032, {15, 30, 205, 115});  // list
    owner.Add(1, {150, 260, 230, 284});   // button
    owner.Add(1040, {10, 290, 200, 300}); // hidden status line, registered
    owner.Add(7, {1, 1, 2, 2});           // never registered

    CControlLayout layout;
    EXPECT_FALSE(layout.Register(1031, 0xC)) << "no owner yet";
    layout.SetOwner(&owner);
    layout.SetInitialClientRect(owner.client);
    EXPECT_TRUE(layout.Register(1031, 0xC));
    EXPECT_TRUE(layout.Register(1032, 0xC));
    EXPECT_TRUE(layout.Register(1, 0x30009));
    EXPECT_TRUE(layout.Register(1040, 0x30009));
    EXPECT_FALSE(layout.Register(9999, 0xC)) << "the owner has no such control";
    EXPECT_EQ(layout.Count(), 4u);

    owner.client = {0, 0, 500, 350};
    layout.Replace();
    EXPECT_EQ(owner.rects[1031], (LayoutRect{10, 20, 310, 170}));
    EXPECT_EQ(owner.rects[1032], (LayoutRect{15, 30, 305, 165}));
    EXPECT_EQ(owner.rects[1], (LayoutRect{150, 310, 230, 334}));
    EXPECT_EQ(owner.rects[1040], (LayoutRect{10, 340, 200, 350}));
    EXPECT_EQ(owner.rects[7], (LayoutRect{1, 1, 2, 2}));
    EXPECT_EQ(owner.moves, 4);

    // Many resizes and back: no drift.
    for (int w : {401, 333, 999, 1, 402, 257}) {
        owner.client = {0, 0, w, w / 2};
        layout.Replace();
    }
    owner.client = {0, 0, 400, 300};
    layout.Replace();
    EXPECT_EQ(owner.rects[1031], (LayoutRect{10, 20, 210, 120}));
    EXPECT_EQ(owner.rects[1], (LayoutRect{150, 260, 230, 284}));

    layout.Reset();
    EXPECT_EQ(layout.Count(), 0u);
    owner.moves = 0;
    layout.Replace();
    EXPECT_EQ(owner.moves, 0) << "a reset layout has no owner";
}

TEST(ControlLayout, FirstRegistrationOfAnIdWins)
{
    FakeOwner owner;
    owner.Add(5, {100, 100, 150, 120});
    CControlLayout layout;
    layout.SetOwner(&owner);
    layout.SetInitialClientRect(owner.client);
    ASSERT_TRUE(layout.Register(5, ANCHOR_RIGHT | ANCHOR_KEEPWIDTH));
    ASSERT_TRUE(layout.Register(5, ANCHOR_BOTTOM | ANCHOR_KEEPHEIGHT));
    owner.client = {0, 0, 420, 330};
    layout.Replace();
    EXPECT_EQ(owner.rects[5], (LayoutRect{120, 100, 170, 120}));
    EXPECT_EQ(owner.moves, 1);
}

} // namespace
} // namespace morvane
