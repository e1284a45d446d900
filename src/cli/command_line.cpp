/*
 * Turns the argument list into a CommandLine and runs a survey without a window. ParseCommandLine
 * collects at most one PATH and the options, stopping at the first usage error with a message.
 * UsageText builds the help. RunExport checks the target folder and the CSV name, surveys the
 * folder while a ConsoleObserver writes notices and a progress line to standard error, then sorts
 * and expands the tree and writes the text report, the CSV, or both. RunExport expects options
 * already checked by ParseCommandLine.
 */
#include "cli/command_line.h"

#include "common/format.h"
#include "common/path_utils.h"
#include "platform/file_manager_entries.h"
#include "platform/folders.h"
#include "reports/csv_export.h"
#include "reports/output_file.h"
#include "reports/text_report.h"
#include "survey/morvane_doc.h"
#include "survey/survey_run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

// A whole decimal number without sign, blanks or leading '+'.
std::optional<unsigned long long> ParseCount(std::string_view text, unsigned long long max)
{
    // Twenty digits is the most a 64-bit value can have, so longer text is refused before any
    // arithmetic. Empty text is refused too.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // value * 10 + digit stays within max exactly when value <= (max - digit) / 10. With max
        // 32767: value 3276 and digit 7 gives 3276 <= 3276, accepted as 32767; digit 8 gives 3276
        // > 3275, refused.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A name as the terminal shows it: invalid bytes and control characters
// (which could move the cursor, retitle the window or split the line) each
// become U+FFFD.
std::string Printable(std::string_view text) { return ReplaceControlChars(ToValidUtf8(text)); }

// Used for every name echoed in a message, so a path with control bytes cannot disturb the
// terminal.
std::string Quoted(std::string_view text)
{
    std::string out = "'";
    out += Printable(text);
    out += '\'';
    return out;
}

} // namespace

// Each error return goes through fail, which stores the message and returns a copy of the result
// as built so far. A later PATH or option is never looked at once one is refused.
ParseResult ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd)
{
    ParseResult result;
    CommandLine& o = result.options;
    bool havePath = false;
    bool optionsEnded = false;
    // Only the missing-current-folder case sets a status here; every other failure keeps the
    // status ParseResult starts with.
    auto fail = [&result](std::string message) {
        result.error = std::move(message);
        return result;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An argument that does not start with '-' is a PATH, and so is every argument after "--".
        // A lone "-" is a PATH too, because it is shorter than two characters.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (havePath)
                return fail("only one PATH may be given (" + Quoted(o.path) + " and " + Quoted(arg) + ")");
            if (arg.empty())
                return fail("the PATH is empty");
            // File managers may hand over a "file:" URI (the Nemo action does).
            const std::optional<std::string> local = LocalPathFromFileUri(arg);
            // A URI that converts is used as its local path; any other argument is taken as the
            // path itself.
            const std::string given = local ? *local : arg;
            // A relative path needs the current folder to resolve against, so an empty cwd ends
            // parsing with status 1 instead of a usage error.
            if (given[0] != '/' && cwd.empty()) {
                result.status = 1;
                return fail("cannot determine the current folder");
            }
            o.path = NormalisePath(given, cwd);
            havePath = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "-h" is the only short option. Grouped short forms such as "-hv" do not match and fall
        // through to the unknown-option error below.
        if (arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0)
            return fail("unknown option " + Quoted(arg));

        // Only the first '=' splits the argument, so "--csv=a=b" names the file "a=b". "--csv="
        // gives an empty value, which the checks below refuse.
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        std::optional<std::string> value;
        if (eq != std::string::npos)
            value = arg.substr(eq + 1);

        // Options without a value.
        bool* flag = nullptr;
        if (name == "--text") flag = &o.text;
        else if (name == "--plain") flag = &o.plain;
        else if (name == "--compressed") flag = &o.compressed;
        else if (name == "--files") flag = &o.files;
        else if (name == "--help") flag = &o.help;
        else if (name == "--version") flag = &o.version;
        // A flag given with "=value" is refused. Giving the same flag twice only sets it again.
        if (flag) {
            if (value)
                return fail("option " + name + " takes no value");
            *flag = true;
            continue;
        }

        // Options with a value: "--name=VALUE" or "--name VALUE".
        const bool takesValue = name == "--csv" || name == "--unit" || name == "--cluster-size" || name == "--sort"
                                || name == "--depth" || name == "--base";
        if (!takesValue)
            return fail("unknown option " + Quoted(name));
        // In the two-argument form the next argument is always taken as the value, even one that
        // starts with '-': "--csv --text" names a CSV file "--text".
        if (!value) {
            if (i + 1 >= args.size())
                return fail("option " + name + " needs a value");
            value = args[++i];
        }
        const std::string& v = *value;
        if (name == "--csv") {
            if (v.empty())
                return fail("option --csv needs a file name ('-' for standard output)");
            o.csvPath = v;
        } else if (name == "--unit") {
            // The unit stored is the position of the name in this table, from byte = 0 up to m1024
            // = 4.
            static constexpr std::string_view kUnits[kUnitCount] = {"byte", "k1000", "k1024", "m1000", "m1024"};
            int unit = -1;
            for (int u = 0; u < kUnitCount; ++u)
                if (v == kUnits[u])
                    unit = u;
            if (unit < 0)
                return fail("invalid unit " + Quoted(v) + " (byte, k1000, k1024, m1000 or m1024)");
            o.unit = unit;
        } else if (name == "--cluster-size") {
            // Cluster sizes run from 1 to 4294967295 so that they fit the 32-bit field; 0 is
            // refused.
            const auto n = ParseCount(v, 0xFFFFFFFFull);
            if (!n || *n == 0)
                return fail("invalid cluster size " + Quoted(v) + " (a positive number of bytes)");
            o.clusterSize = static_cast<std::uint32_t>(*n);
        } else if (name == "--sort") {
            // Name sorting is stored as 1 and size sorting as 2; RunExport maps 1 to
            // SortMode::Name and everything else to SortMode::Size.
            if (v == "size") o.sortType = 2;
            else if (v == "name") o.sortType = 1;
            else return fail("invalid sort order " + Quoted(v) + " (size or name)");
        } else if (name == "--depth") {
            // The depth is capped at 32767. With 0 no folder is expanded, because ExpandToDepth
            // expands only folders with a depth below this value.
            const auto n = ParseCount(v, 0x7FFF);
            if (!n)
                return fail("invalid depth " + Quoted(v) + " (a number from 0)");
            o.depth = static_cast<int>(*n);
        } else if (name == "--base") {
            // 0 measures shares against the survey total and 1 against the drive capacity;
            // RunExport can fall back from 1 to 0.
            if (v == "total") o.baseUnit = 0;
            else if (v == "drive") o.baseUnit = 1;
            else return fail("invalid base " + Quoted(v) + " (total or drive)");
        }
    }
    return result;
}

// Only the sentence about the default output depends on withWindow; the option list is the same in
// both cases.
std::string UsageText(bool withWindow)
{
    std::string text = "Usage: morvane [OPTION]... [PATH]\n"
                       "Survey the disk usage of the folder PATH (default: the current folder).\n";
    text += withWindow ? "Without --text or --csv the window opens; without a display the text\n"
                         "report is printed instead.\n"
                       : "Without --text or --csv the text report is printed (this build of\n"
                         "Morvane has no window).\n";
    return text + "\n"
           "Output:\n"
           "      --text             print the folder tree report on standard output\n"
           "      --csv=FILE         write the survey as CSV to FILE ('-': standard output)\n"
           "\n"
           "Survey:\n"
           "      --cluster-size=N   round file sizes up to clusters of N bytes instead of\n"
           "                         the volume's own cluster size\n"
           "      --compressed       count the bytes files occupy on disk (sparse and\n"
           "                         compressed files)\n"
           "      --files            list every file, not one \"Files\" line per folder\n"
           "\n"
           "Report:\n"
           "      --unit=UNIT        byte (default), k1000, k1024, m1000 or m1024\n"
           "      --plain            show plain byte totals, not cluster-rounded sizes\n"
           "      --sort=ORDER       size (default, larger first) or name\n"
           "      --depth=N          expand only the folders above depth N (the root is\n"
           "                         depth 0); default: everything expanded\n"
           "      --base=BASE        100% is the survey total (total, default) or the\n"
           "                         capacity of the drive (drive)\n"
           "\n"
           "Backup simulation without a window, instead of a survey:\n"
           "  morvane --backup-to=DEST [--dest-cluster-size=N] [--overwrite-check]\n"
           "          [--full-source-paths] [--csv=FILE] SOURCE...\n"
           "      --backup-to=DEST   how much room the SOURCE folders take in DEST; see\n"
           "                         morvane --backup-to=DEST --help\n"
           "\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "Exit status: 0 success, 1 the folder could not be surveyed or the output\n"
           "could not be written, 2 a usage error.\n";
}

namespace {

// Notices go to standard error; progress shows as one updating line, only on
// a terminal. Called on the survey's worker thread.
class ConsoleObserver : public SurveyObserver {
public:
    // The progress line is drawn only when standard error is a terminal, so redirected output gets
    // notices but no carriage-return lines.
    ConsoleObserver() : m_progress(isatty(STDERR_FILENO) == 1) {}

    // Clearing first makes the notice start at column 0 instead of after a half-drawn progress
    // line; the next Scanning call draws the progress again.
    void Notice(const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        ClearLine();
        std::fprintf(stderr, "morvane: %s\n", text.c_str());
        std::fflush(stderr);
    }

    void Scanning(std::string_view path, int percent) override
    {
        if (!m_progress)
            return;
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        // Once a line is on screen, redraws are limited to one every 100 ms so fast scans do not
        // flood the terminal.
        if (m_shown && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;

        // The width falls back to 80 columns when the terminal size cannot be read or is reported
        // as 0.
        std::size_t width = 80;
        struct winsize ws {};
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
            width = ws.ws_col;
        std::string text = percent >= 0 ? Sprintf("%3d%% ", percent) : std::string();
        std::string shown = Printable(path);
        // Keep the end of a long path; the line must never wrap.
        const std::size_t room = width > text.size() + 4 ? width - text.size() - 1 : 0;
        if (DisplayColumns(shown) > room) {
            std::size_t cut = 0;
            // The cut moves forward one whole UTF-8 character at a time, skipping 10xxxxxx
            // continuation bytes, until the rest plus "..." fits the room.
            while (cut < shown.size() && DisplayColumns(std::string_view(shown).substr(cut)) + 3 > room) {
                ++cut;
                while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
                    ++cut;
            }
            shown = "..." + shown.substr(cut);
        }
        text += shown;
        // "\r" returns to the start of the line and "\033[K" erases whatever an earlier, longer
        // line left to the right.
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        std::fflush(stderr);
        m_shown = true;
    }

    // Named as du names what it cannot read; counted for the closing line.
    void FolderNotEntered(std::string_view path, int error) override
    {
        // A folder that lies too deep gets its own wording; any other failure reports the errno
        // text after "cannot read".
        std::string text = error == kTooDeep ? std::string() : std::string("cannot read ");
        text += Quoted(path);
        text += error == kTooDeep ? std::string(" lies too deep to be entered") : std::string(": ") + std::strerror(error);
        Notice(text);
    }

    // Called once the survey has returned, so the error and summary lines that follow start on a
    // clean line.
    void Finish()
    {
        std::lock_guard lock(m_mutex);
        ClearLine();
    }

private:
    void ClearLine()
    {
        if (m_shown) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_shown = false;
        }
    }

    const bool m_progress;
    std::mutex m_mutex;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
};

void ExpandToDepth(CMorvaneDoc& doc, int depth)
{
    // Each item's state follows from its own depth: the items are visited in
    // the order they lie in memory, not in the tree's.
    ItemTree& tree = doc.tree;
    for (std::uint32_t v = 1; v <= tree.HandleLimit(); ++v) {
        const ItemHandle i = ItemHandle::FromValue(v);
        if (!tree.IsValid(i) || !tree.HasChildren(i))
            continue;
        // The depth is taken from the item's record when one exists, and from the tree otherwise.
        const std::int32_t index = doc.FindRecordByItem(0, i);
        const int d = index >= 0 ? doc.records[index].depth : tree.Depth(i);
        // A negative depth expands every folder. Otherwise, with depth 1 the root (depth 0) is
        // expanded and its subfolders (depth 1) are collapsed.
        tree.SetExpanded(i, depth < 0 || d < depth);
    }
}

void PrintError(const std::string& message) { std::fprintf(stderr, "morvane: %s\n", message.c_str()); }

} // namespace

int RunExport(const CommandLine& options)
{
    // With no PATH given, the current folder is surveyed, and errors name that folder.
    std::string path = options.path;
    if (path.empty()) {
        int error = 0;
        path = CurrentFolder(&error);
        if (path.empty()) {
            PrintError(std::string("cannot determine the current folder: ") + std::strerror(error));
            return 1;
        }
    }

    // The target must be a folder we can open; a symbolic link to a folder is
    // followed (the survey keeps the path as given for its label).
    struct stat st {};
    // stat follows symbolic links, so a link to a folder passes this check and the next one.
    if (stat(path.c_str(), &st) != 0) {
        PrintError("cannot survey " + Quoted(path) + ": " + std::strerror(errno));
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        PrintError("cannot survey " + Quoted(path) + ": not a folder");
        return 1;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        PrintError("cannot survey " + Quoted(path) + ": " + std::strerror(errno));
        return 1;
    }
    // The descriptor only proves the folder can be opened; the survey opens the folder again
    // itself.
    close(fd);

    // Check the CSV file's name before the survey, so that a bad one costs no
    // survey; write it only after, so that nothing new lies in a surveyed
    // folder and an interrupted run leaves the previous file as it was.
    if (!options.csvPath.empty() && !OutputFile::CanWrite(options.csvPath)) {
        PrintError("cannot create " + Quoted(options.csvPath) + ": " + std::strerror(errno));
        return 1;
    }
    // Installed only after the CSV name has passed its check, just before the survey begins.
    OutputFile::InstallInterruptCleanup();

    SurveyRequest request;
    request.targetPath = path;
    request.simulatedClusterSize = options.clusterSize;
    if (options.compressed)
        request.optionBits |= kOptCompressed;
    if (options.files)
        request.optionBits |= kOptShowFiles;

    CMorvaneDoc doc;
    ConsoleObserver observer;
    const SurveyOutcome outcome = RunSurvey(request, doc, observer);
    observer.Finish();
    // failure holds an errno value; any nonzero value ends the run with status 1 and writes no
    // report.
    if (outcome.failure != 0) {
        // Incomplete totals must not pass for a result.
        PrintError("the survey of " + Quoted(path) + " could not be completed: " + std::strerror(outcome.failure));
        return 1;
    }
    // Folders that could not be entered only produce a warning: the run goes on and can still end
    // with status 0.
    if (outcome.notEntered > 0) {
        PrintError(std::to_string(outcome.notEntered)
                   + (outcome.notEntered == 1 ? " folder was" : " folders were") + " not entered (zero totals)");
    }

    // --plain shows plain byte totals (0); without it, sizes are shown rounded to clusters (1).
    doc.displayByCluster = options.plain ? 0 : 1;
    SortTree(doc, options.sortType == 1 ? SortMode::Name : SortMode::Size);
    ExpandToDepth(doc, options.depth);

    ReportOptions report;
    report.unit = options.unit;
    report.baseUnit = options.baseUnit;
    // A drive base with no known capacity (0 or less) is replaced by the survey total, with a
    // warning.
    if (report.baseUnit == 1 && !(doc.baseCapacity > 0)) {
        // Shares of an unknown capacity would all read 0.0.
        PrintError("the capacity of the drive is unknown: percentages are taken against the survey total");
        report.baseUnit = 0;
    }

    // When both --text and --csv are given, both outputs are attempted, and a failure in either
    // one makes the status 1.
    int status = 0;
    if (options.text) {
        OutputFile out;
        if (!out.open("-") || !WriteTextReport(doc, report, out.stream()) || !out.finish()) {
            PrintError(std::string("cannot write the report to standard output: ") + std::strerror(out.error()));
            status = 1;
        }
    }
    if (!options.csvPath.empty()) {
        // Whether the CSV goes to standard output changes only the wording of the error message.
        const bool toStdout = options.csvPath == "-";
        OutputFile out;
        if (!out.open(options.csvPath) || !WriteCsv(doc, report, out.stream()) || !out.finish()) {
            PrintError((toStdout ? std::string("cannot write the CSV to standard output")
                                 : "cannot write " + Quoted(options.csvPath))
                       + ": " + std::strerror(out.error()));
            status = 1;
        }
    }
    return status;
}

} // namespace morvane
