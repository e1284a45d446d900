// How `morvane` and `morvane-window` find each other: in the build tree side
// by side, installed in the bin folder and in <libexec>/morvane (this build
// is configured with GNUInstallDirs' default folders).
#include "platform/program_paths.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvane {
namespace {

TEST(ProgramPaths, CandidatesBesideThenInstalled)
{
    struct Case {
        const char* own;
        const char* name;
        const char* relative;
        std::vector<std::string> places;
    };
    const Case cases[] = {
        {"/usr/bin/morvane", "morvane-window", "../libexec/morvane/morvane-window",
         {"/usr/bin/morvane-window", "/usr/libexec/morvane/morvane-window"}},
        {"/usr/libexec/morvane/morvane-window", "morvane", "../../bin/morvane",
         {"/usr/libexec/morvane/morvane", "/usr/bin/morvane"}},
        {"/home/u/src/build/morvane", "morvane-window", "../libexec/morvane/morvane-window",
         {"/home/u/src/build/morvane-window", "/home/u/src/libexec/morvane/morvane-window"}},
        // Odd spellings of the own path are normalised.
        {"/opt/m/./bin//morvane", "morvane-window", "../libexec/x", {"/opt/m/bin/morvane-window", "/opt/m/libexec/x"}},
        // An installation that puts both in one folder: one place.
        {"/opt/m/morvane", "morvane-window", "morvane-window", {"/opt/m/morvane-window"}},
        {"/opt/m/morvane", "morvane-window", "", {"/opt/m/morvane-window"}},
        // Above the root is the root.
        {"/morvane", "morvane-window", "../../w", {"/morvane-window", "/w"}},
        // Nothing to go by.
        {"morvane", "morvane-window", "../libexec/morvane/morvane-window", {}},
        {"", "morvane-window", "../libexec/morvane/morvane-window", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompanionCandidates(c.own, c.name, c.relative), c.places) << c.own << " " << c.relative;
}

TEST(ProgramPaths, ThisBuildsInstallationLayout)
{
    EXPECT_EQ(WindowProgramCandidates("/usr/bin/morvane"),
              (std::vector<std::string>{"/usr/bin/morvane-window", "/usr/libexec/morvane/morvane-window"}));
    EXPECT_EQ(LauncherCandidates("/usr/libexec/morvane/morvane-window"),
              (std::vector<std::string>{"/usr/libexec/morvane/morvane", "/usr/bin/morvane"}));
}

// What the file managers' menus are to run, as the window program sees it.
TEST(ProgramPaths, TheLauncherSeenFromTheWindowProgram)
{
    struct Case {
        const char* what;
        const char* own;
        std::vector<std::string> programs;
        const char* launcher;
    };
    const Case cases[] = {
        {"build tree", "/w/build/morvane-window", {"/w/build/morvane", "/w/bin/morvane"}, "/w/build/morvane"},
        {"installed", "/usr/libexec/morvane/morvane-window", {"/usr/bin/morvane"}, "/usr/bin/morvane"},
        {"no launcher: the window program itself", "/opt/x/morvane-window", {}, "/opt/x/morvane-window"},
        {"the launcher is itself", "/usr/bin/morvane", {"/usr/bin/morvane"}, "/usr/bin/morvane"},
        {"a test program", "/w/build/tests/settings_tests", {"/w/bin/other"}, "/w/build/tests/settings_tests"},
        {"unknown", "", {"/usr/bin/morvane"}, ""},
    };
    for (const Case& c : cases) {
        const auto isProgram = [&](const std::string& p) {
            return std::find(c.programs.begin(), c.programs.end(), p) != c.programs.end();
        };
        EXPECT_EQ(LauncherPathFrom(c.own, isProgram), c.launcher) << c.what;
    }
}

TEST(ProgramPaths, OnlyAnExecutableFileCountsAsTheLauncher)
{
    test::TempDir tmp;
    test::MakeDirs(tmp / "libexec/morvane");
    const std::string window = tmp / "libexec/morvane/morvane-window";
    const std::string launcher = tmp / "bin/morvane";
    test::WriteText(window, "");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string found;
    };
    const Case cases[] = {
        {"missing", [] {}, window},
        {"a folder", [&] { test::MakeDirs(launcher); }, window},
        {"not executable", [&] { test::WriteText(launcher, "#!/bin/sh\n"); ::chmod(launcher.c_str(), 0644); }, window},
        {"executable", [&] { test::WriteText(launcher, "#!/bin/sh\n"); ::chmod(launcher.c_str(), 0755); }, launcher},
    };
    for (const Case& c : cases) {
        test::RemoveTree(tmp / "bin");
        test::MakeDirs(tmp / "bin");
        c.make();
        EXPECT_EQ(LauncherPathFrom(window, IsRunnableFile), c.found) << c.what;
    }
}

// A test program has no launcher beside it: it names itself.
TEST(ProgramPaths, TheRunningProgram)
{
    const std::string own = OwnExecutablePath();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(LauncherPath(), own);
}

} // namespace
} // namespace morvane
