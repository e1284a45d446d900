// What the program does with its arguments before any window: which runs open
// the window (and on which folder), which print the report instead, and what
// --help says of the build. Run in process with a recording window starter.
#include "cli/program.h"
#include "support/temp_tree.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

// Fields keep their defaults when standard output cannot be caught: status -1 and empty text, so a
// failed capture fails the checks below rather than passing them.
struct Outcome {
    int status = -1;
    std::optional<std::string> windowPath; // set when the window was opened
    std::string out;                       // standard output
};

// Runs the command line with standard output caught in a file.
Outcome RunWith(const std::vector<std::string>& args, const std::string& cwd, bool withWindow, bool display)
{
    test::TempDir capture;
    const std::string outPath = capture / "out";
    Outcome o;
    // Left empty when withWindow is false, which is how these tests stand for a build without the
    // window. When set, it records the folder it was asked to open and returns 42, so a status of
    // 42 proves that RunCommandLine returned the starter's own result.
    WindowStarter window;
    if (withWindow) {
        window = [&o](const std::string& path) {
            o.windowPath = path;
            return 42;
        };
    }
    // Both the C++ stream and C stdio are flushed before descriptor 1 is swapped, so that earlier
    // buffered output does not land in the capture file.
    std::cout.flush();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(saved, 0);
    EXPECT_GE(file, 0);
    // On any failure the command line is not run at all, and descriptor 1 has not been moved, so
    // there is nothing to restore.
    if (saved < 0 || file < 0 || dup2(file, STDOUT_FILENO) < 0)
        return o;
    // Descriptor 1 now refers to the file, so this second descriptor is no longer needed.
    close(file);
    o.status = RunCommandLine(args, cwd, window, display);
    // Flushed again before the restore, so the program's own buffered output reaches the file and
    // not the terminal.
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Read only after the restore, once every write has gone to the file.
    o.out = test::ReadFile(outPath);
    return o;
}

// Each test gets a fresh temporary tree: root holding one folder, sub, which holds the file f. The
// tests run with the temporary folder as their working folder, so the relative "root/sub" resolves
// to m_root + "/sub".
class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteFile(m_dir / "root/sub/f", 7);
        m_root = m_dir / "root";
    }
    test::TempDir m_dir;
    std::string m_root;
};

// In the table, the file URI's percent escape must be decoded to reach m_root + "/sub", and "no
// path" hands the starter an empty string. A missing display or an empty starter gives the report
// instead, even with no export option.
TEST_F(Program, TheWindowOpensOnlyWithoutAnExportOptionAndWithADisplay)
{
    enum Expect { Window, Report, Other };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool withWindow, display;
        Expect expect;
        std::string windowPath; // for Window
    } cases[] = {
        {"a path", {m_root}, true, true, Window, m_root},
        {"no path", {}, true, true, Window, ""},
        {"a relative path", {"root/sub"}, true, true, Window, m_root + "/sub"},
        {"a file URI", {"file://" + m_root + "/s%75b"}, true, true, Window, m_root + "/sub"},
        {"after --", {"--", m_root}, true, true, Window, m_root},
        {"--text", {"--text", m_root}, true, true, Report, ""},
        {"--csv", {"--csv=-", m_root}, true, true, Other, ""},
        {"no display", {m_root}, true, false, Report, ""},
        {"a build without the window", {m_root}, false, true, Report, ""},
        {"neither", {m_root}, false, false, Report, ""},
        {"--version", {"--version"}, true, true, Other, ""},
        {"a usage error", {"--bogus", m_root}, true, true, Other, ""},
        {"the backup simulation", {"--backup-to=" + m_dir.Path(), m_root + "/sub"}, true, true, Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = RunWith(c.args, m_dir.Path(), c.withWindow, c.display);
        // Window means the starter was called and nothing was printed. Report means the tree
        // report was printed with status 0. Other means neither happened; its status is not
        // checked.
        switch (c.expect) {
        case Window:
            ASSERT_TRUE(o.windowPath.has_value());
            EXPECT_EQ(*o.windowPath, c.windowPath);
            EXPECT_EQ(o.status, 42);
            EXPECT_EQ(o.out, "");
            break;
        case Report:
            EXPECT_FALSE(o.windowPath.has_value());
            EXPECT_EQ(o.status, 0);
            // The tree report: the root's line, then its one folder.
            EXPECT_EQ(o.out.rfind("□ " + m_root + " ", 0), 0u) << o.out;
            EXPECT_NE(o.out.find("└□ sub "), std::string::npos) << o.out;
            break;
        case Other:
            EXPECT_FALSE(o.windowPath.has_value());
            // The "□ " marker begins the report's lines, so its absence shows that no report was
            // printed.
            EXPECT_EQ(o.out.find("□ "), std::string::npos) << o.out;
            break;
        }
    }
}

TEST_F(Program, HelpDescribesTheBuild)
{
    const Outcome with = RunWith({"--help"}, m_dir.Path(), true, true);
    EXPECT_EQ(with.status, 0);
    EXPECT_FALSE(with.windowPath.has_value());
    // With a window starter, --help describes the window as the default.
    EXPECT_NE(with.out.find("Without --text or --csv the window opens"), std::string::npos) << with.out;

    const Outcome without = RunWith({"--help"}, m_dir.Path(), false, true);
    EXPECT_EQ(without.status, 0);
    // Without a starter, the help must not mention the window at all and names the text report as
    // the default.
    EXPECT_EQ(without.out.find("the window opens"), std::string::npos) << without.out;
    EXPECT_NE(without.out.find("Without --text or --csv the text report is printed"), std::string::npos)
        << without.out;
}

} // namespace
} // namespace morvane
