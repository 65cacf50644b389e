// Threads that take no signal: the pager's handlers, and the jump out of a
// blocked read, belong to the main thread, so every helper thread (the
// chunk supply, the spill writer, the workers of long passes) starts with
// every signal blocked. A new thread takes the mask of the one creating it.
#pragma once

#include <pthread.h>

// Starts entry(arg) on a new thread with every signal blocked; the calling
// thread's mask is as it was afterwards. 0 when started (the thread in
// *thread), else pthread_create's error.
int start_quiet_thread(pthread_t *thread, void *(*entry)(void *), void *arg);

// The most threads run_on_quiet_threads runs entry on.
constexpr int QUIET_THREADS_MOST = 64;

// Runs entry(arg) on `count` threads at once: this one and count - 1 quiet
// ones (fewer when some cannot be started), and returns when all are done.
void run_on_quiet_threads(int count, void *(*entry)(void *), void *arg);
