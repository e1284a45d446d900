#include "cli/window_launch.h"

#include "platform/program_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <vector>

namespace morvane {

namespace {

void PrintError(const std::string& message) { std::fprintf(stderr, "morvane: %s\n", message.c_str()); }

} // namespace

int ExecWindowProgram(const std::string& ownExe, char** argv)
{
    if (ownExe.empty()) {
        PrintError("cannot open the window: the program's own file is unknown (/proc/self/exe)");
        return 1;
    }
    // Anything written so far must come out before this process image goes.
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<std::pair<std::string, int>> failures;
    for (const std::string& place : WindowProgramCandidates(ownExe)) {
        ::execv(place.c_str(), argv);
        const int error = errno;
        failures.emplace_back(place, error);
        // Only a place without the program moves on to the next; one that is
        // there but cannot start is the answer.
        if (error != ENOENT && error != ENOTDIR)
            break;
    }
    // A program found but not started is the whole story; when none was
    // found, every place looked at is.
    const int last = failures.empty() ? ENOENT : failures.back().second;
    if (last != ENOENT && last != ENOTDIR)
        failures.erase(failures.begin(), failures.end() - 1);
    for (const auto& [place, error] : failures)
        PrintError("cannot open the window: " + place + ": " + std::strerror(error));
    return 1;
}

} // namespace morvane
