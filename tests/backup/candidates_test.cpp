// Candidates: the overlap rule, the form a candidate is kept in, the sums and
// the free space after backup.
#include "backup/backup_candidates.h"

#include <gtest/gtest.h>

#include <limits>

namespace morvane {
namespace {

struct ConflictCase {
    const char* a;
    const char* b;
    PathSyntax syntax;
    bool conflict;
};

TEST(CandidateOverlap, Table)
{
    const ConflictCase cases[] = {
        {"/", "/a", PathSyntax::Posix, true},
        {"/a", "/", PathSyntax::Posix, true},
        {"/", "/", PathSyntax::Posix, true},
        {"/data", "/data/sub", PathSyntax::Posix, true},
        {"/data/sub", "/data", PathSyntax::Posix, true},
        {"/data", "/data/sub/deeper", PathSyntax::Posix, true},
        {"/data", "/database", PathSyntax::Posix, false},
        {"/database", "/data", PathSyntax::Posix, false},
        {"/work", "/work", PathSyntax::Posix, true},
        {"/Work", "/work", PathSyntax::Posix, false},
        {"/Work", "/work/sub", PathSyntax::Posix, false},
        {"/a/b", "/a/bc/d", PathSyntax::Posix, false},
        {"/a/b", "/a/c", PathSyntax::Posix, false},
        {"/data/\xff\xfe", "/data/\xff\xfe/x", PathSyntax::Posix, true},
        {"/data/\xff\xfe", "/data/\xff\xfd", PathSyntax::Posix, false},
        {"D:\\Work", "d:\\work", PathSyntax::Windows, true},
        {"D:\\Work", "D:\\Work\\Sub", PathSyntax::Windows, true},
        {"D:\\Work", "d:\\work\\sub", PathSyntax::Windows, true},
        {"D:\\", "D:\\Work", PathSyntax::Windows, true},
        {"d:\\", "D:\\Work", PathSyntax::Windows, true},
        {"D:\\Work", "D:\\Workshop", PathSyntax::Windows, false},
        {"C:\\a", "D:\\a", PathSyntax::Windows, false},
        {"\\\\srv\\share", "\\\\SRV\\Share\\dir", PathSyntax::Windows, true},
        // 0x83 0x5C is one double-byte character: its second byte is no separator.
        {"C:\\\x83\x5c", "C:\\\x83\x5c" "A", PathSyntax::Windows, false},
        {"C:\\\x83\x5c", "C:\\\x83\x5c\\A", PathSyntax::Windows, true},
        {"", "/a", PathSyntax::Posix, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CandidatesConflict(c.a, c.b, c.syntax), c.conflict) << c.a << " vs " << c.b;
    }
}

TEST(CandidateList, AddKeepsTheCandidateFormAndRefusesOverlaps)
{
    CBackupCandidates win(PathSyntax::Windows);
    EXPECT_EQ(win.Add("C:", -1), CBackupCandidates::AddResult::Added);
    EXPECT_EQ(win.At(0).path, "C:\\");
    std::size_t hit = 99;
    EXPECT_EQ(win.Add("C:\\Data", -1, &hit), CBackupCandidates::AddResult::Conflict);
    EXPECT_EQ(hit, 0u);
    EXPECT_EQ(win.Add("c:\\", 5), CBackupCandidates::AddResult::Conflict);
    EXPECT_EQ(win.Add("D:\\Data", 5), CBackupCandidates::AddResult::Added);
    EXPECT_EQ(win.Count(), 2u);

    CBackupCandidates posix;
    EXPECT_EQ(posix.Add("", 1), CBackupCandidates::AddResult::Empty);
    EXPECT_EQ(posix.Add("relative/dir", 1), CBackupCandidates::AddResult::Empty);
    EXPECT_EQ(posix.Add("/data/", 1024), CBackupCandidates::AddResult::Added);
    EXPECT_EQ(posix.At(0).path, "/data");
    EXPECT_EQ(posix.At(0).record.size, std::optional<std::int64_t>(1024));
    EXPECT_FALSE(posix.At(0).record.sizeAtDestination.has_value());
    EXPECT_FALSE(posix.At(0).record.increment.has_value());
    EXPECT_EQ(posix.Add("/data//sub/./x", -1), CBackupCandidates::AddResult::Conflict);
    EXPECT_EQ(posix.Add("/database", -1), CBackupCandidates::AddResult::Added);
    EXPECT_FALSE(posix.At(1).record.size.has_value());
    EXPECT_EQ(posix.Add("/Data", 0), CBackupCandidates::AddResult::Added);
    EXPECT_EQ(posix.At(2).record.size, std::optional<std::int64_t>(0));
    EXPECT_EQ(posix.Add("/", -1, &hit), CBackupCandidates::AddResult::Conflict);
    EXPECT_EQ(hit, 0u);

    posix.Remove(1);
    ASSERT_EQ(posix.Count(), 2u);
    EXPECT_EQ(posix.At(0).path, "/data");
    EXPECT_EQ(posix.At(1).path, "/Data");
    EXPECT_EQ(posix.Add("/database/x", -1), CBackupCandidates::AddResult::Added);
}

CBackupCandidates::Entry Make(std::optional<std::int64_t> size, std::optional<std::int64_t> atDest,
                              std::optional<std::int64_t> growth, bool cancelled = false)
{
    CBackupCandidates::Entry e;
    e.path = "/x";
    e.record.size = size;
    e.record.sizeAtDestination = atDest;
    e.record.increment = growth;
    e.record.flags = cancelled ? std::uint32_t{BackupCandidate::cancelled} : 0u;
    return e;
}

TEST(CandidateTotals, Table)
{
    const auto none = std::nullopt;
    struct Case {
        std::vector<CBackupCandidates::Entry> entries;
        const char* size;
        const char* atDest;
        const char* growth;
    };
    const Case cases[] = {
        {{}, "0", "0", "0"},
        {{Make(none, none, none)}, "未調査", "未調査", "未調査"},
        {{Make(none, none, none), Make(1024, 4096, 4096)}, "? 1,024", "? 4,096", "? 4,096"},
        {{Make(1024, 4096, -8192), Make(2048, 4096, 4096)}, "3,072", "8,192", "-4,096"},
        {{Make(1024, 4096, -4096)}, "1,024", "4,096", "-4,096"},
        {{Make(1024, 4096, 4096), Make(5, 5, -4096)}, "1,029", "4,101", "0"},
        {{Make(1024, 4096, 4096), Make(none, none, none, true)}, "1,024", "4,096", "4,096"},
        {{Make(1024, 4096, 4096, true)}, "0", "0", "0"},
        {{Make(0, 0, 0), Make(none, 0, none)}, "未調査", "0", "未調査"},
        {{Make(1234567890123, 1, 1)}, "1,234,567,890,123", "1", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SumText(SumFigure(c.entries, BackupFigure::Size)), c.size);
        EXPECT_EQ(SumText(SumFigure(c.entries, BackupFigure::SizeAtDestination)), c.atDest);
        EXPECT_EQ(SumText(SumFigure(c.entries, BackupFigure::Increment)), c.growth);
    }
}

TEST(CandidateTotals, FigureTexts)
{
    EXPECT_EQ(FigureText(std::nullopt), "未調査");
    EXPECT_EQ(FigureText(0), "0");
    EXPECT_EQ(FigureText(-4096), "-4,096");
    EXPECT_EQ(FigureText(-1), "-1");
    EXPECT_EQ(FigureText(999), "999");
    EXPECT_EQ(FigureText(1000), "1,000");
}

TEST(FreeAfterBackup, Table)
{
    const auto none = std::nullopt;
    struct Case {
        const char* freeText;
        std::vector<CBackupCandidates::Entry> entries;
        const char* expected;
    };
    const Case cases[] = {
        {"1,000,000", {}, "1,000,000"},
        {"1,000,000", {Make(1, 1, 4096)}, "995,904"},
        {"1,000,000", {Make(1, 1, -4096)}, "1,004,096"},
        {"1,000,000", {Make(1, 1, 4096), Make(1, 1, none)}, "未調査"},
        {"1,000,000", {Make(1, 1, 4096), Make(1, 1, none, true)}, "995,904"},
        {"100", {Make(1, 1, 4096)}, "-3,996"},
        {"", {Make(1, 1, 10)}, "-10"},
        {"abc", {}, "0"},
        {"1,234 bytes", {}, "1,234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreeAfterBackupText(c.freeText, c.entries), c.expected) << c.freeText;
    EXPECT_EQ(ParseFreeSpaceText("123456789012345678901234567890"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ParseFreeSpaceText("9,223,372,036,854,775,807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ParseFreeSpaceText("-5"), 5);
}

TEST(CandidateList, ForgettingDestinationFiguresKeepsSizesAndFlags)
{
    CBackupCandidates list;
    list.Add("/a", 10);
    list.Add("/b", -1);
    list.At(0).record.sizeAtDestination = 4096;
    list.At(0).record.increment = -4096;
    list.ToggleCancelled(1);
    list.ForgetDestinationFigures();
    EXPECT_EQ(list.At(0).record.size, std::optional<std::int64_t>(10));
    EXPECT_FALSE(list.At(0).record.sizeAtDestination.has_value());
    EXPECT_FALSE(list.At(0).record.increment.has_value());
    EXPECT_TRUE(list.At(1).record.IsCancelled());
    list.ToggleCancelled(1);
    EXPECT_FALSE(list.At(1).record.IsCancelled());
}

} // namespace
} // namespace morvane
