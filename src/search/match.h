// The matcher: the compiled previous pattern with its case folding, the
// search loop over the lines of the input, the recording of every match of
// a line into the highlight list, and the collection of matches near the
// lines being read for display (option -g at 2). Moving the view and
// repainting belong to the search commands above it.
#pragma once

#include "base/types.h"

// Compiles a new pattern (a private, NUL-terminated copy of text, folded to
// lower case with option -i at 2) and makes it the previous pattern: 0 done;
// 1 when it does not compile, 2 when compiling it would cost too much
// (search/pattern_cost.h), 3 when it has no form in the current file's set
// (typed in UTF-8 on a UTF-8 terminal, it is converted to a GB set's bytes);
// in each case the previous pattern and its folding are kept exactly. The
// text is kept too: a file of another set compiles it again in its form.
int match_compile(const char *text);

// 1 when there is a previous pattern.
int match_has_pattern();

// 1 when the previous pattern as typed held an upper-case letter.
int match_pattern_has_upper();

// Releases the previous pattern: there is none afterwards.
void match_release();

// How the text of each line is prepared: 0 exact, otherwise upper-case
// letters of the line are turned into lower case.
void match_set_fold_mode(int mode);
int match_fold_mode();

// The search loop over lines from `from` up to `to` (NO_POS: to the end or
// the beginning of the input), forward when flags hold FIND_FORWARD. Counts
// qualifying lines (matching, or with FIND_INVERTED not matching) down from
// count; with FIND_COLLECT records the matches of every qualifying line
// instead. Returns 0 with the n-th line's start in *found_ref (when given),
// the count still missing when the range or the input ended (*stop_ref, when
// given, gets where it stopped, NO_POS at the end of the input), or -1 on an
// interrupt or stop. With option -g at 1 the found line's matches replace
// the highlight list.
int search_lines(FilePos from, FilePos to, int flags, int count, FilePos *found_ref,
                 FilePos *stop_ref);

// The position of the first byte of the first match in the line that the
// last successful search_lines (not collecting) found; that line's start
// when it was found by not matching. NO_POS before any.
FilePos search_found_match();

// Makes sure that the highlight list holds every match between from and to
// (to NO_POS: to the end), with margins; nothing without a pattern.
void collect_matches(FilePos from, FilePos to);

// For tests: 0 makes search_lines take the line-by-line search for every line, 1
// (the default) lets it pass over lines with the window scan.
void match_use_window_scan(int on);

// Search flags, built by the command loop and read by search.
constexpr int FIND_FORWARD = 0x01;
constexpr int FIND_BACKWARD = 0x02;
constexpr int FIND_COLLECT = 0x08;
constexpr int FIND_INVERTED = 0x40;
constexpr int FIND_ACROSS_FILES = 0x80;
constexpr int FIND_FROM_END_FILE = 0x100;
