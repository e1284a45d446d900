// The cluster size simulation dialog: entries, values, OK and Cancel.
#include "settings/cluster_size_dialog.h"

#include <QListWidget>
#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(ClusterSizeDialog, EntriesAndTheirValues)
{
    CClusterSizeDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("クラスタサイズを変えてシミュレート"));
    const char* const texts[] = {"シミュレートしない", "  512 byte", " 1024 byte", " 2048 byte",
                                 " 4096 byte", " 8192 byte", "16384 byte", "32768 byte"};
    ASSERT_EQ(dialog.List()->count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dialog.List()->item(i)->text(), QString::fromUtf8(texts[i])) << i;
        // Every row stands for the size its text names; the first for none.
        const std::uint32_t named = i == 0 ? 0u : QString::fromUtf8(texts[i]).section(' ', -2, -2).toUInt();
        EXPECT_EQ(CClusterSizeDialog::SizeForIndex(i), named) << i;
        CClusterSizeDialog chooser;
        chooser.List()->setCurrentRow(i);
        chooser.accept();
        EXPECT_EQ(chooser.ChosenClusterSize(), named) << i;
    }
    EXPECT_EQ(CClusterSizeDialog::SizeForIndex(4), 4096u);
    EXPECT_EQ(CClusterSizeDialog::SizeForIndex(-1), 0u);
    EXPECT_EQ(dialog.List()->currentRow(), 0);
    EXPECT_EQ(dialog.ChosenClusterSize(), 0u);
}

TEST(ClusterSizeDialog, OkTakesTheSelectionCancelTakesNothing)
{
    {
        CClusterSizeDialog dialog;
        dialog.List()->setCurrentRow(7);
        dialog.accept();
        EXPECT_EQ(dialog.ChosenClusterSize(), 32768u);
        EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
    }
    {
        CClusterSizeDialog dialog;
        dialog.List()->setCurrentRow(1);
        dialog.accept();
        EXPECT_EQ(dialog.ChosenClusterSize(), 512u);
    }
    {
        CClusterSizeDialog dialog;
        dialog.List()->setCurrentRow(3);
        dialog.reject();
        EXPECT_EQ(dialog.ChosenClusterSize(), 0u);
        EXPECT_EQ(dialog.QDialog::result(), QDialog::Rejected);
    }
    {
        CClusterSizeDialog dialog;
        dialog.List()->setCurrentRow(-1); // no selection counts as "do not simulate"
        dialog.accept();
        EXPECT_EQ(dialog.ChosenClusterSize(), 0u);
    }
}

} // namespace
} // namespace morvane
