// The raw line readers: one file line, or one part of a long line, as the
// input holds it, read forward or backward through the current input's
// cache. Used by searching, tags and line counting.
#pragma once

#include "base/types.h"

constexpr int RAW_LINE_BUF_SIZE = 1024;
constexpr int RAW_LINE_MAX = RAW_LINE_BUF_SIZE - 1; // bytes of one raw line part

// Reads the unformatted line starting at pos into the line buffer (at most
// RAW_LINE_MAX bytes, newline not stored); *line_out (when given) points to
// it until the next raw read. Returns the position of the next
// line or line part, NO_POS at the end of the input or on a seek failure.
FilePos read_raw_line_forward(FilePos pos, char **line_out);

// Reads the unformatted line that ends just before pos: a newline at pos-1
// ends it and is not stored; any other byte there is its last byte. Returns
// the position where it (or its last part of at most RAW_LINE_MAX bytes)
// starts; *line_out points to its first byte. NO_POS for pos <= 0 or when
// the cache cannot reach pos.
FilePos read_raw_line_backward(FilePos pos, char **line_out);

// The number of bytes of the last raw line read.
int raw_line_length();
