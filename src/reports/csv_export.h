#pragma once
// The survey as CSV: one header line, one line per item of the expanded walk.
// UTF-8 without BOM, lines end with "\r\n"; a name holding a comma, a double
// quote, a carriage return or a line feed is quoted, inner quotes doubled.
#include "reports/report_options.h"

#include <ostream>
#include <string>
#include <string_view>

namespace morvane {

class CMorvaneDoc;

// A CSV field for a name.
std::string CsvQuote(std::string_view name);
// Writes the CSV; false when the stream failed.
bool WriteCsv(const CMorvaneDoc& doc, const ReportOptions& options, std::ostream& out);
// Creates (replaces) `path` and writes the CSV; false when the file could not
// be created or written completely (a full disk included). "-" is stdout.
bool ExportCsv(const CMorvaneDoc& doc, const ReportOptions& options, const std::string& path);
// Largest depth of the records of the expanded walk from the first root item.
int MaxExpandedDepth(const CMorvaneDoc& doc);

} // namespace morvane
