#pragma once
#include <string>

namespace morvane {

// Runs the main window until it closes; `startPath` (absolute, may be empty)
// is surveyed at start. Returns the process exit status.
int RunGui(int argc, char** argv, const std::string& startPath);

} // namespace morvane
