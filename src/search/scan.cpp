// The window scan of searching. A window of up to SCAN_WINDOW_SIZE bytes of the
// input is copied out of the cache (folded when the search ignores case) and
// looked at as a whole: the part of it made of complete lines is the safe
// region. In the safe region the first (or, going backward, the last)
// candidate is found with memmem for the pattern's literal, each line
// holding it checked by the line filter, or with the line filter (or regexec
// of the pattern compiled for newline-separated text) over the region at
// once; every line before it is passed over, its lines counted in bulk.
// Everything else (a line longer than the window, the ends of the input that
// are not whole lines) is left to the line-by-line search.
#include "search/scan.h"

#include "input/cache.h"
#include "input/raw_lines.h"
#include "search/bracket_expression.h"
#include "search/line_filter.h"
#include "search/whole_lines.h"
#include "terminal/keyboard.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// Lines holding the literal that the line check turns down before the rest
// of a window is given to the line filter at once: a literal found on most
// lines does not pay for itself.
constexpr int LITERAL_MISSES = 8;
// Two aligned runs of this many bytes fit in any raw line part and the byte
// after it.
constexpr int PART_CHECK = 512;
static_assert(2 * PART_CHECK <= RAW_LINE_MAX + 1);
// Going backward, candidates are looked for in pieces from the end, from
// about the first size up to about the second, so that a candidate near the
// end is found without looking at the whole window.
constexpr int FIRST_BACKWARD_PIECE = 64;
constexpr int BACKWARD_PIECE = 4096;

unsigned char fold_table[256];
bool fold_table_ready = false;

void build_fold_table() {
    for (int c = 0; c < 256; c++) {
        unsigned char f = static_cast<unsigned char>(c);
        if (c < 0x80 && std::isupper(c))
            f = static_cast<unsigned char>(std::tolower(c));
        fold_table[c] = f;
    }
    fold_table_ready = true;
}

// The window: bytes window_bytes[0 .. window_len) are the input from
// window_start on; the safe region is [safe_begin, safe_end) of them.
// One byte more than a window holds: a NUL always follows the window's
// bytes, so that nothing reading them as a string can run past them.
unsigned char window_buffer[SCAN_WINDOW_SIZE + 1];
unsigned char *window_bytes = window_buffer;
int window_len = 0;
FilePos window_start = NO_POS;
int safe_begin = 0;
int safe_end = 0;
int window_fold = 0;
int window_backward = 0;             // filled by fill_backward
int window_limit = SCAN_WINDOW_SIZE; // the bytes a window holds at most

// What the line-by-line search does not see as the window holds it: the first NUL
// (or, with backspaces set, backspace) of the window bytes [unseen_from,
// unseen_to) is at unseen_at (unseen_to when there is none); unseen_from at
// -1 when nothing is known. Candidates are looked for from one line to the
// next, so one scan serves every look at the rest of the range.
int unseen_from = -1;
int unseen_to = 0;
int unseen_at = 0;
int unseen_backspaces = 0;

unsigned long regex_runs = 0; // see scan_regex_runs

int stop_pending() {
    return (pending_signals & (PENDING_INTERRUPT | PENDING_STOP)) != 0;
}

void copy_bytes(unsigned char *dst, const unsigned char *src, int n, int fold) {
    if (!fold) {
        std::memcpy(dst, src, static_cast<std::size_t>(n));
        return;
    }
    for (int i = 0; i < n; i++)
        dst[i] = fold_table[src[i]];
}

// Fills the window with the input from pos on (pos begins a line); the safe
// region is the lines it holds whole, from 0 to after its last newline.
void fill_forward(FilePos pos, int fold) {
    window_start = NO_POS;
    unseen_from = -1;
    window_bytes = window_buffer;
    window_len = 0;
    window_fold = fold;
    window_backward = 0;
    if (cache_seek(pos) != 0)
        return;
    // Of an input that may still grow (a pipe), only what it has delivered:
    // waiting for more is the line-by-line search's business, line by line.
    int room = window_limit;
    FilePos ready = cache_ready_end();
    if (ready != NO_POS)
        room = ready - pos < room ? static_cast<int>(ready > pos ? ready - pos : 0) : room;
    while (window_len < room) {
        const unsigned char *bytes;
        int avail = cache_peek_forward(&bytes);
        if (avail == END_OF_INPUT)
            break;
        int take = avail < room - window_len ? avail : room - window_len;
        copy_bytes(window_bytes + window_len, bytes, take, fold);
        cache_advance(take);
        window_len += take;
        if (stop_pending())
            break;
    }
    window_bytes[window_len] = '\0';
    window_start = pos;
    safe_begin = 0;
    const void *last = memrchr(window_bytes, '\n', static_cast<std::size_t>(window_len));
    safe_end = last == nullptr
                   ? 0
                   : static_cast<int>(static_cast<const unsigned char *>(last) - window_bytes) + 1;
}

// Fills the window with the input before pos; the safe region ends at the
// window's end and begins after its first newline (at 0 when the window
// reaches the start of the input): the lines it holds whole.
void fill_backward(FilePos pos, int fold) {
    window_start = NO_POS;
    unseen_from = -1;
    window_len = 0;
    window_fold = fold;
    window_backward = 1;
    if (cache_seek(pos) != 0)
        return;
    unsigned char *end = window_buffer + SCAN_WINDOW_SIZE;
    while (window_len < window_limit) {
        const unsigned char *bytes;
        int avail = cache_peek_backward(&bytes);
        if (avail == END_OF_INPUT)
            break;
        int take = avail < window_limit - window_len ? avail : window_limit - window_len;
        copy_bytes(end - window_len - take, bytes + avail - take, take, fold);
        cache_retreat(take);
        window_len += take;
        if (stop_pending())
            break;
    }
    window_bytes = end - window_len;
    *end = '\0';
    window_start = pos - window_len;
    safe_end = window_len;
    if (window_start == 0) {
        safe_begin = 0;
    } else {
        const void *first = std::memchr(window_bytes, '\n', static_cast<std::size_t>(window_len));
        safe_begin =
            first == nullptr
                ? window_len
                : static_cast<int>(static_cast<const unsigned char *>(first) - window_bytes) + 1;
    }
}

// The start of the line holding the window byte at offset at, no earlier than floor.
int line_start_of(int at, int floor) {
    if (at <= floor)
        return floor;
    const void *nl = memrchr(window_bytes + floor, '\n', static_cast<std::size_t>(at - floor));
    return nl == nullptr
               ? floor
               : static_cast<int>(static_cast<const unsigned char *>(nl) - window_bytes) + 1;
}

// The offset of the first match in the window bytes [from, to) (from
// beginning a line), or -1: the line filter's, else the pattern compiled
// for newline-separated text, else (neither is there) from itself. The
// bytes are given to regexec as a string of their own (from begins a line,
// so "^" and the word boundaries see the same there), ended by a NUL for the
// duration: nothing that looks at the whole string (as checked builds of the
// C library's functions do) then reads more than the range, however large
// the window.
int lines_may_match(const Prefilter *pf, int from, int to, int *unused) {
    (void)unused;
    regex_runs++;
    if (pf->filter != nullptr) {
        long at = line_filter_find(pf->filter, reinterpret_cast<const char *>(window_bytes + from),
                                   static_cast<std::size_t>(to - from));
        return at < 0 ? -1 : from + static_cast<int>(at);
    }
    if (pf->line_regex == nullptr)
        return from;
    regmatch_t m;
    m.rm_so = 0;
    m.rm_eo = to - from;
    unsigned char after = window_bytes[to];
    window_bytes[to] = '\0';
    int r = regexec(pf->line_regex, reinterpret_cast<const char *>(window_bytes + from), 1, &m,
                    REG_STARTEND | REG_NOTEOL);
    window_bytes[to] = after;
    if (r != 0 || m.rm_so >= to - from)
        return -1;
    return from + static_cast<int>(m.rm_so);
}

// The kinds of byte the line-by-line search sees otherwise than the window holds
// them: NUL always, a backspace with UNSEEN_BACKSPACES (they are removed
// before matching), any byte beyond ASCII with UNSEEN_HIGH (the "utf-8"
// set's folding, which turns some of them into ASCII letters).
constexpr int UNSEEN_BACKSPACES = 1;
constexpr int UNSEEN_HIGH = 2;

int unseen_kinds(const Prefilter *pf) {
    return (pf->backspaces ? UNSEEN_BACKSPACES : 0) | (pf->high_bytes ? UNSEEN_HIGH : 0);
}

// The offset of the first such byte in [from, to) of the window, or to.
int first_unseen_byte(int from, int to, int kinds) {
    bool known = unseen_from >= 0 && unseen_backspaces == kinds && from >= unseen_from &&
                 from <= unseen_at && (unseen_at < unseen_to || to <= unseen_to);
    if (!known) {
        const unsigned char *base = window_bytes;
        int at = to;
        const void *nul = std::memchr(base + from, '\0', static_cast<std::size_t>(to - from));
        if (nul != nullptr)
            at = static_cast<int>(static_cast<const unsigned char *>(nul) - base);
        if (kinds & UNSEEN_BACKSPACES) {
            const void *bs = std::memchr(base + from, '\b', static_cast<std::size_t>(at - from));
            if (bs != nullptr)
                at = static_cast<int>(static_cast<const unsigned char *>(bs) - base);
        }
        if (kinds & UNSEEN_HIGH)
            at = from + first_high_byte(base + from, at - from);
        unseen_from = from;
        unseen_to = to;
        unseen_at = at;
        unseen_backspaces = kinds;
    }
    return unseen_at < to ? unseen_at : to;
}

// The offset of the first candidate byte in [from, to) of the window (from
// begins a line, to follows a newline), or to. With a literal, each line
// holding it is a candidate when the pattern matches it too, as grep checks
// the hits of its fixed string. The line-by-line search sees a line only up to a NUL,
// and with option -u at 0 without its backspace sequences: the first such
// byte is a candidate too, and the pattern is looked for only before it
// (and in its line), so that a window full of them is not searched again to
// its end from every one of them.
int first_candidate(const Prefilter *pf, int from, int to) {
    if (from >= to)
        return to;
    const unsigned char *base = window_bytes;
    int found = first_unseen_byte(from, to, unseen_kinds(pf));
    // The lines that may hold a candidate before found: up to the end of
    // found's line.
    int upto = to;
    if (found < to) {
        const void *nl = std::memchr(base + found, '\n', static_cast<std::size_t>(to - found));
        upto = nl == nullptr ? to
                             : static_cast<int>(static_cast<const unsigned char *>(nl) - base) + 1;
    }
    int at = from;
    if (pf->literal_len > 0) {
        int misses = 0;
        while (at < upto) {
            if (pf->filter != nullptr && misses >= LITERAL_MISSES)
                break;
            const void *hit = memmem(base + at, static_cast<std::size_t>(upto - at), pf->literal,
                                     static_cast<std::size_t>(pf->literal_len));
            if (hit == nullptr) {
                at = upto;
                break;
            }
            int h = static_cast<int>(static_cast<const unsigned char *>(hit) - base);
            if (h >= found)
                return found;
            const void *nl = std::memchr(base + h, '\n', static_cast<std::size_t>(to - h));
            int end = nl == nullptr
                          ? to
                          : static_cast<int>(static_cast<const unsigned char *>(nl) - base);
            int start = line_start_of(h, at);
            // The newline goes with the line, so that "$" matches before it.
            int through = end < to ? end + 1 : to;
            if (lines_may_match(pf, start, through, nullptr) >= 0)
                return h < found ? h : found;
            misses++;
            at = end + 1;
        }
    }
    if (at < upto && (pf->literal_len == 0 || pf->filter != nullptr)) {
        int start = lines_may_match(pf, at, upto, nullptr);
        if (start >= 0 && start < found)
            found = start;
    }
    return found;
}

// The offset of the last candidate byte in [from, to) of the window (from
// begins a line), or -1. The last NUL (or backspace) is a candidate, found
// from the end at once; only the lines after it are looked at for the
// pattern, so that a window full of them is not looked at again from its
// start for every line read backward.
int last_candidate(const Prefilter *pf, int from, int to) {
    int found = -1;
    int at = from;
    const unsigned char *base = window_bytes;
    auto n = static_cast<std::size_t>(to - from);
    const void *nul = memrchr(base + from, '\0', n);
    if (nul != nullptr)
        found = static_cast<int>(static_cast<const unsigned char *>(nul) - base);
    if (pf->backspaces) {
        int after = found + 1 > from ? found + 1 : from;
        const void *bs = memrchr(base + after, '\b', static_cast<std::size_t>(to - after));
        if (bs != nullptr)
            found = static_cast<int>(static_cast<const unsigned char *>(bs) - base);
    }
    if (pf->high_bytes) {
        int after = found + 1 > from ? found + 1 : from;
        int high = last_high_byte(base + after, to - after);
        if (high >= 0)
            found = after + high;
    }
    if (found >= 0) {
        const void *nl = std::memchr(base + found, '\n', static_cast<std::size_t>(to - found));
        if (nl == nullptr)
            return found;
        at = static_cast<int>(static_cast<const unsigned char *>(nl) - base) + 1;
    }
    while (at < to) {
        int hit = first_candidate(pf, at, to);
        if (hit >= to)
            break;
        found = hit;
        // On from the line after the hit: a later candidate of the same line
        // changes nothing.
        const void *nl = std::memchr(window_bytes + hit, '\n', static_cast<std::size_t>(to - hit));
        if (nl == nullptr)
            break;
        at = static_cast<int>(static_cast<const unsigned char *>(nl) - window_bytes) + 1;
    }
    return found;
}

// Sixteen bytes compared at once (the compiler's vector extension).
typedef unsigned char ByteVector __attribute__((vector_size(16)));
constexpr int VECTOR_BYTES = 16;
constexpr int LANE_LIMIT = 255; // vectors added up before a byte lane could overflow

} // namespace

unsigned char fold_byte(unsigned char c) {
    if (!fold_table_ready)
        build_fold_table();
    return fold_table[c];
}

int is_upper_byte(unsigned char c) {
    return c < 0x80 && std::isupper(c) ? 1 : 0;
}

int first_high_byte(const unsigned char *bytes, int n) {
    int i = 0;
    // Eight bytes at a time while none of them has the high bit.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word & 0x8080808080808080ULL)
            break;
    }
    for (; i < n; i++)
        if (bytes[i] & 0x80)
            return i;
    return n;
}

int last_high_byte(const unsigned char *bytes, int n) {
    int i = n;
    for (; i >= 8; i -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i - 8, sizeof word);
        if (word & 0x8080808080808080ULL)
            break;
    }
    for (int k = i - 1; k >= 0 && k >= i - 8; k--)
        if (bytes[k] & 0x80)
            return k;
    return -1;
}

int count_newline_bytes(const unsigned char *bytes, int n) {
    int count = 0;
    int i = 0;
    while (i + VECTOR_BYTES <= n) {
        ByteVector lanes = {};
        for (int k = 0; k < LANE_LIMIT && i + VECTOR_BYTES <= n; k++, i += VECTOR_BYTES) {
            ByteVector v;
            std::memcpy(&v, bytes + i, sizeof v);
            lanes -= (v == '\n'); // a match compares as all bits set, -1
        }
        for (int k = 0; k < VECTOR_BYTES; k++)
            count += lanes[k];
    }
    for (; i < n; i++)
        count += bytes[i] == '\n';
    return count;
}

namespace {

// pattern_literal's scan; on a 0 result out may hold an earlier run.
int scan_literal(const char *pattern, char *out, int room) {
    char run[LITERAL_ROOM];
    int run_len = 0;
    int best_len = 0;
    int depth = 0;
    if (room <= 0)
        return 0;
    out[0] = '\0';
    auto end_run = [&]() {
        if (depth == 0 && run_len > best_len && run_len < room) {
            std::memcpy(out, run, static_cast<std::size_t>(run_len));
            out[run_len] = '\0';
            best_len = run_len;
        }
        run_len = 0;
    };
    const char *p = pattern;
    while (*p != '\0') {
        // One atom: a literal byte (literal >= 0), or something else.
        int literal = -1;
        char c = *p;
        if (c == '\\') {
            char e = p[1];
            if (e == '\0' || e == '|' || e == '{' || e == '+' || e == '?')
                return 0;
            p += 2;
            if (e == '(') {
                end_run();
                depth++;
            } else if (e == ')') {
                end_run();
                if (--depth < 0)
                    return 0;
            } else if (std::strchr(".*[]\\^$/", e) != nullptr) {
                literal = static_cast<unsigned char>(e);
            }
        } else if (c == '[') {
            p = bracket_expression_end(p);
            if (p == nullptr)
                return 0;
        } else {
            p++;
            if (c != '.' && c != '^' && c != '$' && c != '*' && c != '\n')
                literal = static_cast<unsigned char>(c);
        }
        // Quantifiers make the atom optional or repeated.
        bool quantified = false;
        for (;;) {
            if (*p == '*') {
                p++;
            } else if (p[0] == '\\' && (p[1] == '+' || p[1] == '?')) {
                p += 2;
            } else if (p[0] == '\\' && p[1] == '{') {
                const char *q = std::strstr(p + 2, "\\}");
                if (q == nullptr)
                    return 0;
                p = q + 2;
            } else {
                break;
            }
            quantified = true;
        }
        if (literal >= 0 && !quantified && depth == 0) {
            if (run_len < LITERAL_ROOM - 1)
                run[run_len++] = static_cast<char>(literal);
        } else {
            end_run();
        }
    }
    if (depth != 0)
        return 0;
    end_run();
    return best_len;
}

} // namespace

int pattern_literal(const char *pattern, char *out, int room) {
    int n = scan_literal(pattern, out, room);
    if (n == 0 && room > 0)
        out[0] = '\0';
    return n;
}

bool pattern_fits_windows(const char *pattern) {
    for (const char *t = pattern; *t != '\0'; t++)
        if (t[0] == '\\' && (t[1] == '`' || t[1] == '\''))
            return false;
    return true;
}

unsigned long scan_regex_runs() {
    return regex_runs;
}

void scan_set_window_limit(int bytes) {
    int least = 2 * RAW_LINE_BUF_SIZE;
    window_limit = bytes < least ? least : bytes > SCAN_WINDOW_SIZE ? SCAN_WINDOW_SIZE : bytes;
    prefilter_forget();
}

void prefilter_forget() {
    window_start = NO_POS;
    unseen_from = -1;
    window_len = 0;
}

static bool prefilter_active(const Prefilter *pf) {
    return pf->literal_len > 0 || pf->line_regex != nullptr || pf->filter != nullptr;
}

int prefilter_line_may_match(const Prefilter *pf, const char *text, std::size_t len) {
    if (pf->literal_len > 0 &&
        memmem(text, len, pf->literal, static_cast<std::size_t>(pf->literal_len)) == nullptr)
        return 0;
    if (pf->filter != nullptr && line_filter_find(pf->filter, text, len) < 0)
        return 0;
    return 1;
}

long long count_line_parts(const unsigned char *bytes, int n) {
    long long parts = count_newline_bytes(bytes, n);
    // A line longer than a raw line part covers some aligned run of
    // PART_CHECK bytes without a newline; without such a run every line is
    // one part.
    bool long_line = false;
    for (int at = 0; at + PART_CHECK <= n && !long_line; at += PART_CHECK)
        long_line = std::memchr(bytes + at, '\n', PART_CHECK) == nullptr;
    if (!long_line)
        return parts;
    parts = 0;
    for (int at = 0; at < n;) {
        const void *nl = std::memchr(bytes + at, '\n', static_cast<std::size_t>(n - at));
        int end =
            nl == nullptr ? n : static_cast<int>(static_cast<const unsigned char *>(nl) - bytes);
        parts += line_parts_of(static_cast<std::size_t>(end - at));
        at = end + 1;
    }
    return parts;
}

FilePos prefilter_skip_forward(const Prefilter *pf, FilePos pos, long long *lines_ref) {
    if (!fold_table_ready)
        build_fold_table();
    if (!prefilter_active(pf))
        return pos;
    bool usable = window_start != NO_POS && window_fold == pf->fold && !window_backward &&
                  pos >= window_start && pos - window_start < safe_end;
    int from = usable ? static_cast<int>(pos - window_start) : 0;
    if (!usable) {
        fill_forward(pos, pf->fold);
        from = 0;
    }
    // Nothing (the window holds no line whole: a line longer than the
    // window, or the input's last line without a newline) is the exact
    // search's.
    if (window_start == NO_POS || from >= safe_end)
        return pos;
    int hit = first_candidate(pf, from, safe_end);
    int stop = hit >= safe_end ? safe_end : line_start_of(hit, from);
    *lines_ref += count_line_parts(window_bytes + from, stop - from);
    return window_start + stop;
}

FilePos prefilter_skip_backward(const Prefilter *pf, FilePos pos, long long *lines_ref) {
    if (!fold_table_ready)
        build_fold_table();
    if (!prefilter_active(pf))
        return pos;
    bool usable = window_start != NO_POS && window_fold == pf->fold && window_backward &&
                  pos > window_start && pos - window_start <= window_len &&
                  pos - window_start > safe_begin;
    if (!usable)
        fill_backward(pos, pf->fold);
    if (window_start == NO_POS || pos <= window_start)
        return pos;
    int to = static_cast<int>(pos - window_start);
    // The line that ends at pos must lie in the window whole and end with a
    // newline; else (a line longer than the window, a last line without a
    // newline, a search from inside a line) it is the line-by-line search's.
    if (to <= safe_begin || window_bytes[to - 1] != '\n')
        return pos;
    // Pieces from the end, each beginning at a line start and each (up to
    // BACKWARD_PIECE) twice as long as the one after it, so that a candidate
    // near the end is found after looking at little more than the lines
    // after it: a window of many candidates is read backward line by line.
    int end = to;
    int stop = safe_begin;
    int piece = FIRST_BACKWARD_PIECE;
    while (end > safe_begin) {
        int from = end - piece <= safe_begin ? safe_begin : line_start_of(end - piece, safe_begin);
        if (piece < BACKWARD_PIECE)
            piece *= 2;
        int hit = last_candidate(pf, from, end);
        if (hit >= 0) {
            const void *nl =
                std::memchr(window_bytes + hit, '\n', static_cast<std::size_t>(to - hit));
            stop = static_cast<int>(static_cast<const unsigned char *>(nl) - window_bytes) + 1;
            break;
        }
        end = from;
    }
    *lines_ref -= count_line_parts(window_bytes + stop, to - stop);
    return window_start + stop;
}
