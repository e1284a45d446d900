// The options command on the real main window: what OK takes over and
// what it leaves alone, the two messages, and Cancel.
#include "frame/gui_test_util.h"

#include "frame/commands.h"
#include "frame/drive_bar.h"
#include "frame/main_frame.h"
#include "frame/settings_change.h"
#include "platform/profile_store.h"
#include "platform/volumes.h"
#include "settings/option_page1.h"
#include "settings/option_page2.h"
#include "settings/option_sheet.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace morvane {
namespace {

using test::ModalAnswerer;
using test::TempDir;

// Counts the font changes a widget goes through.
class FontChangeCounter : public QObject {
public:
    // Installs this object as an event filter on the widget, so each event the widget receives
    // passes through eventFilter first; Qt drops the filter when this object is destroyed.
    explicit FontChangeCounter(QWidget* w) { w->installEventFilter(this); }
    // FontChange events seen since construction, starting at zero.
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FontChange)
            ++count;
        // Returning false passes every event, FontChange included, on to the widget, so counting
        // leaves its behaviour unchanged.
        return false;
    }
};

// Each test gets a fresh config home, default Settings and a shown main frame built on them; the
// tests set fields of settings, call the frame, then read settings back.
struct OptionsFixture : ::testing::Test {
    // Declared first so it is built before settings and the frame and destroyed after them.
    test::TempConfigHome config;
    Settings settings;
    std::unique_ptr<CMainFrame> frame;

    void SetUp() override
    {
        // A few volumes so that a wrap count shows in the rows.
        std::vector<Volume> volumes;
        // Five mount points, all Fixed, so the bar has enough buttons that a wrap count of 2 gives
        // more than one row, as the last test checks.
        for (const char* p : {"/", "/a", "/b", "/c", "/d"}) {
            Volume v;
            v.mountPoint = p;
            v.type = DriveType::Fixed;
            volumes.push_back(v);
        }
        frame = std::make_unique<CMainFrame>(settings, volumes);
        frame->SetNoticeHandler([](const Notice&) {}); // the drive bar's messages go nowhere here
        frame->resize(640, 480);
        frame->show();
    }
    void TearDown() override
    {
        // Destroys the window explicitly while settings and the config home are still alive.
        frame.reset();
    }
};

TEST_F(OptionsFixture, OkTakesOverWhatChangedAndOnlyThat)
{
    // change edits the sheet's values; fontRecreated and barLaidOut are each checked three ways:
    // against the announced bits, the ApplyOptions result and the counted font events or bar wrap;
    // taken checks what reached settings.
    struct Case {
        const char* name;
        std::function<void(OptionValues&)> change;
        bool fontRecreated;
        bool barLaidOut;
        std::function<bool(const Settings&)> taken;
    };
    const Case cases[] = {
        {"nothing", [](OptionValues&) {}, false, false, [](const Settings& s) { return s == Settings{}; }},
        {"threshold only", [](OptionValues& v) { v.threshold = 150; }, false, false,
         [](const Settings& s) { return s.threshold == 150; }},
        {"colours", [](OptionValues& v) { v.largeColor = 0x0000ff00; v.smallTextColor = 0x00ffffff; }, false, false,
         [](const Settings& s) { return s.largeColor == 0x0000ff00 && s.smallTextColor == 0x00ffffff; }},
        {"wrap count", [](OptionValues& v) { v.orikaesi = 2; }, false, true,
         [](const Settings& s) { return s.orikaesi == 2; }},
        {"tool bar font", [](OptionValues& v) { v.toolBarFont.height = -30; v.toolBarFontChanged = true; }, false,
         true, [](const Settings& s) { return s.toolBarFont.height == -30; }},
        {"tool bar font and wrap", [](OptionValues& v) { v.toolBarFontChanged = true; v.orikaesi = 3; }, false, true,
         [](const Settings& s) { return s.orikaesi == 3; }},
        {"tree font", [](OptionValues& v) { v.treeFont.height = -33; v.treeFontChanged = true; }, true, false,
         [](const Settings& s) { return s.font.height == -33; }},
        // A record that differs without the button: taken, not applied.
        {"tree font without the button", [](OptionValues& v) { v.treeFont.height = -33; }, false, false,
         [](const Settings& s) { return s.font.height == -33; }},
        {"levels, file manager, compressed, start",
         [](OptionValues& v) {
             // This case runs last, so its values are still in settings when they are saved after
             // the loop.
             v.level1 = 7;
             v.level2 = 3;
             v.extFiler = "pcmanfm";
             v.compressed = true;
             v.doOnStart = 1;
             v.noShowFolder = 1;
         },
         false, false,
         [](const Settings& s) {
             return s.level1 == 7 && s.level2 == 3 && s.extFiler == "pcmanfm" && (s.bitOption1 & kBitCompressed)
                 && s.doOnStart == 1 && s.noShowFolder == 1;
         }},
    };
    // Each case starts again from the defaults, so one case's changes cannot leak into the next
    // case's expectations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = Settings{}; // back to the defaults, the bar laid out for them
        // Lays the bar out for the defaults so that wrapBefore is the default layout's wrap and
        // not the previous case's.
        frame->DriveBar()->LayOutBar();
        // Built anew each pass and destroyed at its end, so only this case's font changes are
        // counted.
        FontChangeCounter treeFonts(frame->TreeView());
        const int wrapBefore = frame->DriveBar()->CurrentLayout().wrap;
        OptionValues v = OptionValuesFrom(settings);
        c.change(v);
        ModalAnswerer answers;
        // Created just before the call, so it records only this call's emission.
        QSignalSpy announced(frame.get(), &CMainFrame::SettingsChanged);
        const CMainFrame::OptionsApplied done = frame->ApplyOptions(v);
        EXPECT_TRUE(answers.texts.isEmpty());
        // One announcement per OK, naming the font and the bar when they change.
        ASSERT_EQ(announced.count(), 1);
        // The first argument of the only emission, read as a set of settings_change bits.
        const unsigned bits = announced[0][0].toUInt();
        EXPECT_EQ((bits & settings_change::kTreeFont) != 0, c.fontRecreated);
        // Either the tool bar font bit or the layout bit counts as the bar being laid out.
        EXPECT_EQ((bits & (settings_change::kToolBarFont | settings_change::kBarLayout)) != 0, c.barLaidOut);
        EXPECT_EQ(done.treeFontRecreated, c.fontRecreated);
        EXPECT_EQ(done.barLaidOut, c.barLaidOut);
        EXPECT_EQ(treeFonts.count > 0, c.fontRecreated);
        EXPECT_TRUE(c.taken(settings));
        // With orikaesi 2 the expected wrap is 2; when the value is not positive the bar must keep
        // the wrap it had before the call.
        EXPECT_EQ(frame->DriveBar()->CurrentLayout().wrap, v.orikaesi > 0 ? v.orikaesi : wrapBefore);
        if (c.fontRecreated) {
            // 33 comes from the height -33 set in the tree font case, the only case with
            // fontRecreated; the graph pane must get the same size as the tree.
            EXPECT_EQ(frame->TreeView()->font().pixelSize(), 33);
            EXPECT_EQ(frame->GraphPane()->font().pixelSize(), 33);
        }
    }
    // Kept in the settings file at exit.
    ASSERT_TRUE(SaveSettings(settings));
    // Only the last case set these values, so the reload proves they were written to the file, not
    // left over from an earlier case.
    EXPECT_EQ(LoadSettings().bitOption1 & kBitCompressed, kBitCompressed);
    EXPECT_EQ(LoadSettings().level1, 7);
}

TEST_F(OptionsFixture, TheNetworkMessageComesOnceForAChange)
{
    struct Case {
        int from, to;
        bool message;
    };
    // The four transitions: each real change gives exactly one message, and keeping the same value
    // gives none.
    for (const Case c : {Case{1, 0, true}, Case{0, 1, true}, Case{1, 1, false}, Case{0, 0, false}}) {
        settings.showNetwork = c.from;
        OptionValues v = OptionValuesFrom(settings);
        v.showNetwork = c.to;
        ModalAnswerer answers;
        frame->ApplyOptions(v);
        ASSERT_EQ(answers.texts.size(), c.message ? 1 : 0) << c.from << "->" << c.to;
        if (c.message) {
            EXPECT_EQ(answers.texts[0], QStringLiteral("ネットワークボタンの有無を変更したときはMorvaneを再起動してください。"));
            EXPECT_EQ(answers.captions[0], QStringLiteral("Morvane"));
        }
        // The message only asks for a restart; the new value is stored whether or not it is shown.
        EXPECT_EQ(settings.showNetwork, c.to) << "taken in any case";
    }
    // Toggled twice inside the sheet: back to the old value, nothing said.
    settings.showNetwork = 1;
    // Clicks the check box twice, returning it to the starting 1, then presses OK; any other
    // dialog is rejected so the test cannot hang on it.
    ModalAnswerer answers([](QDialog* d) {
        if (auto* sheet = qobject_cast<COptionSheet1*>(d)) {
            sheet->Page1()->ShowNetwork()->click();
            sheet->Page1()->ShowNetwork()->click();
            sheet->OkButton()->click();
        } else {
            d->reject();
        }
    });
    frame->Action(cmd::kOptions)->trigger();
    // The value leaving the sheet equals the stored one, so no restart message appears.
    EXPECT_TRUE(answers.texts.isEmpty());
}

TEST_F(OptionsFixture, TheDrivesCapacityAsHundredPercentNeedsAKnownCapacity)
{
    // The exact text expected whenever a capacity-based unit is refused.
    const QString message = QStringLiteral("ドライブ全容量が不明なので、全容量を100%にして計算できません");
    // Before any survey: taken without a word.
    {
        // No survey has run yet, so there are no records and the unit is accepted without any
        // check.
        OptionValues v = OptionValuesFrom(settings);
        v.baseUnit = 1;
        ModalAnswerer answers;
        frame->ApplyOptions(v);
        EXPECT_TRUE(answers.texts.isEmpty());
        EXPECT_EQ(settings.baseUnit, 1);
    }
    TempDir dir;
    test::WriteFile(dir / "a/f", 100);
    // After a survey the document has records, so the check against the base capacity now applies.
    ASSERT_TRUE(test::SurveyAndWait(*frame, dir.Path()));
    ASSERT_GT(frame->Document().records.size(), 0u);
    struct Case {
        double capacity;
        int wanted;
        bool message;
        int taken;
    };
    // Capacities 0 and -1 count as unknown and refuse unit 1 with the message; 1e12 is accepted;
    // asking for 0 needs no capacity at all.
    for (const Case c : {Case{0, 1, true, 0}, Case{0, 0, false, 0}, Case{1e12, 1, false, 1}, Case{-1, 1, true, 0}}) {
        SCOPED_TRACE(c.capacity);
        // Starts from the opposite value so that every case is a real change: wanted 1 starts at
        // 0, wanted 0 starts at 1.
        settings.baseUnit = 1 - c.wanted;
        frame->Document().baseCapacity = c.capacity;
        OptionValues v = OptionValuesFrom(settings);
        v.baseUnit = c.wanted;
        ModalAnswerer answers;
        frame->ApplyOptions(v);
        ASSERT_EQ(answers.texts.size(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(answers.texts[0], message);
        }
        // A refused request leaves the old value, 0, in place.
        EXPECT_EQ(settings.baseUnit, c.taken);
    }
}

TEST_F(OptionsFixture, TheMenuCommandRunsTheSheetAndCancelChangesNothing)
{
    QAction* options = frame->Action(cmd::kOptions);
    ASSERT_NE(options, nullptr);
    // Refreshes the actions' enabled state before the check below.
    frame->UpdateActions();
    EXPECT_TRUE(options->isEnabled());
    const Settings before = settings;
    const QFont treeFont = frame->TreeView()->font();
    const int wrap = frame->DriveBar()->CurrentLayout().wrap;
    // Every control changed, then Cancel.
    {
        ModalAnswerer cancel([](QDialog* d) {
            auto* sheet = qobject_cast<COptionSheet1*>(d);
            if (!sheet) {
                d->reject();
                return;
            }
            COptionPage1* p = sheet->Page1();
            // Both choosers are replaced so the colour and font buttons return at once with fixed
            // values, 9,9,9 and 41 pixels, without opening real dialogs.
            p->SetColorChooser([](const QColor&, QWidget*) { return QColor(9, 9, 9); });
            p->SetFontChooser([](const QFont& f, QWidget*) -> std::optional<QFont> {
                QFont g = f;
                g.setPixelSize(41);
                return g;
            });
            for (QPushButton* b : {p->LargeBarButton(), p->SmallBarButton(), p->LargeTextButton(), p->SmallTextButton(),
                                   p->TreeFontButton(), p->ToolBarFontButton()})
                b->click();
            for (QCheckBox* b : {p->DoOnStart(), p->ShowNetwork(), p->Compressed(), p->NoShowFolder()})
                b->click();
            p->BaseCapacity()->click();
            p->Threshold()->setText(QStringLiteral("55"));
            p->Orikaesi()->setText(QStringLiteral("1"));
            sheet->Page2()->Level1()->setText(QStringLiteral("1"));
            sheet->Page2()->Level2()->setText(QStringLiteral("2"));
            sheet->Page2()->ExtFiler()->setText(QStringLiteral("fm"));
            // Shows page 2 and then page 1 again, so both pages have been displayed and edited
            // before Cancel.
            sheet->Tabs()->setCurrentIndex(1);
            sheet->Tabs()->setCurrentIndex(0);
            sheet->CancelButton()->click();
        });
        options->trigger();
        // Cancel after every control has been changed must leave settings, the tree font, the bar
        // and the message list as they were.
        EXPECT_EQ(settings, before);
        EXPECT_EQ(frame->TreeView()->font(), treeFont);
        EXPECT_EQ(frame->DriveBar()->CurrentLayout().wrap, wrap);
        EXPECT_TRUE(cancel.texts.isEmpty());
    }

    // OK with a new wrap count: taken at once.
    ModalAnswerer ok([](QDialog* d) {
        if (auto* sheet = qobject_cast<COptionSheet1*>(d)) {
            sheet->Page1()->Orikaesi()->setText(QStringLiteral("2"));
            sheet->OkButton()->click();
        } else {
            d->reject();
        }
    });
    options->trigger();
    EXPECT_EQ(settings.orikaesi, 2);
    EXPECT_EQ(frame->DriveBar()->CurrentLayout().wrap, 2);
    // With five volumes and a wrap of 2 the bar needs more than one row, which shows the new wrap
    // was actually used for layout.
    EXPECT_GT(frame->DriveBar()->CurrentLayout().rows, 1);
}

} // namespace
} // namespace morvane
