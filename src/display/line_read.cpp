// Reading screen lines: positions the input cache and feeds line formation
// one byte at a time, folding long file lines into segments (or chopping
// them with -S) and squeezing runs of blank lines (-s). Going backward it
// re-forms the file line from its start so that segments begin exactly where
// the forward reading begins them. Painting is the scrolling module's.
#include "display/line_read.h"

#include "display/line_form.h"
#include "input/cache.h"
#include "search/match.h"
#include "startup/option_values.h"
#include "startup/util.h"

namespace {

// How form_segment ended.
constexpr int SEGMENT_FAILED = 0;   // interrupt, unreachable position, nothing at start
constexpr int SEGMENT_LINE_END = 1; // the file line ended (newline or end of input)
constexpr int SEGMENT_REFUSED = 2;  // the row is full; the line is not finished yet
constexpr int SEGMENT_CUT = 3;      // the limit was reached
// The file line ended, but bytes still waiting for the rest of a unit did
// not fit: the line is finished, and the next row begins at them.
constexpr int SEGMENT_LAST_REFUSED = 4;

int is_blank_byte(int c) {
    return c == '\n' || c == '\r';
}

FilePos no_line() {
    mark_past_eof();
    return NO_POS;
}

// Forms the screen line that begins at start, offering bytes until one is
// refused, the file line ends, or the byte at limit would be offered (NO_POS:
// no limit). *next_ref gets where the next screen line begins (after a cut:
// the limit); *blank_ref (when given) whether the line's first byte is a
// newline or a carriage return. A refused line is left for the caller to
// finish; the others are finished here.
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
        *blank_ref = is_blank_byte(c);
    FilePos at = start; // position of c
    for (;;) {
        if (interrupt_or_stop_pending())
            return SEGMENT_FAILED;
        if (c == '\n' || c == END_OF_INPUT) {
            *next_ref = cache_tell();
            if (end_formed_line(1) && !opt_S) {
                *next_ref = next_row_position();
                return SEGMENT_LAST_REFUSED;
            }
            return SEGMENT_LINE_END;
        }
        if (at == limit) {
            *next_ref = at;
            end_formed_line(0);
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

} // namespace

FilePos read_line_forward(FilePos pos) {
    if (pos == NO_POS)
        return no_line();
    if (opt_g == 2)
        collect_matches(pos, pos + 3 * LINE_SCAN_SPAN);
    FilePos next = NO_POS;
    int blank = 0;
    int how = form_segment(pos, NO_POS, &next, &blank);
    if (how == SEGMENT_FAILED)
        return no_line();
    if (how == SEGMENT_REFUSED) {
        if (!opt_S) {
            end_formed_line(0);
            return next;
        }
        // Chopped: the rest of the file line is passed over.
        int c;
        do {
            if (interrupt_or_stop_pending())
                return no_line();
            c = cache_next_char();
        } while (c != '\n' && c != END_OF_INPUT);
        next = cache_tell();
        end_formed_line(1);
    }
    if (opt_s && blank) {
        // The blank line shown stands for the whole run of blank lines.
        for (;;) {
            if (interrupt_or_stop_pending())
                return no_line();
            int c = cache_next_char();
            if (c == END_OF_INPUT)
                return cache_tell();
            if (!is_blank_byte(c))
                return cache_tell() - 1;
        }
    }
    return next;
}

FilePos read_line_backward(FilePos pos) {
    if (pos <= 0)
        return no_line();
    if (opt_g == 2)
        collect_matches(pos > 3 * LINE_SCAN_SPAN ? pos - 3 * LINE_SCAN_SPAN : 0, pos);
    if (cache_seek(pos - 1) != 0)
        return no_line();
    if (opt_s) {
        // Look at the byte at pos; the cache goes back to pos - 1 by seeking,
        // since at the end of the input the second read does not move.
        cache_next_char();
        int at_pos = cache_next_char();
        if (cache_seek(pos - 1) != 0)
            return no_line();
        if (is_blank_byte(at_pos)) {
            // The line at pos is blank: the wanted line is the last
            // non-blank one above the run.
            int c;
            do {
                if (interrupt_or_stop_pending())
                    return no_line();
                c = cache_prev_char();
                if (c == END_OF_INPUT)
                    return no_line();
            } while (is_blank_byte(c));
            cache_next_char();
        }
    }

    // Back to the beginning of the file line.
    FilePos here = cache_tell();
    FilePos start;
    for (;;) {
        if (interrupt_or_stop_pending())
            return no_line();
        int c = cache_prev_char();
        if (c == END_OF_INPUT || c == '\n') {
            start = here;
            break;
        }
        here--;
    }

    // Form the screen lines of the file line exactly as the forward reading
    // does, until the one that reaches pos.
    for (;;) {
        FilePos next = NO_POS;
        int how = form_segment(start, NO_POS, &next, nullptr);
        if (how == SEGMENT_FAILED)
            return no_line();
        if (how == SEGMENT_REFUSED) {
            if (opt_S) {
                end_formed_line(1); // a chopped line is a single screen line
                return start;
            }
            end_formed_line(0);
        }
        if ((how == SEGMENT_REFUSED || how == SEGMENT_LAST_REFUSED) && next < pos) {
            start = next;
            continue;
        }
        if (next <= pos)
            return start;
        // pos is not where a screen line begins (a jump to a byte offset):
        // the line above it shows the bytes before pos.
        how = form_segment(start, pos, &next, nullptr);
        if (how == SEGMENT_FAILED)
            return no_line();
        if (how == SEGMENT_REFUSED)
            end_formed_line(0);
        return start;
    }
}
