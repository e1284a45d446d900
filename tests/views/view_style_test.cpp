// Stored fonts and colours as the tree, the share graph and the tool bar
// show them.
#include "views/view_style.h"

#include "settings/option_page1.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace morvane {
namespace {

LogFontRecord Record(int height, int weight = 400, int italic = 0, const char* face = "System")
{
    LogFontRecord r;
    r.height = height;
    r.weight = weight;
    r.italic = italic;
    r.faceName = face;
    return r;
}

bool HaveFamily(const char* family) { return QFontDatabase::families().contains(QString::fromLatin1(family)); }

TEST(FontFromRecord, NegativeHeightIsTheCharacterHeightInPixels)
{
    struct Case {
        int height;
        int pixels;
    } const cases[] = {
        {-19, 19}, // the stored default
        {-1, 1},
        {-12, 12},
        {-1000, 1000},
        {-5000, 1000}, // a record made in code, beyond what the store lets through
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontFromRecord(Record(c.height)).pixelSize(), c.pixels) << c.height;
}

TEST(FontFromRecord, PositiveHeightIsTheCellHeight)
{
    if (!HaveFamily("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    // DejaVu Sans: ascent 1901 and descent 483 units of 2048 to the em, so
    // the cell is 1.164 em: a cell of 20 pixels holds a 17.2-pixel em.
    struct Case {
        int cell;
        int em;
    } const cases[] = {
        {12, 10}, // 10.3
        {20, 17}, // 17.2
        {40, 34}, // 34.4
        {70, 60}, // 60.1
        {1, 1},   // 0.86: never below a pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontFromRecord(Record(c.cell, 400, 0, "DejaVu Sans")).pixelSize(), c.em) << c.cell;
}

TEST(FontFromRecord, CellHeightHoldsForTheDefaultFaceToo)
{
    for (const int cell : {16, 20, 32, 48}) {
        const QFontMetricsF metrics(FontFromRecord(Record(cell)));
        EXPECT_NEAR(metrics.ascent() + metrics.descent(), cell, 1.5) << cell;
        // The same number as a character height is the larger font.
        EXPECT_LT(FontFromRecord(Record(cell)).pixelSize(), FontFromRecord(Record(-cell)).pixelSize()) << cell;
    }
}

TEST(FontFromRecord, ZeroHeightIsTheDesktopSize)
{
    const QFont font = FontFromRecord(Record(0));
    EXPECT_EQ(font.pixelSize(), QApplication::font().pixelSize());
    EXPECT_EQ(font.pointSizeF(), QApplication::font().pointSizeF());
}

TEST(FontFromRecord, WeightOnTheOneToThousandScale)
{
    struct Case {
        int stored;
        int weight;
    } const cases[] = {
        {0, 400},   // any weight: normal
        {100, 100}, {300, 300}, {400, 400}, {550, 550}, {600, 600}, {700, 700}, {900, 900}, {1000, 1000},
        {-5, 400},  // not a weight: normal
        {2000, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(FontFromRecord(Record(-19, c.stored)).weight()), c.weight) << c.stored;
}

TEST(FontFromRecord, SixHundredAndMoreDrawBold)
{
    if (!HaveFamily("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    // The face has a book and a bold weight: what is drawn is the nearest,
    // told apart by the wider advances of the bold one.
    const QString sample = QStringLiteral("WWWWabcd");
    auto advance = [&sample](int weight) {
        return QFontMetrics(FontFromRecord(Record(-19, weight, 0, "DejaVu Sans"))).horizontalAdvance(sample);
    };
    const int book = advance(400);
    const int bold = advance(700);
    ASSERT_GT(bold, book);
    struct Case {
        int stored;
        bool bold;
    } const cases[] = {{0, false}, {300, false}, {500, false}, {600, true}, {900, true}};
    for (const Case& c : cases)
        EXPECT_EQ(advance(c.stored), c.bold ? bold : book) << c.stored;
}

TEST(FontFromRecord, FaceAndItalic)
{
    const QString desktop = QApplication::font().family();
    EXPECT_EQ(FontFromRecord(Record(-19, 400, 0, "System")).family(), desktop);
    EXPECT_EQ(FontFromRecord(Record(-19, 400, 0, "")).family(), desktop);
    EXPECT_EQ(FontFromRecord(Record(-19, 400, 0, "DejaVu Serif")).family(), QStringLiteral("DejaVu Serif"));
    // Named in UTF-8, as the options page stores a Japanese family.
    EXPECT_EQ(FontFromRecord(Record(-19, 400, 0, "IPAゴシック")).family(), QStringLiteral("IPAゴシック"));

    EXPECT_FALSE(FontFromRecord(Record(-19, 400, 0)).italic());
    EXPECT_TRUE(FontFromRecord(Record(-19, 400, 1)).italic());
    EXPECT_TRUE(FontFromRecord(Record(-19, 400, 255)).italic());
}

TEST(FontFromRecord, WhatTheOptionsPageStoresComesBackAsTheChosenFont)
{
    struct Case {
        const char* what;
        QFont chosen;
        int pixels;
    };
    QFont pixels("DejaVu Sans");
    pixels.setPixelSize(23);
    pixels.setWeight(QFont::Bold);
    pixels.setItalic(true);
    QFont points("DejaVu Serif");
    points.setPointSizeF(12); // 12 pt at 96 dpi: 16 pixels
    points.setWeight(QFont::DemiBold);
    const Case cases[] = {{"pixel size", pixels, 23}, {"point size", points, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogFontRecord old;
        old.charSet = 128; // kept, and no influence on the font
        const LogFontRecord stored = RecordFromFont(c.chosen, old, 96.0);
        EXPECT_EQ(stored.height, -c.pixels);
        EXPECT_EQ(stored.charSet, 128);
        const QFont shown = FontFromRecord(stored);
        EXPECT_EQ(shown.pixelSize(), c.pixels);
        EXPECT_EQ(shown.weight(), c.chosen.weight());
        EXPECT_EQ(shown.italic(), c.chosen.italic());
        EXPECT_EQ(shown.family(), c.chosen.family());
    }
}

} // namespace
} // namespace morvane
