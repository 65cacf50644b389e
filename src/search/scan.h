// The window scan of searching: lines that cannot match are passed over a
// window of cached blocks at a time, found by looking for a literal text
// that every match contains (memmem) and by running the line filter (RE2)
// or the pattern compiled for newline-separated text over the whole window.
// Only the lines it cannot rule out (candidates, lines holding a NUL or,
// when backspaces are removed before matching, a backspace, lines longer
// than a window) go to the line-by-line search of the matcher. Also the
// case folding of text and the literal found in a pattern.
#pragma once

#include "base/types.h"

#include <regex.h>

// Bytes of the window of input looked at in one go.
constexpr int SCAN_WINDOW_SIZE = 65536;
// Room for the literal text of a pattern, NUL included.
constexpr int LITERAL_ROOM = 128;

// What the window scan looks for. A line the pattern could match is always a
// candidate: every match contains `literal`, the line filter
// (search/line_filter.h) matches every line that the pattern matches, and
// so does `line_regex` (the same pattern compiled with REG_NEWLINE).
struct LineFilter;

struct Prefilter {
    const LineFilter *filter;  // the automaton: decides alone, or checks the literal's lines
    const regex_t *line_regex; // without a filter, the same for the pattern itself
    const char *literal;
    int literal_len;
    int fold;       // the text is folded (fold_byte) before it is looked at
    int backspaces; // a line holding a backspace is a candidate (option -u at 0)
    int high_bytes; // so is one holding a byte beyond ASCII (folded as UTF-8)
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

// For tests: how many times the window scan has run the pattern over bytes of
// a window (a line holding the literal, or a run of lines) so far.
unsigned long scan_regex_runs();

// Drops the window, so that the next skip reads the input afresh (a new
// search, another file).
void prefilter_forget();

// Going forward from pos, which begins a line (pos is 0 or follows a
// newline): the start of the first line the line-by-line search must read. Lines
// passed over end with a newline and are no candidates; *lines_ref grows by
// their number. Looks at one window at most per call, so the result may be
// a line that merely ends the window; pos itself when nothing could be
// passed over (a line longer than the window is the line-by-line search's). A
// pending interrupt or stop ends the reading of the window early.
FilePos prefilter_skip_forward(const Prefilter *pf, FilePos pos, long long *lines_ref);

// Going backward from pos, which begins a line that follows a newline: the
// position after the last line that the line-by-line search must read backward (the
// one ending just before the result). *lines_ref falls by the number of
// lines passed over.
FilePos prefilter_skip_backward(const Prefilter *pf, FilePos pos, long long *lines_ref);

// 0 when the prepared text of one line (len bytes) cannot match: it lacks
// the literal, or the line filter turns it down; else 1.
int prefilter_line_may_match(const Prefilter *pf, const char *text, std::size_t len);

// The raw line parts (line_parts_of) of the whole lines in bytes[0 .. n),
// which end with a newline.
long long count_line_parts(const unsigned char *bytes, int n);

// The offset of the first byte with the high bit set in bytes[0 .. n), or n;
// of the last, or -1.
int first_high_byte(const unsigned char *bytes, int n);
int last_high_byte(const unsigned char *bytes, int n);

// The number of newlines in bytes[0 .. n).
int count_newline_bytes(const unsigned char *bytes, int n);
