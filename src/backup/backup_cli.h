#pragma once
// morvane --backup-to=DEST [--dest-cluster-size=N] [--overwrite-check]
//         [--full-source-paths] [--csv=FILE] SOURCE...
// The backup simulation without a window: measures the sources as the backup
// window does and prints the table; copies nothing.
#include <ostream>
#include <string>
#include <vector>

namespace morvane {

// True when the arguments ask for the backup simulation (any --backup-to).
bool IsBackupCommand(const std::vector<std::string>& args);
std::string BackupUsageText();
// Runs it. Exit status: 0 done, 1 a figure could not be measured or the CSV
// could not be written, 2 a usage error (message on `err`).
int RunBackupCommand(const std::vector<std::string>& args, const std::string& cwd, std::ostream& out,
                     std::ostream& err);

} // namespace morvane
