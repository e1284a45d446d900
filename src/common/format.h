#pragma once
// Sizes and numbers as text. The comma is always a comma (no locale).
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// Display units: 0 bytes, 1 K = 1000, 2 K = 1024, 3 M = 10^6, 4 M = 2^20.
// Any other value behaves as 0.
inline constexpr int kUnitCount = 5;
enum FormatFlags : unsigned { kNoGrouping = 1 };

// "1234567" -> "1,234,567"; a leading minus sign is kept and never followed by a comma.
std::string GroupDigits(std::string_view digits);
// The size scaled to the unit, rounded to a whole number, grouped unless
// kNoGrouping, with "K" or "M" appended.
std::string FormatSize(double bytes, int unit, unsigned flags = 0);
// The text "%.*f" gives for `value` with `precision` digits after the point
// (the exact value rounded, ties to even), written at `first`; returns its end.
// Whole numbers and one decimal below 2^53 are done with integer arithmetic
// (a report formats one or two numbers per line); the rest by std::to_chars.
// [first, last) must hold at least 400 characters.
char* FormatFixed(char* first, char* last, double value, int precision);
// printf into a std::string.
std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Number of columns `text` (UTF-8) takes in a Japanese fixed-pitch font:
// two for what is double-width there (kanji, full-width kana and forms, box
// drawing and geometric shapes, the full-width space), one for ASCII and
// half-width katakana, otherwise its East Asian width. Invalid bytes take one.
std::size_t DisplayColumns(std::string_view text);
// The text with invalid UTF-8 bytes replaced by U+FFFD, for display only.
std::string ToValidUtf8(std::string_view text);
// Whether `text` holds a control character (C0 or DEL).
bool HasControlChars(std::string_view text);
// The text with each control character (C0 or DEL) replaced by U+FFFD, so
// that a name cannot break a line or act on a terminal; other bytes kept.
std::string ReplaceControlChars(std::string_view text);

} // namespace morvane
