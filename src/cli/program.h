#pragma once
// What `morvane` does with its arguments: the backup simulation, the export,
// help and version run here without Qt; only the window lies outside.
#include <functional>
#include <string>
#include <vector>

namespace morvane {

// Opens the window on `path` (absolute, may be empty) and returns the exit
// status once it closes. Empty in a build without the window.
using WindowStarter = std::function<int(const std::string& path)>;

// True when a window could be shown: DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set.
bool DisplayAvailable();

// Runs the command line `args` (without the program name) from the current
// folder `cwd` (empty when unknown). Without an export option the window opens
// when `openWindow` is given and `display` is true; otherwise the text report
// of the path is printed. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, const std::string& cwd, const WindowStarter& openWindow,
               bool display);

} // namespace morvane
