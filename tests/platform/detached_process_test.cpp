#include "platform/detached_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

TEST(DetachedProcess, StartsWithByteExactArgumentsOrSaysWhyNot)
{
    test::TempDir dir;
    const std::string script = dir / "record.sh";
    test::WriteText(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"\n");
    chmod(script.c_str(), 0755);
    const std::string odd = dir / "a b\xff\xfe";
    int error = -1;
    ASSERT_TRUE(StartDetachedProcess({script, odd, dir / "out"}, error));
    EXPECT_EQ(error, 0);
    // The program runs on its own; wait (generously) for its file.
    for (int i = 0; i < 500 && access((dir / "out").c_str(), F_OK) != 0; ++i)
        usleep(10000);
    EXPECT_EQ(test::ReadFile(dir / "out"), odd);

    const struct {
        std::vector<std::string> argv;
        int error;
    } failures[] = {
        {{dir / "missing-program"}, ENOENT},
        {{"morvane-no-such-program-anywhere"}, ENOENT},
        {{dir.Path()}, EACCES},
        {{}, ENOENT},
    };
    for (const auto& f : failures) {
        EXPECT_FALSE(StartDetachedProcess(f.argv, error));
        EXPECT_EQ(error, f.error) << (f.argv.empty() ? "" : f.argv[0]);
    }
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

TEST(DetachedProcess, SplitCommandLineTable)
{
    const struct {
        const char* line;
        bool ok;
        std::vector<std::string> words;
    } cases[] = {
        {"nautilus", true, {"nautilus"}},
        {"  dolphin   --new-window ", true, {"dolphin", "--new-window"}},
        {"'/opt/my filer/run' -x", true, {"/opt/my filer/run", "-x"}},
        {"\"/opt/my filer/run\" \"a \\\"q\\\" \\\\ \\n\"", true, {"/opt/my filer/run", "a \"q\" \\ \\n"}},
        {"a\\ b c", true, {"a b", "c"}},
        {"pre'fix mid'post", true, {"prefix midpost"}},
        {"'' x", true, {"", "x"}},
        {"$HOME/bin/f *", true, {"$HOME/bin/f", "*"}},
        {"'open", false, {}},
        {"\"open", false, {}},
        {"", true, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"stale"};
        EXPECT_EQ(SplitCommandLine(c.line, words), c.ok) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

} // namespace
} // namespace morvane
