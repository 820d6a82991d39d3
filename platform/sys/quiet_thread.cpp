/*
 * Runs a thread that inherits a fully blocked signal mask, and notes the process that started it
 * so that a forked copy does not join it.
 */
#include "platform/sys/quiet_thread.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

namespace moj::sys {

bool QuietThread::Start(void* (*run)(void*), void* argument)
{
    // A new thread takes the mask of the one that starts it.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // The caller's mask comes back whether or not the thread was created.
    const bool started = ::pthread_create(&thread_, nullptr, run, argument) == 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started)
        owner_ = ::getpid();
    return started;
}

bool QuietThread::Running() const
{
    return owner_ != 0 && owner_ == ::getpid();
}

void QuietThread::Join()
{
    if (Running())
        ::pthread_join(thread_, nullptr);
    owner_ = 0;
}

unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // One processor is the answer when the affinity cannot be read.
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

} // namespace moj::sys
