#include "cli/program.h"

#include "backup/backup_cli.h"
#include "cli/command_line.h"

#include <cstdlib>
#include <iostream>

namespace morvane {

bool DisplayAvailable()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

int RunCommandLine(const std::vector<std::string>& args, const std::string& cwd, const WindowStarter& openWindow,
               bool display)
{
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
        std::cout << UsageText(static_cast<bool>(openWindow));
        return 0;
    }
    if (options.version) {
        std::cout << "morvane " << MORVANE_VERSION_STRING << "\n";
        return 0;
    }
    if (options.ExportMode())
        return RunExport(options);
    if (!openWindow || !display) {
        // No window to open: the report is what the user can still get.
        CommandLine report = options;
        report.text = true;
        return RunExport(report);
    }
    return openWindow(options.path);
}

} // namespace morvane
