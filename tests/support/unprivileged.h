#ifndef LUMIVEX_TESTS_SUPPORT_UNPRIVILEGED_H
#define LUMIVEX_TESTS_SUPPORT_UNPRIVILEGED_H

#include <functional>
#include <string>

namespace quendra::drovik::lumivex::test {

// Runs `body` in a forked child as an unprivileged user (root ignores file
// modes) and returns the text it gave; empty when the child could not drop
// its privileges, a description of the failure when it crashed. Call it
// before any queue runs in this process: the child starts its own.
std::string run_unprivileged(const std::function<std::string()>& body);

}  // namespace quendra::drovik::lumivex::test

#endif
