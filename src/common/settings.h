#pragma once
// Every stored setting of the program, with its default. Plain values owned by
// the interface thread; a survey gets what it needs through its request.
#include <cstdint>
#include <string>

namespace morvane {

// A font as stored: the ten keys of a Windows logical font.
struct LogFontRecord {
    int height = -19; // negative: pixel size
    int width = 0;
    int weight = 400; // 400 normal, 700 bold
    int italic = 0;
    int charSet = 1;
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitch = 0;
    std::string faceName = "System"; // "System": the desktop's default font
    bool operator==(const LogFontRecord&) const = default;
};

struct Settings {
    // [WinPos]
    int top = 0;
    int left = 0;
    int width = 320;
    int height = 480;
    int splitterPos = 100;
    // [Option]
    int doOnStart = 0;
    std::uint32_t largeColor = 255;       // 0x00BBGGRR
    std::uint32_t smallColor = 49152;
    std::uint32_t largeTextColor = 0;
    std::uint32_t smallTextColor = 0;
    int baseUnit = 0;    // 0: the survey total is 100 %, 1: the drive's capacity
    int threshold = 10;  // percent from which a share is large
    int orikaesi = 0;    // drive buttons per row, 0 = one row
    int noShowFolder = 0;
    int sortType = 2;    // 1 name, 2 size
    int dispByCluster = 1;
    int showFileNumber = 1;
    int showNetwork = 1;
    int level1 = 50000000;
    int level2 = 10000000;
    int dispUnitType = 0;
    std::string extFiler;
    int bitOption1 = 0;  // bit 0 compressed sizes, bit 1 every file in the tree
    // [Font], [ToolBarFont]
    LogFontRecord font;
    LogFontRecord toolBarFont;

    // Not stored: set at load when Width was absent or 0.
    bool firstStart = false;

    bool operator==(const Settings&) const = default;
};

enum BitOption1 : int { kBitCompressed = 1, kBitShowFiles = 2 };

} // namespace morvane
