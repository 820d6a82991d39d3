#pragma once

// Holds the signals that ask the program to end (SIGTERM, SIGINT, SIGHUP) for a scope, so that
// work which must not stop half-way runs to its end; the program then ends as it was asked.

#include <csignal>

namespace moj::sys {

// While the object lives, those of the three signals that are not ignored are noted instead of
// acted on, in whichever thread they arrive. When it goes, the previous actions come back and
// the first signal noted is raised again, so that its previous action (by default: the end of
// the program) takes place then. Scopes nest: an inner one hands its signal on to the outer.
// SIGKILL and SIGSTOP cannot be held.
class ScopedSignalHold {
public:
    ScopedSignalHold();
    ~ScopedSignalHold();
    ScopedSignalHold(const ScopedSignalHold&) = delete;
    ScopedSignalHold& operator=(const ScopedSignalHold&) = delete;

    // The first signal noted so far, or 0: the work may stop early where nothing is half-done.
    int Pending() const;

private:
    static constexpr int kHeld[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction previous_[3]{};
    bool installed_[3]{};
    int outer_ = 0; // what an enclosing scope had noted before this one began
};

} // namespace moj::sys
