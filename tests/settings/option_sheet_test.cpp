// The options sheet on its real widgets: texts and groupings, start values,
// number refusals, the arrows, the colour, font and program choosers, the
// preview, help.
#include "settings/option_sheet.h"

#include "app/help_window.h"
#include "frame/gui_test_util.h"
#include "settings/option_page1.h"
#include "settings/option_page2.h"
#include "settings/up_down.h"
#include "views/view_style.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

namespace morvane {
namespace {

using test::ModalAnswerer;

OptionValues Defaults() { return OptionValuesFrom(Settings{}); }

QStringList TextsOf(QWidget* page)
{
    QStringList texts;
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
        if (!qobject_cast<QToolButton*>(b))
            texts << b->text();
    for (QLabel* l : page->findChildren<QLabel*>())
        texts << l->text();
    for (QGroupBox* g : page->findChildren<QGroupBox*>())
        texts << g->title();
    texts.sort();
    return texts;
}

QStringList Sorted(std::initializer_list<const char*> list)
{
    QStringList s;
    for (const char* t : list)
        s << QString::fromUtf8(t);
    s.sort();
    return s;
}

TEST(OptionSheet, TitlePagesButtonsAndEveryText)
{
    COptionSheet1 sheet(Defaults());
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("オプションプロパティ"));
    ASSERT_EQ(sheet.Tabs()->count(), 2);
    EXPECT_EQ(sheet.Tabs()->tabText(0), QStringLiteral("オプション"));
    EXPECT_EQ(sheet.Tabs()->tabText(1), QStringLiteral("オプション２"));
    QStringList buttons;
    for (QPushButton* b : sheet.findChildren<QPushButton*>(Qt::FindChildrenRecursively))
        if (b->parentWidget() && !qobject_cast<COptionPage1*>(b->parentWidget())
            && !qobject_cast<COptionPage2*>(b->parentWidget()))
            buttons << b->text();
    buttons.sort();
    EXPECT_EQ(buttons, Sorted({"OK", "ｷｬﾝｾﾙ", "ﾍﾙﾌﾟ"})) << "no Apply button";
    EXPECT_EQ(TextsOf(sheet.Page1()),
              Sorted({"起動と同時に調査開始", "ﾈｯﾄﾜｰｸﾎﾞﾀﾝを表示する", "圧縮を考慮する", "占有率大の色", "占有率小の色",
                      "ｸﾞﾗﾌ", "ｸﾞﾗﾌ", "文字", "文字", "占有率大のしきい値(%)", "100%の値", "全使用容量（従来通り）",
                      "ドライブの全容量", "ﾄﾞﾗｲﾌﾞﾎﾞﾀﾝの折り返し数\n(0で折り返ししない)", "調査中フォルダ名を表示しない",
                      "フォント変更", "ツールバーフォント変更"}));
    EXPECT_EQ(TextsOf(sheet.Page2()),
              Sorted({"ﾌｫﾙﾀﾞの色を変えるしきい値", "赤色ﾌｫﾙﾀﾞ(bytes)", "青色ﾌｫﾙﾀﾞ(bytes)", "赤＞青に設定します。",
                      "ﾌｧｲﾙ詳細ｳｨﾝﾄﾞｳ用ｱﾌﾟﾘ", "参照", "空白の場合は内蔵ﾌｧｲﾗを使用します"}));
    // The groupings: each colour's two buttons inside its group, the radios in theirs.
    COptionPage1* p = sheet.Page1();
    auto groupOf = [&](const char* title) {
        for (QGroupBox* g : p->findChildren<QGroupBox*>())
            if (g->title() == QString::fromUtf8(title))
                return g->geometry();
        return QRect();
    };
    EXPECT_TRUE(groupOf("占有率大の色").contains(p->LargeBarButton()->geometry()));
    EXPECT_TRUE(groupOf("占有率大の色").contains(p->LargeTextButton()->geometry()));
    EXPECT_TRUE(groupOf("占有率小の色").contains(p->SmallBarButton()->geometry()));
    EXPECT_TRUE(groupOf("占有率小の色").contains(p->SmallTextButton()->geometry()));
    EXPECT_TRUE(groupOf("100%の値").contains(p->BaseUsed()->geometry()));
    EXPECT_TRUE(groupOf("100%の値").contains(p->BaseCapacity()->geometry()));
    // The preview lies right of its button, inside the group, clear of the other controls.
    for (bool large : {true, false}) {
        const QRect preview = p->PreviewRect(large);
        const QRect button = (large ? p->LargeTextButton() : p->SmallTextButton())->geometry();
        EXPECT_GT(preview.left(), button.right());
        EXPECT_EQ(preview.top(), button.top());
        EXPECT_EQ(preview.height(), button.height());
        EXPECT_TRUE(groupOf(large ? "占有率大の色" : "占有率小の色").contains(preview));
    }
}

TEST(OptionSheet, StartValuesShowInTheControls)
{
    struct Case {
        int baseUnit, doOnStart, showNetwork, noShowFolder, threshold, orikaesi, level1, level2;
        bool compressed;
        const char* extFiler;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 10, 0, 50000000, 10000000, false, ""},
        {1, 1, 0, 1, 150, 7, 5, 3, true, "pcmanfm --new-win"}, // 150 stays as typed once
        {0, 1, 1, 0, 0, -2, 0, 0, false, "'/opt/my fm/fm'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        OptionValues v = Defaults();
        v.baseUnit = c.baseUnit;
        v.doOnStart = c.doOnStart;
        v.showNetwork = c.showNetwork;
        v.noShowFolder = c.noShowFolder;
        v.threshold = c.threshold;
        v.orikaesi = c.orikaesi;
        v.level1 = c.level1;
        v.level2 = c.level2;
        v.compressed = c.compressed;
        v.extFiler = c.extFiler;
        COptionSheet1 sheet(v);
        COptionPage1* p = sheet.Page1();
        EXPECT_EQ(p->BaseUsed()->isChecked(), c.baseUnit == 0);
        EXPECT_EQ(p->BaseCapacity()->isChecked(), c.baseUnit == 1);
        EXPECT_EQ(p->DoOnStart()->isChecked(), c.doOnStart == 1);
        EXPECT_EQ(p->ShowNetwork()->isChecked(), c.showNetwork == 1);
        EXPECT_EQ(p->NoShowFolder()->isChecked(), c.noShowFolder == 1);
        EXPECT_EQ(p->Compressed()->isChecked(), c.compressed);
        EXPECT_TRUE(p->Compressed()->isEnabled());
        EXPECT_EQ(p->Threshold()->text(), QString::number(c.threshold));
        EXPECT_EQ(p->Orikaesi()->text(), QString::number(c.orikaesi));
        EXPECT_EQ(sheet.Page2()->Level1()->text(), QString::number(c.level1));
        EXPECT_EQ(sheet.Page2()->Level2()->text(), QString::number(c.level2));
        EXPECT_EQ(sheet.Page2()->ExtFiler()->text(), QString::fromUtf8(c.extFiler));
        // OK without touching anything gives back what came in.
        sheet.show();
        sheet.OkButton()->click();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        const OptionValues& out = sheet.Values();
        EXPECT_EQ(out.threshold, c.threshold);
        EXPECT_EQ(out.orikaesi, c.orikaesi);
        EXPECT_EQ(out.level1, c.level1);
        EXPECT_EQ(out.extFiler, std::string(c.extFiler));
        EXPECT_EQ(out.baseUnit, c.baseUnit);
        EXPECT_EQ(out.compressed, c.compressed);
        EXPECT_FALSE(out.treeFontChanged);
        EXPECT_FALSE(out.toolBarFontChanged);
    }
}

TEST(OptionSheet, TextThatIsNotANumberIsRefusedAndTheSheetStaysOpen)
{
    const QString kUnsigned = QStringLiteral("正の整数を入力してください。");
    const QString kSigned = QStringLiteral("整数を入力してください。");
    struct Case {
        int page;
        const char* field; // threshold, orikaesi, level1, level2
        const char* typed;
        std::optional<int> taken; // nothing: refused
    };
    const Case cases[] = {
        {0, "threshold", "abc", std::nullopt},   {0, "threshold", "", std::nullopt},
        {0, "threshold", "-1", std::nullopt},    {0, "threshold", "1.5", std::nullopt},
        {0, "threshold", " 150 ", 150},          {0, "threshold", "2147483647", 2147483647},
        {0, "threshold", "2147483648", std::nullopt},
        {0, "orikaesi", "x", std::nullopt},      {0, "orikaesi", "-3", -3},
        {0, "orikaesi", "+4", 4},                {0, "orikaesi", "-", std::nullopt},
        {1, "level1", "1e3", std::nullopt},      {1, "level1", "123456789", 123456789},
        {1, "level2", "3000000000", std::nullopt}, {1, "level2", "０", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        COptionSheet1 sheet(Defaults());
        sheet.show();
        sheet.Tabs()->setCurrentIndex(c.page);
        const std::string f = c.field;
        QLineEdit* field = f == "threshold" ? sheet.Page1()->Threshold()
            : f == "orikaesi"               ? sheet.Page1()->Orikaesi()
            : f == "level1"                 ? sheet.Page2()->Level1()
                                            : sheet.Page2()->Level2();
        field->setText(QString::fromUtf8(c.typed));
        ModalAnswerer answers;
        sheet.OkButton()->click();
        if (c.taken) {
            EXPECT_TRUE(answers.texts.isEmpty());
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
            const OptionValues& v = sheet.Values();
            EXPECT_EQ(f == "threshold" ? v.threshold : f == "orikaesi" ? v.orikaesi : f == "level1" ? v.level1 : v.level2,
                      *c.taken);
        } else {
            ASSERT_EQ(answers.texts.size(), 1);
            EXPECT_EQ(answers.texts[0], f == "orikaesi" ? kSigned : kUnsigned);
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_NE(sheet.result(), QDialog::Accepted);
            EXPECT_EQ(sheet.Tabs()->currentIndex(), c.page);
        }
    }
}

TEST(OptionSheet, ABadNumberOnTheOtherPageShowsThatPageAndLeavingAPageChecksIt)
{
    COptionSheet1 sheet(Defaults());
    sheet.show();
    sheet.Page2()->Level1()->setText(QStringLiteral("many"));
    {
        ModalAnswerer answers;
        sheet.OkButton()->click();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
        EXPECT_TRUE(sheet.isVisible());
    }
    sheet.Page2()->Level1()->setText(QStringLiteral("7"));
    sheet.Tabs()->setCurrentIndex(0);
    sheet.Page1()->Orikaesi()->setText(QStringLiteral("two"));
    {
        ModalAnswerer answers;
        sheet.Tabs()->tabBar()->setCurrentIndex(1);
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(answers.texts[0], QStringLiteral("整数を入力してください。"));
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    }
    sheet.Page1()->Orikaesi()->setText(QStringLiteral("2"));
    sheet.Tabs()->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
    sheet.OkButton()->click();
    EXPECT_EQ(sheet.Values().orikaesi, 2);
    EXPECT_EQ(sheet.Values().level1, 7);
}

TEST(OptionSheet, ArrowsStepWithinZeroToHundred)
{
    struct Case {
        const char* before;
        int delta;
        const char* after;
    };
    const Case cases[] = {{"5", 1, "6"}, {"5", -1, "4"}, {"0", -1, "0"}, {"100", 1, "100"},
                          {"150", 1, "100"}, {"150", -1, "99"}, {"-7", 1, "1"}, {"junk", 1, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + std::to_string(c.delta));
        COptionPage1 page(Defaults());
        for (bool threshold : {true, false}) {
            QLineEdit* field = threshold ? page.Threshold() : page.Orikaesi();
            CUpDown* spin = threshold ? page.ThresholdSpin() : page.OrikaesiSpin();
            field->setText(QString::fromUtf8(c.before));
            (c.delta > 0 ? spin->UpButton() : spin->DownButton())->click();
            EXPECT_EQ(field->text(), QString::fromUtf8(c.after));
            // The arrow keys in the field do the same.
            field->setText(QString::fromUtf8(c.before));
            QKeyEvent key(QEvent::KeyPress, c.delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &key);
            EXPECT_EQ(field->text(), QString::fromUtf8(c.after));
        }
    }
}

TEST(OptionSheet, ColourButtonsChangeTheirColourAndThePreview)
{
    struct Case {
        QPushButton* (COptionPage1::*button)() const;
        std::uint32_t OptionValues::*member;
        bool largePreview;
        bool fill; // the preview's background (else its text)
    };
    const Case cases[] = {{&COptionPage1::LargeBarButton, &OptionValues::largeColor, true, true},
                          {&COptionPage1::SmallBarButton, &OptionValues::smallColor, false, true},
                          {&COptionPage1::LargeTextButton, &OptionValues::largeTextColor, true, false},
                          {&COptionPage1::SmallTextButton, &OptionValues::smallTextColor, false, false}};
    for (const Case& c : cases) {
        COptionPage1 page(Defaults());
        page.resize(page.minimumSize());
        QColor offered;
        page.SetColorChooser([&](const QColor& initial, QWidget*) {
            offered = initial;
            return QColor(0x12, 0x34, 0x56);
        });
        const std::uint32_t before = Defaults().*c.member;
        (page.*c.button)()->click();
        EXPECT_EQ(offered, ColorFromRef(before)) << "the chooser starts at the current colour";
        EXPECT_EQ(page.Values().*c.member, 0x563412u);
        const QImage shot = page.grab().toImage();
        const QRect r = page.PreviewRect(c.largePreview);
        if (c.fill) {
            EXPECT_EQ(QColor(shot.pixel(r.left() + 1, r.top() + 1)), QColor(0x12, 0x34, 0x56));
        } else {
            bool found = false;
            for (int y = r.top(); y <= r.bottom() && !found; ++y)
                for (int x = r.left(); x <= r.right() && !found; ++x)
                    found = QColor(shot.pixel(x, y)) == QColor(0x12, 0x34, 0x56);
            EXPECT_TRUE(found) << "the text is drawn in the chosen colour";
        }
        // Cancelled: nothing changes.
        page.SetColorChooser([](const QColor&, QWidget*) { return QColor(); });
        (page.*c.button)()->click();
        EXPECT_EQ(page.Values().*c.member, 0x563412u);
    }
}

TEST(OptionSheet, FontButtonsSetTheFontAndTheirChangedFlag)
{
    struct Case {
        bool tree;
        bool chosen;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.tree) + std::to_string(c.chosen));
        COptionSheet1 sheet(Defaults());
        COptionPage1* p = sheet.Page1();
        p->resize(p->minimumSize());
        const int previewBefore = p->PreviewRect(true).width();
        p->SetFontChooser([&](const QFont& initial, QWidget*) -> std::optional<QFont> {
            EXPECT_EQ(initial.pixelSize(), 19);
            if (!c.chosen)
                return std::nullopt;
            QFont f = initial;
            f.setPixelSize(40);
            f.setBold(true);
            f.setItalic(true);
            return f;
        });
        (c.tree ? p->TreeFontButton() : p->ToolBarFontButton())->click();
        sheet.show();
        sheet.OkButton()->click();
        const OptionValues& v = sheet.Values();
        const LogFontRecord& changed = c.tree ? v.treeFont : v.toolBarFont;
        const LogFontRecord& other = c.tree ? v.toolBarFont : v.treeFont;
        EXPECT_EQ(c.tree ? v.treeFontChanged : v.toolBarFontChanged, c.chosen);
        EXPECT_FALSE(c.tree ? v.toolBarFontChanged : v.treeFontChanged);
        EXPECT_EQ(other, LogFontRecord{});
        if (c.chosen) {
            EXPECT_EQ(changed.height, -40);
            EXPECT_EQ(changed.weight, 700);
            EXPECT_EQ(changed.italic, 1);
            EXPECT_EQ(changed.charSet, 1) << "keys Qt does not use keep their values";
        } else {
            EXPECT_EQ(changed, LogFontRecord{});
        }
        // The preview follows the tree font only.
        EXPECT_EQ(p->PreviewRect(true).width() > previewBefore, c.tree && c.chosen);
    }
}

TEST(OptionSheet, TheFileManagerChooserFillsTheFieldAsACommandWord)
{
    struct Case {
        const char* chosen;
        const char* field;
    };
    const Case cases[] = {{"/usr/bin/pcmanfm", "/usr/bin/pcmanfm"},
                          {"/opt/my tools/fm", "'/opt/my tools/fm'"},
                          {"/opt/it's/fm", "'/opt/it'\\''s/fm'"},
                          {"", "previous"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        OptionValues v = Defaults();
        v.extFiler = "previous";
        COptionPage2 page(v);
        QString title;
        page.SetProgramChooser([&](const QString& t, const QString&) {
            title = t;
            return QString::fromUtf8(c.chosen);
        });
        page.BrowseButton()->click();
        EXPECT_EQ(title, QStringLiteral("ファイラーの指定"));
        EXPECT_EQ(page.ExtFiler()->text(), QString::fromUtf8(c.field));
    }
}

TEST(OptionSheet, HelpOpensTheOptionsTopic)
{
    COptionSheet1 sheet(Defaults());
    sheet.show();
    sheet.HelpButton()->click();
    CHelpWindow* help = CHelpWindow::Current();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->Browser()->source().fileName(), QStringLiteral("options.html"));
    EXPECT_EQ(help->parentWidget(), &sheet) << "usable above the modal sheet";
    delete help;
}

TEST(OptionSheet, CancelGivesBackTheStartingValues)
{
    COptionSheet1 sheet(Defaults());
    sheet.show();
    sheet.Page1()->SetColorChooser([](const QColor&, QWidget*) { return QColor(1, 2, 3); });
    sheet.Page1()->SetFontChooser([](const QFont& f, QWidget*) -> std::optional<QFont> { return f; });
    sheet.Page1()->LargeBarButton()->click();
    sheet.Page1()->TreeFontButton()->click();
    sheet.Page1()->Threshold()->setText(QStringLiteral("77"));
    sheet.Page1()->DoOnStart()->setChecked(true);
    sheet.Page2()->Level1()->setText(QStringLiteral("9"));
    sheet.CancelButton()->click();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    const OptionValues& v = sheet.Values();
    EXPECT_EQ(v.largeColor, Defaults().largeColor);
    EXPECT_EQ(v.threshold, 10);
    EXPECT_EQ(v.doOnStart, 0);
    EXPECT_EQ(v.level1, 50000000);
    EXPECT_FALSE(v.treeFontChanged);
}

} // namespace
} // namespace morvane
