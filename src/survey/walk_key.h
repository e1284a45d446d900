#pragma once
// The place of a folder in a depth-first walk, as a short key.
//
// A folder's key is the chain of its ancestors' ordinals (each plus one, so
// that no byte is zero), each written in an order-keeping variable length: 1
// byte below 128, 2 bytes below 16,512, 3 below 2,113,664, else 5. Byte by
// byte, keys then compare as the walk orders the folders, an ancestor (a
// prefix, padded with zeros) before its subtree. Only the first 16 bytes are
// kept: most trees never need more, and where two kept starts are equal and
// one was cut short, Compare() cannot tell and the caller must look further.
#include <cstdint>

namespace morvane {

struct WalkKey {
    std::uint64_t bytes[2] = {0, 0}; // big-endian: byte 0 is the top byte of bytes[0]
    std::uint8_t length = 0;         // bytes used
    bool whole = true;               // nothing was cut off

    // The key of the subfolder at `ordinal` (0-based) of the folder with this key.
    WalkKey Child(std::uint32_t ordinal) const
    {
        WalkKey k = *this;
        const std::uint64_t v = std::uint64_t(ordinal) + 1;
        std::uint8_t code[5];
        int n;
        if (v < 0x80) {
            code[0] = static_cast<std::uint8_t>(v);
            n = 1;
        } else if (v < 0x80 + 0x4000) {
            const std::uint64_t w = v - 0x80;
            code[0] = static_cast<std::uint8_t>(0x80 | (w >> 8));
            code[1] = static_cast<std::uint8_t>(w);
            n = 2;
        } else if (v < 0x80 + 0x4000 + 0x200000) {
            const std::uint64_t w = v - 0x80 - 0x4000;
            code[0] = static_cast<std::uint8_t>(0xC0 | (w >> 16));
            code[1] = static_cast<std::uint8_t>(w >> 8);
            code[2] = static_cast<std::uint8_t>(w);
            n = 3;
        } else {
            const std::uint64_t w = v - 0x80 - 0x4000 - 0x200000; // below 2^32
            code[0] = 0xE0;
            for (int i = 0; i < 4; ++i)
                code[1 + i] = static_cast<std::uint8_t>(w >> (8 * (3 - i)));
            n = 5;
        }
        for (int i = 0; i < n; ++i) {
            if (k.length == 16) {
                k.whole = false;
                break;
            }
            const int at = k.length++;
            k.bytes[at / 8] |= std::uint64_t(code[i]) << (8 * (7 - at % 8));
        }
        return k;
    }

    // -1: `a` comes first, 1: `b` does, 0: the same folder. 2: cannot tell
    // from the kept bytes (both start alike and one was cut short).
    static int Compare(const WalkKey& a, const WalkKey& b)
    {
        if (a.bytes[0] != b.bytes[0])
            return a.bytes[0] < b.bytes[0] ? -1 : 1;
        if (a.bytes[1] != b.bytes[1])
            return a.bytes[1] < b.bytes[1] ? -1 : 1;
        return a.whole && b.whole ? 0 : 2;
    }
};

} // namespace morvane
