#include "platform/program_paths.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Set by the build from the installation folders; these are the defaults of
// GNUInstallDirs.
#ifndef MORVANE_WINDOW_FROM_BINDIR
#define MORVANE_WINDOW_FROM_BINDIR "../libexec/morvane/morvane-window"
#endif
#ifndef MORVANE_LAUNCHER_FROM_WINDOW_DIR
#define MORVANE_LAUNCHER_FROM_WINDOW_DIR "../../bin/morvane"
#endif

namespace morvane {

std::string OwnExecutablePath()
{
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return {};
    buffer.resize(static_cast<std::size_t>(n));
    return ExecutablePathFromLink(buffer, [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    });
}

std::string ExecutablePathFromLink(const std::string& link, const std::function<bool(const std::string&)>& isFile)
{
    // A program replaced while it runs (a package upgrade) reads as
    // "PATH (deleted)"; the entries should start the new program at PATH.
    constexpr std::string_view kDeleted = " (deleted)";
    if (link.size() > kDeleted.size() && link.compare(link.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0
        && !isFile(link)) {
        const std::string stripped = link.substr(0, link.size() - kDeleted.size());
        if (isFile(stripped))
            return stripped;
    }
    return link;
}

std::vector<std::string> CompanionCandidates(const std::string& ownExe, std::string_view name,
                                             std::string_view installedRelative)
{
    if (ownExe.empty() || ownExe[0] != '/')
        return {};
    const std::filesystem::path folder = std::filesystem::path(ownExe).parent_path();
    std::vector<std::string> places{(folder / name).lexically_normal().string()};
    if (!installedRelative.empty()) {
        std::string installed = (folder / installedRelative).lexically_normal().string();
        if (installed != places.front())
            places.push_back(std::move(installed));
    }
    return places;
}

std::vector<std::string> WindowProgramCandidates(const std::string& ownExe)
{
    return CompanionCandidates(ownExe, kWindowProgramName, MORVANE_WINDOW_FROM_BINDIR);
}

std::vector<std::string> LauncherCandidates(const std::string& ownExe)
{
    return CompanionCandidates(ownExe, kLauncherName, MORVANE_LAUNCHER_FROM_WINDOW_DIR);
}

std::string LauncherPathFrom(const std::string& ownExe, const std::function<bool(const std::string&)>& isProgram)
{
    for (const std::string& place : LauncherCandidates(ownExe))
        if (place != ownExe && isProgram(place))
            return place;
    return ownExe;
}

bool IsRunnableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string LauncherPath() { return LauncherPathFrom(OwnExecutablePath(), IsRunnableFile); }

} // namespace morvane
