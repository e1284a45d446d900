#include "common/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace morvane {
namespace {

TEST(GroupDigits, Table)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"0", "0"},
        {"7", "7"},
        {"999", "999"},
        {"1000", "1,000"},
        {"12345", "12,345"},
        {"123456", "123,456"},
        {"1234567", "1,234,567"},
        {"-1", "-1"},
        {"-100", "-100"},
        {"-1000", "-1,000"},
        {"-999999", "-999,999"},
        {"-1234567", "-1,234,567"},
        {"-", "-"},
        {"18446744073709551616", "18,446,744,073,709,551,616"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupDigits(c.in), c.out) << c.in;
}

TEST(FormatSize, WorkedExamplesAndEdges)
{
    const struct {
        double bytes;
        int unit;
        unsigned flags;
        const char* text;
    } cases[] = {
        // 1536 bytes
        {1536, 0, kNoGrouping, "1536"},
        {1536, 0, 0, "1,536"},
        {1536, 1, 0, "2K"},
        {1536, 2, 0, "2K"},
        {1536, 3, 0, "0M"},
        {1536, 4, 0, "0M"},
        // 123456789 bytes in every unit
        {123456789, 0, 0, "123,456,789"},
        {123456789, 1, 0, "123,457K"},
        {123456789, 2, 0, "120,563K"},
        {123456789, 3, 0, "123M"},
        {123456789, 4, 0, "118M"},
        {123456789, 0, kNoGrouping, "123456789"},
        {123456789, 1, kNoGrouping, "123457K"},
        {123456789, 2, kNoGrouping, "120563K"},
        // zero in every unit
        {0, 0, 0, "0"},
        {0, 1, 0, "0K"},
        {0, 2, 0, "0K"},
        {0, 3, 0, "0M"},
        {0, 4, 0, "0M"},
        // rounding to whole numbers
        {499, 1, 0, "0K"},
        {1600, 1, 0, "2K"},
        {1500, 1, 0, "2K"},
        {2500, 1, 0, "2K"}, // "%0.0f" rounds an exact half to even
        {1048576, 4, 0, "1M"},
        {1073741824, 2, 0, "1,048,576K"},
        {999999, 3, 0, "1M"},
        // other unit values behave as 0
        {1536, 5, 0, "1,536"},
        {1536, -1, 0, "1,536"},
        {1536, 99, kNoGrouping, "1536"},
        // sizes beyond 32 bits
        {5e12, 0, 0, "5,000,000,000,000"},
        {5e12, 3, 0, "5,000,000M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSize(c.bytes, c.unit, c.flags), c.text)
            << c.bytes << " in unit " << c.unit << " flags " << c.flags;
}

TEST(FormatSize, ScalesByTheReciprocal)
{
    // The product with the reciprocal and the quotient can round apart; the
    // shown figure follows the product.
    const double bytes = 123456789;
    EXPECT_EQ(FormatSize(bytes, 1, kNoGrouping), Sprintf("%0.0fK", bytes * 0.001));
    EXPECT_EQ(FormatSize(bytes, 4, kNoGrouping), Sprintf("%0.0fM", bytes * 0.00000095367431640625));
}

std::string Fixed(double value, int precision)
{
    char text[400];
    return std::string(text, FormatFixed(text, text + sizeof text, value, precision));
}

TEST(FormatFixed, RoundsTheExactValueTiesToEven)
{
    // Decimal fractions are stored a little above or below what they read:
    // 0.35 is 0.34999999999999997..., 0.45 is 0.45000000000000001...
    const struct {
        double value;
        int precision;
        std::string text;
    } cases[] = {
        {0, 0, "0"},
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {2.5000000000000004, 0, "3"},
        {123456789.49999999, 0, "123456789"},
        {9007199254740991, 0, "9007199254740991"},
        {9007199254740992, 0, "9007199254740992"},
        {1e20, 0, "100000000000000000000"},
        {-0.0, 0, "-0"},
        {-2.5, 0, "-2"},
        {0, 1, "0.0"},
        {0.04, 1, "0.0"},
        {0.05, 1, "0.1"},
        {0.15, 1, "0.1"},
        {0.25, 1, "0.2"},
        {0.35, 1, "0.3"},
        {0.45, 1, "0.5"},
        {12.05, 1, "12.1"},
        {99.95, 1, "100.0"},
        {99.94999999999999, 1, "99.9"},
        {100, 1, "100.0"},
        {562949953421311.75, 1, "562949953421311.8"},
        {-0.0, 1, "-0.0"},
        {1e300, 1, Sprintf("%.1f", 1e300)},
        {std::numeric_limits<double>::infinity(), 0, "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fixed(c.value, c.precision), c.text) << c.value << " to " << c.precision;
}

TEST(FormatFixed, AgreesWithPrintfOnSizesAndShares)
{
    // Whole byte counts scaled by the units' reciprocals, and percentages
    // of every size against a total: what the reports print.
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> share(0.0, 100.0);
    const double scales[] = {1, 0.001, 0.0009765625, 0.000001, 0.00000095367431640625};
    auto expectPrintf = [](double value, int precision) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.*f", precision, value);
        ASSERT_EQ(Fixed(value, precision), expected) << value;
    };
    for (int i = 0; i < 200000 && !testing::Test::HasFatalFailure(); ++i) {
        const double bytes = static_cast<double>(random() >> (random() % 64));
        expectPrintf(bytes * scales[i % 5], 0);
        expectPrintf(i % 2 ? share(random) : bytes / 1e15 * 100.0, 1);
        // Exact halves and twentieths, where the rounding is decided by the tie rule.
        expectPrintf(static_cast<double>(random() % 100000) + 0.5, 0);
        expectPrintf(static_cast<double>(random() % 20000) / 20.0, 1);
    }
}

TEST(Sprintf, FormatsShortAndLongTexts)
{
    EXPECT_EQ(Sprintf("%d-%s", 42, "x"), "42-x");
    EXPECT_EQ(Sprintf("%5.1f%%", 12.34), " 12.3%");
    EXPECT_EQ(Sprintf("%6.1f%%", 12.34), "  12.3%");
    EXPECT_EQ(Sprintf("%s", ""), "");
    const std::string long_(1000, 'z');
    EXPECT_EQ(Sprintf("<%s>", long_.c_str()), "<" + long_ + ">");
}

TEST(DisplayColumns, JapaneseFixedPitchWidths)
{
    const struct {
        const char* text;
        std::size_t columns;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a b\t", 4},
        {"日本語", 6},
        {"アイウ", 6},
        {"あいう", 6},
        {"ｱｲｳﾞ", 4},      // half-width katakana and half-width voiced mark
        {"ｰ｡", 2},
        {"│├└", 6},      // box drawing: double-byte in code page 932
        {"■□", 4},
        {"\u3000", 2},     // full-width space
        {"ＡＢ１", 6},     // full-width forms
        {"αβΩ", 6},       // Greek
        {"Дж", 4},         // Cyrillic
        {"×÷§", 6},        // double-byte symbols of code page 932
        {"①Ⅳ", 4},
        {"é", 1},          // not in code page 932, East Asian Width ambiguous
        {"e\u0301", 1},    // combining acute accent
        {"\u200B", 0},     // zero-width space
        {"€", 1},
        {"😀", 2},         // East Asian Width W
        {"한", 2},
        {"\xff", 1},
        {"a\xffz", 3},
        {"\xe3\x81", 2},   // cut three-byte sequence: two invalid bytes
        {"\xc0\xaf", 2},   // overlong '/'
        {"\xed\xa0\x80", 3}, // encoded surrogate
        {"フォルダ 12,345", 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayColumns(c.text), c.columns) << c.text;
}

TEST(ToValidUtf8, ReplacesEveryInvalidByte)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"日本語.txt", "日本語.txt"},
        {"a\xff" "b", "a" + fffd + "b"},
        {"\xe3\x81", fffd + fffd},
        {"\xc0\xaf", fffd + fffd},
        {"\xed\xa0\x80", fffd + fffd + fffd},
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"\x95\x5C", fffd + "\\"}, // a code page 932 name
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        const std::string result = ToValidUtf8(c.in);
        EXPECT_EQ(result, c.out) << c.in;
        EXPECT_EQ(ToValidUtf8(result), result) << "already valid: " << c.in;
    }
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

TEST(ReplaceControlChars, EachControlCharacterBecomesOneReplacementMark)
{
    const struct {
        std::string in;
        std::string out;
        bool has;
    } cases[] = {
        {"", "", false},
        {"plain name.txt", "plain name.txt", false},
        {"a\tb", "a\xEF\xBF\xBD" "b", true},
        {"line\nbreak\r", "line\xEF\xBF\xBD" "break\xEF\xBF\xBD", true},
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBD" "x", true},
        {"\x1B]0;title\x07", "\xEF\xBF\xBD]0;title\xEF\xBF\xBD", true},
        {"del\x7F", "del\xEF\xBF\xBD", true},
        {"\xE6\x97\xA5\xE6\x9C\xAC \xFF ~", "\xE6\x97\xA5\xE6\x9C\xAC \xFF ~", false}, // other bytes kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceControlChars(c.in), c.out) << c.in;
        EXPECT_EQ(HasControlChars(c.in), c.has) << c.in;
    }
}

} // namespace
} // namespace morvane
