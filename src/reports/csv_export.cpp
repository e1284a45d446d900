#include "reports/csv_export.h"

#include "common/format.h"
#include "reports/output_file.h"
#include "survey/morvane_doc.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace morvane {

std::string CsvQuote(std::string_view name)
{
    if (name.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(name);
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('"');
    for (char c : name) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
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

    const ItemTree& tree = doc.tree;
    std::vector<std::string_view> chain;
    char number[64];
    for (ItemHandle item = tree.FirstRoot(); item && out; item = NextExpandedItem(tree, item)) {
        const std::int32_t index = doc.FindRecordByItem(0, item);
        if (index < 0)
            continue; // an item without a record has nothing to report
        const FolderRecord& r = doc.records[index];

        chain.clear();
        for (ItemHandle i = item; i; i = tree.Parent(i))
            chain.push_back(tree.Label(i));
        line.clear();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            line += CsvQuote(*it);
            line.push_back(',');
        }
        for (std::size_t column = chain.size(); column < static_cast<std::size_t>(maxDepth) + 1; ++column)
            line.push_back(',');

        const double size = doc.ShownSize(r);
        std::snprintf(number, sizeof number, "%d,", r.depth);
        line += number;
        line += FormatSize(size, options.unit, kNoGrouping);
        std::snprintf(number, sizeof number, ",%5.1f,%d\r\n", base > 0 ? size / base * 100.0 : 0.0, r.fileCount);
        line += number;
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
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
