// The cache of line numbers: checkpoints (line, position of its first byte)
// from which lines are counted forward or backward with the raw line
// readers, so that a line number or a line's position is found by counting
// only from the nearest known place.
#pragma once

#include "base/types.h"

// Nodes of the fixed pool: LINE_CHECKPOINTS - 1 on the free chain and one
// spare at the start; at most LINE_CHECKPOINTS - 1 checkpoints besides the
// head are kept.
constexpr int LINE_CHECKPOINTS = 50;
// While counting, the clock is read every PROGRESS_LINE_STEP lines; after
// PROGRESS_DELAY seconds "Calculating line numbers" is shown once.
constexpr int PROGRESS_LINE_STEP = 100;
constexpr int PROGRESS_DELAY = 2;

// One checkpoint: line `line` begins at `pos`. gap is the distance between
// the positions of its two neighbours (kept for nodes that have a following
// node; the head's is always 0).
struct LineCheckpoint {
    LineCheckpoint *next;
    LineCheckpoint *prev;
    FilePos pos;
    FilePos gap;
    int line;
};

// Set while a count that has shown "Calculating line numbers" is under way
// or was broken off by an interrupt; cleared when a count finishes. The
// interrupt handling reads it (see line_count_interrupted).
extern int line_count_announced;

// Forgets every checkpoint but the head (line 1 at 0); for a newly opened
// file and after cached data was dropped.
void forget_line_numbers();

// Records that line `line` begins at pos. Positions of 0 and below are the
// head's and add nothing.
void add_line_checkpoint(int line, FilePos pos);

// The number of the line holding byte pos: 1 for pos <= 0; 0 when option -n
// is 0, for NO_POS, when the cache cannot seek, at an interrupt or stop, or
// when the input ends before pos.
int line_number_at(FilePos pos);

// The position where line n begins (0 for n <= 1), whatever option -n says;
// NO_POS when it cannot be found (seek failure, interrupt, input too short).
FilePos line_position(int n);

// How far apart a count over span bytes of the current input leaves the
// checkpoints it adds on its way (about 32 over the span, at least 256 KB);
// 0 when it leaves none (an input that cannot seek, whose kept lines are
// counted as they are read).
FilePos line_checkpoint_step(FilePos span);

// The line-number step of the interrupt handling, for process_signals when
// the interrupt bit was set: when line_count_announced is set, clears it,
// marks the screen dirty when option -n is 2, sets option -n to 0 and shows
// "Line numbers turned off". Returns 1 when it did so, else 0.
int line_count_interrupted();

// For tests and inspection: the checkpoints besides the head, in order.
// Writes at most room of them into lines/positions; returns how many there are.
int line_checkpoint_list(int *lines, FilePos *positions, int room);
