// The backup copy as the backup window runs it, without the window:
//   backup_copy_bench SOURCE... DEST
// copies the sources into DEST (layout without the whole source paths)
// through the file operation module and prints the seconds it took.
// Used by bench/backup_bench.sh side by side with `cp -a`.
#include "backup/backup_layout.h"
#include "platform/file_ops.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace morvane;
    if (argc < 3) {
        std::fprintf(stderr, "usage: backup_copy_bench SOURCE... DEST\n");
        return 2;
    }
    std::vector<std::string> sources(argv + 1, argv + argc - 1);
    const std::string dest = argv[argc - 1];
    const auto start = std::chrono::steady_clock::now();
    FileOpOptions options;
    options.askOverwrite = [](const OverwriteQuestion&) { return OverwriteChoice::ReplaceAll; };
    bool ok = true;
    std::uint64_t bytes = 0;
    for (const BackupCopyStep& step : PlanBackupCopy(sources, dest, false)) {
        const FileOpResult r = RunFileOperation(BackupCopyItems(step), options);
        ok = ok && r.ok;
        bytes += r.bytesDone;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f s, %llu bytes%s\n", seconds, static_cast<unsigned long long>(bytes), ok ? "" : " (errors)");
    return ok ? 0 : 1;
}
