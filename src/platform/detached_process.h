#pragma once
// Starting a program that lives on by itself (the external file manager):
// arguments are passed as bytes, so a path that is not UTF-8 arrives intact.
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Runs argv[0] (looked up in PATH when it has no '/') with `argv`, detached
// from us (its own session, reaped by init). False with errno in `error`
// when it could not be started (not found, not executable, ...).
bool StartDetachedProcess(const std::vector<std::string>& argv, int& error);

// Splits a command line as a POSIX shell splits words: blanks separate,
// '...' keeps everything literally, "..." keeps blanks and takes \ before
// " \ $ ` as an escape, a backslash outside quotes escapes the next byte.
// No expansion of any kind. False (and no words) for an unterminated quote.
bool SplitCommandLine(std::string_view line, std::vector<std::string>& words);

} // namespace morvane
