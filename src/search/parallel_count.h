// Line counts over a regular file on every core: the range is cut into
// pieces that threads of their own read with pread (they touch nothing of
// the pager's but the descriptor and their own buffers) and count, and the
// pieces' counts are put together in order on the calling thread, to the
// same line numbers, stopping places and checkpoints as one pass.
#pragma once

#include "base/types.h"

// A checkpoint the count leaves on its way: `parts` raw line parts after
// the count's start, the file line beginning at pos.
struct CountMark {
    long long parts;
    FilePos pos;
};

constexpr int COUNT_MARKS = 64;

// What a parallel count found.
struct ParallelCount {
    long long parts; // raw line parts from the start to `reached`
    FilePos reached; // a file line start (after a newline), past the start
    int marks;       // marks[0 .. marks) in order of position
    CountMark mark[COUNT_MARKS];
};

// Counts the raw line parts (long lines in parts of RAW_LINE_MAX) of the
// current input from `from`, a raw line start, forward: up to the last file
// line start at or before stop_pos when stop_pos is not NO_POS, else up to
// the last piece boundary's file line start from which no more than
// max_parts parts lie behind. A mark is left at a file line start every
// `every` bytes (0: none). 1 with *out filled; 0 when the count is left to
// one pass (an input that is not a regular file, a range too short to share
// out, a single core, no file line start found); -1 when an interrupt or
// stop broke it off.
int parallel_count_forward(FilePos from, FilePos stop_pos, long long max_parts, FilePos every,
                           ParallelCount *out);

// What a parallel bracket scan found: the place of the piece where the
// partner lies (the scan goes on there, one pass, with the depth reached),
// and the line count up to the last file line start before it.
struct BracketScan {
    bool found;         // false: no partner before the end of the input
    FilePos resume;     // where a pass is to go on looking
    int depth;          // the depth there
    long long parts;    // raw line parts from line_origin to line_start
    FilePos line_start; // the last file line start before resume
    int marks;
    CountMark mark[COUNT_MARKS]; // parts counted from line_origin
};

// The partner of a bracket, forward from `from` (just after the bracket, or
// where a pass left off at depth depth_at) through a regular file: open
// raises the depth, close at depth 0 or below is the partner, else lowers
// it. line_origin is the start of the file line holding the bracket (or the
// last one the pass went by), from which the lines are counted. 1 with *out
// filled; 0 when left to one pass (as parallel_count_forward, or open and
// close the same byte); -1 at an interrupt or stop.
int parallel_bracket_forward(FilePos from, FilePos line_origin, int open, int close, int depth_at,
                             FilePos every, BracketScan *out);

// The same backward through the bytes before `from`, the byte before it
// first: open (the bracket a scan backward starts from, such as "}") raises
// the depth, close is the partner. Only found, resume (where a pass backward
// goes on, with the byte before it) and depth are filled.
int parallel_bracket_backward(FilePos from, int open, int close, int depth_at, BracketScan *out);

// For tests: ranges at least this long are counted in parallel (a larger
// value than the default would keep them to one pass; 0 restores it), the
// number of threads (0: one for each core), and a number of pieces after
// which the count acts as if an interrupt had come (0: none).
void parallel_count_settings(FilePos least, int threads, int interrupt_after = 0);

// The number of threads the parallel passes use on this machine.
int parallel_threads();
