// Entry point: the command line decides between a headless export and the
// main window.
#include "app/command_line.h"
#include "app/gui_main.h"
#include "backup/backup_cli.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    using namespace morvane;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string cwd;
    if (char* c = getcwd(nullptr, 0)) {
        cwd = c;
        std::free(c);
    }
    if (IsBackupCommand(args))
        return RunBackupCommand(args, cwd, std::cout, std::cerr);
    const ParseResult parsed = ParseCommandLine(args, cwd);
    if (!parsed.error.empty()) {
        std::cerr << "morvane: " << parsed.error << "\n";
        if (parsed.status == 2)
            std::cerr << "Try 'morvane --help' for more information.\n";
        return parsed.status;
    }
    const CommandLine& options = parsed.options;
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << "morvane " << MORVANE_VERSION_STRING << "\n";
        return 0;
    }
    if (options.ExportMode())
        return RunExport(options);
    // Without a display the window cannot open: print the report instead.
    const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
    if (!haveDisplay) {
        CommandLine report = options;
        report.text = true;
        return RunExport(report);
    }
    return RunGui(argc, argv, options.path);
}
