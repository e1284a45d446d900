#pragma once
// What the options sheet edits: copies of the settings, taken back by the
// main window only when the sheet ends with OK.
#include "common/settings.h"

#include <QString>

class QLineEdit;
#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

struct OptionValues {
    // First page.
    std::uint32_t largeColor = 0;
    std::uint32_t smallColor = 0;
    std::uint32_t largeTextColor = 0;
    std::uint32_t smallTextColor = 0;
    int baseUnit = 0;
    LogFontRecord treeFont;
    LogFontRecord toolBarFont;
    bool treeFontChanged = false;    // set by the font buttons, even for the same font
    bool toolBarFontChanged = false;
    int doOnStart = 0;
    int threshold = 0;
    int orikaesi = 0;
    int noShowFolder = 0;
    int showNetwork = 0;
    bool compressed = false;
    // Second page.
    int level1 = 0;
    int level2 = 0;
    std::string extFiler;
};

OptionValues OptionValuesFrom(const Settings& settings);

// A number as typed in a number field: blanks around it allowed, a sign only
// when `isSigned`, within a stored setting's range (0..2^31-1 unsigned,
// -2^31..2^31-1 signed). Nothing for anything else.
std::optional<int> ParseFieldNumber(const QString& text, bool isSigned);
// The number in `field`; without one, the refusal message ("整数を入力してく
// ださい。" signed, "正の整数を入力してください。" unsigned) and the focus on
// the field.
std::optional<int> TakeFieldNumber(QLineEdit* field, bool isSigned);

} // namespace morvane
