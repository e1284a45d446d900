#pragma once
// Mounts made for a test, in a child process with its own mount namespace, so
// that nothing stays mounted when a check fails.
#include <functional>
#include <string>

namespace morvane::test {

// Runs `body` in a child process and returns what it returned; "HUNG" when
// the child did not end within `watchdogSeconds` (it is killed: a wait that
// never ends fails the test instead of stopping the suite), or a note that
// the child crashed.
std::string RunInChild(const std::function<std::string()>& body, int watchdogSeconds = 180);

// Runs `body` in a child with a private mount table and returns what it
// returned (its failures; empty when all held), "SKIP" when no namespace could
// be made, or a note that the child crashed.
std::string RunWithPrivateMounts(const std::function<std::string()>& body);

} // namespace morvane::test

// A check inside such a child: appends the failed condition to `failures`.
#define CHILD_CHECK(cond)                                                                   \
    do {                                                                                    \
        if (!(cond))                                                                        \
            failures += std::string("line ") + std::to_string(__LINE__) + ": " #cond "\n"; \
    } while (0)
