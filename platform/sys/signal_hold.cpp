#include "platform/sys/signal_hold.h"

#include <atomic>

namespace moj::sys {

namespace {

// One note for the process: dispositions are the process's, not a thread's.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void Note(int signal)
{
    int none = 0;
    noted.compare_exchange_strong(none, signal);
}

} // namespace

ScopedSignalHold::ScopedSignalHold() : outer_(noted.exchange(0))
{
    struct sigaction note{};
    note.sa_handler = Note;
    note.sa_flags = SA_RESTART; // reads and writes go on as if nothing had come
    ::sigemptyset(&note.sa_mask);
    for (const int signal : kHeld)
        ::sigaddset(&note.sa_mask, signal);
    for (int i = 0; i < 3; ++i) {
        if (::sigaction(kHeld[i], nullptr, &previous_[i]) != 0)
            continue;
        // An ignored signal stays ignored: holding it would end a program that ignores it.
        if ((previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN)
            continue;
        installed_[i] = ::sigaction(kHeld[i], &note, nullptr) == 0;
    }
}

ScopedSignalHold::~ScopedSignalHold()
{
    for (int i = 0; i < 3; ++i)
        if (installed_[i])
            ::sigaction(kHeld[i], &previous_[i], nullptr);
    const int signal = noted.exchange(outer_);
    if (signal != 0)
        ::raise(signal); // its own action now: the end of the program, or an outer scope's note
}

int ScopedSignalHold::Pending() const
{
    return noted.load();
}

} // namespace moj::sys
