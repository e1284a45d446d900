// Entry point. The window exists only in builds with Qt (MORVANE_WITH_WINDOW);
// everything else is the command line's.
#include "cli/program.h"

#if MORVANE_WITH_WINDOW
#include "app/gui_main.h"
#endif

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    using namespace morvane;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string cwd;
    if (char* c = getcwd(nullptr, 0)) {
        cwd = c;
        std::free(c);
    }
    WindowStarter window;
#if MORVANE_WITH_WINDOW
    window = [argc, argv](const std::string& path) { return RunGui(argc, argv, path); };
#endif
    return RunCommandLine(args, cwd, window, DisplayAvailable());
}
