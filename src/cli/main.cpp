// Entry point of `morvane` and, in a build with the window, of
// `morvane-window` too: the same decisions in both. `morvane` links no Qt
// (MORVANE_WINDOW_LAUNCHER) and hands a window over to `morvane-window`
// (MORVANE_WITH_WINDOW) by exec; a build without the window has only
// `morvane`, which then prints the report instead.
#include "cli/program.h"
#include "platform/dir_reader.h"
#include "platform/folders.h"

#if MORVANE_WITH_WINDOW
#include "app/gui_main.h"
#elif MORVANE_WINDOW_LAUNCHER
#include "cli/window_launch.h"
#include "platform/program_paths.h"
#endif

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace morvane;
    // Once, on the main thread before any other exists, for the window and
    // the command line alike: a deep walk keeps many folders open. The
    // window program inherits the raised limit and raises it again.
    RaiseOpenFileLimit();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Empty when it cannot be told: relative paths are then refused.
    const std::string cwd = CurrentFolder();
    WindowStarter window;
#if MORVANE_WITH_WINDOW
    window = [argc, argv](const std::string& path) { return RunGui(argc, argv, path); };
#elif MORVANE_WINDOW_LAUNCHER
    // The window program gets the arguments as they came and decides again.
    window = [argv](const std::string&) { return ExecWindowProgram(OwnExecutablePath(), argv); };
#endif
    return RunCommandLine(args, cwd, window, DisplayAvailable());
}
