#include "platform/process_start.h"

#include "support/temp_tree.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvane {
namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandLine, WordsAsAShellSplitsThem)
{
    const struct {
        const char* command;
        Words words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"dolphin", {"dolphin"}},
        {"  nautilus   --new-window ", {"nautilus", "--new-window"}},
        {"'/opt/My Filer/filer' -x", {"/opt/My Filer/filer", "-x"}},
        {"\"/opt/My Filer/filer\"", {"/opt/My Filer/filer"}},
        {"a\\ b c", {"a b", "c"}},
        {"'it''s'", {"its"}},
        {"\"say \\\"hi\\\" \\\\ \\$HOME \\n\"", {"say \"hi\" \\ $HOME \\n"}},
        {"'no \\escape in $single'", {"no \\escape in $single"}},
        {"pre'quoted'post", {"prequotedpost"}},
        {"''", {""}},
        {"x \"\" y", {"x", "", "y"}},
        {"\xe6\x97\xa5\xe6\x9c\xac \xff\xfe", {"\xe6\x97\xa5\xe6\x9c\xac", "\xff\xfe"}},
    };
    for (const auto& c : cases) {
        const auto got = SplitCommandLine(c.command);
        ASSERT_TRUE(got.has_value()) << c.command;
        EXPECT_EQ(*got, c.words) << c.command;
    }
}

TEST(SplitCommandLine, UnterminatedQuotesAndTrailingBackslashAreRefused)
{
    for (const char* bad : {"'open", "\"open", "a \"b\\\"", "ends\\"})
        EXPECT_FALSE(SplitCommandLine(bad).has_value()) << bad;
}

TEST(StartDetached, RunsTheProgramWithItsArgumentsBytesIntact)
{
    test::TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string oddName = dir / "odd \xff name 'q'";
    const int error = StartDetached({"sh", "-c", "printf '%s|%s' \"$0\" \"$1\" > \"$2\"", "first arg", oddName, fifo});
    ASSERT_EQ(error, 0);
    EXPECT_EQ(test::ReadFromFifo(fifo), "first arg|" + oddName);
}

TEST(StartDetached, ReportsAProgramThatIsNotThere)
{
    EXPECT_EQ(StartDetached({"morvane-no-such-program-here"}), ENOENT);
    EXPECT_EQ(StartDetached({"/nonexistent/folder/prog", "x"}), ENOENT);
    EXPECT_EQ(StartDetached({}), EINVAL);
    test::TempDir dir;
    const std::string notExecutable = dir / "plain.txt";
    test::WriteText(notExecutable, "text");
    EXPECT_EQ(StartDetached({notExecutable}), EACCES);
}

} // namespace
} // namespace morvane
