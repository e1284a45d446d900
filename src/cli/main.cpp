// Entry point. The window exists only in builds with Qt (MORVANE_WITH_WINDOW);
// everything else is the command line's.
#include "cli/program.h"
#include "platform/dir_reader.h"
#include "platform/folders.h"

#if MORVANE_WITH_WINDOW
#include "app/gui_main.h"
#endif

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace morvane;
    // Once, on the main thread before any other exists, for the window and
    // the command line alike: a deep walk keeps many folders open.
    RaiseOpenFileLimit();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Empty when it cannot be told: relative paths are then refused.
    const std::string cwd = CurrentFolder();
    WindowStarter window;
#if MORVANE_WITH_WINDOW
    window = [argc, argv](const std::string& path) { return RunGui(argc, argv, path); };
#endif
    return RunCommandLine(args, cwd, window, DisplayAvailable());
}
