// Bracket matching over the input cache. The scan reads the cache's buffers
// a span at a time instead of byte by byte, looks in a span only at the bytes
// it stops at, and looks at the interrupt and suspend bits between spans, since it may run through
// the whole file (or wait on a pipe). Moving the screen is scroll's work.
#include "commands/brackets.h"

#include "display/positions.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "options/option_values.h"
#include "search/line_numbers.h"
#include "search/parallel_count.h"
#include "search/scan.h"
#include "search/whole_lines.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

int signal_pending() {
    return (pending_signals & (PENDING_INTERRUPT | PENDING_STOP)) != 0;
}

// How a scan ended; window_end: it read as far as it was allowed to.
enum class Scan { found, not_found, interrupted, window_end };

// How far one pass looks before the rest of a regular file is shared out
// among the cores: a partner close by is found without starting them.
constexpr FilePos ONE_PASS_WINDOW = 1 << 20;
constexpr FilePos NO_WINDOW = 0;

// What a scan makes of one byte.
enum class Step { go_on, found, not_found };

// The bytes a scan stops at; every other byte passes without a look, so a
// span is searched with memchr and memrchr rather than a byte at a time.
struct Targets {
    static constexpr int MOST = 2;
    unsigned char bytes[MOST];
};

// Index of the first byte c in bytes[from, len), or len.
int index_forward(const unsigned char *bytes, int from, int len, unsigned char c) {
    const void *at = std::memchr(bytes + from, c, static_cast<std::size_t>(len - from));
    return at != nullptr ? static_cast<int>(static_cast<const unsigned char *>(at) - bytes) : len;
}

// Index of the last byte c in bytes[0, below), or -1.
int index_backward(const unsigned char *bytes, int below, unsigned char c) {
    const void *at = memrchr(bytes, c, static_cast<std::size_t>(below));
    return at != nullptr ? static_cast<int>(static_cast<const unsigned char *>(at) - bytes) : -1;
}

// The line numbers of a scan forward from a file line start: the lines it
// passes are counted (as the line numbers count them, long lines in parts)
// and a checkpoint is left at a line start every so often, so that the jump
// to the partner and the line numbers shown there need not count the whole
// way again.
struct LineTracker {
    bool on = false;
    long long line = 0;     // the number of the line that begins at line_start
    FilePos line_start = 0; // the last line start passed
    FilePos last_mark = 0;
    FilePos every = 0;

    void start(FilePos pos) {
        on = false;
        if (options.line_numbers == 0 || !(cache_input_flags() & CACHE_SEEKABLE))
            return;
        if (pos > 0) {
            if (cache_seek(pos - 1) != 0 || cache_next_char() != '\n')
                return;
        }
        int n = line_number_at(pos);
        if (n <= 0)
            return;
        FilePos length = cache_length();
        every = line_checkpoint_step(length != NO_POS ? length - pos : 0);
        if (every <= 0)
            return;
        on = true;
        line = n;
        line_start = pos;
        last_mark = pos;
        cache_seek(pos);
    }

    // The bytes [pos, pos + len) of the input have been passed over.
    void passed(const unsigned char *bytes, int len, FilePos pos) {
        if (!on)
            return;
        const void *first = std::memchr(bytes, '\n', static_cast<std::size_t>(len));
        if (first == nullptr)
            return;
        int f = static_cast<int>(static_cast<const unsigned char *>(first) - bytes);
        int l = static_cast<int>(static_cast<const unsigned char *>(
                                     memrchr(bytes + f, '\n', static_cast<std::size_t>(len - f))) -
                                 bytes);
        line += line_parts_of(static_cast<std::size_t>(pos + f - line_start));
        line += count_line_parts(bytes + f + 1, l - f);
        line_start = pos + l + 1;
        if (line_start - last_mark >= every && line <= INT_MAX) {
            add_line_checkpoint(static_cast<int>(line), line_start);
            last_mark = line_start;
        }
    }
};

// The bytes forward from the current position: from a pass over the input
// that keeps nothing (a regular file), else from the cache's buffer.
int peek_forward(const unsigned char **bytes) {
    int len = cache_peek_pass(bytes);
    return len != 0 ? len : cache_peek_forward(bytes);
}

int peek_backward(const unsigned char **bytes) {
    int len = cache_peek_pass_back(bytes);
    return len != 0 ? len : cache_peek_backward(bytes);
}

// Reads forward from the current position a span at a time, handing each
// target byte to step until it ends the scan; after found the position is
// just after that byte. step keeps what it counted (a depth), so that a
// later scan can go on from there. The spans passed whole go to the
// tracker. With a window, the scan stops after the span that reaches that
// many bytes on, the position after it.
template <typename StepFn>
Scan scan_forward(const Targets &t, StepFn &&step, LineTracker *tracker = nullptr,
                  FilePos window = NO_WINDOW) {
    const FilePos limit = window > 0 ? cache_tell() + window : NO_POS;
    for (;;) {
        if (limit != NO_POS && cache_tell() >= limit)
            return Scan::window_end;
        if (signal_pending())
            return Scan::interrupted;
        const unsigned char *bytes;
        FilePos at = cache_tell();
        int len = peek_forward(&bytes);
        if (len == END_OF_INPUT)
            return signal_pending() ? Scan::interrupted : Scan::not_found;
        int next[Targets::MOST];
        for (int k = 0; k < Targets::MOST; k++)
            next[k] = index_forward(bytes, 0, len, t.bytes[k]);
        for (;;) {
            int i = len;
            for (int n : next)
                i = n < i ? n : i;
            if (i == len)
                break;
            Step st = step(bytes[i]);
            if (st == Step::found) {
                cache_advance(i + 1);
                return Scan::found;
            }
            if (st == Step::not_found)
                return Scan::not_found;
            for (int k = 0; k < Targets::MOST; k++)
                if (next[k] == i)
                    next[k] = index_forward(bytes, i + 1, len, t.bytes[k]);
        }
        if (tracker != nullptr)
            tracker->passed(bytes, len, at);
        cache_advance(len);
    }
}

// Reads backward from the current position, handing each target byte to
// step until it finds one; the position is left on that byte. A window
// stops it as in scan_forward, the position on the last byte read.
template <typename StepFn>
Scan scan_backward(const Targets &t, StepFn &&step, FilePos window = NO_WINDOW) {
    const FilePos limit = window > 0 ? cache_tell() - window : NO_POS;
    for (;;) {
        if (limit != NO_POS && cache_tell() <= limit)
            return Scan::window_end;
        if (signal_pending())
            return Scan::interrupted;
        const unsigned char *bytes;
        int len = peek_backward(&bytes);
        if (len == END_OF_INPUT)
            return signal_pending() ? Scan::interrupted : Scan::not_found;
        int next[Targets::MOST];
        for (int k = 0; k < Targets::MOST; k++)
            next[k] = index_backward(bytes, len, t.bytes[k]);
        for (;;) {
            int i = -1;
            for (int n : next)
                i = n > i ? n : i;
            if (i < 0)
                break;
            if (step(bytes[i]) == Step::found) {
                cache_retreat(len - i);
                return Scan::found;
            }
            for (int k = 0; k < Targets::MOST; k++)
                if (next[k] == i)
                    next[k] = index_backward(bytes, i, t.bytes[k]);
        }
        cache_retreat(len);
    }
}

// Depth of nested pairs while scanning. The partner is tested first while
// the depth is 0, so that a pair of one byte twice finds its next occurrence
// instead of taking every one for a further opening bracket. The scan does
// not stop at line ends.
struct Depth {
    unsigned char bracket;
    unsigned char partner;
    int depth = 0;

    Step operator()(unsigned char c) {
        if (c == partner && depth <= 0)
            return Step::found;
        if (c == bracket)
            depth++;
        else if (c == partner)
            depth--;
        return Step::go_on;
    }
};

// After the scan: the partner shown (at the bottom row when it was found
// forward, at the top when backward), or what kept it from being found.
void finish_match(Scan s, FilePos reached, bool forward) {
    if (s == Scan::interrupted)
        return;
    if (s == Scan::not_found) {
        show_error("No matching bracket", nullptr);
        return;
    }
    jump_to_offset(reached, forward ? -1 : 1);
}

// After a scan shared out among the cores: the place and depth one pass
// goes on from, in the piece where the partner lies; false when the scan
// is over (no partner, which is said, or a place that cannot be read).
bool resume_after(const BracketScan &shared, Depth &d) {
    if (!shared.found) {
        show_error("No matching bracket", nullptr);
        return false;
    }
    d.depth = shared.depth;
    return cache_seek(shared.resume) == 0;
}

} // namespace

void match_bracket(int bracket, int partner, BracketWay way, int n) {
    bool forward = way == BracketWay::forward;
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
    LineTracker tracker;
    if (forward)
        tracker.start(start);
    // The n-th bracket of the file line that begins at the row, however
    // many screen rows that line takes.
    unsigned char b = static_cast<unsigned char>(bracket);
    int left = n < 2 ? 1 : n;
    Scan s = scan_forward(Targets{{b, '\n'}}, [b, &left](unsigned char c) {
        if (c == b && --left == 0)
            return Step::found;
        return c == '\n' ? Step::not_found : Step::go_on;
    });
    if (s == Scan::interrupted) {
        cache_end_pass();
        return;
    }
    if (s == Scan::not_found) {
        cache_end_pass();
        show_error(forward ? "No bracket in top line" : "No bracket in bottom line", nullptr);
        return;
    }
    // The line holding the bracket is the one the tracker began with.
    Depth d{b, static_cast<unsigned char>(partner)};
    Targets pair{{d.bracket, d.partner}};
    if (forward) {
        // One pass looks close by; through the rest of a regular file the
        // depths of pieces are found on every core, and one pass goes on in
        // the piece where the partner lies.
        s = scan_forward(pair, d, &tracker, ONE_PASS_WINDOW);
        if (s != Scan::window_end) {
            FilePos reached = cache_tell();
            cache_end_pass();
            finish_match(s, reached, true);
            return;
        }
        BracketScan shared;
        FilePos every = tracker.on ? tracker.every : 0;
        int r = parallel_bracket_forward(cache_tell(), tracker.on ? tracker.line_start : start,
                                         d.bracket, d.partner, d.depth, every, &shared);
        if (r < 0) {
            cache_end_pass();
            return;
        }
        if (r > 0) {
            if (tracker.on && tracker.line + shared.parts <= INT_MAX) {
                for (int m = 0; m < shared.marks; m++)
                    add_line_checkpoint(static_cast<int>(tracker.line + shared.mark[m].parts),
                                        shared.mark[m].pos);
                tracker.line += shared.parts;
                tracker.line_start = shared.line_start;
                tracker.last_mark = shared.line_start;
                if (shared.parts > 0)
                    add_line_checkpoint(static_cast<int>(tracker.line), tracker.line_start);
            } else {
                tracker.on = false;
            }
            cache_end_pass();
            if (!resume_after(shared, d))
                return;
        }
        s = scan_forward(pair, d, &tracker);
    } else {
        // Back onto the bracket itself; the scan starts with the byte before.
        cache_end_pass();
        cache_prev_char();
        s = scan_backward(pair, d, ONE_PASS_WINDOW);
        if (s == Scan::window_end) {
            BracketScan shared;
            int r = parallel_bracket_backward(cache_tell(), d.bracket, d.partner, d.depth, &shared);
            if (r < 0) {
                cache_end_pass();
                return;
            }
            if (r > 0) {
                cache_end_pass();
                if (!resume_after(shared, d))
                    return;
            }
            s = scan_backward(pair, d);
        }
    }
    FilePos reached = cache_tell();
    cache_end_pass();
    finish_match(s, reached, forward);
}
