// Reading screen lines: positions the input cache and feeds line formation
// one byte at a time, folding long file lines into segments (or chopping
// them with -S) and squeezing runs of blank lines (-s). Going backward it
// re-forms the file line from its start so that segments begin exactly where
// the forward reading begins them. Painting is the scrolling module's.
#include "display/line_read.h"

#include "display/line_form.h"
#include "input/cache.h"
#include "startup/options.h"

namespace {

int interrupted() { return (pending_signals & (PENDING_INTERRUPT | PENDING_STOP)) != 0; }

int is_blank_byte(int c) { return c == '\n' || c == '\r'; }

FilePos no_line() {
    mark_past_eof();
    return NO_POS;
}

} // namespace

FilePos read_line_forward(FilePos pos) {
    if (pos == NO_POS)
        return no_line();
    // With option -g at 2 the matches from pos to pos + 3 * LINE_SCAN_SPAN
    // are collected here once search exists.
    if (cache_seek(pos) != 0)
        return no_line();
    start_formed_line(pos);
    // Starting the line may have moved the cache to count line numbers.
    if (cache_seek(pos) != 0)
        return no_line();
    int c = cache_next_char();
    if (c == END_OF_INPUT)
        return no_line();
    int blank = is_blank_byte(c);
    FilePos at = pos; // position of c
    FilePos result;
    for (;;) {
        if (interrupted())
            return no_line();
        if (c == '\n' || c == END_OF_INPUT) {
            result = cache_tell();
            end_formed_line(1);
            break;
        }
        if (offer_byte(c, at)) {
            if (!opt_S) {
                result = next_row_position();
                end_formed_line(0);
                return result;
            }
            // Chopped: the rest of the file line is passed over.
            do {
                if (interrupted())
                    return no_line();
                c = cache_next_char();
            } while (c != '\n' && c != END_OF_INPUT);
            result = cache_tell();
            end_formed_line(1);
            break;
        }
        c = cache_next_char();
        at++;
    }
    if (opt_s && blank) {
        // The blank line shown stands for the whole run of blank lines.
        for (;;) {
            if (interrupted())
                return no_line();
            c = cache_next_char();
            if (c == END_OF_INPUT)
                return cache_tell();
            if (!is_blank_byte(c))
                return cache_tell() - 1;
        }
    }
    return result;
}

FilePos read_line_backward(FilePos pos) {
    if (pos <= 0)
        return no_line();
    // With option -g at 2 the matches from pos - 3 * LINE_SCAN_SPAN (not
    // below 0) to pos are collected here once search exists.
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
        if (interrupted())
            return no_line();
        int c = cache_prev_char();
        if (c == END_OF_INPUT) {
            start = here;
            break;
        }
        if (c == '\n') {
            start = here;
            break;
        }
        here--;
    }

    // Form segments from there until the one that ends at pos.
    for (;;) {
        if (cache_seek(start) != 0)
            return no_line();
        start_formed_line(start);
        if (cache_seek(start) != 0)
            return no_line();
        FilePos at = start;
        for (;;) {
            if (interrupted())
                return no_line();
            int c = cache_next_char();
            if (c == END_OF_INPUT)
                return no_line();
            if (c == '\n') {
                end_formed_line(1);
                return start;
            }
            if (offer_byte(c, at)) {
                if (opt_S) {
                    end_formed_line(1);
                    return start;
                }
                end_formed_line(0);
                start = next_row_position();
                break;
            }
            if (++at >= pos) {
                end_formed_line(0);
                return start;
            }
        }
    }
}
