// The backup window's survey as a background job: held at a known point and
// aborted, failing on its thread, and destroyed with the window mid-survey.
#include "backupsim/backup_dialog.h"
#include "backup/backup_candidates.h"
#include "backupsim/scripted_asker.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

namespace morvane {
namespace {

using test::TempDir;
using test::WriteFile;

// Converts a UTF-8 std::string path into a QString for comparing with shown texts.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Where a held survey is, shared with the runner so that it outlives a
// dialog destroyed mid-survey.
struct Hold {
    // Counts folder entries across the whole run. `held` becomes true when the chosen entry is
    // reached, and `releasedByAbort` tells whether the abort flag or the 20-second limit ended the
    // wait.
    std::atomic<int> folders{0};
    std::atomic<bool> held{false};
    std::atomic<bool> releasedByAbort{false};
};

// The survey's own run, held at the `n`th folder it enters until the job is
// aborted (or a safety limit passes).
CBackupDialog::SurveyRunner HeldRunner(std::shared_ptr<Hold> hold, int n)
{
    // Copies the survey it is given and wraps its `folderEntered` callback, so the dialog's abort
    // flag and progress callback still apply to the copy.
    return [hold, n](const CBackupSurvey& survey, const std::vector<std::string>& sources) {
        CBackupSurvey held = survey;
        held.folderEntered = [hold, n, abort = survey.abortFlag, inner = survey.folderEntered](std::string_view path) {
            // Only the `n`th entry waits. It polls the abort flag every millisecond, for at most
            // 20 seconds.
            if (++hold->folders == n) {
                hold->held = true;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (abort->load() == 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                hold->releasedByAbort = abort->load() != 0;
            }
            // Passes every entry on to the dialog's own callback after the hold.
            if (inner)
                inner(path);
        };
        return held.Run(sources);
    };
}

struct JobFixture : ::testing::Test {
    TempDir dir;
    // Kept in a unique_ptr so a test can destroy the dialog while its survey runs.
    std::unique_ptr<CBackupDialog> dialog = std::make_unique<CBackupDialog>();
    test::ScriptedAsker script;

    void SetUp() override
    {
        // Two candidates of ten folders with one 10-byte file each.
        for (const char* c : {"one", "two"})
            for (int i = 0; i < 10; ++i)
                WriteFile(dir / (std::string("src/") + c + "/d" + std::to_string(i) + "/f"), 10);
        test::MakeDirs(dir / "dest");
        script.Install(*dialog);
        dialog->AddCandidate(dir / "src/one", -1);
        dialog->AddCandidate(dir / "src/two", -1);
        // Setup waits until the destination is measured, so the start button is enabled when each
        // test begins.
        QSignalSpy measured(dialog.get(), &CBackupDialog::DestinationMeasured);
        dialog->DestinationEdit()->setText(Q(dir / "dest"));
        ASSERT_TRUE(measured.wait(20000));
    }
    QStringList SizeColumn() const
    {
        QStringList out;
        for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i)
            out << dialog->List()->topLevelItem(i)->text(CBackupDialog::kColSize);
        return out;
    }
};

TEST_F(JobFixture, AbortHeldInTheFirstCandidateLeavesTheSecondUnsurveyed)
{
    auto hold = std::make_shared<Hold>();
    dialog->surveyRunner = HeldRunner(hold, 4); // the source itself, then three of its folders
    QSignalSpy finished(dialog.get(), &CBackupDialog::SurveyFinished);
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->SurveyRunning());
    // Waits until the runner is actually parked inside the first candidate before clicking abort.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold->held.load(); }, 20000));
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton); // "中断"
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    EXPECT_TRUE(hold->releasedByAbort);
    EXPECT_FALSE(dialog->SurveyRunning());
    EXPECT_EQ(dialog->StartButton()->text(), QStringLiteral("調査開始"));
    const QStringList sizes = SizeColumn();
    ASSERT_EQ(sizes.size(), 3); // two candidates and the total
    // The second candidate was never reached.
    EXPECT_EQ(sizes[1], Q(kNotSurveyedText));
    // An abort is not reported to the user.
    EXPECT_TRUE(script.asked.empty());
}

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    const char* reason;
};

class BackupSurveyFailure : public JobFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BackupSurveyFailure, IsReportedAndNoFiguresAreShown)
{
    const FailureCase& c = GetParam();
    // `entered` is captured by reference, which is valid only because `Run` returns before this
    // lambda's scope ends.
    dialog->surveyRunner = [&c](const CBackupSurvey& survey, const std::vector<std::string>& sources) {
        CBackupSurvey failing = survey;
        int entered = 0;
        failing.folderEntered = [&c, &entered](std::string_view) {
            // The third folder entered throws on the survey's thread, and the dialog must catch it
            // and report it.
            if (++entered == 3)
                c.fail();
        };
        return failing.Run(sources);
    };
    QSignalSpy finished(dialog.get(), &CBackupDialog::SurveyFinished);
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    ASSERT_EQ(script.asked.size(), 1u);
    // The title "Morvane" and the reason text show the thrown failure was caught and reported,
    // with a fixed text for bad_alloc and what() for other exceptions.
    EXPECT_EQ(script.asked[0].first, QStringLiteral("Morvane"));
    EXPECT_EQ(script.asked[0].second,
              QStringLiteral("調査を最後まで行えませんでした。\n(%1)").arg(QString::fromUtf8(c.reason)));
    const QStringList sizes = SizeColumn();
    ASSERT_EQ(sizes.size(), 3);
    // A failed survey shows no partial figures for either candidate.
    EXPECT_EQ(sizes[0], Q(kNotSurveyedText));
    EXPECT_EQ(sizes[1], Q(kNotSurveyedText));
    EXPECT_EQ(dialog->StartButton()->text(), QStringLiteral("調査開始"));

    // The next survey measures both.
    dialog->surveyRunner = [](const CBackupSurvey& survey, const std::vector<std::string>& sources) {
        return survey.Run(sources);
    };
    finished.clear();
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    EXPECT_NE(SizeColumn()[0], Q(kNotSurveyedText));
    EXPECT_NE(SizeColumn()[1], Q(kNotSurveyedText));
    // The successful rerun asks nothing more.
    EXPECT_EQ(script.asked.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupSurveyFailure,
    ::testing::Values(FailureCase{"out_of_memory", [] { throw std::bad_alloc(); }, "メモリが足りません。"},
                      FailureCase{"exception", [] { throw std::runtime_error("list unreadable"); }, "list unreadable"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobFixture, DestroyedMidSurveyAbortsAndJoins)
{
    auto hold = std::make_shared<Hold>();
    dialog->surveyRunner = HeldRunner(hold, 3);
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold->held.load(); }, 20000));
    // Destroying the dialog must set the abort flag and join the survey thread before returning,
    // so the held runner sees the abort.
    dialog.reset(); // aborts and joins the survey
    EXPECT_TRUE(hold->releasedByAbort);
    // Nothing the job posted reaches the destroyed window.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace morvane
