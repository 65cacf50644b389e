// The keyboard and the signals: keys are read one byte at a time from
// "/dev/tty"; the handlers of SIGINT, SIGTSTP and SIGWINCH only set a bit and
// break off a blocked read, and process_signals does the work later. Every
// other signal whose default action ends the program (SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGALRM ..., the crash signals too) gives the terminal
// back and ends the program by the same signal.
#include "terminal/keyboard.h"

#include "base/exit.h"
#include "base/util.h"
#include "terminal/out_buffer.h"
#include "terminal/tty.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

int keyboard_fd = 0;
volatile std::sig_atomic_t pending_signals = 0;

namespace {

// A read_interruptible read is under way (read by the signal handlers).
volatile std::sig_atomic_t reading_input = 0;

sigjmp_buf read_jump_point;

// A NUL typed on the keyboard would end the key sequences, which are C
// strings; it is handed on as this byte instead.
constexpr int KEY_NUL_STANDIN = 0xE0;

int keyboard_opened = 0;

// The three signals whose handlers touch pending_signals; blocked while the
// bits are taken, and during each of the handlers.
sigset_t pager_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGWINCH);
    return set;
}

void set_action(int sig, void (*handler)(int)) {
    set_signal_action(sig, handler, SignalMask::pager_signals);
}

// ORs bit into pending_signals with the pager's signals blocked, so that a
// handler cannot interleave with the update; and, inside a handler that
// interrupted a read, breaks the read off.
void raise_pending(int bit) {
    sigset_t block = pager_signals();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &block, &old);
    pending_signals = pending_signals | bit;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (reading_input)
        abort_read();
}

// A signal that ends the program: the terminal as the user had it, then the
// signal's default action, so that the parent sees the status it expects.
void on_fatal_signal(int sig) {
    restore_terminal_from_signal();
    set_signal_action(sig, SIG_DFL, SignalMask::none);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
    _exit(1);
}

// Puts the fatal-signal handler only over the default action: a signal the
// pager was started with ignored (as nohup does for SIGHUP) stays ignored,
// and a handler of the runtime's own (a sanitizer's for SIGSEGV) stays in
// place. One call sets the handler and returns what it replaced, which is
// put back when it was not the default; the caller holds every signal
// meanwhile, so that none meets the handler it should not.
void install_fatal_handler(int sig) {
    struct sigaction old;
    if (!set_signal_action(sig, on_fatal_signal, SignalMask::all, &old))
        return;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
        sigaction(sig, &old, nullptr);
}

// The signals whose default action ends the program, other than those the
// pager handles itself (SIGINT) and SIGKILL, which cannot be caught.
constexpr int FATAL_SIGNALS[] = {
    SIGTERM,
    SIGHUP,
    SIGQUIT,
    SIGUSR1,
    SIGUSR2,
    SIGALRM,
    SIGVTALRM,
    SIGPROF,
    SIGXCPU,
    SIGXFSZ,
    SIGPIPE,
    SIGILL,
    SIGTRAP,
    SIGABRT,
    SIGBUS,
    SIGFPE,
    SIGSEGV,
    SIGSYS,
#ifdef __linux__
    // Linux ends the program for these too (the BSDs ignore SIGIO and SIGPWR).
    SIGSTKFLT,
    SIGIO,
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// Once: the handlers stay for the whole run, and the start-up pays for the
// fifty-odd signals only once.
void install_fatal_handlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    sigset_t every;
    sigset_t before;
    sigfillset(&every);
    sigprocmask(SIG_BLOCK, &every, &before);
    for (int sig : FATAL_SIGNALS)
        install_fatal_handler(sig);
#ifdef SIGRTMIN
    // The real-time signals, whose default action ends the program as well.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        install_fatal_handler(sig);
#endif
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

bool open_keyboard_for_answers() {
    if (keyboard_fd != 0)
        return true;
    int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    keyboard_fd = fd;
    return true;
}

void open_keyboard() {
    int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (keyboard_opened && keyboard_fd > 2)
        close(keyboard_fd);
    keyboard_opened = 1;
    keyboard_fd = fd < 0 ? 2 : fd;
}

// The blocking part is a poll, not the read itself: a signal handler may jump
// out of the poll, but once data is known to be there the read runs with the
// jump disarmed, so a signal arriving just after it can never discard bytes
// that were already taken from the descriptor.
int read_interruptible(int fd, unsigned char *buffer, unsigned length) {
    if (sigsetjmp(read_jump_point, 0) != 0) {
        reading_input = 0;
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        return READ_INTERRUPTED;
    }
    out_flush();
    struct pollfd p;
    p.fd = fd;
    p.events = POLLIN;
    p.revents = 0;
    reading_input = 1;
    // A signal that came after the caller last looked but before the jump was
    // armed would otherwise leave the pager waiting. At the keyboard every
    // signal counts; an input read is retried after a resize by its caller,
    // so there only an interrupt or a suspend breaks it off.
    int wake = fd == keyboard_fd ? (PENDING_INTERRUPT | PENDING_STOP | PENDING_RESIZE)
                                 : (PENDING_INTERRUPT | PENDING_STOP);
    if (pending_signals & wake) {
        reading_input = 0;
        return READ_INTERRUPTED;
    }
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    reading_input = 0;
    ssize_t n;
    do {
        n = read(fd, buffer, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return READ_FAILED;
    return static_cast<int>(n);
}

void abort_read() {
    siglongjmp(read_jump_point, 1);
}

// A key source that keeps answering with no byte is at its end for good
// (a terminal in the pager's mode never does so): after a few such reads in
// a row the program ends as on a failed read instead of spinning.
bool key_arrives_within(int ms) {
    struct pollfd p;
    p.fd = keyboard_fd;
    p.events = POLLIN;
    p.revents = 0;
    return poll(&p, 1, ms) > 0 && (p.revents & POLLIN) != 0;
}

int read_key() {
    int empty_reads = 0;
    for (;;) {
        unsigned char byte = 0;
        int n = read_interruptible(keyboard_fd, &byte, 1);
        if (n == READ_INTERRUPTED)
            return READ_INTERRUPTED;
        if (n < 0)
            exit_program(1);
        if (n == 0) {
            if (++empty_reads >= KEYBOARD_EMPTY_READ_LIMIT)
                exit_program(1);
            continue;
        }
        if (byte == 0)
            return KEY_NUL_STANDIN;
        return byte;
    }
}

void on_interrupt(int) {
    raise_pending(PENDING_INTERRUPT);
}

void on_stop(int) {
    raise_pending(PENDING_STOP);
}

void winch(int) {
    raise_pending(PENDING_RESIZE);
}

void set_signal_handlers(int on) {
    if (on) {
        set_action(SIGINT, on_interrupt);
        set_action(SIGTSTP, on_stop);
        set_action(SIGWINCH, winch);
        install_fatal_handlers();
    } else {
        set_action(SIGINT, SIG_DFL);
        set_action(SIGTSTP, SIG_DFL);
        set_action(SIGWINCH, SIG_IGN);
    }
}

int take_pending_signals() {
    sigset_t block = pager_signals();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &block, &old);
    int bits = pending_signals;
    pending_signals = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return bits;
}

// The order matters: a suspension ends by measuring the screen again, and
// the bell comes last so that it sounds on the restored screen.
int process_signals() {
    int bits = take_pending_signals();
    if (bits == 0)
        return 0;

    if (bits & PENDING_STOP) {
        // Output while stopped in the background must not stop us by SIGTTOU.
        set_action(SIGTTOU, SIG_IGN);
        clear_bottom_line();
        send_deinit_strings();
        out_flush();
        set_raw_mode(RawMode::off);
        set_action(SIGTTOU, SIG_DFL);
        set_action(SIGTSTP, SIG_DFL);
        kill(getpid(), SIGTSTP);
        // Continued.
        set_action(SIGTSTP, on_stop);
        set_raw_mode(RawMode::on);
        send_init_strings();
        screen_dirty = 1;
        bits |= PENDING_RESIZE;
    }

    if (bits & PENDING_RESIZE) {
        int old_cols = term_cols;
        int old_rows = term_rows;
        load_terminal_caps();
        if (term_cols != old_cols || term_rows != old_rows) {
            screen_dirty = 1;
            bits |= SIGNALS_SIZE_CHANGED;
        }
    }

    if (bits & PENDING_INTERRUPT)
        ring_bell();
    return bits;
}

bool interrupt_or_stop_pending() {
    return (pending_signals & (PENDING_INTERRUPT | PENDING_STOP)) != 0;
}

bool set_signal_action(int sig, void (*handler)(int), SignalMask mask, struct sigaction *old) {
    struct sigaction sa;
    sa.sa_handler = handler;
    sa.sa_flags = 0;
    if (mask == SignalMask::pager_signals) {
        sa.sa_mask = pager_signals();
        sa.sa_flags = SA_RESTART;
    } else if (mask == SignalMask::all) {
        sigfillset(&sa.sa_mask);
    } else {
        sigemptyset(&sa.sa_mask);
    }
    return sigaction(sig, &sa, old) == 0;
}
