// The one output buffer through which every byte for the terminal goes:
// screen strings, messages and formed lines. It knows nothing of what the
// bytes mean; the messages module (terminal/output.h) gives them meaning.
#pragma once

constexpr int OUT_BUFFER_SIZE = 1024;

// Puts c into the buffer, writing the buffer out first when it is full.
// Returns c (the form tputs needs).
int out_char(int c);
void out_str(const char *s);

// Writes the buffer out: to standard output once output_started is set,
// else (and while out_to_stderr is on) to standard error. A short write
// loses the rest and sets screen_dirty.
void out_flush();

// While on, flushes go to standard error whatever output_started says: a
// plain message when copying to standard output must not land in the copied output.
void out_to_stderr(bool on);

// Runs hook once, just before the next byte goes into the buffer (a
// progress message is cleared this way by whatever is written next); none
// cancels a hook not yet run.
using OutHook = void (*)();
void out_before_next_char(OutHook hook);

// While a sink is set, every flush hands the buffered bytes to it instead of
// writing them to a descriptor: a harness that drives the pager's modules
// without a terminal looks at what they would show. None writes again.
using OutSink = void (*)(const unsigned char *bytes, int length);
void out_set_sink(OutSink sink);

// Repaint the whole screen before the next prompt; set by any module that
// spoils the screen, cleared by the painter.
extern int screen_dirty;
// Output goes to the screen, not standard error; set once paging
// has begun.
extern int output_started;
// 1 when standard output is a terminal; set once at start-up.
extern int output_is_terminal;
