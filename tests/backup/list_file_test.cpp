// Candidate list files: round trip, what else the file holds, and damaged
// or unusual files.
#include "backup/backup_list_file.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteText;

TEST(CandidateListFile, RoundTripWithCrlfAndWholePaths)
{
    TempDir dir;
    const std::string file = dir / "set.ini";
    const std::string longPath = "/" + std::string(300, 'a') + "/" + std::string(100, 'b');
    const std::vector<std::string> paths{"/data/photos", longPath, "/bytes/\xff\xfe name", "/x/ lead and trail ",
                                         "/\"quoted\""};
    ASSERT_TRUE(SaveCandidateList(file, paths));
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.substr(0, 31), "[BackupDir]\r\nNumber=5\r\nDir[0]=/");
    EXPECT_EQ(text.find("\n", 0), text.find("\r\n", 0) + 1);
    EXPECT_NE(text.find("Dir[4]="), std::string::npos);
    const CandidateListContents back = LoadCandidateList(file);
    EXPECT_TRUE(back.readable);
    EXPECT_EQ(back.number, 5);
    EXPECT_EQ(back.paths, paths);
}

TEST(CandidateListFile, OtherKeysStayAndOlderKeysBeyondNumberAreNotRead)
{
    TempDir dir;
    const std::string file = dir / "set.ini";
    WriteText(file, "; note\r\n[Other]\r\nKeep=1\r\n[BackupDir]\r\nNumber=5\r\nDir[0]=/a\r\nDir[1]=/b\r\n"
                    "Dir[2]=/c\r\nDir[3]=/d\r\nDir[4]=/e\r\nExtra=yes\r\n");
    ASSERT_TRUE(SaveCandidateList(file, {"/x", "/y", "/z"}));
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("; note\r\n[Other]\r\nKeep=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("Extra=yes"), std::string::npos);
    EXPECT_NE(text.find("Dir[3]=/d"), std::string::npos);
    EXPECT_NE(text.find("Dir[4]=/e"), std::string::npos);
    const auto back = LoadCandidateList(file);
    EXPECT_EQ(back.number, 3);
    EXPECT_EQ(back.paths, (std::vector<std::string>{"/x", "/y", "/z"}));
}

TEST(CandidateListFile, DamagedAndUnusualFiles)
{
    TempDir dir;
    struct Case {
        const char* text;
        int number;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"", 0, {}},
        {"[Other]\nNumber=2\nDir[0]=/a\n", 0, {}},
        {"[BackupDir]\nDir[0]=/a\n", 0, {}},
        {"[BackupDir]\nNumber=0\nDir[0]=/a\n", 0, {}},
        {"[BackupDir]\nNumber=-3\nDir[0]=/a\n", -3, {}},
        {"[BackupDir]\nNumber=abc\nDir[0]=/a\n", 0, {}},
        {"[BackupDir]\nNumber=4\nDir[0]=/a\nDir[2]=\nDir[3]=/d\n", 4, {"/a", "/d"}},
        {"[backupdir]\nnumber=1\ndir[0]=/lower\n", 1, {"/lower"}},
        {"[BackupDir]\nNumber=2147483647\nDir[0]=/a\nDir[1]=/b\n", 4, {"/a", "/b"}},
        {"[BackupDir]\r\nNumber=1\r\nDir[0]=/crlf\r\n", 1, {"/crlf"}},
        {"\x01\x02\xff[BackupDir\nNumber=1\n", 0, {}},
        {"[BackupDir]\nNumber=2\nDir[0]=/first\nDir[0]=/second\nDir[1]=/b\n", 2, {"/first", "/b"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = dir / ("case" + std::to_string(n++) + ".ini");
        WriteText(file, c.text);
        const auto back = LoadCandidateList(file);
        EXPECT_TRUE(back.readable) << c.text;
        EXPECT_EQ(back.number, c.number) << c.text;
        EXPECT_EQ(back.paths, c.paths) << c.text;
    }
    const auto missing = LoadCandidateList(dir / "no-such.ini");
    EXPECT_FALSE(missing.readable);
    EXPECT_EQ(missing.number, 0);
}

TEST(CandidateListFile, AFailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const std::string file = dir / "set.ini";
    ASSERT_TRUE(SaveCandidateList(file, {"/a"}));
    EXPECT_FALSE(SaveCandidateList(file + "/below-a-file.ini", {"/b"}));
    EXPECT_EQ(LoadCandidateList(file).paths, std::vector<std::string>{"/a"});
}

} // namespace
} // namespace morvane
