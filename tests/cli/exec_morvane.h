#pragma once
// Replaces a forked child with the morvane program under test, run with `args`.
// MORVANE_EXECUTABLE is the path the build gives the test.
#include <string>
#include <unistd.h>
#include <vector>

namespace morvane::test {

[[noreturn]] inline void ExecMorvane(const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(MORVANE_EXECUTABLE)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(MORVANE_EXECUTABLE, argv.data());
    _exit(122);
}

} // namespace morvane::test
