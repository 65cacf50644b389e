// The small utilities every module of the pager uses: allocation that cannot
// fail, bounded copies, blank skipping, writing a whole buffer, the names of
// the control characters (base/control_chars.h), and the orderly exit.
// This header includes nothing of the pager's but that leaf, so any module
// may include it without pulling in the layers above; the exit itself is
// defined by the start-up sequence, which owns it.
#pragma once

#include "base/control_chars.h"

#include <cstddef>

// Ends the program in order: closes the current file, restores the terminal,
// flushes the output. A negative status reuses the one saved before. Defined
// by the start-up sequence (app/program.cpp).
[[noreturn]] void exit_program(int status);

// Shows message as an error and ends the program with status 1, in order.
[[noreturn]] void exit_with_error(const char *message);

// Zeroed storage for count elements of size bytes; never returns none (ends
// the program with "Cannot allocate memory" instead, also for a negative
// count).
void *xcalloc(int count, unsigned size);

// A fresh copy of text, from xcalloc.
char *xstrdup(const char *text);

// Copies at most size bytes of src into dst and always terminates dst[size-1].
void copy_bounded(char *dst, const char *src, std::size_t size);

// The first character of text that is neither a blank nor a tab.
char *skip_blanks(char *text);
const char *skip_blanks(const char *text);

// Writes all length bytes to fd, going on after short writes and interrupted
// calls. 0 when all were written, else the errno of the failure (EIO for a
// write that took nothing).
int write_all(int fd, const void *bytes, std::size_t length);

// True while an interrupt or a stop signal waits to be handled: long work
// (reading, counting, scrolling, following) breaks off when it is.
bool interrupt_or_stop_pending();
