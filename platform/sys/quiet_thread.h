#pragma once

// Threads that take no signal, so that every signal keeps going to the threads that expect it
// (the end signals to the one a ScopedSignalHold guards).

#include <pthread.h>
#include <sys/types.h>

namespace moj::sys {

// One such thread. A forked child holds a copy of the object but not the thread: there it is
// Started but not Running, and Join does nothing.
class QuietThread {
public:
    // Starts run(argument) with every signal blocked. Returns whether it started.
    bool Start(void* (*run)(void*), void* argument);
    bool Started() const { return owner_ != 0; }
    bool Running() const; // started, and in this process
    // Waits for the thread to end, if it runs in this process.
    void Join();

private:
    pthread_t thread_{};
    pid_t owner_ = 0; // the process that started it
};

// The processors this process may run on (its affinity, not all the machine has); at least 1.
unsigned UsableProcessors();

} // namespace moj::sys
