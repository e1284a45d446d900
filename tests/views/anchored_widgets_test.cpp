#include "views/anchored_widgets.h"

#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace morvane {
namespace {

// The file list window's anchoring on real widgets: the list stretches, the
// button stays centred at the bottom with its size.
TEST(AnchoredWidgets, ListStretchesButtonStaysCentredAtTheBottom)
{
    QWidget owner;
    owner.resize(440, 250);
    auto* list = new QTreeView(&owner);
    list->setGeometry(7, 8, 426, 200);
    auto* ok = new QPushButton(QStringLiteral("OK"), &owner);
    ok->setGeometry(187, 219, 75, 23);
    auto* loose = new QPushButton(QStringLiteral("x"), &owner);
    loose->setGeometry(1, 1, 5, 5);
    QWidget stranger;

    CAnchoredWidgets anchors(&owner);
    anchors.Start();
    EXPECT_TRUE(anchors.Anchor(list, 0xF));
    EXPECT_TRUE(anchors.Anchor(ok, 0x30018));
    EXPECT_FALSE(anchors.Anchor(&stranger, 0xF)) << "not a child of the owner";
    EXPECT_FALSE(anchors.Anchor(nullptr, 0xF));

    owner.resize(541, 300);
    anchors.Relayout();
    EXPECT_EQ(list->geometry(), QRect(7, 8, 527, 250));
    EXPECT_EQ(ok->geometry(), QRect(237, 269, 75, 23));
    EXPECT_EQ(loose->geometry(), QRect(1, 1, 5, 5));

    owner.resize(200, 100);
    anchors.Relayout();
    EXPECT_EQ(list->geometry(), QRect(7, 8, 186, 50));
    EXPECT_EQ(ok->geometry(), QRect(67, 69, 75, 23));
}

} // namespace
} // namespace morvane
