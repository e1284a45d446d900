// The folder tree and the share graph pane on hand-built documents: items,
// pictures, recolouring, row layout and the alignment of the two panes.
#include "frame/gui_test_util.h"
#include "reports/doc_builder.h"

#include "common/format.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"
#include "views/tree_images.h"
#include "views/tree_model.h"
#include "views/view_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <set>

namespace morvane {

// Found by the test framework beside the type.
void PrintTo(const ItemFigures& f, std::ostream* os)
{
    *os << f.bytes << "/" << f.allocated << "/" << f.files << " files/" << f.folders << " folders";
}

namespace {

using test::DocBuilder;

TEST(TreeImages, SixteenDistinctPicturesCrispAtAnyRatio)
{
    std::vector<QImage> images;
    for (int i = 0; i < kTreeImageCount; ++i) {
        const QPixmap pm = TreeImage(i, 2.0);
        EXPECT_EQ(pm.size(), QSize(32, 32)) << i;
        EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(16, 16)) << i;
        const QImage image = pm.toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 60) << i;
        images.push_back(image);
    }
    for (int i = 0; i < kTreeImageCount; ++i)
        for (int j = i + 1; j < kTreeImageCount; ++j)
            EXPECT_NE(images[i], images[j]) << i << " " << j;
    // The icon renders at the asked size and ratio.
    const QPixmap big = TreeIcon(kImageFixed).pixmap(QSize(16, 16), 3.0);
    EXPECT_EQ(big.size(), QSize(48, 48));
}

TEST(TreeModel, SpreadIdsLeavesLabelsAndPictures)
{
    DocBuilder b;
    const auto root = b.Root("/data");
    const auto a = b.Add(root, "a");
    const auto leaf = b.Add(a, "leaf");
    b.Add(root, std::string("bad\xff", 4));
    CMorvaneDoc& doc = b.Finished(SortMode::Name);
    CTreeModel model(doc);

    std::set<quint64> ids;
    for (std::uint32_t v = 1; v < 2000; ++v) {
        const ItemHandle h = ItemHandle::FromValue(v);
        EXPECT_EQ(CTreeModel::HandleOfId(CTreeModel::IdOf(h)), h);
        ids.insert(CTreeModel::IdOf(h));
    }
    EXPECT_EQ(ids.size(), 1999u);
    EXPECT_GT(CTreeModel::IdOf(ItemHandle::FromValue(2)) - CTreeModel::IdOf(ItemHandle::FromValue(1)), 1u << 20);

    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex r = model.index(0, 0);
    EXPECT_EQ(r.data().toString(), QStringLiteral("/data"));
    EXPECT_EQ(model.rowCount(r), 2);
    EXPECT_EQ(model.HandleOf(r), b.Item(root));
    const QModelIndex ai = model.IndexOf(b.Item(a));
    EXPECT_EQ(ai.data().toString(), QStringLiteral("a"));
    EXPECT_EQ(model.parent(ai), r);
    const QModelIndex li = model.IndexOf(b.Item(leaf));
    EXPECT_TRUE(model.flags(li) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(model.flags(ai) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(model.hasChildren(li));
    EXPECT_EQ(model.index(1, 0, r).data().toString(), QStringLiteral("bad\uFFFD"));
    EXPECT_FALSE(qvariant_cast<QIcon>(ai.data(Qt::DecorationRole)).isNull());
    // While a survey grows the tree nothing is a leaf yet.
    model.SetGrowing(true);
    EXPECT_FALSE(model.flags(li) & Qt::ItemNeverHasChildren);
}

TEST(TreeModel, RemovingAnItemTellsTheViewsRowByRow)
{
    // /r ─ a (100) ─ a1 (10)
    //    ├ b (50)
    //    └ c (20) ─ c1 (20)
    Settings settings;
    DocBuilder b;
    const auto root = b.Root("/r");
    const auto a = b.Add(root, "a");
    const auto a1 = b.Add(a, "a1");
    const auto bb = b.Add(root, "b");
    const auto c = b.Add(root, "c");
    const auto c1 = b.Add(c, "c1");
    b.Files(a, 90, 90, 1);
    b.Files(a1, 10, 10, 1);
    b.Files(bb, 50, 50, 1);
    b.Files(c1, 20, 20, 1);
    CMorvaneDoc& doc = b.Finished(SortMode::Name);
    doc.totalFolders = 5;
    CMorvaneView view(doc, settings);
    view.BeginTreeChange();
    view.EndTreeChange();
    CTreeModel* model = view.TreeModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.SelectItem(b.Item(c1));
    const QPersistentModelIndex cIndex = view.IndexOf(b.Item(c));
    ASSERT_EQ(cIndex.row(), 2);
    QSignalSpy aboutToRemove(model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy rowsChanged(&view, &CMorvaneView::RowsChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);

    EXPECT_EQ(model->RemoveItem(b.Item(a)), (ItemFigures{100, 100, 2, 2}));
    ASSERT_EQ(aboutToRemove.count(), 1);
    EXPECT_EQ(aboutToRemove[0][0].value<QModelIndex>(), view.IndexOf(b.Item(root)));
    EXPECT_EQ(aboutToRemove[0][1].toInt(), 0);
    EXPECT_EQ(aboutToRemove[0][2].toInt(), 0);
    EXPECT_GE(rowsChanged.count(), 1) << "the graph pane repaints";
    EXPECT_EQ(reset.count(), 0);
    // What the tree shows now: b and c under /r, c still open with c1 selected.
    const QModelIndex r = model->index(0, 0);
    ASSERT_EQ(model->rowCount(r), 2);
    EXPECT_EQ(model->index(0, 0, r).data().toString(), QStringLiteral("b"));
    EXPECT_EQ(model->index(1, 0, r).data().toString(), QStringLiteral("c"));
    EXPECT_EQ(cIndex.row(), 1) << "a persistent index follows its row";
    EXPECT_TRUE(view.isExpanded(cIndex));
    EXPECT_EQ(view.SelectedItem(), b.Item(c1));
    EXPECT_EQ(doc.records[root].totalBytes, 70);
    EXPECT_EQ(doc.records[root].fileCount, 2);
    EXPECT_EQ(doc.totalFolders, 3);
    EXPECT_FALSE(model->IndexOf(b.Item(a1)).isValid());

    // The selected row itself: the selection moves off the removed item.
    EXPECT_EQ(model->RemoveItem(b.Item(c)), (ItemFigures{20, 20, 1, 2}));
    EXPECT_EQ(model->rowCount(r), 1);
    EXPECT_FALSE(cIndex.isValid());
    EXPECT_FALSE(doc.tree.Selected() == b.Item(c1));
    EXPECT_EQ(doc.records[root].totalBytes, 50);
    // Nothing to remove: no signal.
    aboutToRemove.clear();
    EXPECT_EQ(model->RemoveItem(b.Item(c)), ItemFigures{});
    EXPECT_EQ(aboutToRemove.count(), 0);
}

TEST(FolderTreeView, RecolourByLevelsIncludingTheEdges)
{
    Settings settings;
    DocBuilder b;
    const auto root = b.Root("/r");
    const auto blue = b.Add(root, "blue");
    const auto yellow = b.Add(root, "yellow");
    const auto red = b.Add(root, "red");
    b.Files(blue, 10000000);
    b.Files(yellow, 9999999);
    b.Files(red, 50000000);
    CMorvaneDoc doc = std::move(b.Doc());
    CMorvaneView view(doc, settings);
    view.RecolourItems();
    const ItemTree& t = doc.tree;
    const auto img = [&](std::int32_t i) { return t.Image(doc.records[i].treeItem); };
    EXPECT_EQ(img(blue), kImageFolderBlue);
    EXPECT_EQ(img(yellow), kImageFolder);
    EXPECT_EQ(img(red), kImageFolderRed);
    // Expanding a red folder by hand shows it open; collapsing closes it.
    doc.tree.SetExpanded(doc.records[root].treeItem, true);
    view.BeginTreeChange();
    view.EndTreeChange();
    EXPECT_EQ(img(root), kImageFolderOpenRed);
    settings.level1 = 0;
    settings.level2 = 0;
    view.RecolourItems();
    EXPECT_EQ(img(red), kImageFolder);
    EXPECT_EQ(img(root), kImageFolderOpen);
    view.collapse(view.IndexOf(doc.records[root].treeItem));
    EXPECT_EQ(img(root), kImageFolder);
    EXPECT_FALSE(doc.tree.IsExpanded(doc.records[root].treeItem));

    // Pages take colours only when files are shown.
    EXPECT_EQ(CMorvaneView::PageImageFor(6e7, false, 50000000, 10000000), kImagePage);
    EXPECT_EQ(CMorvaneView::PageImageFor(6e7, true, 50000000, 10000000), kImagePageRed);
    EXPECT_EQ(CMorvaneView::PageImageFor(1e7, true, 50000000, 10000000), kImagePageBlue);
}

TEST(FolderTreeView, FindItemByPathMatchesBytesAndHandlesTheRootFolder)
{
    Settings settings;
    DocBuilder b;
    const auto root = b.Root("/Data/Set");
    const auto upper = b.Add(root, "Photos");
    const auto lower = b.Add(root, "photos"); // both exist on a Linux disk
    const auto files = b.Add(upper, "Files", kImagePage);
    CMorvaneView view(b.Doc(), settings);
    const struct {
        const char* path;
        std::int32_t record; // -1: no item
    } cases[] = {
        {"/Data/Set/Photos", upper},
        {"/Data/Set/photos", lower},
        {"/Data/Set/Photos/Files", files},
        {"/Data/Set", root},
        {"/Data/Set/PHOTOS", -1},
        {"/data/set/Photos", -1},
        {"/Data/Set/photos/Files", -1},
        {"/Data/Set/Pho", -1},
        {"/Data/Settle", -1},
    };
    for (const auto& c : cases) {
        if (c.record < 0)
            EXPECT_FALSE(view.FindItemByPath(c.path)) << c.path;
        else
            EXPECT_EQ(view.FindItemByPath(c.path), b.Item(c.record)) << c.path;
    }
    EXPECT_EQ(view.ItemPath(b.Item(files)), "/Data/Set/Photos/Files");

    DocBuilder slash;
    const auto top = slash.Root("/");
    const auto usr = slash.Add(top, "usr");
    CMorvaneView rootView(slash.Doc(), settings);
    EXPECT_EQ(rootView.FindItemByPath("/usr"), slash.Item(usr));
    EXPECT_FALSE(rootView.FindItemByPath("/USR"));
    EXPECT_EQ(rootView.ItemPath(slash.Item(usr)), "/usr");
}

struct RowCase {
    const char* what;
    double rootBytes, rootAllocated, bytes, allocated;
    int baseUnit;
    double capacity;
    int displayByCluster;
    bool large;
    double share; // of the full bar
    bool hollow;
    double hollowFrom;      // where the tail starts, as a share of the full bar
    const char* sizeText;   // the row's size in bytes, grouped
    const char* percent;    // "%6.1f%"
    const char* widestSize; // the 100 % figure, grouped: it sets the size column
};

TEST(ShareGraphRows, BarPercentColoursAndHollowTail)
{
    const RowCase cases[] = {
        // 4000 / 40960 = 0.09765625 of the bar holds bytes, the rest is rounding.
        {"root at base 0", 4000, 40960, 4000, 40960, 0, 0, 1, true, 1.0, true, 0.09765625, "40,960", " 100.0%",
         "40,960"},
        {"share equal to threshold is large", 1000, 1000, 100, 100, 0, 0, 0, true, 0.1, false, 0, "100", "  10.0%",
         "1,000"},
        {"small share", 1000, 1000, 50, 50, 0, 0, 0, false, 0.05, false, 0, "50", "   5.0%", "1,000"},
        {"base is the drive", 1000, 1000, 1000, 1000, 1, 4000, 0, true, 0.25, false, 0, "1,000", "  25.0%", "4,000"},
        // 1000 / 40960 = 0.0244140625.
        {"cluster tail hollow", 1000, 40960, 1000, 40960, 0, 0, 1, true, 1.0, true, 0.0244140625, "40,960",
         " 100.0%", "40,960"},
        {"plain sizes never hollow", 1000, 40960, 1000, 40960, 0, 0, 0, true, 1.0, false, 0, "1,000", " 100.0%",
         "1,000"},
    };
    const QFont font = FontFromRecord(LogFontRecord{});
    const QFontMetrics fm(font);
    for (const RowCase& c : cases) {
        Settings settings;
        settings.baseUnit = c.baseUnit;
        DocBuilder b;
        const auto root = b.Root("/r");
        const auto child = b.Add(root, "c");
        b.Files(child, c.bytes, c.allocated, 12);
        b.Files(root, c.rootBytes - c.bytes, c.rootAllocated - c.allocated, 3);
        CMorvaneDoc& doc = b.Doc();
        doc.displayByCluster = c.displayByCluster;
        doc.baseCapacity = c.capacity;
        const int h = 20, top = 40;
        const ShareRowLayout row = ComputeShareRow(doc, child, settings, true, fm, top, h, Qt::black);
        SCOPED_TRACE(c.what);
        const int lmax = 3 * fm.horizontalAdvance(QStringLiteral("1234567890"));
        EXPECT_EQ(row.lmax, lmax);
        ASSERT_TRUE(row.hasBar);
        EXPECT_EQ(row.bar.left(), h + 5);
        EXPECT_EQ(row.bar.width(), int(lmax * c.share));
        EXPECT_EQ(row.bar.top(), top + 1);
        EXPECT_EQ(row.bar.bottom(), top + h - 2);
        EXPECT_EQ(row.large, c.large);
        EXPECT_EQ(row.barColor, c.large ? QColor(255, 0, 0) : QColor(0, 192, 0));
        EXPECT_EQ(row.hollow.isEmpty(), !c.hollow);
        if (c.hollow) {
            const int xb = h + 5 + int(c.hollowFrom * lmax);
            EXPECT_EQ(row.hollow.left(), xb + 2);
            EXPECT_EQ(row.hollow.right(), row.bar.right() - 2);
            EXPECT_EQ(row.hollow.top(), top + 3);
            EXPECT_EQ(row.hollow.bottom(), top + h - 4);
        }
        EXPECT_EQ(row.percentText, QString::fromUtf8(c.percent));
        EXPECT_EQ(row.sizeText, QString::fromUtf8(c.sizeText));
        EXPECT_EQ(row.filesText, QStringLiteral("12 Files"));
        const int wb = fm.horizontalAdvance(QString::fromUtf8(c.widestSize));
        EXPECT_EQ(row.sizeX + fm.horizontalAdvance(row.sizeText), h + 5 + wb);
        EXPECT_EQ(row.bytesX, h + 5 + wb);
        EXPECT_EQ(row.percentX + fm.horizontalAdvance(row.percentText),
                  h + 5 + wb + fm.horizontalAdvance(QStringLiteral(" Bytes ")) + fm.horizontalAdvance(QStringLiteral("100.0%%")));
        EXPECT_EQ(row.marker, QRect(QPoint(3, top + 2), QPoint(h - 2, top + h - 3)));
    }
}

TEST(ShareGraphRows, ZeroBaseDrawsNoBarAndZeroPercent)
{
    Settings settings;
    settings.baseUnit = 1; // the drive's capacity, unknown here
    DocBuilder b;
    const auto root = b.Root("/r");
    b.Files(root, 500);
    const QFontMetrics fm(QApplication::font());
    const ShareRowLayout row = ComputeShareRow(b.Doc(), root, settings, false, fm, 0, 18, Qt::blue);
    EXPECT_FALSE(row.hasBar);
    EXPECT_EQ(row.percentText, QStringLiteral("   0.0%"));
    EXPECT_EQ(row.textColor, QColor(Qt::blue));
    EXPECT_TRUE(row.filesText.isEmpty());
}

// The two panes side by side, as in the main window.
struct PanesFixture : ::testing::Test {
    Settings settings;
    DocBuilder builder;
    CMorvaneDoc doc;
    QWidget window;
    CMorvaneView* view = nullptr;
    CMorvaneList* pane = nullptr;

    void SetUp() override
    {
        const auto root = builder.Root("/r");
        for (int i = 0; i < 300; ++i) {
            const auto f = builder.Add(root, "folder" + std::to_string(1000 + i));
            builder.Files(f, 1000.0 * (300 - i), 4096.0 * (300 - i), 1);
        }
        doc = std::move(builder.Finished());
        doc.tree.Select(doc.tree.FirstRoot());
        auto* layout = new QHBoxLayout(&window);
        auto* splitter = new QSplitter(&window);
        layout->addWidget(splitter);
        view = new CMorvaneView(doc, settings, splitter);
        pane = new CMorvaneList(view, settings, splitter);
        splitter->addWidget(view);
        splitter->addWidget(pane);
        view->BeginTreeChange();
        view->EndTreeChange();
        window.resize(700, 400);
        window.show();
        test::WaitFor([&] { return window.isVisible(); });
    }
    // Every visible tree row has its pane row at the same height on screen.
    void ExpectAligned()
    {
        QModelIndex index = view->indexAt(QPoint(0, 0));
        ASSERT_TRUE(index.isValid());
        const int h = pane->RowHeight();
        ASSERT_GT(h, 0);
        const int first = view->viewport()->mapTo(&window, view->visualRect(index).topLeft()).y();
        EXPECT_EQ(pane->mapTo(&window, QPoint(0, pane->FirstRowTop())).y(), first);
        for (int n = 0; n < 10 && index.isValid(); ++n, index = view->indexBelow(index)) {
            const int y = view->viewport()->mapTo(&window, view->visualRect(index).center()).y();
            EXPECT_EQ(pane->ItemAt(pane->mapFrom(&window, QPoint(0, y)).y()), view->HandleOf(index)) << n;
        }
    }
};

TEST_F(PanesFixture, RowsStayAlignedWhileScrollingByBarWheelKeysAndSelection)
{
    ExpectAligned();
    view->verticalScrollBar()->setValue(37);
    ExpectAligned();
    const int before = view->verticalScrollBar()->value();
    QWheelEvent wheel(QPointF(10, 10), pane->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane, &wheel);
    EXPECT_GT(view->verticalScrollBar()->value(), before);
    ExpectAligned();
    view->setFocus();
    QKeyEvent page(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &page);
    ExpectAligned();
    // Selecting an item far below scrolls the tree to it; the pane follows.
    const ItemHandle last = doc.tree.Child(doc.tree.FirstRoot(), 299);
    view->SelectItem(last);
    EXPECT_EQ(doc.tree.Selected(), last);
    ExpectAligned();
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(view->IndexOf(last))));
}

TEST_F(PanesFixture, ClickSelectsTheRowAndPaintingShowsBarsOnlyWithAResult)
{
    const int h = pane->RowHeight();
    const int y = pane->FirstRowTop() + h + h / 2; // the second row: the largest folder
    const ItemHandle second = doc.tree.Child(doc.tree.FirstRoot(), 0);
    EXPECT_EQ(pane->ItemAt(y), second);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, y), pane->mapToGlobal(QPointF(50, y)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &release);
    EXPECT_EQ(view->SelectedItem(), second);

    // The root row's bar is the whole length in the large colour.
    const QImage shot = pane->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const int rootMid = pane->FirstRowTop() + h / 2;
    const int x0 = h + 5;
    EXPECT_EQ(QColor(shot.pixel(int((x0 + 2) * ratio), int(rootMid * ratio))), QColor(255, 0, 0));
    // The graph pane paints nothing while a survey runs.
    pane->SetSurveyRunning(true);
    const QImage blank = pane->grab().toImage();
    EXPECT_EQ(QColor(blank.pixel(int((x0 + 2) * ratio), int(rootMid * ratio))), pane->palette().color(QPalette::Base));
    pane->SetSurveyRunning(false);
}

} // namespace
} // namespace morvane
