#pragma once

namespace morvane {

// How a report writes sizes and shares: the display unit (0-4) and what
// 100 % is (0: the survey total, 1: the drive's capacity).
struct ReportOptions {
    int unit = 0;
    int baseUnit = 0;
};

} // namespace morvane
