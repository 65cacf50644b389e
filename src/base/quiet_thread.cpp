// Starting threads that take no signal.
#include "base/quiet_thread.h"

#include <csignal>

int start_quiet_thread(pthread_t *thread, void *(*entry)(void *), void *arg) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // Blocked before the thread exists, not inside entry, so there is no moment when the new
    // thread could take a signal.
    pthread_sigmask(SIG_BLOCK, &all, &before);
    int r = pthread_create(thread, nullptr, entry, arg);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return r;
}

// With count 4 three threads are started and the caller is the fourth; every one gets the same
// arg.
void run_on_quiet_threads(int count, void *(*entry)(void *), void *arg) {
    pthread_t threads[QUIET_THREADS_MOST];
    int started = 0;
    for (int i = 1; i < count && i < QUIET_THREADS_MOST; i++) {
        if (start_quiet_thread(&threads[started], entry, arg) != 0)
            break;
        started++;
    }
    entry(arg);
    for (int i = 0; i < started; i++)
        pthread_join(threads[i], nullptr);
}
