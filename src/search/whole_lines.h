// Whole file lines for searching: the bytes from one line start to the
// newline that ends the line (or to the end of the input), however long,
// read through the current input's cache into a buffer of their own that
// grows as far as the longest line asks.
#pragma once

#include "base/types.h"

#include <cstddef>

// The raw line parts a file line of len bytes counts as for line numbers:
// a part of at most RAW_LINE_MAX bytes each, one for an empty line.
long long line_parts_of(std::size_t len);

// Reads the file line that begins at pos (or its rest when pos is inside a
// line), without its newline, followed by a NUL; *text and *len (when given)
// describe it until the next read. Returns the position after the newline,
// or the end of the input for a last line without one; NO_POS when there is
// no byte at pos, the cache cannot get there, or an interrupt or stop broke
// the read off.
FilePos read_whole_line_forward(FilePos pos, const char **text, std::size_t *len);

// As read_whole_line_forward, but no more than most bytes: a line that goes
// on past them is cut there (*cut set), and the position after the bytes
// read is returned.
FilePos read_line_forward_upto(FilePos pos, std::size_t most, const char **text, std::size_t *len,
                               bool *cut);

// Reads the file line that ends just before pos: a newline at pos - 1 ends
// it and is not part of it; any other byte there is its last byte. Returns
// its start (just after the newline before it, or the earliest byte the
// input still holds); NO_POS for pos <= 0, when the cache cannot reach pos,
// or at an interrupt or stop.
FilePos read_whole_line_backward(FilePos pos, const char **text, std::size_t *len);

// The start of the file line holding the byte at pos (pos itself when a line
// begins there), found backward without copying; NO_POS when pos cannot be
// reached or an interrupt or stop broke the scan off.
FilePos whole_line_start(FilePos pos);

// As whole_line_start, looking back no further than reach bytes: NO_POS
// when no line starts there (or on a failure).
FilePos whole_line_start_within(FilePos pos, FilePos reach);

// The position after the newline that ends the file line holding the byte
// at pos (the end of the input for a last line without one); NO_POS as
// above.
FilePos whole_line_end(FilePos pos);

// Gives back the buffer once a long line made it large.
void whole_lines_trim();
