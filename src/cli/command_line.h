#pragma once
// morvane [OPTION]... [PATH]: parsing and the headless export run.
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

struct CommandLine {
    std::string path;          // absolute and normalised; empty when none was given
    bool text = false;         // --text
    std::string csvPath;       // --csv=FILE ("-" is standard output)
    int unit = 0;              // --unit
    bool plain = false;        // --plain: shown size is the byte total
    std::uint32_t clusterSize = 0; // --cluster-size
    bool compressed = false;   // --compressed
    bool files = false;        // --files
    int sortType = 2;          // --sort: 1 name, 2 size
    int depth = -1;            // --depth: -1 all expanded
    int baseUnit = 0;          // --base
    bool help = false;
    bool version = false;
    bool ExportMode() const { return text || !csvPath.empty(); }
};

struct ParseResult {
    CommandLine options;
    std::string error; // non-empty: the command cannot run
    int status = 2;    // its exit status: 2 a usage error, 1 the current folder is unknown
};

// `cwd` is the current folder, empty when it cannot be determined (deleted):
// a relative PATH is then an error, never resolved from elsewhere.
ParseResult ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd);
// The --help text; `withWindow` false describes a build without the window.
std::string UsageText(bool withWindow);
// Surveys options.path (default: the current folder) and writes what was asked.
// Returns the exit status: 0 success, 1 survey or output failure.
int RunExport(const CommandLine& options);

} // namespace morvane
