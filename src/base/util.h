// The small utilities every module of the pager uses: allocation that cannot
// fail (it ends the program through base/exit), bounded copies, blank
// skipping, writing a whole buffer and the names of the control characters
// (base/control_chars.h).
#pragma once

#include "base/control_chars.h"

#include <cstddef>
#include <sys/types.h>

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

// Reads at most length bytes from fd into buffer, going on after a signal that
// only interrupted the call; what read returns otherwise.
ssize_t read_retrying(int fd, void *buffer, std::size_t length);

// Reads length bytes from fd at offset into buffer with pread, going on
// after short reads and interrupted calls; what was read, less than length
// only at the end of the file or at an error.
std::size_t pread_full(int fd, void *buffer, std::size_t length, off_t offset);
