// The keyboard ("/dev/tty", read one key at a time) and the signals the
// pager reacts to: interrupt, suspend and window-size change set bits in
// pending_signals (declared in base/types.h) and break off a blocked
// read; process_signals does the deferred work. SIGTERM and SIGHUP give the
// terminal back and end the program with the signal's own status.
#pragma once

#include "base/types.h"

#include <csignal>

// The descriptor keys are read from: "/dev/tty", or 2 when it cannot be
// opened; 0 (standard input) until open_keyboard runs.
extern int keyboard_fd;

// Empty reads of the keyboard in a row after which the key source counts as
// ended for good (a descriptor at end of file) and the program ends.
constexpr int KEYBOARD_EMPTY_READ_LIMIT = 8;

// A read that a signal can break off: the byte count, READ_FAILED or
// READ_INTERRUPTED. The output buffer is flushed before it blocks.
int read_interruptible(int fd, unsigned char *buffer, unsigned length);

// Jumps back into the interrupted read; only for the signal handlers.
[[noreturn]] void abort_read();

// Opens "/dev/tty" read-only for the keys (standard error when it fails).
void open_keyboard();

// For a question asked without the pager's screen (copying to standard output): a
// keyboard that is still standard input, which may be the data being copied,
// becomes "/dev/tty". False when there is no terminal to ask.
bool open_keyboard_for_answers();

// The next key as a byte 1..255 (a NUL byte arrives as 0xE0), or
// READ_INTERRUPTED when a signal broke the read off. A failed read, or a key
// source that stays at end of file, ends the program with status 1.
int read_key();

// True when a key can be read within ms milliseconds (one already waiting
// included): a lone ESC is told from the first byte of a key's sequence by
// the byte that follows it at once.
bool key_arrives_within(int ms);

// 1 installs the handlers of SIGINT, SIGTSTP, SIGWINCH, SIGTERM and SIGHUP;
// 0 puts SIGINT and SIGTSTP back to their default action and ignores
// SIGWINCH (SIGTERM and SIGHUP keep restoring the terminal).
void set_signal_handlers(int on);

// The handlers: each ORs its PENDING_ bit into pending_signals and breaks off
// a read under way. winch(0) may also be called directly to have the screen
// measured again at the next process_signals.
void winch(int sig);
void on_interrupt(int sig);
void on_stop(int sig);

// Takes the pending bits and clears them, without losing a bit that arrives
// in between; returns the bits taken.
int take_pending_signals();

// Set in the value of process_signals when the screen size changed.
constexpr int SIGNALS_SIZE_CHANGED = 8;

// Does the terminal's share of the deferred work of the pending bits:
// suspension (terminal given back while stopped, full repaint after), a new
// screen size, the bell for an interrupt. Returns the PENDING_ bits it took
// (a suspension adds PENDING_RESIZE) with SIGNALS_SIZE_CHANGED when the size
// changed, so that the caller can do its own share; 0 when none was pending.
int process_signals();

// Bits of pending_signals.
constexpr int PENDING_INTERRUPT = 1;
constexpr int PENDING_STOP = 2;
constexpr int PENDING_RESIZE = 4;

// PENDING_ bits of the signals caught and not yet handled; written by the
// signal handlers and by process_signals, read by every long pass.
extern volatile std::sig_atomic_t pending_signals;

// True while an interrupt or a stop signal waits to be handled: long work
// (reading, counting, scrolling, following) breaks off when it is.
bool interrupt_or_stop_pending();

// The signals blocked while a handler set by set_signal_action runs: none,
// the pager's own (SIGINT, SIGTSTP, SIGWINCH; their handlers also restart
// the calls they interrupt), or all.
enum class SignalMask { none, pager_signals, all };

// Sets the disposition of sig to handler (a function, SIG_DFL or SIG_IGN);
// the one it replaces goes to *old when old is given. False when the
// system refused (sig is no signal that can be caught).
bool set_signal_action(int sig, void (*handler)(int), SignalMask mask,
                       struct sigaction *old = nullptr);
