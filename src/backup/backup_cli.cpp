#include "backup/backup_cli.h"

#include "backup/backup_candidates.h"
#include "backup/backup_survey.h"
#include "common/format.h"
#include "reports/csv_export.h"
#include "reports/output_file.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cerrno>
#include <cstring>
#include <optional>

namespace morvane {

namespace {

struct BackupArgs {
    std::string dest;       // as given
    std::string destPath;   // absolute
    std::uint32_t cluster = 0; // 0: measured
    bool overwriteCheck = false;
    bool fullSourcePaths = false;
    bool help = false;
    std::string csvPath;
    std::vector<std::string> sources;     // as given
    std::vector<std::string> sourcePaths; // absolute, normalised
};

std::optional<std::uint32_t> ParseCluster(const std::string& v)
{
    if (v.empty() || v.size() > 10 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned long long n = std::stoull(v);
    if (n == 0 || n > (1ULL << 30))
        return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

std::string ParseArgs(const std::vector<std::string>& args, const std::string& cwd, BackupArgs& a)
{
    bool haveDest = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (arg.empty())
                return "a SOURCE is empty";
            a.sources.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        std::optional<std::string> value;
        if (eq != std::string::npos)
            value = arg.substr(eq + 1);
        if (name == "--overwrite-check" || name == "--full-source-paths" || name == "--help" || name == "-h") {
            if (value)
                return "option " + name + " takes no value";
            (name == "--overwrite-check" ? a.overwriteCheck : name == "--full-source-paths" ? a.fullSourcePaths : a.help) = true;
            continue;
        }
        if (name != "--backup-to" && name != "--dest-cluster-size" && name != "--csv")
            return "unknown option '" + name + "'";
        if (!value) {
            if (i + 1 >= args.size())
                return "option " + name + " needs a value";
            value = args[++i];
        }
        if (name == "--backup-to") {
            if (haveDest)
                return "only one --backup-to may be given";
            if (value->empty())
                return "the destination of --backup-to is empty";
            a.dest = *value;
            haveDest = true;
        } else if (name == "--dest-cluster-size") {
            const auto n = ParseCluster(*value);
            if (!n)
                return "invalid cluster size '" + *value + "' (a whole number of bytes from 1 to 1073741824)";
            a.cluster = *n;
        } else {
            if (value->empty())
                return "option --csv needs a file name ('-' for standard output)";
            a.csvPath = *value;
        }
    }
    if (a.help)
        return {};
    if (!haveDest)
        return "--backup-to=DEST is missing";
    if (a.sources.empty())
        return "no SOURCE given";
    a.destPath = NormalisePath(a.dest, cwd);
    CBackupCandidates check;
    for (const std::string& s : a.sources) {
        const std::string path = NormalisePath(s, cwd);
        std::size_t hit = 0;
        if (check.Add(path, -1, &hit) == CBackupCandidates::AddResult::Conflict)
            return "'" + s + "' and '" + a.sources[hit] + "': " + kCandidateConflictMessage;
        a.sourcePaths.push_back(path);
    }
    return {};
}

// Pads `text` to `width` display columns, on the left when `right`.
std::string Pad(const std::string& text, std::size_t width, bool right)
{
    const std::size_t cols = DisplayColumns(text);
    const std::string fill(cols < width ? width - cols : 0, ' ');
    return right ? fill + text : text + fill;
}

std::string Grouped(std::int64_t v)
{
    return GroupDigits(std::to_string(v));
}

} // namespace

bool IsBackupCommand(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--")
            return false;
        if (a == "--backup-to" || a.rfind("--backup-to=", 0) == 0)
            return true;
    }
    return false;
}

std::string BackupUsageText()
{
    return "Usage: morvane --backup-to=DEST [OPTION]... SOURCE...\n"
           "Backup simulation: how much room the SOURCE folders and files take in the\n"
           "folder DEST, how much DEST's volume grows and how much free space is left.\n"
           "Nothing is copied.\n"
           "\n"
           "      --dest-cluster-size=N  reckon with clusters of N bytes at DEST instead\n"
           "                             of the cluster size of DEST's volume\n"
           "      --overwrite-check      take files already in DEST into account\n"
           "      --full-source-paths    lay the copies out below DEST with their whole\n"
           "                             source paths (DEST/data/photos, not DEST/photos)\n"
           "      --csv=FILE             also write the table as CSV to FILE ('-':\n"
           "                             standard output instead of the table)\n"
           "\n"
           "Exit status: 0 success, 1 a figure could not be measured or the CSV could not\n"
           "be written, 2 a usage error.\n";
}

int RunBackupCommand(const std::vector<std::string>& args, const std::string& cwd, std::ostream& out,
                     std::ostream& err)
{
    BackupArgs a;
    if (const std::string error = ParseArgs(args, cwd, a); !error.empty()) {
        err << "morvane: " << error << "\nTry 'morvane --backup-to=DEST --help' for more information.\n";
        return 2;
    }
    if (a.help) {
        out << BackupUsageText();
        return 0;
    }
    int status = 0;
    const DestinationInfo dest = ProbeDestination(a.destPath);
    std::uint32_t cluster = a.cluster;
    if (cluster == 0) {
        if (!dest.measured) {
            err << "morvane: the cluster size of '" << a.dest
                << "' cannot be measured (no such folder?); give --dest-cluster-size=N\n";
            return 1;
        }
        cluster = dest.clusterSize;
    }

    CBackupSurvey survey;
    survey.destination = a.destPath;
    survey.destinationCluster = cluster;
    survey.overwriteCheck = a.overwriteCheck;
    survey.fullSourcePaths = a.fullSourcePaths;
    const std::vector<BackupSurveyFigures> figs = survey.Run(a.sourcePaths);

    std::vector<CBackupCandidates::Entry> entries(figs.size());
    for (std::size_t i = 0; i < figs.size(); ++i) {
        entries[i].path = a.sources[i];
        entries[i].record.size = figs[i].size;
        entries[i].record.sizeAtDestination = figs[i].sizeAtDestination;
        entries[i].record.increment = figs[i].increment;
    }
    const FigureSum sums[3] = {SumFigure(entries, BackupFigure::Size),
                               SumFigure(entries, BackupFigure::SizeAtDestination),
                               SumFigure(entries, BackupFigure::Increment)};

    if (!a.csvPath.empty()) {
        auto writeCsv = [&](std::ostream& csv) {
            csv << "ﾊﾟｽ名,候補,ｻｲｽﾞ,ｺﾋﾟｰ先でのｻｲｽﾞ,ｺﾋﾟｰ先の増分\r\n";
            for (const auto& e : entries)
                csv << CsvQuote(e.path) << "," << kActiveMark << "," << *e.record.size << ","
                    << *e.record.sizeAtDestination << "," << *e.record.increment << "\r\n";
            csv << kTotalRowText << ",," << sums[0].sum << "," << sums[1].sum << "," << sums[2].sum << "\r\n";
        };
        if (a.csvPath == "-") {
            // Standard output takes the CSV alone.
            writeCsv(out);
            out.flush();
            return out ? status : 1;
        }
        OutputFile file;
        bool ok = file.open(NormalisePath(a.csvPath, cwd));
        if (ok) {
            writeCsv(file.stream());
            ok = file.finish();
        }
        if (!ok) {
            err << "morvane: cannot write '" << a.csvPath << "': " << std::strerror(file.error() ? file.error() : EIO)
                << "\n";
            status = 1;
        }
    }

    // The table: columns as wide as their widest text.
    std::vector<std::array<std::string, 5>> rows;
    rows.push_back({"ﾊﾟｽ名", "候補", "ｻｲｽﾞ", "ｺﾋﾟｰ先でのｻｲｽﾞ", "ｺﾋﾟｰ先の増分"});
    for (const auto& e : entries)
        rows.push_back({ToValidUtf8(e.path), kActiveMark, Grouped(*e.record.size),
                        Grouped(*e.record.sizeAtDestination), Grouped(*e.record.increment)});
    rows.push_back({kTotalRowText, "", SumText(sums[0]), SumText(sums[1]), SumText(sums[2])});
    std::size_t width[5] = {};
    for (const auto& r : rows)
        for (std::size_t c = 0; c < 5; ++c)
            width[c] = std::max(width[c], DisplayColumns(r[c]));
    for (const auto& r : rows) {
        std::string line = Pad(r[0], width[0], false);
        for (std::size_t c = 1; c < 5; ++c)
            line += "  " + Pad(r[c], width[c], c != 1);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << "\n";
    }
    out << "\n";
    out << "ﾊﾞｯｸｱｯﾌﾟ先: " << ToValidUtf8(a.dest) << "\n";
    out << "ｸﾗｽﾀｻｲｽﾞ: " << Grouped(cluster) << "\n";
    if (dest.measured) {
        const auto freeBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(dest.freeBytes, INT64_MAX));
        out << "全容量: " << Grouped(static_cast<std::int64_t>(std::min<std::uint64_t>(dest.totalBytes, INT64_MAX)))
            << "\n";
        out << "空き容量: " << Grouped(freeBytes) << "\n";
        out << "ﾊﾞｯｸｱｯﾌﾟ後の空き: " << FreeAfterBackupText(std::to_string(freeBytes), entries) << "\n";
    } else {
        out << "全容量: " << kNotSurveyedText << "\n";
        out << "空き容量: " << kNotSurveyedText << "\n";
        out << "ﾊﾞｯｸｱｯﾌﾟ後の空き: " << kNotSurveyedText << "\n";
        err << "morvane: the free space of '" << a.dest << "' cannot be measured (no such folder?)\n";
        status = 1;
    }
    out.flush();
    return out ? status : 1;
}

} // namespace morvane
