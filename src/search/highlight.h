// The highlighted ranges of the current pattern: a sorted list of file
// position ranges that line formation consults byte by byte, the span of
// the input whose matches are all in the list, and the hidden flag of the
// undo-hilite command. Finding the matches is the matcher's; this module
// only keeps them.
#pragma once

#include "base/types.h"

// One highlighted range, end exclusive. The list is in increasing order of
// start and its ranges never overlap; each range is its own allocation.
struct HighlightRange {
    HighlightRange *next;
    FilePos start;
    FilePos end;
};

// The span whose matches are all in the list (option -g at 2): covered_start
// NO_POS means nothing is covered; covered_end NO_POS with a known start
// means the span reaches the end of the input.
extern FilePos covered_start;
extern FilePos covered_end;

// Set by the undo-hilite command: the ranges stay but are not shown.
extern int highlights_hidden;

// Which ranges is_highlighted looks at while the highlights are hidden.
enum class HighlightScope { shown_only, even_hidden };

// 1 when option -g is not 0, highlights are not hidden (unless the scope is
// even_hidden) and some range overlaps from .. to (to NO_POS: up to the
// end); else 0.
int is_highlighted(FilePos from, FilePos to, HighlightScope scope);

// Empties the list and the covered span.
void clear_highlights();

// Puts the range start .. end into the list: after the last range whose
// start is at most start, clipped to the end of that range and to the start
// of the following one; nothing when it is empty or clipped away.
void highlight_insert(FilePos start, FilePos end);

// The first range of the list (none when empty), for walking it; valid until
// the list changes.
const HighlightRange *highlight_first();

// The number of ranges in the list.
int highlight_count();
