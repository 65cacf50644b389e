// Reading screen lines: positions the input cache and feeds line formation
// one byte at a time, folding long file lines into segments (or chopping
// them with -S) and squeezing runs of blank lines (-s). Going backward it
// re-forms the file line from its start so that segments begin exactly where
// the forward reading begins them. Painting is the scrolling module's.
#include "display/line_read.h"

#include "base/util.h"
#include "charset/charset.h"
#include "display/line_form.h"
#include "input/cache.h"
#include "options/option_values.h"
#include "search/highlight.h"
#include "search/match.h"
#include "terminal/keyboard.h"
#include "terminal/tty.h"

#include <cstdlib>
#include <cstring>

namespace {

// How form_segment ended.
constexpr int SEGMENT_FAILED = 0;   // interrupt, unreachable position, nothing at start
constexpr int SEGMENT_LINE_END = 1; // the file line ended (newline or end of input)
constexpr int SEGMENT_REFUSED = 2;  // the row is full; the line is not finished yet
constexpr int SEGMENT_CUT = 3;      // the limit was reached
// The file line ended, but bytes still waiting for the rest of a unit did
// not fit: the line is finished, and the next row begins at them.
constexpr int SEGMENT_LAST_REFUSED = 4;

FilePos no_line() {
    mark_past_eof();
    return NO_POS;
}

// Squeezing (-s) works on blank file lines: a line that begins at the start
// of the input (or of what a pipe still holds) or after a newline, and is
// empty or holds a lone carriage return before its newline, as in CR-LF
// files. Only such whole lines are passed over; the line after a run of
// them is read as it stands.

// 1 when the file line that ends just before pos (pos - 1 its newline) is
// blank; *start_ref gets where it begins. The cache is left anywhere.
int blank_line_before(FilePos pos, FilePos *start_ref) {
    if (cache_seek(pos) != 0 || cache_prev_char() != LF)
        return 0;
    int c = cache_prev_char();
    FilePos start = pos - 1;
    if (c == CR) {
        c = cache_prev_char();
        start--;
    }
    if (c != END_OF_INPUT && c != LF)
        return 0;
    *start_ref = start;
    return 1;
}

// 1 when the file line at pos is blank. The cache is left anywhere.
int blank_line_at(FilePos pos) {
    if (cache_seek(pos) != 0)
        return 0;
    int c = cache_next_char();
    if (c == CR)
        c = cache_next_char();
    if (c != LF)
        return 0;
    if (pos == 0 || cache_seek(pos - 1) != 0)
        return 1;
    return cache_next_char() == LF;
}

// Passes over the blank file lines from the cache position, which begins a
// file line; returns where the first other line (or the end) begins, NO_POS
// when interrupted.
FilePos skip_blank_lines() {
    FilePos at = cache_tell();
    for (;;) {
        if (interrupt_or_stop_pending())
            return NO_POS;
        int c = cache_next_char();
        if (c == CR)
            c = cache_next_char();
        if (c != LF)
            return at;
        at = cache_tell();
    }
}

// Forms the screen line that begins at start, offering bytes until one is
// refused, the file line ends, or the byte at limit would be offered (NO_POS:
// no limit). *next_ref gets where the next screen line begins (after a cut:
// the limit); *blank_ref (when given) whether the bytes from start are a
// newline or a carriage return and a newline. A refused line is left for
// the caller to finish; the others are finished here.
int form_segment(FilePos start, FilePos limit, FilePos *next_ref, int *blank_ref) {
    if (cache_seek(start) != 0)
        return SEGMENT_FAILED;
    start_formed_line(start);
    // Starting the line may have moved the cache to count line numbers.
    if (cache_seek(start) != 0)
        return SEGMENT_FAILED;
    int c = cache_next_char();
    if (c == END_OF_INPUT)
        return SEGMENT_FAILED;
    if (blank_ref != nullptr)
        *blank_ref = 0;
    int first = c;
    FilePos at = start; // position of c
    for (;;) {
        if (interrupt_or_stop_pending())
            return SEGMENT_FAILED;
        if (c == '\n' || c == END_OF_INPUT) {
            if (blank_ref != nullptr)
                *blank_ref = c == LF && (at == start || (at == start + 1 && first == CR));
            *next_ref = cache_tell();
            if (end_formed_line(RowEnd::line_complete) && !options.chop_long_lines) {
                *next_ref = next_row_position();
                return SEGMENT_LAST_REFUSED;
            }
            return SEGMENT_LINE_END;
        }
        if (at == limit) {
            *next_ref = at;
            end_formed_line(RowEnd::line_continues);
            return SEGMENT_CUT;
        }
        if (offer_byte(c, at)) {
            *next_ref = next_row_position();
            return SEGMENT_REFUSED;
        }
        c = cache_next_char();
        at++;
    }
}

// Passes over the rest of a chopped file line, up to and including its
// newline, a cached block at a time: 0 done (or the end of the input), 1
// interrupted.
int skip_to_line_end() {
    for (;;) {
        if (interrupt_or_stop_pending())
            return 1;
        const unsigned char *bytes;
        int n = cache_peek_forward(&bytes);
        if (n == END_OF_INPUT)
            return interrupt_or_stop_pending() ? 1 : 0;
        const void *newline = std::memchr(bytes, '\n', static_cast<std::size_t>(n));
        if (newline != nullptr) {
            cache_advance(static_cast<int>(static_cast<const unsigned char *>(newline) - bytes) +
                          1);
            return 0;
        }
        cache_advance(n);
    }
}

// The row memory: the row starts of the long file line read backward last.
// They depend only on the bytes of the line and on what shapes rows, so they
// hold while the input, the screen width and those options stay as they
// were. The start of every ROW_MARK_STEP-th row is kept (marks[i] is the
// start of row i * ROW_MARK_STEP, marks[0] the line's start), and the rows
// are known from the line's start as far as the row known_row at known_pos;
// no byte of the line before known_pos is a newline. A backward read then
// forms at most ROW_MARK_STEP rows from the nearest mark, instead of every
// row from the line's start.
constexpr long long ROW_MARK_STEP = 32;

// What the rows of a file line depend on besides its bytes.
struct RowShape {
    unsigned long input;
    int cols, x, u, r, n, colours, utf8;
    int cookies[COOKIE_WIDTH_COUNT];
    int binary;
    unsigned char classes[256];
    char *format; // the binary format, owned
};

struct RowMemory {
    bool valid;
    RowShape shape;
    FilePos line_start;
    FilePos *marks;
    long long mark_count;
    long long mark_room;
    long long known_row;
    FilePos known_pos;
};

RowMemory rows;

void take_shape(RowShape *shape) {
    shape->input = cache_input_serial();
    shape->cols = term_cols;
    shape->x = options.tab_stops;
    shape->u = options.backspace_mode;
    shape->r = options.caret_controls;
    shape->n = options.line_numbers == 2;
    shape->colours = options.pass_colours;
    // How several-byte characters are grouped, and the encoding they are
    // shown in.
    shape->utf8 = charset_is_utf8 | (charset_gb << 1) | (terminal_utf8 << 3);
    for (int i = 0; i < COOKIE_WIDTH_COUNT; i++)
        shape->cookies[i] = cookie_width[i];
    shape->binary = binary_attr;
    std::memcpy(shape->classes, char_class, sizeof shape->classes);
    shape->format = nullptr;
}

bool same_shape(const RowShape &a, const RowShape &b) {
    return a.input == b.input && a.cols == b.cols && a.x == b.x && a.u == b.u && a.r == b.r &&
           a.n == b.n && a.colours == b.colours && a.utf8 == b.utf8 && a.binary == b.binary &&
           std::memcmp(a.cookies, b.cookies, sizeof a.cookies) == 0 &&
           std::memcmp(a.classes, b.classes, sizeof a.classes) == 0;
}

// The memory serves the current input and settings: not when chopping (a
// chopped line is one row), not when attribute switches take columns (rows
// would then depend on the highlighted matches too), and not on a pipe that
// may drop its oldest blocks (its line starts can move).
bool memory_allowed() {
    if (options.chop_long_lines)
        return false;
    for (int w : cookie_width)
        if (w != 0)
            return false;
    return (cache_input_flags() & CACHE_SEEKABLE) || options.auto_buffers;
}

// 1 when the memory holds the rows of a line of the current input with the
// current settings.
bool memory_fits() {
    if (!rows.valid)
        return false;
    RowShape now;
    take_shape(&now);
    const char *format = binary_format_text();
    return same_shape(now, rows.shape) && rows.shape.format != nullptr && format != nullptr &&
           std::strcmp(rows.shape.format, format) == 0;
}

void memory_reset(FilePos line_start) {
    std::free(rows.shape.format);
    take_shape(&rows.shape);
    const char *format = binary_format_text();
    rows.shape.format = xstrdup(format != nullptr ? format : "");
    rows.line_start = line_start;
    rows.mark_count = 0;
    rows.known_row = 0;
    rows.known_pos = line_start;
    rows.valid = true;
    if (rows.mark_room == 0) {
        rows.marks = static_cast<FilePos *>(std::malloc(64 * sizeof(FilePos)));
        rows.mark_room = rows.marks != nullptr ? 64 : 0;
    }
    if (rows.mark_room == 0) {
        rows.valid = false;
        return;
    }
    rows.marks[rows.mark_count++] = line_start;
}

// Notes that row number row begins at start (rows are noted in order, each
// right after the one before it, possibly many at once: the rows from
// known_row + 1 to row then begin every stride bytes).
void memory_note(long long row, FilePos start, FilePos stride) {
    long long next_mark = rows.mark_count * ROW_MARK_STEP;
    while (next_mark <= row) {
        if (rows.mark_count == rows.mark_room) {
            long long room = rows.mark_room * 2;
            auto *grown = static_cast<FilePos *>(
                std::realloc(rows.marks, static_cast<std::size_t>(room) * sizeof(FilePos)));
            if (grown == nullptr) {
                rows.valid = false; // rows are then found from the line's start
                return;
            }
            rows.marks = grown;
            rows.mark_room = room;
        }
        rows.marks[rows.mark_count++] = start - (row - next_mark) * stride;
        next_mark += ROW_MARK_STEP;
    }
    rows.known_row = row;
    rows.known_pos = start;
}

// The number of plain bytes from the current cache position on, counting at
// most limit; -1 when interrupted.
FilePos plain_run(const unsigned char *plain, FilePos limit) {
    FilePos run = 0;
    while (run < limit) {
        if (interrupt_or_stop_pending())
            return -1;
        const unsigned char *bytes;
        int n = cache_peek_forward(&bytes);
        if (n == END_OF_INPUT)
            return interrupt_or_stop_pending() ? -1 : run;
        if (n > limit - run)
            n = static_cast<int>(limit - run);
        int i = 0;
        while (i < n && plain[bytes[i]])
            i++;
        run += i;
        if (i < n)
            return run;
        cache_advance(n);
    }
    return run;
}

// From row *row_ref of a file line, beginning at *start_ref, goes on to the
// later rows while the next row begins before pos, exactly as forming them
// one after the other would; stops at the row whose successor begins at or
// after pos, or that ends the file line. Rows of plain bytes are measured
// without forming them. With record set every row passed is noted in the
// memory. 0 done, 1 failed (an interrupt, a position the cache cannot reach).
int walk_rows(long long *row_ref, FilePos *start_ref, FilePos pos, bool record) {
    long long row = *row_ref;
    FilePos start = *start_ref;
    int width = plain_row_bytes();
    unsigned char plain[256];
    for (int c = 0; c < 256; c++)
        plain[c] = static_cast<unsigned char>(width > 0 && is_plain_byte(c));
    for (;;) {
        if (interrupt_or_stop_pending())
            return 1;
        if (width > 0) {
            // A row whose bytes and the byte after them are plain is width
            // bytes long; the rows that begin before pos need at most the
            // bytes up to pos + width.
            if (cache_seek(start) != 0)
                return 1;
            FilePos run = plain_run(plain, pos - start + width);
            if (run < 0)
                return 1;
            if (run > width) {
                FilePos steps = (run - 1) / width;
                FilePos before_pos = (pos - start - 1) / width;
                if (before_pos < steps)
                    steps = before_pos;
                if (steps == 0)
                    break; // the next row begins at start + width, not before pos
                row += steps;
                start += steps * width;
                if (record)
                    memory_note(row, start, width);
                continue;
            }
        }
        FilePos next = NO_POS;
        int how = form_segment(start, NO_POS, &next, nullptr);
        if (how == SEGMENT_FAILED)
            return 1;
        if (how == SEGMENT_REFUSED)
            end_formed_line(RowEnd::line_continues);
        else if (how != SEGMENT_LAST_REFUSED)
            break;
        if (next >= pos)
            break;
        row++;
        start = next;
        if (record)
            memory_note(row, start, 0);
    }
    *row_ref = row;
    *start_ref = start;
    return 0;
}

// Moves the cache from its position back to the beginning of the file line
// that holds the byte before it (just after a newline, or the first byte the
// input still holds), a cached block at a time, and returns that position;
// NO_POS when interrupted.
FilePos back_to_line_start() {
    FilePos here = cache_tell();
    for (;;) {
        if (interrupt_or_stop_pending())
            return NO_POS;
        const unsigned char *bytes;
        int n = cache_peek_backward(&bytes);
        if (n == END_OF_INPUT)
            return interrupt_or_stop_pending() ? NO_POS : here;
        const void *newline = memrchr(bytes, '\n', static_cast<std::size_t>(n));
        if (newline != nullptr) {
            int after =
                static_cast<int>(bytes + n - static_cast<const unsigned char *>(newline)) - 1;
            cache_retreat(after);
            return here - after;
        }
        cache_retreat(n);
        here -= n;
    }
}

// The end of a backward read: the row at row_start was formed (how, next)
// and is the one that reaches pos; when pos lies inside it rather than at
// its end (a jump to a byte offset), the line shown holds the bytes before
// pos only.
FilePos finish_row(FilePos row_start, FilePos pos, int how, FilePos next) {
    if (how == SEGMENT_FAILED)
        return no_line();
    if (next <= pos)
        return row_start;
    how = form_segment(row_start, pos, &next, nullptr);
    if (how == SEGMENT_FAILED)
        return no_line();
    if (how == SEGMENT_REFUSED)
        end_formed_line(RowEnd::line_continues);
    return row_start;
}

// read_line_forward without the collection of matches.
FilePos form_forward(FilePos pos) {
    FilePos next = NO_POS;
    int blank = 0;
    int how = form_segment(pos, NO_POS, &next, &blank);
    if (how == SEGMENT_FAILED)
        return no_line();
    if (how == SEGMENT_REFUSED) {
        if (!options.chop_long_lines) {
            end_formed_line(RowEnd::line_continues);
            return next;
        }
        // Chopped: the rest of the file line is passed over.
        if (skip_to_line_end() != 0)
            return no_line();
        next = cache_tell();
        end_formed_line(RowEnd::line_chopped);
    }
    if (options.squeeze_blank_lines && blank && blank_line_at(pos)) {
        // The blank line shown stands for the whole run of blank lines.
        if (cache_seek(next) != 0)
            return no_line();
        next = skip_blank_lines();
        if (next == NO_POS)
            return no_line();
    }
    return next;
}

// True when every match of the bytes from .. to is in the highlight list
// (or there is no pattern to collect them for).
bool matches_known(FilePos from, FilePos to) {
    if (!match_has_pattern())
        return true;
    return covered_start != NO_POS && covered_start <= from &&
           (covered_end == NO_POS || covered_end >= to);
}

} // namespace

int move_to_line_start() {
    return back_to_line_start() == NO_POS ? 1 : 0;
}

FilePos read_line_forward(FilePos pos) {
    if (pos == NO_POS)
        return no_line();
    if (options.highlight_mode == 2)
        collect_matches(pos, pos + 3 * LINE_SCAN_SPAN);
    FilePos next = form_forward(pos);
    // Of an input still arriving, the matches are collected only as far as
    // it has delivered, and forming the row may have read further: the
    // row's matches are then collected now that its bytes are in, and the
    // row is formed again with them.
    if (options.highlight_mode == 2 && next != NO_POS && !matches_known(pos, next)) {
        collect_matches(pos, next + 3 * LINE_SCAN_SPAN);
        next = form_forward(pos);
    }
    return next;
}

FilePos read_line_backward(FilePos pos) {
    if (pos <= 0)
        return no_line();
    if (options.highlight_mode == 2)
        collect_matches(pos > 3 * LINE_SCAN_SPAN ? pos - 3 * LINE_SCAN_SPAN : 0, pos);
    if (cache_seek(pos - 1) != 0)
        return no_line();
    if (options.squeeze_blank_lines) {
        // A run of blank lines is shown as its first line, in both
        // directions. When pos begins a blank line, its run is shown at pos
        // and the wanted line is the one above the run; when the line above
        // pos is blank, the wanted line is the first of its run.
        FilePos blank_start = NO_POS;
        if (blank_line_at(pos)) {
            while (blank_line_before(pos, &blank_start)) {
                if (interrupt_or_stop_pending())
                    return no_line();
                pos = blank_start;
            }
        } else if (blank_line_before(pos, &blank_start)) {
            FilePos first = blank_start;
            while (blank_line_before(first, &blank_start)) {
                if (interrupt_or_stop_pending())
                    return no_line();
                first = blank_start;
            }
            FilePos next = NO_POS;
            if (form_segment(first, NO_POS, &next, nullptr) == SEGMENT_FAILED)
                return no_line();
            return first;
        }
        if (pos <= 0 || cache_seek(pos - 1) != 0)
            return no_line();
    }

    // Back to the beginning of the file line: known at once when the
    // memory holds the rows of this line this far.
    FilePos here = cache_tell();
    bool remember = memory_allowed();
    bool known = remember && memory_fits() && rows.line_start <= here && here <= rows.known_pos;
    FilePos start = known ? rows.line_start : back_to_line_start();
    if (start == NO_POS)
        return no_line();

    FilePos next = NO_POS;
    int how;
    long long row = 0;
    FilePos row_start = start;
    if (options.chop_long_lines) {
        how = form_segment(start, NO_POS, &next, nullptr);
        if (how == SEGMENT_REFUSED) {
            end_formed_line(RowEnd::line_chopped); // a chopped line is a single screen line
            return start;
        }
        return finish_row(start, pos, how, next);
    }

    // The row that reaches pos: from the memory's nearest mark before pos,
    // or found and remembered from the last row known, or (without the
    // memory) from the line's start.
    bool record = false;
    if (remember) {
        if (!known && !(memory_fits() && rows.line_start == start))
            memory_reset(start);
        if (rows.valid && pos > rows.known_pos) {
            row = rows.known_row;
            row_start = rows.known_pos;
            record = true;
        } else if (rows.valid) {
            long long lo = 0;
            long long hi = rows.mark_count - 1;
            while (lo < hi) {
                long long mid = (lo + hi + 1) / 2;
                if (rows.marks[mid] < pos)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            row = lo * ROW_MARK_STEP;
            row_start = rows.marks[lo];
        }
    }
    if (walk_rows(&row, &row_start, pos, record) != 0)
        return no_line();

    how = form_segment(row_start, NO_POS, &next, nullptr);
    if (how == SEGMENT_REFUSED)
        end_formed_line(RowEnd::line_continues);
    return finish_row(row_start, pos, how, next);
}

long long line_column_at(FilePos line_start, FilePos pos) {
    if (cache_seek(line_start) != 0)
        return -1;
    start_measuring_line(line_start);
    if (cache_seek(line_start) != 0)
        return -1;
    for (FilePos at = line_start; at < pos; at++) {
        if (interrupt_or_stop_pending())
            return -1;
        int c = cache_next_char();
        if (c == '\n' || c == END_OF_INPUT)
            break;
        offer_byte(c, at);
    }
    return formed_line_column();
}
