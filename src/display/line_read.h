// Reading screen lines forward and backward: drives line formation over the
// bytes of the input cache, folding or chopping long file lines and
// squeezing runs of blank lines.
#pragma once

#include "base/types.h"

// The span unit of match collection ahead of reading (three spans).
constexpr int LINE_SCAN_SPAN = 1024;

// Forms the screen line that begins at pos; returns where the next screen
// line begins, or NO_POS when there is none (end of input, unreachable
// position, interrupt). NO_POS as pos only marks the line past the end.
FilePos read_line_forward(FilePos pos);

// Forms the screen line that ends just before pos and returns where it
// begins; NO_POS (line marked past the end) when there is none.
FilePos read_line_backward(FilePos pos);

// Moves the input cache from its position back to the beginning of the file
// line that holds the byte before it: just after the newline before it, or
// the first byte the input still holds. 0 done, 1 interrupted (the cache is
// then somewhere between).
int move_to_line_start();

// The column of the file line beginning at line_start (0 the first after
// the line-number column) at which the byte at pos begins, as line
// formation counts columns; the line's end if pos lies beyond it; -1 when
// interrupted or the position cannot be reached. Overwrites the formed line.
long long line_column_at(FilePos line_start, FilePos pos);
