// The main window's survey cycle at its edges: an abort from the progress
// dialog at a known point of the walk, an abort while a notice waits for
// its answer, an abort during the sort that follows the walk, the window
// destroyed in the middle of a survey, and a survey that fails on its
// thread. The survey is held at a known point through the worker's stage
// hook, so no test depends on how fast the walk goes.
#include "frame/gui_test_util.h"

#include "frame/commands.h"
#include "frame/drive_bar.h"
#include "frame/main_frame.h"
#include "frame/progress_dialog.h"
#include "frame/survey_worker.h"
#include "platform/volumes.h"
#include "views/morvane_view.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

namespace morvane {
namespace {

using test::ModalAnswerer;
using test::SurveyHold;
using test::TempDir;
using test::WaitFor;
using test::WriteFile;
using Stage = CSurveyWorker::Stage;

struct SurveyCycle : ::testing::Test {
    test::TempConfigHome config;
    Settings settings;
    std::unique_ptr<CMainFrame> frame;
    bool shown = false;

    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>(settings, ListSystemVolumes());
        frame->SetNoticeHandler([](const Notice&) {}); // the drive bar's messages go nowhere here
        frame->resize(640, 480);
        frame->show();
        QObject::connect(frame.get(), &CMainFrame::SurveyShown, [this] { shown = true; });
    }
    void TearDown() override
    {
        frame.reset();
    }
    CMorvaneDoc& Doc() { return frame->Document(); }
    ItemTree& Tree() { return Doc().tree; }
    // 200 folders with two levels below each: 601 folders in all.
    static void MakeWideTree(const TempDir& dir)
    {
        for (int i = 0; i < 200; ++i) {
            // Appended, not "d" + ...: GCC 12 reports a false memcpy overlap there.
            std::string name(1, 'd');
            name += std::to_string(i);
            name += "/sub/deeper";
            test::MakeDirs(dir / name);
        }
    }
    std::uint32_t RealClusterSize(const std::string& path)
    {
        DriveGeometry g;
        QueryDriveSpace(VolumeRootOf(path), g);
        return g.ClusterSize() < 2 ? 1 : g.ClusterSize();
    }
};

TEST_F(SurveyCycle, SecondStartIsRefusedAndAbortKeepsThePartialResult)
{
    TempDir dir;
    MakeWideTree(dir);
    frame->SelectPath(dir.Path());
    // The walk waits at its 20th folder (the root is the first) until the abort.
    const auto hold = SurveyHold::At(*frame->Worker(), CSurveyWorker::Stage::Walk, 20);
    ASSERT_TRUE(frame->StartSurvey());
    EXPECT_FALSE(frame->StartSurvey()); // refused while the first runs
    ASSERT_NE(frame->ProgressDialog(), nullptr);
    EXPECT_EQ(frame->ProgressDialog()->AbortButton()->text(), QStringLiteral("中断"));
    ASSERT_TRUE(WaitFor([&] { return hold->held.load(); }));
    // Escape and "中断" only ask for the abort; the dialog stays until the end.
    frame->ProgressDialog()->AbortButton()->click();
    EXPECT_TRUE(frame->Worker()->Job().AbortRequested());
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_TRUE(hold->releasedByAbort);
    EXPECT_EQ(frame->ProgressDialog(), nullptr);
    ASSERT_FALSE(Doc().records.empty());
    EXPECT_EQ(Tree().Label(Tree().FirstRoot()), dir.Path());
    // The walk stopped at the entry after the 20th folder: 20 of 601.
    EXPECT_EQ(Doc().records.size(), 20u);
    EXPECT_TRUE(frame->Worker()->Sorted()); // what an aborted walk found is sorted all the same
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("調査を中断しました"));
    EXPECT_FALSE(frame->SurveyRunning());
    // A new survey can start now.
    frame->Worker()->SetStageHook({});
    shown = false;
    ASSERT_TRUE(frame->StartSurvey());
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(Doc().records.size(), 601u);
    EXPECT_EQ(frame->statusBar()->currentMessage(), QString());
}


// How the user stops a survey whose walk has ended and whose sort is running.
struct SortAbortCase {
    const char* name;
    bool closeWindow; // else "中断" in the progress dialog
};

class SortAbort : public SurveyCycle, public ::testing::WithParamInterface<SortAbortCase> {};

TEST_P(SortAbort, StopsTheSortInsteadOfWaitingForIt)
{
    TempDir dir;
    MakeWideTree(dir);
    frame->SelectPath(dir.Path());
    // The sort waits at its second folder until the abort: only a sort that
    // looks at the abort can end before the hold gives up.
    const auto hold = SurveyHold::At(*frame->Worker(), Stage::Sort, 2);
    ASSERT_TRUE(frame->StartSurvey());
    ASSERT_TRUE(WaitFor([&] { return hold->held.load(); }));
    if (GetParam().closeWindow)
        frame->close();
    else
        frame->ProgressDialog()->AbortButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !frame->SurveyRunning(); }));
    EXPECT_TRUE(hold->releasedByAbort);
    EXPECT_FALSE(frame->Worker()->Sorted());
    // The sort stopped at its next folder: it ordered the root and one more.
    EXPECT_EQ(hold->seen.load(), 2);
    if (!GetParam().closeWindow) {
        // The whole walk is shown, in the order the sort had reached.
        ASSERT_TRUE(shown);
        EXPECT_EQ(Doc().records.size(), 601u);
        EXPECT_EQ(Tree().ChildCount(Tree().FirstRoot()), 200u);
        EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("調査を中断しました"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SortAbort,
                         ::testing::Values(SortAbortCase{"close_window", true}, SortAbortCase{"abort_button", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SurveyCycle, AbortWakesTheSurveyWaitingForTheNoticeAnswer)
{
    TempDir dir;
    WriteFile(dir / "a/f", 10);
    const std::uint32_t real = RealClusterSize(dir.Path());
    frame->SetSimulatedClusterSize(real == 8192 ? 16384 : 8192);
    frame->SelectPath(dir.Path());
    ASSERT_TRUE(frame->StartSurvey());
    // The notice is up and nobody answers it.
    ASSERT_TRUE(WaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }));
    QPointer<QWidget> notice = QApplication::activeModalWidget();
    frame->ProgressDialog()->AbortButton()->click();
    const bool ended = WaitFor([&] { return shown; });
    if (!ended && notice)
        static_cast<QMessageBox*>(notice.data())->accept(); // let the survey end before failing
    ASSERT_TRUE(ended) << "the abort did not wake the survey waiting for the notice";
    // The notice of a survey that has ended goes with it.
    EXPECT_TRUE(WaitFor([&] { return notice.isNull() || !notice->isVisible(); }));
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("調査を中断しました"));
    EXPECT_EQ(frame->ProgressDialog(), nullptr);
    // Stopped before the walk: at most the root was entered.
    EXPECT_LE(Doc().records.size(), 1u);
}

// Where the survey is when the window is destroyed.
struct DestroyCase {
    const char* name;
    Stage stage;
    int folder;
    bool notice; // waiting for the notice's answer instead
};

class DestroyMidSurvey : public SurveyCycle, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyMidSurvey, AbortsAndJoinsWithoutCrashOrHang)
{
    const DestroyCase& c = GetParam();
    TempDir dir;
    MakeWideTree(dir);
    if (c.notice) {
        const std::uint32_t real = RealClusterSize(dir.Path());
        frame->SetSimulatedClusterSize(real == 8192 ? 16384 : 8192);
    }
    frame->SelectPath(dir.Path());
    CSurveyWorker* worker = frame->Worker();
    const auto hold = SurveyHold::At(*worker, c.stage, c.folder);
    ASSERT_TRUE(frame->StartSurvey());
    if (c.notice)
        ASSERT_TRUE(WaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }));
    else
        ASSERT_TRUE(WaitFor([&] { return hold->held.load(); }));

    // Should the abort not reach a waiting notice, the destruction below
    // would wait for ever: a watchdog answers after a safety limit.
    std::mutex mutex;
    std::condition_variable cv;
    bool destroyed = false;
    bool rescued = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return destroyed; })) {
            rescued = true;
            worker->AcknowledgeNotice();
        }
    });
    frame.reset(); // aborts and joins the survey's thread
    {
        std::lock_guard lock(mutex);
        destroyed = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_FALSE(rescued);
    if (!c.notice) {
        EXPECT_TRUE(hold->released);
        EXPECT_TRUE(hold->releasedByAbort);
    }
    // The survey's own dialogs went with the window.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyMidSurvey,
                         ::testing::Values(DestroyCase{"walk", Stage::Walk, 30, false},
                                           DestroyCase{"sort", Stage::Sort, 3, false},
                                           DestroyCase{"notice", Stage::Walk, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A survey that fails on its thread.
struct FailureCase {
    const char* name;
    std::function<void()> fail;
    const char* reason;
};

class SurveyFailure : public SurveyCycle, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SurveyFailure, IsReportedAndThePartialTreeIsNotShown)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    MakeWideTree(dir);
    frame->SelectPath(dir.Path());
    frame->Worker()->SetStageHook([&c](const CBackgroundJob&, Stage stage, std::string_view folder) {
        if (stage == Stage::Walk && folder == "sub")
            c.fail();
    });
    ModalAnswerer answerer;
    ASSERT_TRUE(frame->StartSurvey());
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    ASSERT_TRUE(WaitFor([&] { return answerer.texts.size() == 1; }));
    EXPECT_EQ(answerer.texts[0], QStringLiteral("調査を最後まで行えませんでした。\n(%1)").arg(QString::fromUtf8(c.reason)));
    EXPECT_EQ(answerer.icons[0], QMessageBox::Warning);
    EXPECT_EQ(answerer.captions[0], QStringLiteral("Morvane"));
    EXPECT_EQ(frame->Worker()->End(), JobEnd::Failed);
    // Neither the partial tree nor its counts are shown as a result.
    EXPECT_TRUE(Doc().records.empty());
    EXPECT_EQ(frame->TreeView()->model()->rowCount(), 0);
    EXPECT_EQ(Doc().totalFiles, -1);
    EXPECT_EQ(Doc().totalFolders, -1);
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("調査に失敗しました"));
    for (int id : cmd::kNeedResult)
        EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;
    EXPECT_FALSE(frame->SurveyRunning());

    // The next survey works.
    frame->Worker()->SetStageHook({});
    shown = false;
    ASSERT_TRUE(frame->StartSurvey());
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(Doc().records.size(), 601u);
    EXPECT_EQ(answerer.texts.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SurveyFailure,
    ::testing::Values(FailureCase{"out_of_memory", [] { throw std::bad_alloc(); }, "メモリが足りません。"},
                      FailureCase{"exception", [] { throw std::runtime_error("broken entry"); }, "broken entry"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morvane
