#pragma once
// What changed in the settings, as the main window announces it to the
// widgets that show them (CMainFrame::SettingsChanged). Bits, or-ed.
namespace morvane::settings_change {

inline constexpr unsigned kColours = 1u << 0;     // bar and text colours
inline constexpr unsigned kLevels = 1u << 1;      // the two share thresholds, base unit
inline constexpr unsigned kTreeFont = 1u << 2;    // the tree's and graph's font
inline constexpr unsigned kToolBarFont = 1u << 3; // the drive bar's font (lays the bar out)
inline constexpr unsigned kBarLayout = 1u << 4;   // the drive bar's wrapping
inline constexpr unsigned kOther = 1u << 5;       // values read when used (file manager, start action, ...)

} // namespace morvane::settings_change
