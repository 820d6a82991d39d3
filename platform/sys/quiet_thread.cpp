#include "platform/sys/quiet_thread.h"

#include <signal.h>

namespace moj::sys {

bool StartQuietThread(pthread_t& thread, void* (*run)(void*), void* argument)
{
    // A new thread takes the mask of the one that starts it.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const bool started = ::pthread_create(&thread, nullptr, run, argument) == 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

} // namespace moj::sys
