#include "survey/delete_correction.h"
#include "reports/doc_builder.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// root: A (3 files, 1000 bytes, 3 clusters) with B (2 files, 500) and C (1, 200), Z (1, 50).
// Clusters of 4096 bytes.
struct Fixture {
    test::DocBuilder b;
    std::int32_t root, a, filesOfA, bb, c, z;
    Fixture()
    {
        root = b.Root("/r");
        a = b.Add(root, "A");
        bb = b.Add(a, "B");
        c = b.Add(a, "C");
        z = b.Add(root, "Z");
        b.Files(a, 1000, 12288, 3);
        b.Files(bb, 500, 4096, 2);
        b.Files(c, 200, 4096, 1);
        b.Files(z, 50, 4096, 1);
        filesOfA = b.Add(a, "Files", kImagePage);
        FolderRecord& f = b.Doc().records[filesOfA];
        f.totalBytes = 1000;
        f.allocatedBytes = 12288;
        f.fileCount = 3;
        b.Doc().totalFolders = 4;
        b.Finished();
    }
    const FolderRecord& R(std::int32_t i) { return b.Doc().records[i]; }
};

TEST(DeleteCorrection, SummaryModeTable)
{
    const struct {
        const char* what;
        DeletedEntries deleted;
        double aBytes, aAlloc;
        std::int32_t aFiles;
        double rootBytes, rootAlloc;
        std::int32_t totalFiles, totalFolders;
        bool filesEntryGoes;
        bool bGoes;
    } cases[] = {
        {"two files and folder B", {{"B"}, {"x", "y"}, 600, 8192}, 600, 8192, 2, 650, 12288, 3, 3, false, true},
        {"all three files: the summary entry goes", {{}, {"x", "y", "z"}, 1000, 12288}, 700, 8192, 3, 750, 12288,
         4, 4, true, false},
        {"names are case-sensitive: b is not B", {{"b"}, {}, 0, 0}, 1700, 20480, 6, 1750, 24576, 7, 4, false,
         false},
        {"more than the survey saw: totals stop at zero", {{"B", "C"}, {"x"}, 5000, 50000}, 0, 0, 2, 50, 4096, 3, 2,
         true, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        CMorvaneDoc& doc = f.b.Doc();
        const DeleteCorrection r = CorrectAfterDelete(doc, f.b.Item(f.a), c.deleted, false);
        EXPECT_TRUE(r.found) << c.what;
        EXPECT_EQ(f.R(f.a).totalBytes, c.aBytes) << c.what;
        EXPECT_EQ(f.R(f.a).allocatedBytes, c.aAlloc) << c.what;
        EXPECT_EQ(f.R(f.a).fileCount, c.aFiles) << c.what;
        EXPECT_EQ(f.R(f.root).totalBytes, c.rootBytes) << c.what;
        EXPECT_EQ(f.R(f.root).allocatedBytes, c.rootAlloc) << c.what;
        EXPECT_EQ(doc.totalFiles, c.totalFiles) << c.what;
        EXPECT_EQ(doc.totalFolders, c.totalFolders) << c.what;
        const auto goes = [&](std::int32_t rec) {
            return std::find(r.removed.begin(), r.removed.end(), f.b.Item(rec)) != r.removed.end();
        };
        EXPECT_EQ(goes(f.filesOfA), c.filesEntryGoes) << c.what;
        EXPECT_EQ(goes(f.bb), c.bGoes) << c.what;
        EXPECT_FALSE(goes(f.c) && !c.bGoes) << c.what;
        EXPECT_EQ(f.R(f.z).totalBytes, 50) << "a sibling keeps its figures: " << c.what;
    }
}

TEST(DeleteCorrection, FilesAsItemsRemoveOnlyTheDeletedFilesItems)
{
    test::DocBuilder b;
    const auto root = b.Root("/r");
    const auto d = b.Add(root, "D");
    const auto f1 = b.File(d, "f1", 100);
    const auto f2 = b.File(d, "f2", 200);
    const auto files = b.File(d, "Files", 300); // a real file of that name
    const auto e = b.Add(d, "E");
    b.File(e, "g", 50);
    CMorvaneDoc& doc = b.Finished();
    doc.totalFolders = 2;
    DeletedEntries del{{}, {"f2", "Files"}, 999, 999}; // the items' own figures count, not these
    const DeleteCorrection r = CorrectAfterDelete(doc, b.Item(d), del, true);
    ASSERT_TRUE(r.found);
    std::vector<ItemHandle> expected{b.Item(f2), b.Item(files)};
    std::sort(expected.begin(), expected.end(), [](ItemHandle x, ItemHandle y) { return x.Value() < y.Value(); });
    std::vector<ItemHandle> got = r.removed;
    std::sort(got.begin(), got.end(), [](ItemHandle x, ItemHandle y) { return x.Value() < y.Value(); });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(doc.records[d].totalBytes, 150);
    EXPECT_EQ(doc.records[root].totalBytes, 150);
    EXPECT_EQ(doc.records[root].fileCount, 2);
    EXPECT_EQ(doc.records[f1].totalBytes, 100);
    EXPECT_EQ(doc.totalFiles, 2);
}

TEST(DeleteCorrection, AFolderOutsideTheTreeChangesNothing)
{
    Fixture f;
    const DeleteCorrection r = CorrectAfterDelete(f.b.Doc(), ItemHandle{}, {{"B"}, {"x"}, 10, 10}, false);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.removed.empty());
    EXPECT_EQ(f.R(f.root).totalBytes, 1750);
}

} // namespace
} // namespace morvane
