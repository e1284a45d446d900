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
// A stored logical font: a negative height is the pixel size, weight 700 is
// bold, "System" is the desktop's default font (a Japanese gothic font when
// one is installed).
QFont FontFromRecord(const LogFontRecord& record);
// Text of the engine (UTF-8, possibly invalid bytes) for display.
QString DisplayText(std::string_view bytes);

} // namespace morvane
