// The fast road of searching: lines that cannot match are passed over a
// window of cached blocks at a time, found by looking for a literal text
// that every match contains (memmem) or by running the pattern, compiled for
// newline-separated text, over the whole window. Only the lines it cannot
// rule out (candidates, lines holding a backspace when backspaces are
// removed before matching, lines longer than a raw line part) go to the
// exact line-by-line road of the matcher. Also the case folding of text and
// the literal found in a pattern.
#pragma once

#include "base/types.h"

#include <regex.h>

// Bytes of the window of input looked at in one go.
constexpr int SCAN_WINDOW_SIZE = 65536;
// Room for the literal text of a pattern, NUL included.
constexpr int LITERAL_ROOM = 128;

// What the fast road looks for. A line the pattern could match is always a
// candidate: every match contains `literal`, and `line_regex` (the same
// pattern compiled with REG_NEWLINE) matches every line that the pattern
// matches.
struct Prefilter {
    const regex_t *line_regex; // checks the lines holding the literal; alone without one
    const char *literal;
    int literal_len;
    int fold;       // the text is folded (fold_byte) before it is looked at
    int backspaces; // a line holding a backspace is a candidate (option -u at 0)
};

// c with a 7-bit upper-case letter (as the locale classifies it) turned into
// lower case; bytes with the high bit set are never changed.
unsigned char fold_byte(unsigned char c);

// 1 when c is a 7-bit byte that the locale classifies as upper case.
int is_upper_byte(unsigned char c);

// The longest run of literal bytes that every match of the basic regular
// expression `pattern` contains, copied into out (NUL-terminated, at most
// room - 1 bytes); returns its length, 0 when no run can be relied on (an
// alternation, a run inside a group, nothing but special characters).
int pattern_literal(const char *pattern, char *out, int room);

// False when the pattern holds a buffer anchor ("\\`" or "\\'"): such a
// pattern matches at the start or end of each line tested on its own, but
// only at the ends of a whole window, so it cannot be compiled with
// REG_NEWLINE and run over windows. (A backslash that is itself escaped may
// make this answer false needlessly; that only costs speed.)
bool pattern_fits_windows(const char *pattern);

// For tests: the windows hold at most bytes bytes from now on (clamped to
// 2048 (two raw line buffers) .. SCAN_WINDOW_SIZE; SCAN_WINDOW_SIZE is the
// default), so that small inputs reach the windows' boundaries.
void scan_set_window_limit(int bytes);

// For tests: how many times the fast road has run the pattern over bytes of
// a window (a line holding the literal, or a run of lines) so far.
unsigned long scan_regex_runs();

// Drops the window, so that the next skip reads the input afresh (a new
// search, another file).
void prefilter_forget();

// Going forward from pos, which begins a line (pos is 0 or follows a
// newline) or a part of a long line counted from the line's start: the
// start of the first line (or part) the exact road must read. Lines passed
// over end with a newline, are shorter than a raw line part and are no
// candidates; so are the parts of a long line passed over, which the pattern's
// literal must lie in whole. *lines_ref grows by their number; *in_line_ref
// is set to 1 when the result is a part of a long line rather than a line
// start. Looks at one window at most per call, so the result may be a line
// that merely ends the window; pos itself when nothing could be passed over.
// A pending interrupt or stop ends the reading of the window early.
FilePos prefilter_skip_forward(const Prefilter *pf, FilePos pos, int *lines_ref, int *in_line_ref);

// Going backward from pos, which begins a line that follows a newline or a
// part of a long line counted from the line's end: the position after the
// last line (or part) that the exact road must read backward (the one ending
// just before the result). *lines_ref falls by the number of lines and parts
// passed over; *in_line_ref as going forward.
FilePos prefilter_skip_backward(const Prefilter *pf, FilePos pos, int *lines_ref, int *in_line_ref);

// The number of newlines in bytes[0 .. n).
int count_newline_bytes(const unsigned char *bytes, int n);
