#pragma once
// Starting other programs: a command line split the way a POSIX shell splits
// words, and a start that does not wait for the program to end.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Splits `command` into words as sh(1) would, without expansions: blanks
// separate words; '...' keeps everything literally; "..." keeps everything
// but \" \\ \$ \` and a backslash-newline; a backslash outside quotes takes
// the next character literally. nullopt for an unterminated quote or a
// trailing backslash.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view command);

// Starts argv[0] (searched on PATH when it has no slash) with `argv` in a
// session of its own, detached: Morvane never waits for it and it outlives
// Morvane. Returns 0 once the program runs, otherwise the errno of the failed
// exec or fork (ENOENT for a program that is not there; EINVAL for an empty
// argv). Safe to call from the interface thread of a threaded program.
int StartDetached(const std::vector<std::string>& argv);

} // namespace morvane
