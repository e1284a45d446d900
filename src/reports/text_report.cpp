#include "reports/text_report.h"

#include "common/format.h"
#include "reports/output_file.h"
#include "survey/morvane_doc.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace morvane {

namespace {

constexpr std::string_view kContinues = "│";  // an ancestor level that goes on below
constexpr std::string_view kEnded = "　";      // an ancestor level that has ended (full-width space)
constexpr std::string_view kBranch = "├";      // own branch, a sibling follows
constexpr std::string_view kLastBranch = "└";  // own branch, the last sibling
constexpr std::string_view kCollapsed = "■ "; // a collapsed item with children
constexpr std::string_view kPlain = "□ ";     // any other item
// Columns of one tree-drawing character and of a marker with its blank, as a
// Japanese fixed-pitch font shows them.
constexpr std::size_t kTreeColumns = 2;
constexpr std::size_t kMarkerColumns = 3;

// The name as the report shows it: a control character (C0 or DEL) would
// break the line or the columns, or act on a terminal the report is printed
// to, so each one shows as U+FFFD. Other bytes are kept as they are.
std::string_view ShownName(std::string_view name, std::string& scratch)
{
    if (!HasControlChars(name))
        return name;
    scratch = ReplaceControlChars(name);
    return scratch;
}

// Calls `emit` with each line of the report in order; stops and returns false
// as soon as `emit` does.
template <typename Emit>
bool ForEachLine(const CMorvaneDoc& doc, const ReportOptions& options, Emit&& emit)
{
    if (doc.records.empty())
        return true;
    const ItemTree& tree = doc.tree;

    // Widths: the name column and the size column.
    std::size_t nameWidth = 0;
    std::string scratch;
    for (ItemHandle item = tree.FirstRoot(); item; item = NextExpandedItem(tree, item)) {
        const std::int32_t index = doc.FindRecordByItem(0, item);
        if (index < 0)
            continue;
        const FolderRecord& r = doc.records[index];
        nameWidth = std::max(nameWidth, kTreeColumns * static_cast<std::size_t>(std::max<int>(r.depth, 0))
                                            + DisplayColumns(ShownName(doc.Name(r), scratch)) + kMarkerColumns);
    }
    const double base = doc.PercentBase(options.baseUnit);
    const std::size_t sizeWidth = DisplayColumns(GroupDigits(Sprintf("%0.0f", base)));
    const int countWidth = static_cast<int>(Sprintf("%d", doc.records[0].fileCount).size());

    // continues[k]: the item's ancestor at level k (or the item itself at its
    // own level) has a later sibling, so level k goes on below this line.
    // This is what a forward walk to the next item of depth <= k would find.
    std::vector<char> continues;
    std::string line;
    char tail[96];
    for (ItemHandle item = tree.FirstRoot(); item; item = NextExpandedItem(tree, item)) {
        const std::int32_t index = doc.FindRecordByItem(0, item);
        if (index < 0)
            continue;
        const FolderRecord& r = doc.records[index];
        const int depth = std::max<int>(r.depth, 0);
        if (continues.size() < static_cast<std::size_t>(depth) + 1)
            continues.resize(static_cast<std::size_t>(depth) + 1, 0);
        continues[static_cast<std::size_t>(depth)] = static_cast<bool>(tree.NextSibling(item));

        line.clear();
        for (int level = 1; level < depth; ++level)
            line += continues[static_cast<std::size_t>(level)] ? kContinues : kEnded;
        if (depth >= 1)
            line += continues[static_cast<std::size_t>(depth)] ? kBranch : kLastBranch;
        line += tree.HasChildren(item) && !tree.IsExpanded(item) ? kCollapsed : kPlain;
        const std::string_view name = ShownName(doc.Name(r), scratch);
        line += name;
        const std::size_t columns = kTreeColumns * static_cast<std::size_t>(depth) + kMarkerColumns + DisplayColumns(name);
        if (columns <= nameWidth)
            line.append(nameWidth - columns + 1, ' ');

        const double size = doc.ShownSize(r);
        const std::string sizeText = FormatSize(size, options.unit);
        if (sizeText.size() < sizeWidth)
            line.append(sizeWidth - sizeText.size(), ' ');
        line += sizeText;
        std::snprintf(tail, sizeof tail, " BYTES %5.1f%% %*d Files\r\n", base > 0 ? size / base * 100.0 : 0.0,
                      countWidth, r.fileCount);
        line += tail;
        if (!emit(std::string_view(line)))
            return false;
    }
    return true;
}

} // namespace

std::string BuildTextReport(const CMorvaneDoc& doc, const ReportOptions& options)
{
    std::string text;
    ForEachLine(doc, options, [&text](std::string_view line) {
        text += line;
        return true;
    });
    return text;
}

bool WriteTextReport(const CMorvaneDoc& doc, const ReportOptions& options, std::ostream& out)
{
    ForEachLine(doc, options, [&out](std::string_view line) {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        return static_cast<bool>(out);
    });
    return static_cast<bool>(out);
}

bool SaveTextReport(const CMorvaneDoc& doc, const ReportOptions& options, const std::string& path)
{
    OutputFile file;
    if (!file.open(path))
        return false;
    const bool written = WriteTextReport(doc, options, file.stream());
    return file.finish() && written;
}

} // namespace morvane
