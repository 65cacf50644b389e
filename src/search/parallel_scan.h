// A search's scan over a regular file on every core: the range is cut into
// pieces, each owning the lines that begin in it; threads of their own read
// them with pread and look for candidate lines as the window scan does (the
// literal with memmem, the line filter), and the earliest candidate in the
// direction of the search wins. Only the window scan's answer is given: the
// candidate line is then tested by the line-by-line search on the calling thread.
#pragma once

#include "base/types.h"

struct Prefilter;

// Forward from pos (a file line start): the start of the first line at or
// after pos that may match, in *found (the end of the input when none
// may), with the raw line parts of the lines before it in *parts. Backward
// from pos (which follows a newline): the end (the position after the
// newline) of the last line ending before pos that may match, in *found,
// with the parts of the lines after it up to pos in *parts; 0 in *found and
// the parts of every line before pos when none may. 1 done; 0 when the scan is left to one pass
// (not a regular file, a range too short, one core, a prefilter that threads cannot share); -1 when
// an interrupt or stop broke it off.
int parallel_scan(const Prefilter *pf, FilePos pos, bool forward, FilePos *found, long long *parts);

// For tests: ranges at least this long are scanned in parallel (0 restores
// the default), with this many threads (0: one for each core), acting as if
// an interrupt came after that many pieces (0: none).
void parallel_scan_settings(FilePos least, int threads, int interrupt_after = 0);
