// The raw lines of a stream counted as its bytes arrive: for an input that
// cannot seek and keeps every byte it reads (a pipe), the number of raw line
// parts (cut as the forward raw line reader cuts them) before places where a
// file line begins, so that a line count through the kept bytes can step
// from one such place to a later one without reading what lies between. The
// bytes are counted while they are fresh from the read, in one pass.
#pragma once

#include "base/types.h"

// The most bytes of one raw line part before its newline (the raw line
// readers' RAW_LINE_MAX): a longer line is cut after that many bytes.
constexpr int TALLY_PART_MAX = 1023;
// Marks are kept at least this many bytes apart.
constexpr FilePos TALLY_MARK_SPACING = 32 * 1024;
// The most marks kept: when a mark more is due, every other one is dropped
// and the spacing doubles, so that a stream of any length costs a bounded
// amount of memory (2 MB) while its marks stay spread over all of it.
constexpr int TALLY_MARK_LIMIT = 1 << 17;

// Line `parts + 1` (counting raw line parts from 1 at position 0) begins at
// pos, just after a newline.
struct TallyMark {
    FilePos pos;
    long long parts;
};

// The count of one stream from its first byte on. Only this module and the
// cache look inside.
struct LineTally {
    FilePos fed;        // bytes counted, from position 0 on
    FilePos part_start; // where the part holding byte `fed` begins
    long long parts;    // the parts that end at or before part_start
    bool line_start;    // part_start follows a newline (or is 0)
    bool broken;        // a byte of the stream was not counted: no mark is good
    TallyMark *marks;   // in increasing order of position
    int mark_count;
    int mark_room;
    FilePos spacing; // the least distance of a new mark from the last one
    int mark_limit;  // TALLY_MARK_LIMIT (smaller in tests)
};

// An empty count: nothing fed and no marks (frees the marks of an old one),
// with the spacing TALLY_MARK_SPACING and the limit TALLY_MARK_LIMIT.
void tally_reset(LineTally *t);

// Frees the marks; the count is broken afterwards.
void tally_release(LineTally *t);

// Counts the next n bytes of the stream (those at positions fed .. fed + n)
// and leaves a mark at the last line start among them when it lies at least
// the spacing after the last mark. Nothing once the count is broken;
// a mark that cannot be stored breaks it.
void tally_feed(LineTally *t, const unsigned char *bytes, int n);

// Marks the count as broken: a byte of the stream was passed over without
// being counted or is no longer kept. It stays broken until reset.
void tally_break(LineTally *t);

// The index of the first mark at or after pos; mark_count when there is none
// or the count is broken.
int tally_mark_from(const LineTally *t, FilePos pos);

// The index of the last mark at or before pos whose parts are at most
// max_parts; -1 when there is none or the count is broken.
int tally_mark_upto(const LineTally *t, FilePos pos, long long max_parts);
