#pragma once
// How `morvane` opens the window in a build with one: it replaces itself with
// `morvane-window`, which links Qt, so that everything else the command line
// does never loads Qt. Plain C++, no Qt.
#include <string>

namespace morvane {

// Replaces this process with the first window program of
// WindowProgramCandidates(ownExe) that exists, run with `argv` (the program
// name and the arguments, null-terminated) from the same folder with the same
// environment, so that it takes the same decision and opens the window.
// Returns only when no window program could be started, after telling why on
// standard error ("morvane: cannot open the window: PATH: REASON", for the
// program found but not started, else for every place looked at): status 1.
int ExecWindowProgram(const std::string& ownExe, char** argv);

} // namespace morvane
