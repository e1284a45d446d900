#pragma once
// The text tree report: the tree as far as it is expanded, with tree-drawing
// characters, names, sizes, shares and file counts in aligned columns. UTF-8;
// widths are display columns (see DisplayColumns), so the columns line up in a
// Japanese fixed-pitch font. Lines end with "\r\n". Time is linear in the
// number of lines times their depth.
#include "reports/report_options.h"

#include <ostream>
#include <string>

namespace morvane {

class CMorvaneDoc;

// The whole report; empty when the document holds no record.
std::string BuildTextReport(const CMorvaneDoc& doc, const ReportOptions& options);
// Streams the report line by line; false when the stream failed.
bool WriteTextReport(const CMorvaneDoc& doc, const ReportOptions& options, std::ostream& out);
// Writes the report into `path` (replacing it); false when it could not be
// created or written completely.
bool SaveTextReport(const CMorvaneDoc& doc, const ReportOptions& options, const std::string& path);

} // namespace morvane
