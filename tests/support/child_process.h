#pragma once

// Running a piece of a test in a child process: with a deadline, so a call that blocks fails
// the test instead of hanging the suite, and as an ordinary user, since root writes and opens
// through any permission bits.

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace moj::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;
// Exit codes of a child that could not run its body.
inline constexpr int kCannotDropRoot = 200;
inline constexpr int kTimedOut = -1;

// body's exit code, or kTimedOut after the deadline (the child is then killed).
int RunInChild(const std::function<int()>& body, std::chrono::seconds deadline = std::chrono::seconds(10));

// As RunInChild, as nobody when the suite runs as root, else as this user.
int RunAsOrdinaryUser(const std::function<int()>& body);

bool IsRoot();

} // namespace moj::test
