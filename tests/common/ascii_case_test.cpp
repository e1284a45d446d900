#include "common/ascii_case.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(AsciiCase, OnlyAsciiLettersChange)
{
    struct Case {
        unsigned char in, lower, upper;
    } const cases[] = {
        {'A', 'a', 'A'}, {'Z', 'z', 'Z'}, {'a', 'a', 'A'}, {'z', 'z', 'Z'},
        {'@', '@', '@'}, {'[', '[', '['}, {'`', '`', '`'}, {'{', '{', '{'}, // the neighbours of the letter ranges
        {'_', '_', '_'}, {'0', '0', '0'},
        {0xC3, 0xC3, 0xC3}, {0xC9, 0xC9, 0xC9}, {0xE9, 0xE9, 0xE9}, // Latin-1 letters and UTF-8 bytes
        {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsciiLower(c.in), c.lower) << int(c.in);
        EXPECT_EQ(AsciiUpper(c.in), c.upper) << int(c.in);
        EXPECT_EQ(AsciiLower(char(c.in)), char(c.lower)) << int(c.in);
        EXPECT_EQ(AsciiUpper(char(c.in)), char(c.upper)) << int(c.in);
    }
}

TEST(AsciiCase, CompareFoldsToLowerCase)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } const cases[] = {
        {"abc", "ABC", 0},
        {"Photos", "photos", 0},
        {"", "", 0},
        {"", "a", -1},
        {"ab", "ABC", -1}, // a string before its extensions
        {"b", "A", 1},
        {"Z", "a", 1},     // 'z' after 'a', though 'Z' (0x5A) < 'a' (0x61) as bytes
        {"a_", "aB", -1},  // '_' (0x5F) before 'b' (0x62): lower-case folding
        {"_", "A", -1},
        {"[", "a", -1},    // 0x5B before 0x61
        {"~", "z", 1},     // 0x7E after 0x7A
        {"\xc3\xa9", "\xc3\x89", 1}, // é and É are different bytes: 0xA9 > 0x89
        {"\xff", "a", 1},  // bytes compare unsigned
        {"a\0b", "a", 0},  // C strings here: the part before the NUL
    };
    for (const Case& c : cases) {
        const int r = CompareAsciiNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
        const int back = CompareAsciiNoCase(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " / " << c.a;
    }
}

TEST(AsciiCase, EqualsAndPrefix)
{
    EXPECT_TRUE(EqualsAsciiNoCase("SMB://Server", "smb://server"));
    EXPECT_FALSE(EqualsAsciiNoCase("smb", "smb:"));
    EXPECT_FALSE(EqualsAsciiNoCase("\xc3\xa9", "\xc3\x89"));
    EXPECT_TRUE(EqualsAsciiNoCase(std::string_view("a\0B", 3), std::string_view("A\0b", 3)));
    EXPECT_FALSE(EqualsAsciiNoCase(std::string_view("a\0B", 3), std::string_view("a\0C", 3)));

    EXPECT_TRUE(StartsWithAsciiNoCase("FILE:///tmp", "file://"));
    EXPECT_TRUE(StartsWithAsciiNoCase("file://", "FILE://"));
    EXPECT_TRUE(StartsWithAsciiNoCase("anything", ""));
    EXPECT_FALSE(StartsWithAsciiNoCase("file:/", "file://"));
    EXPECT_FALSE(StartsWithAsciiNoCase("fila://", "file://"));
}

} // namespace
} // namespace morvane
