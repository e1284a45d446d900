// Main window timings (plain program, headless).
//
//   gui_bench [--items=N] [--tree=DIR]
//     1. A hand-built document of N items (default 1,000,000: folders with
//        file items) in the real main window: expand all, collapse all, sort
//        by name and by size, and one scroll step repainting both panes.
//     2. With a survey tree (default $MORVANE_BENCH_TREE or
//        /var/tmp/morvane-bench-tree when it exists, made by gen_tree): the
//        survey from START to the sorted tree on screen, the longest stall of
//        the event loop during it, and the same survey without a window
//        (RunSurvey + SortTree) for comparison.
// Prints one "name value unit" line per figure.
#include "platform/dir_reader.h"
#include "frame/drive_bar.h"
#include "frame/main_frame.h"
#include "frame/progress_dialog.h"
#include "frame/survey_worker.h"
#include "platform/volumes.h"
#include "survey/morvane_doc.h"
#include "survey/survey_run.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <time.h>

using namespace morvane;

namespace {

double Ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the calling thread in ms: on a shared machine the wall time
// mostly measures the wait for a core, this does not.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Folders ten wide, eight files each, until `items` items exist.
void BuildDocument(CMorvaneDoc& doc, std::size_t items)
{
    doc.ClearRecords();
    std::vector<std::int32_t> folders{doc.AppendRecord("/bench", 0, -1, kRootLevel, kImageFolder)};
    std::uint64_t x = 12345;
    for (std::size_t next = 0; doc.records.size() < items; ++next) {
        const std::int32_t parent = folders[next % folders.size()];
        const FolderRecord& p = doc.records[parent];
        if (p.depth >= 12)
            continue;
        const std::int32_t f = doc.AppendRecord("folder" + std::to_string(next), std::int16_t(p.depth + 1), parent,
                                                p.treeItem, kImageFolder);
        folders.push_back(f);
        for (int i = 0; i < 8 && doc.records.size() < items; ++i) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            const double size = double(x >> 44);
            const std::int32_t file = doc.AppendRecord("file" + std::to_string(i), std::int16_t(p.depth + 2), f,
                                                       doc.records[f].treeItem, kImagePage);
            doc.records[file].totalBytes = size;
            doc.records[file].allocatedBytes = size;
            doc.records[file].fileCount = 1;
            doc.AddToFolderAndAncestors(f, size, size, 1);
        }
    }
    doc.tree.SetExpanded(doc.tree.FirstRoot(), true);
    doc.tree.Select(doc.tree.FirstRoot());
}

void ItemBench(CMainFrame& frame, std::size_t items)
{
    CMorvaneView* view = frame.TreeView();
    view->BeginTreeChange();
    BuildDocument(frame.Document(), items);
    view->EndTreeChange();
    QCoreApplication::processEvents();
    std::printf("items %zu\n", frame.Document().tree.ItemCount());

    auto t = std::chrono::steady_clock::now();
    view->ExpandAll();
    view->viewport()->repaint();
    std::printf("expand_all %.1f ms\n", Ms(t));

    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    double worst = 0;
    for (int i = 0; i < 20; ++i) {
        t = std::chrono::steady_clock::now();
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        view->viewport()->repaint();
        frame.GraphPane()->repaint();
        worst = std::max(worst, Ms(t));
    }
    std::printf("scroll_step_repaint_worst %.2f ms\n", worst);

    // Sorts in the window (expanded, view state restored), wall and CPU
    // time of the interface thread.
    const struct {
        const char* name;
        SortMode mode;
    } sorts[] = {
        {"sort_by_name_expanded", SortMode::Name},
        {"sort_by_size_expanded", SortMode::Size},
        {"sort_by_size_again", SortMode::Size},
    };
    for (const auto& s : sorts) {
        t = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuMs();
        frame.Sort(s.mode);
        view->viewport()->repaint();
        std::printf("%s %.1f ms (cpu %.1f ms)\n", s.name, Ms(t), ThreadCpuMs() - cpu);
    }
    t = std::chrono::steady_clock::now();
    SortTree(frame.Document(), SortMode::Size);
    std::printf("sort_by_size_engine_sorted %.1f ms\n", Ms(t));

    {
        // The engine's share of a sort, for comparison.
        t = std::chrono::steady_clock::now();
        CMorvaneDoc& doc = frame.Document();
        view->BeginTreeChange();
        SortTree(doc, SortMode::Size);
        const double engine = Ms(t);
        view->EndTreeChange();
        std::printf("sort_engine_only %.1f ms, with view restore %.1f ms\n", engine, Ms(t));
    }

    t = std::chrono::steady_clock::now();
    view->RecolourItems();
    std::printf("recolour %.1f ms\n", Ms(t));

    t = std::chrono::steady_clock::now();
    view->CollapseAll();
    view->viewport()->repaint();
    std::printf("collapse_all %.1f ms\n", Ms(t));
}

void SurveyBench(CMainFrame& frame, const std::string& dir)
{
    frame.SelectPath(dir);
    QCoreApplication::processEvents();
    QElapsedTimer tick;
    qint64 worstGap = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        worstGap = std::max(worstGap, tick.restart());
    });
    bool shown = false;
    QObject::connect(&frame, &CMainFrame::SurveyShown, [&shown] { shown = true; });
    // Best of three: the first run may still warm the caches.
    double window = 1e300;
    for (int run = 0; run < 3; ++run) {
        shown = false;
        const auto t = std::chrono::steady_clock::now();
        tick.start();
        probe.start();
        frame.StartSurvey();
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        frame.TreeView()->viewport()->repaint();
        frame.GraphPane()->repaint();
        window = std::min(window, Ms(t));
        probe.stop();
    }
    std::printf("survey_window %.1f ms (%zu records)\n", window, frame.Document().records.size());
    std::printf("survey_longest_event_loop_stall %lld ms\n", static_cast<long long>(worstGap));
    {
        // Abort: from "中断" to the partial result on screen.
        shown = false;
        frame.StartSurvey();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const auto a = std::chrono::steady_clock::now();
        frame.ProgressDialog()->reject(); // what "中断" does
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::printf("abort_to_partial_result %.1f ms (%zu records kept)\n", Ms(a), frame.Document().records.size());
    }

    struct Quiet : SurveyObserver {
        void Notice(const std::string&) override {}
    } quiet;
    double headless = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto h = std::chrono::steady_clock::now();
        CMorvaneDoc doc;
        SurveyRequest request;
        request.targetPath = dir;
        RunSurvey(request, doc, quiet);
        SortTree(doc, SortMode::Size);
        headless = std::min(headless, Ms(h));
    }
    std::printf("survey_headless %.1f ms\n", headless);
    std::printf("survey_ratio %.2f\n", window / headless);
}

} // namespace

int main(int argc, char** argv)
{
    RaiseOpenFileLimit(); // as the program does at its start
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::size_t items = 1000000;
    const char* env = std::getenv("MORVANE_BENCH_TREE");
    std::string tree = env && *env ? env : "/var/tmp/morvane-bench-tree";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--items=", 8) == 0)
            items = std::strtoull(argv[i] + 8, nullptr, 10);
        else if (std::strncmp(argv[i], "--tree=", 7) == 0)
            tree = argv[i] + 7;
    }
    QApplication app(argc, argv);
    Settings settings;
    settings.width = 1000;
    settings.height = 700;
    CMainFrame frame(settings, ListSystemVolumes());
    frame.SetNoticeHandler([](const Notice&) {});
    frame.show();
    QCoreApplication::processEvents();
    if (items > 0)
        ItemBench(frame, items);
    struct stat st;
    if (!tree.empty() && stat(tree.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        SurveyBench(frame, tree);
    else
        std::printf("survey: no tree at %s (make one with gen_tree)\n", tree.c_str());
    return 0;
}
