#pragma once
// Where Morvane's programs are, and how they find each other. A build with
// the window has two: `morvane`, the command line that users and menus run,
// which links no Qt so that exports start fast, and `morvane-window`, which it
// starts when a window is to open. In the build tree both lie in one folder;
// installed, `morvane` lies in the bin folder and `morvane-window` in
// <libexec>/morvane. Plain C++, no Qt.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

inline constexpr std::string_view kLauncherName = "morvane";
inline constexpr std::string_view kWindowProgramName = "morvane-window";

// The running program's own file (/proc/self/exe); empty when unknown.
std::string OwnExecutablePath();
// The program path from what /proc/self/exe reads: a replaced program's
// "PATH (deleted)" becomes PATH when `isFile` finds a file there.
std::string ExecutablePathFromLink(const std::string& link, const std::function<bool(const std::string&)>& isFile);

// The places where the program `name` may lie, in the order to try them, for
// a program whose own file is `ownExe` (absolute): beside it, then at
// `installedRelative` (relative to the folder of `ownExe`), lexically
// normalised. Empty when `ownExe` is not an absolute path.
std::vector<std::string> CompanionCandidates(const std::string& ownExe, std::string_view name,
                                             std::string_view installedRelative);
// The same for this build's installation layout: where `morvane` looks for
// `morvane-window`, and where `morvane-window` looks for `morvane`.
std::vector<std::string> WindowProgramCandidates(const std::string& ownExe);
std::vector<std::string> LauncherCandidates(const std::string& ownExe);

// The `morvane` that users run, seen from the program `ownExe`: the first of
// its launcher candidates that `isProgram`, else `ownExe` itself (the window
// program is a whole Morvane too, and `morvane` needs no launcher).
std::string LauncherPathFrom(const std::string& ownExe, const std::function<bool(const std::string&)>& isProgram);
// True for a regular file that this process may run.
bool IsRunnableFile(const std::string& path);
// LauncherPathFrom this process's own file with IsRunnableFile. Empty when
// the own file is unknown.
std::string LauncherPath();

} // namespace morvane
