// The output buffer through which everything sent to the terminal goes,
// messages, progress lines and questions, painting a formed line, and the
// interruptible read on which every blocking read is built.
#pragma once

#include "startup/shared.h"
#include <cstddef>

constexpr int OUT_BUFFER_SIZE = 1024;

extern int error_count;                          // show_error calls so far
extern volatile std::sig_atomic_t reading_input; // a read_interruptible read is under way

int out_char(int c);
void out_str(const char *s);
void out_flush();

// Paints the line formed by line formation at the cursor.
void put_formed_line();

// Puts the formatted text into the buffer; returns the number of characters put.
int format_message(const char *format, const MsgArg *args);

// Shows an error; once output has started it waits for a key.
void show_error(const char *format, const MsgArg *args);

// Shows a transient message that the next output clears.
void show_progress(const char *format, const MsgArg *args);

// Shows a question and returns the key typed (or READ_INTERRUPTED).
int ask_query(const char *format, const MsgArg *args);

// A read that a signal can break off: the byte count, READ_FAILED or READ_INTERRUPTED.
int read_interruptible(int fd, unsigned char *buffer, unsigned length);

// Jumps back into the interrupted read; only for the signal handlers.
[[noreturn]] void abort_read();

long long now_seconds();

// "name: system text" for errno, from xcalloc; the caller frees it.
char *errno_message(const char *name);

// The percentage of length that pos is (0..100 for pos inside the input).
int percent_of(FilePos pos, FilePos length);

// While standard output is not a terminal, messages and questions are plain
// lines on standard error and never wait (the copy road).
void set_plain_messages(int on);
