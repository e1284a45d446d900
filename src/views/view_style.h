#pragma once
// Stored colours and fonts as Qt sees them.
#include "common/settings.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string_view>

namespace morvane {

// 0x00BBGGRR -> QColor.
QColor ColorFromRef(std::uint32_t colorRef);
std::uint32_t ColorToRef(const QColor& color);
// A stored logical font as the tree, the share graph and the tool bar show
// it. Height: negative, the character (em) height in pixels; positive, the
// cell height (ascent plus descent) in pixels, converted with the face's own
// proportions; 0, the desktop's size. Weight: 1 to 1000 as in CSS (400
// normal, 700 bold), 0 normal. Face "System" or none: the desktop's default
// font (with a Japanese gothic font for what it lacks when one is installed).
// The width and the byte-wide fields do not change the QFont.
QFont FontFromRecord(const LogFontRecord& record);
// Text of the engine (UTF-8, possibly invalid bytes) for display.
QString DisplayText(std::string_view bytes);

} // namespace morvane
