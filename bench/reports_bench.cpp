// Reports and sorting over large synthetic surveys, built in memory.
#include "reports/csv_export.h"
#include "reports/text_report.h"
#include "survey/morvane_doc.h"

#include <benchmark/benchmark.h>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace morvane;

// A survey of `count` entries: folders of 2 to 12 children down to depth 8,
// names of 6 to 24 bytes (some Japanese), random sizes.
CMorvaneDoc MakeSurvey(std::size_t count, unsigned salt)
{
    std::mt19937 rng(salt);
    CMorvaneDoc doc;
    doc.AppendRecord("/home/user/data", 0, -1, kRootLevel, kImageFolder);
    std::vector<std::int32_t> open{0};
    std::size_t next = 0;
    while (doc.records.size() < count) {
        const std::int32_t parent = open[next];
        next = (next + 1) % open.size();
        const int children = 2 + static_cast<int>(rng() % 11);
        for (int c = 0; c < children && doc.records.size() < count; ++c) {
            std::string name = (rng() % 8 == 0 ? "資料フォルダ" : "folder-") + std::to_string(rng() % 100000);
            name.append(rng() % 10, 'x');
            const FolderRecord& p = doc.records[parent];
            const auto index = doc.AppendRecord(name, static_cast<std::int16_t>(p.depth + 1), parent, p.treeItem,
                                                kImageFolder);
            const double bytes = static_cast<double>(rng() % 50000000);
            doc.AddToFolderAndAncestors(index, bytes, bytes + 4096, static_cast<std::int32_t>(rng() % 30));
            if (doc.records[index].depth < 8)
                open.push_back(index);
        }
    }
    doc.totalFiles = doc.records[0].fileCount;
    return doc;
}

const CMorvaneDoc& ExpandedSurvey()
{
    static CMorvaneDoc doc = [] {
        CMorvaneDoc d = MakeSurvey(100000, 1);
        SortTree(d, SortMode::Size);
        ExpandAllItems(d.tree);
        return d;
    }();
    return doc;
}

void BM_TextReport100k(benchmark::State& state)
{
    const CMorvaneDoc& doc = ExpandedSurvey();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        WriteTextReport(doc, {2, 0}, out);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TextReport100k)->Unit(benchmark::kMillisecond);

void BM_Csv100k(benchmark::State& state)
{
    const CMorvaneDoc& doc = ExpandedSurvey();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        WriteCsv(doc, {0, 0}, out);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Csv100k)->Unit(benchmark::kMillisecond);

// One folder holding a million entries: the longest child list to sort.
CMorvaneDoc MakeFlatSurvey(std::size_t count, unsigned salt)
{
    std::mt19937 rng(salt);
    CMorvaneDoc doc;
    doc.AppendRecord("/flat", 0, -1, kRootLevel, kImageFolder);
    const ItemHandle root = doc.records[0].treeItem;
    while (doc.records.size() < count) {
        const auto index = doc.AppendRecord("file-" + std::to_string(rng() % 1000000) + ".dat", 1, 0, root, kImagePage);
        FolderRecord& r = doc.records[index];
        r.totalBytes = r.allocatedBytes = static_cast<double>(rng() % 100000);
        r.fileCount = 1;
    }
    return doc;
}

void BM_Sort1M(benchmark::State& state)
{
    const SortMode mode = state.range(0) == 1 ? SortMode::Name : SortMode::Size;
    CMorvaneDoc doc = state.range(1) ? MakeFlatSurvey(1000000, 2) : MakeSurvey(1000000, 2);
    unsigned salt = 3;
    for (auto _ : state) {
        // Each round starts from a fresh shuffle, not from sorted children.
        state.PauseTiming();
        std::mt19937 rng(salt++);
        std::vector<std::uint32_t> key(doc.records.size() + 1);
        for (auto& k : key)
            k = static_cast<std::uint32_t>(rng());
        auto byKey = [&key](ItemHandle a, ItemHandle b) { return key[a.Value()] < key[b.Value()]; };
        for (ItemHandle i = doc.tree.FirstRoot(); i; i = NextTreeItemPreorder(doc.tree, i))
            if (doc.tree.ChildCount(i) > 1)
                doc.tree.SortChildren(i, byKey);
        state.ResumeTiming();
        SortTree(doc, mode);
    }
}
BENCHMARK(BM_Sort1M)
    ->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})
    ->ArgNames({"mode", "flat"})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
