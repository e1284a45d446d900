#pragma once
// Letter case of ASCII letters only: every other byte (UTF-8 sequences,
// invalid bytes) stays as it is, so the result never depends on the locale.
// Comparisons fold to lower case, as the C library's case-insensitive
// comparison does: '_' and the other signs between 'Z' and 'a' sort before
// the letters. Inline: the tree sort calls them millions of times.
#include <string_view>

namespace morvane {

constexpr unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
constexpr unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
constexpr char AsciiLower(char c) { return static_cast<char>(AsciiLower(static_cast<unsigned char>(c))); }
constexpr char AsciiUpper(char c) { return static_cast<char>(AsciiUpper(static_cast<unsigned char>(c))); }

// <0, 0, >0 like strcmp over the lower-cased bytes taken as unsigned; a
// string sorts before its own extensions.
constexpr int CompareAsciiNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = AsciiLower(static_cast<unsigned char>(a[i]));
        const unsigned char y = AsciiLower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareAsciiNoCase(a, b) == 0;
}

constexpr bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace morvane
