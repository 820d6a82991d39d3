#pragma once

// Threads that take no signal, so that every signal keeps going to the threads that expect it
// (the end signals to the one a ScopedSignalHold guards).

#include <pthread.h>

namespace moj::sys {

// Starts run(argument) on a new thread with every signal blocked. Returns whether it started.
bool StartQuietThread(pthread_t& thread, void* (*run)(void*), void* argument);

} // namespace moj::sys
