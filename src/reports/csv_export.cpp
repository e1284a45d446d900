#include "reports/csv_export.h"

#include "common/format.h"
#include "reports/output_file.h"
#include "survey/morvane_doc.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace morvane {

namespace {

bool NeedsQuotes(std::string_view name)
{
    for (const char c : name)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

// Appends the CSV field of `name` to `out`.
void AppendField(std::string& out, std::string_view name)
{
    if (!NeedsQuotes(name)) {
        out.append(name);
        return;
    }
    out.push_back('"');
    for (const char c : name) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

template <typename T> void AppendNumber(std::string& out, T value)
{
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// "%5.1f" of a percentage.
void AppendPercent(std::string& out, double value)
{
    char text[400];
    const char* end = FormatFixed(text, text + sizeof text, value, 1);
    const auto length = static_cast<std::size_t>(end - text);
    if (length < 5)
        out.append(5 - length, ' ');
    out.append(text, length);
}

} // namespace

std::string CsvQuote(std::string_view name)
{
    std::string out;
    AppendField(out, name);
    return out;
}

int MaxExpandedDepth(const CMorvaneDoc& doc)
{
    int m = 0;
    for (ItemHandle i = doc.tree.FirstRoot(); i; i = NextExpandedItem(doc.tree, i)) {
        const std::int32_t index = doc.FindRecordByItem(0, i);
        if (index >= 0)
            m = std::max<int>(m, doc.records[index].depth);
    }
    return m;
}

bool WriteCsv(const CMorvaneDoc& doc, const ReportOptions& options, std::ostream& out)
{
    if (doc.records.empty())
        return static_cast<bool>(out);
    const double base = doc.PercentBase(options.baseUnit);
    const int maxDepth = MaxExpandedDepth(doc);

    std::string line = "Root,";
    for (int level = 1; level <= maxDepth; ++level)
        line += Sprintf("Folder%d,", level);
    line += "Level,Size,Percentage,FileNumber\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));

    // The walk is in display order, so a line shares the labels of its
    // ancestors with the line before: `levels` holds the items whose labels
    // start the present line and where each one's field ends in `path`.
    struct Level {
        ItemHandle item;
        std::size_t end;
    };
    const ItemTree& tree = doc.tree;
    std::vector<Level> levels;
    std::vector<ItemHandle> chain;
    std::string path;
    // Lines go out in blocks: one stream call per line costs more than the line.
    std::string block;
    const std::size_t columns = static_cast<std::size_t>(maxDepth) + 1;
    for (ItemHandle item = tree.FirstRoot(); item && out; item = NextExpandedItem(tree, item)) {
        const ItemHandle parent = tree.Parent(item);
        while (!levels.empty() && !(levels.back().item == parent))
            levels.pop_back();
        if (levels.empty() && parent) {
            // Not below the line before (no walk in display order does this):
            // the whole chain of ancestors.
            chain.clear();
            for (ItemHandle i = parent; i; i = tree.Parent(i))
                chain.push_back(i);
            path.clear();
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                AppendField(path, tree.Label(*it));
                path.push_back(',');
                levels.push_back({*it, path.size()});
            }
        }
        path.resize(levels.empty() ? 0 : levels.back().end);
        AppendField(path, tree.Label(item));
        path.push_back(',');
        levels.push_back({item, path.size()});

        const std::int32_t index = doc.FindRecordByItem(0, item);
        if (index < 0)
            continue; // an item without a record has nothing to report
        const FolderRecord& r = doc.records[index];
        block += path;
        if (levels.size() < columns)
            block.append(columns - levels.size(), ',');
        const double size = doc.ShownSize(r);
        AppendNumber(block, static_cast<int>(r.depth));
        block.push_back(',');
        block += FormatSize(size, options.unit, kNoGrouping);
        block.push_back(',');
        AppendPercent(block, base > 0 ? size / base * 100.0 : 0.0);
        block.push_back(',');
        AppendNumber(block, r.fileCount);
        block += "\r\n";
        if (block.size() >= 65536) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    if (!block.empty() && out)
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return static_cast<bool>(out);
}

bool ExportCsv(const CMorvaneDoc& doc, const ReportOptions& options, const std::string& path)
{
    OutputFile file;
    if (!file.open(path))
        return false;
    const bool written = WriteCsv(doc, options, file.stream());
    return file.finish() && written;
}

} // namespace morvane
