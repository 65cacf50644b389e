// Bracket matching over the input cache. The scan reads the cache's buffers
// a span at a time instead of byte by byte, and looks at the interrupt and
// suspend bits between spans, since it may run through the whole file (or
// wait on a pipe). Moving the screen is scroll's work.
#include "commands/brackets.h"

#include "display/positions.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "terminal/output.h"

namespace {

int signal_pending() {
    return (pending_signals & (PENDING_INTERRUPT | PENDING_STOP)) != 0;
}

// How a scan ended.
enum class Scan { found, not_found, interrupted };

// Reads forward from the current position through the line until the n-th
// byte equal to bracket, leaving the position just after it.
Scan find_in_line(unsigned char bracket, int n) {
    for (;;) {
        if (signal_pending())
            return Scan::interrupted;
        const unsigned char *bytes;
        int len = cache_peek_forward(&bytes);
        if (len == END_OF_INPUT)
            return signal_pending() ? Scan::interrupted : Scan::not_found;
        for (int i = 0; i < len; i++) {
            if (bytes[i] == bracket && --n == 0) {
                cache_advance(i + 1);
                return Scan::found;
            }
            if (bytes[i] == '\n')
                return Scan::not_found;
        }
        cache_advance(len);
    }
}

// Depth of nested pairs while scanning. The partner is tested first while
// the depth is 0, so that a pair of one byte twice finds its next occurrence
// instead of taking every one for a further opening bracket.
struct Depth {
    unsigned char bracket;
    unsigned char partner;
    int depth = 0;

    // True when byte c is the match.
    bool matches(unsigned char c) {
        if (c == partner && depth <= 0)
            return true;
        if (c == bracket)
            depth++;
        else if (c == partner)
            depth--;
        return false;
    }
};

// Reads forward through the file to the partner; the position is left just
// after it.
Scan scan_forward(Depth &d) {
    for (;;) {
        if (signal_pending())
            return Scan::interrupted;
        const unsigned char *bytes;
        int len = cache_peek_forward(&bytes);
        if (len == END_OF_INPUT)
            return signal_pending() ? Scan::interrupted : Scan::not_found;
        for (int i = 0; i < len; i++) {
            if (d.matches(bytes[i])) {
                cache_advance(i + 1);
                return Scan::found;
            }
        }
        cache_advance(len);
    }
}

// Reads backward through the file to the partner; the position is left on it.
Scan scan_backward(Depth &d) {
    for (;;) {
        if (signal_pending())
            return Scan::interrupted;
        const unsigned char *bytes;
        int len = cache_peek_backward(&bytes);
        if (len == END_OF_INPUT)
            return signal_pending() ? Scan::interrupted : Scan::not_found;
        for (int i = len - 1; i >= 0; i--) {
            if (d.matches(bytes[i])) {
                cache_retreat(len - i);
                return Scan::found;
            }
        }
        cache_retreat(len);
    }
}

} // namespace

void match_bracket(int bracket, int partner, int forward, int n) {
    FilePos start = row_position(forward ? SLOT_FIRST_ROW : SLOT_LAST_ROW);
    // A row that starts at the end of the input (the only row of an empty
    // file) shows nothing either.
    const unsigned char *first;
    if (start == NO_POS || cache_seek(start) != 0 || cache_peek_forward(&first) == END_OF_INPUT) {
        if (signal_pending())
            return;
        show_error(forward ? "Nothing in top line" : "Nothing in bottom line", nullptr);
        return;
    }
    Scan s = find_in_line(static_cast<unsigned char>(bracket), n < 2 ? 1 : n);
    if (s == Scan::interrupted)
        return;
    if (s == Scan::not_found) {
        show_error(forward ? "No bracket in top line" : "No bracket in bottom line", nullptr);
        return;
    }
    Depth d{static_cast<unsigned char>(bracket), static_cast<unsigned char>(partner)};
    if (forward) {
        s = scan_forward(d);
    } else {
        // Back onto the bracket itself; the scan starts with the byte before.
        cache_prev_char();
        s = scan_backward(d);
    }
    if (s == Scan::interrupted)
        return;
    if (s == Scan::not_found) {
        show_error("No matching bracket", nullptr);
        return;
    }
    jump_to_offset(cache_tell(), forward ? -1 : 1);
}
