// Starting threads that take no signal.
#include "base/quiet_thread.h"

#include <csignal>

int start_quiet_thread(pthread_t *thread, void *(*entry)(void *), void *arg) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    int r = pthread_create(thread, nullptr, entry, arg);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return r;
}
