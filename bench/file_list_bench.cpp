// The file list's work on a big folder, and the trash:
//   - listing 100,000 files of 500 types (names, sizes, dates, attributes),
//   - sorting them by each column,
//   - trashing 10,000 files of one folder into a home trash.
// Fixture folders are made below $TMPDIR (default /tmp) once per run.
#include "platform/file_listing.h"
#include "platform/trash.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string MakeFolder(const char* tag)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane-bench-" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

void Touch(const std::string& path, int bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (bytes > 0 && ::ftruncate(fd, bytes) != 0) {
    }
    ::close(fd);
}

const std::string& BigFolder()
{
    static const std::string folder = [] {
        const std::string f = MakeFolder("list");
        for (int i = 0; i < 100000; ++i)
            Touch(f + "/file" + std::to_string(i) + ".t" + std::to_string(i % 500), i % 7919);
        return f;
    }();
    return folder;
}

void ListHundredThousand(benchmark::State& state)
{
    const std::string& folder = BigFolder();
    std::vector<morvane::FileRow> rows;
    for (auto _ : state) {
        morvane::ListFolder(folder, [](const std::string&) { return -1.0; }, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(ListHundredThousand)->Unit(benchmark::kMillisecond);

void SortHundredThousand(benchmark::State& state)
{
    std::vector<morvane::FileRow> listed;
    morvane::ListFolder(BigFolder(), {}, listed);
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<morvane::FileRow> rows = listed;
        state.ResumeTiming();
        morvane::SortRows(rows, column, -1);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(SortHundredThousand)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void TrashTenThousand(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = MakeFolder("trash");
        const std::string home = MakeFolder("home");
        std::vector<std::string> paths;
        for (int i = 0; i < 10000; ++i) {
            paths.push_back(folder + "/doomed" + std::to_string(i) + ".dat");
            Touch(paths.back(), 100);
        }
        morvane::CTrash trash(home + "/Trash");
        state.ResumeTiming();
        int ok = 0;
        for (const auto& p : paths)
            ok += trash.Trash(p).ok ? 1 : 0;
        state.PauseTiming();
        state.counters["trashed"] = ok;
        if (std::system(("rm -rf '" + folder + "' '" + home + "'").c_str()) != 0) {
        }
        state.ResumeTiming();
    }
}
BENCHMARK(TrashTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
