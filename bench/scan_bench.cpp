// Scanner timings.
//
//   scan_bench [benchmark flags]
//       Google Benchmark cases over the tree in $MORVANE_BENCH_TREE (default
//       /var/tmp/morvane-bench-tree, made by gen_tree): a survey into a
//       document, with 1, 2, 4 and 8 reader threads, folders only and with files.
//   scan_bench --once DIR [--files] [--threads=N] [--compressed]
//       One survey of DIR into a document; prints the wall time in seconds,
//       the entries, files and folders, and the peak resident set in KiB.
#include "platform/dir_reader.h"
#include "survey/morvane_doc.h"
#include "survey/scanner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string TreeDir()
{
    const char* env = std::getenv("MORVANE_BENCH_TREE");
    return env && *env ? env : "/var/tmp/morvane-bench-tree";
}

morvane::ScanCounters Survey(const std::string& dir, bool files, unsigned threads, bool compressed,
                             morvane::CMorvaneDoc& doc)
{
    morvane::ScanOptions options;
    options.realClusterSize = 4096;
    options.roundingClusterSize = 4096;
    options.showFiles = files;
    options.countCompressed = compressed;
    options.readThreads = threads;
    morvane::DocumentSink sink(doc);
    return morvane::ScanFolder(dir, dir, options, sink);
}

void BM_Survey(benchmark::State& state)
{
    const std::string dir = TreeDir();
    if (access((dir + "/.complete").c_str(), F_OK) != 0) {
        state.SkipWithError(("no benchmark tree; run gen_tree " + dir).c_str());
        return;
    }
    const auto threads = static_cast<unsigned>(state.range(0));
    const bool files = state.range(1) != 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        morvane::CMorvaneDoc doc;
        const morvane::ScanCounters c = Survey(dir, files, threads, false, doc);
        entries = doc.records.size();
        benchmark::DoNotOptimize(c.files);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_Survey)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->ArgNames({"threads", "files"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int RunOnce(int argc, char** argv)
{
    std::string dir;
    bool files = false;
    bool compressed = false;
    unsigned threads = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = true;
        else if (std::strcmp(argv[i], "--compressed") == 0)
            compressed = true;
        else if (std::strncmp(argv[i], "--threads=", 10) == 0)
            threads = static_cast<unsigned>(std::atoi(argv[i] + 10));
        else
            dir = argv[i];
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: scan_bench --once DIR [--files] [--threads=N] [--compressed]\n");
        return 2;
    }
    morvane::CMorvaneDoc doc;
    const auto start = std::chrono::steady_clock::now();
    const morvane::ScanCounters c = Survey(dir, files, threads, compressed, doc);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("seconds %.3f entries %zu files %d folders %d bytes %.0f peak_kib %ld\n", elapsed.count(),
                doc.records.size(), c.files, c.folders, doc.records.empty() ? 0.0 : doc.records[0].totalBytes,
                ru.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    morvane::RaiseOpenFileLimit(); // as the program does at its start
    if (argc >= 2 && std::strcmp(argv[1], "--once") == 0)
        return RunOnce(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
