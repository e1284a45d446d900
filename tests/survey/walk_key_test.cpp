#include "survey/walk_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace morvane {
namespace {

using Chain = std::vector<std::uint32_t>; // ordinals from the top down

WalkKey KeyOf(const Chain& chain)
{
    WalkKey k;
    for (std::uint32_t ordinal : chain)
        k = k.Child(ordinal);
    return k;
}

// The walk's order: an ancestor first, then its subfolders by ordinal.
int WalkOrder(const Chain& a, const Chain& b)
{
    if (a == b)
        return 0;
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1 : 1;
}

TEST(WalkKey, OrdersFoldersAsTheWalkDoes)
{
    // Ordinals on both sides of every change of length, and chains long
    // enough to be cut short.
    const std::uint32_t ordinals[] = {0, 1, 126, 127, 128, 16510, 16511, 16512, 2113662, 2113663, 2113664,
                                      4294967294u, 4294967295u};
    std::vector<Chain> chains{{}};
    for (std::uint32_t x : ordinals) {
        chains.push_back({x});
        for (std::uint32_t y : {0u, 127u, 128u, 16511u, 16512u, 4294967295u})
            chains.push_back({x, y});
    }
    chains.push_back(Chain(15, 3));
    chains.push_back(Chain(16, 3));
    chains.push_back(Chain(17, 3));
    chains.push_back(Chain(40, 3));
    Chain cut(16, 3);
    cut.push_back(4);
    chains.push_back(cut);
    chains.push_back({5, 4294967295u, 4294967295u, 4294967295u, 0});
    chains.push_back({5, 4294967295u, 4294967295u, 4294967295u, 1});

    int undecided = 0;
    for (const Chain& a : chains) {
        for (const Chain& b : chains) {
            const int expected = WalkOrder(a, b);
            const int got = WalkKey::Compare(KeyOf(a), KeyOf(b));
            if (got == 2) {
                // Only where both kept starts are equal and one was cut short.
                EXPECT_FALSE(KeyOf(a).whole && KeyOf(b).whole);
                ++undecided;
                continue;
            }
            EXPECT_EQ(got, expected) << a.size() << " folders deep against " << b.size();
        }
    }
    // Chains of 16 and more 1-byte ordinals share their kept starts.
    EXPECT_GT(undecided, 0);
}

TEST(WalkKey, KeepsSixteenBytes)
{
    EXPECT_TRUE(KeyOf(Chain(16, 0)).whole);
    EXPECT_FALSE(KeyOf(Chain(17, 0)).whole);
    EXPECT_TRUE(KeyOf(Chain(3, 4294967295u)).whole);  // 15 bytes
    EXPECT_FALSE(KeyOf(Chain(4, 4294967295u)).whole); // 20 bytes
    EXPECT_EQ(KeyOf({128}).length, 2);
    EXPECT_EQ(KeyOf({16512}).length, 3);
    EXPECT_EQ(KeyOf({2113664}).length, 5);
}

} // namespace
} // namespace morvane
