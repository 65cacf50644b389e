// The matcher. The previous pattern is compiled with regcomp (basic
// expressions, no flags) from a private copy of what was typed; lines are
// read whole, however long (search/whole_lines.h), prepared (case folding,
// backspace sequences removed with option -u at 0) and tested with regexec.
// Matches of a line are mapped back to raw file positions and merged into
// the highlight list. Lines that cannot match are passed over by the window
// scan (scan.h) whenever the exact result cannot differ, and a long line
// the window scan leaves to the line-by-line search is first put to the literal and the
// line filter (search/line_filter.h) before regexec reads it.
#include "search/match.h"

#include "base/util.h"
#include "charset/charset.h"
#include "charset/gb_text.h"
#include "input/cache.h"
#include "input/raw_lines.h"
#include "options/option_values.h"
#include "search/highlight.h"
#include "search/line_filter.h"
#include "search/line_numbers.h"
#include "search/parallel_scan.h"
#include "search/pattern_cost.h"
#include "search/scan.h"
#include "search/whole_lines.h"
#include "terminal/keyboard.h"

#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <vector>

namespace {

// Bytes of margin around a collected range: three line buffers.
constexpr FilePos COLLECT_UNIT = RAW_LINE_BUF_SIZE;
constexpr FilePos COLLECT_MARGIN = 3 * COLLECT_UNIT;
// A collection in a line longer than LONG_COLLECT reads it from
// COLLECT_CONTEXT bytes before the place asked for to COLLECT_CONTEXT bytes
// after the end asked for, not whole.
constexpr FilePos LONG_COLLECT = 256 * 1024;
constexpr FilePos COLLECT_CONTEXT = 64 * 1024;
// A covered span is not extended beyond this many bytes: it is covered
// afresh instead, so that the list stays near what is displayed and a
// lookup stays cheap however far the view moves.
constexpr FilePos COVER_LIMIT = 256 * 1024;
// A line-number checkpoint is added when a search has moved this far.
constexpr FilePos CHECKPOINT_STEP = RAW_LINE_BUF_SIZE;

regex_t *search_regex = nullptr;
regex_t *line_regex = nullptr; // the same text compiled with REG_NEWLINE, or none
char literal_text[LITERAL_ROOM];
int literal_len = 0;
bool pattern_has_upper = false;
int fold_mode = 0;
int window_scan_allowed = 1;
// The pattern folds letters the window scan does not.
bool window_scan_blocked = false;

// How the typed pattern is turned into the bytes of the current file's set:
// as it is; as it is, its non-ASCII letters folded with the line's in the
// "utf-8" set; or, typed in UTF-8 on a UTF-8 terminal, converted to the GB
// form of the set (two-byte characters only, or also four-byte ones).
enum class PatternForm { as_typed, utf8, gb_pairs, gb18030 };

// The pattern as typed, and the form it was compiled in; a file of another
// form compiles it again before it is searched.
char *typed_pattern = nullptr;
PatternForm compiled_form = PatternForm::as_typed;
// The typed pattern has no form in the set of the current file.
bool pattern_unformed = false;
// The prepared line folds non-ASCII letters (the "utf-8" set).
bool fold_utf8 = false;

// Lines longer than this are put to the literal and the line filter before
// regexec reads them (shorter ones mostly come from the window scan, which
// has done so already).
constexpr std::size_t FILTER_LONG_LINE = 4096;
// A search starts no more parallel scans than this; after them (candidates
// that did not match) one pass goes on.
constexpr int PARALLEL_SCANS = 64;

LineFilter *filter = nullptr; // the automaton for the previous pattern, or none

// The prepared text of the line being tested (NUL-terminated; regexec sees
// it up to its first NUL), and, when backspace sequences were removed, the
// raw bytes each of its characters came from: text[k] stands for raw bytes
// raw_from[k] .. raw_to[k] - 1 (else text[k] is raw byte k).
const char *line_text = nullptr;
std::size_t line_text_len = 0; // up to the first NUL
std::vector<char> prepared;
std::vector<int> raw_from;
std::vector<int> raw_to;
bool mapped = false;

// Matches are recorded only from here on, and up to (not from) here: a
// collection near the screen does not record the whole of a long line.
FilePos record_from = 0;
FilePos record_to = NO_POS;

// The line being tested is a part of a file line that does not begin it,
// or that ends before its end (collections in long lines).
bool line_not_bol = false;
bool line_not_eol = false;

// The first byte of the first match of the line the last search found.
FilePos found_match = NO_POS;

int stop_pending() {
    return (pending_signals & (PENDING_INTERRUPT | PENDING_STOP)) != 0;
}

void free_regex(regex_t *&r) {
    if (r != nullptr) {
        regfree(r);
        std::free(r);
        r = nullptr;
    }
}

// The compiled forms of the pattern, the automaton and the literal, gone.
void forget_compiled() {
    free_regex(search_regex);
    free_regex(line_regex);
    line_filter_free(filter);
    filter = nullptr;
    literal_len = 0;
}

// Makes line_text the raw line as the pattern is tested against it: folded
// when the fold mode asks and with backspace sequences removed with option
// -u at 0 (a backspace after a character drops itself and that character,
// and raw_from/raw_to are filled); the raw bytes themselves when neither
// changes anything.
// The raw line last prepared, and in a GB set which of its bytes begin a
// character (worked out once a match needs it).
const char *prepared_raw = nullptr;
std::size_t prepared_raw_len = 0;
std::vector<unsigned char> char_starts;
bool char_starts_known = false;

void prepare_line(const char *raw, std::size_t len) {
    prepared_raw = raw;
    prepared_raw_len = len;
    char_starts_known = false;
    bool backspaces = options.backspace_mode == 0 && std::memchr(raw, '\b', len) != nullptr;
    // Folding letters beyond ASCII may change the length of a character.
    bool refold = fold_mode != 0 && fold_utf8;
    mapped = backspaces || refold;
    if (fold_mode == 0 && !backspaces) {
        line_text = raw;
        line_text_len = std::strlen(raw);
        return;
    }
    prepared.resize(len + 1);
    if (mapped) {
        raw_from.resize(len + 1);
        raw_to.resize(len + 1);
    }
    std::size_t out = 0;
    int taken_over = -1; // raw start of a character just removed by a backspace
    for (std::size_t r = 0; r < len; r++) {
        unsigned char c = static_cast<unsigned char>(raw[r]);
        if (refold && c >= 0x80) {
            const auto *u = reinterpret_cast<const unsigned char *>(raw);
            int code = 0;
            int n = utf8_decode(u + r, static_cast<int>(len - r), &code);
            unsigned char folded[UTF8_FOLD_MAX];
            int m = n > 0 ? utf8_fold(code, folded) : 0;
            if (m > 0) {
                std::size_t need = out + static_cast<std::size_t>(m) + (len - r) + 1;
                if (need > prepared.size()) {
                    prepared.resize(need);
                    raw_from.resize(need);
                    raw_to.resize(need);
                }
                for (int k = 0; k < m; k++) {
                    prepared[out] = static_cast<char>(folded[k]);
                    raw_from[out] = taken_over >= 0 ? taken_over : static_cast<int>(r);
                    raw_to[out] = static_cast<int>(r) + n;
                    out++;
                }
                taken_over = -1;
                r += static_cast<std::size_t>(n) - 1;
                continue;
            }
        }
        if (fold_mode != 0)
            c = fold_byte(c);
        if (backspaces && c == '\b' && out > 0) {
            out--;
            taken_over = raw_from[out];
            continue;
        }
        prepared[out] = static_cast<char>(c);
        if (mapped) {
            raw_from[out] = taken_over >= 0 ? taken_over : static_cast<int>(r);
            raw_to[out] = static_cast<int>(r) + 1;
        }
        taken_over = -1;
        out++;
    }
    prepared[out] = '\0';
    line_text = prepared.data();
    line_text_len = std::strlen(line_text);
}

// Marks the bytes of the prepared raw line that begin a character of the
// GB set in use, reading it from its start as line formation does.
void find_char_starts() {
    const auto *b = reinterpret_cast<const unsigned char *>(prepared_raw);
    std::size_t n = prepared_raw_len;
    char_starts.assign(n + 1, 0);
    for (std::size_t i = 0; i < n;) {
        char_starts[i] = 1;
        std::size_t len = 1;
        while (i + len < n && len < GB_MAX_BYTES && !gb_complete(b + i, static_cast<int>(len)) &&
               gb_continues(b + i, static_cast<int>(len), b[i + len], charset_gb))
            len++;
        if (len == 1 || !gb_complete(b + i, static_cast<int>(len)) ||
            gb_code_point(b + i, static_cast<int>(len)) == 0)
            len = 1; // a byte of no character stands alone
        i += len;
    }
    char_starts[n] = 1;
    char_starts_known = true;
}

FilePos raw_start_of(regoff_t k);

// regexec over the prepared line from offset from (a place inside it is no
// line start); in a GB set a match that begins inside a character (on the
// second byte of one, whose bytes from 0x40 up look like ASCII) is passed
// over for the next. 0 when a match was found, in *m.
int line_regexec(regoff_t from, regmatch_t *m) {
    auto text_len = static_cast<regoff_t>(line_text_len);
    for (;;) {
        m->rm_so = from;
        m->rm_eo = text_len;
        int eflags = REG_STARTEND | (from > 0 || line_not_bol ? REG_NOTBOL : 0) |
                     (line_not_eol ? REG_NOTEOL : 0);
        if (regexec(search_regex, line_text, 1, m, eflags) != 0)
            return 1;
        if (charset_gb == GB_NONE || prepared_raw == nullptr)
            return 0;
        if (!char_starts_known)
            find_char_starts();
        auto raw = static_cast<std::size_t>(raw_start_of(m->rm_so));
        if (raw > prepared_raw_len || char_starts[raw])
            return 0;
        from = m->rm_so + 1;
        if (from > text_len)
            return 1;
    }
}

// The last match of the prepared line that is not empty, the first being
// `first` (first itself when every match is empty).
regmatch_t last_match(regmatch_t first) {
    auto text_len = static_cast<regoff_t>(line_text_len);
    regmatch_t last = first;
    regmatch_t m = first;
    for (;;) {
        if (m.rm_eo > m.rm_so)
            last = m;
        regoff_t next = m.rm_eo > m.rm_so ? m.rm_eo : m.rm_eo + 1;
        if (next > text_len || line_regexec(next, &m) != 0)
            return last;
    }
}

FilePos raw_start_of(regoff_t k) {
    return mapped ? raw_from[static_cast<std::size_t>(k)] : k;
}

FilePos raw_end_of(regoff_t k) {
    return mapped ? raw_to[static_cast<std::size_t>(k)] : k + 1;
}

// Records the matches of the prepared line that begins at line_pos that lie
// in the record span, the first being `first`: later matches are looked for
// from the end of the previous one (one byte further after an empty match)
// without that place counting as the start of the line.
void record_matches(FilePos line_pos, regmatch_t first) {
    auto text_len = static_cast<regoff_t>(line_text_len);
    regmatch_t m = first;
    for (;;) {
        if (m.rm_eo > m.rm_so) {
            FilePos start = line_pos + raw_start_of(m.rm_so);
            FilePos end = line_pos + raw_end_of(m.rm_eo - 1);
            if (record_to != NO_POS && start >= record_to)
                break;
            if (end > record_from)
                highlight_insert(start, end);
        }
        regoff_t next = m.rm_eo > m.rm_so ? m.rm_eo : m.rm_eo + 1;
        if (next > text_len)
            break;
        if (line_regexec(next, &m) != 0)
            break;
    }
}

// 1 when a line begins at pos (pos is 0 or follows a newline).
int line_begins_at(FilePos pos) {
    if (pos == 0)
        return 1;
    if (pos < 0 || cache_seek(pos - 1) != 0)
        return 0;
    return cache_next_char() == '\n' ? 1 : 0;
}

// The window scan's description of the current pattern, or none when the
// line-by-line search must read every line.
const Prefilter *current_prefilter(int flags, FilePos to) {
    static Prefilter pf;
    if (!window_scan_allowed || window_scan_blocked || (flags & (FIND_COLLECT | FIND_INVERTED)) ||
        to != NO_POS)
        return nullptr;
    pf.filter = filter;
    pf.line_regex = line_regex;
    pf.literal = literal_text;
    pf.literal_len = literal_len;
    if (pf.literal_len == 0 && pf.line_regex == nullptr && pf.filter == nullptr)
        return nullptr;
    pf.fold = fold_mode != 0;
    pf.backspaces = options.backspace_mode == 0;
    pf.high_bytes = fold_mode != 0 && fold_utf8;
    return &pf;
}

// A search over [start, end) that records the matches of every line, from
// record_start on; returns where the covered span ends afterwards (NO_POS:
// the end of the input), or `end` unchanged when it was interrupted
// (*interrupted set).
FilePos collect_range(FilePos start, FilePos end, FilePos record_start, int *interrupted) {
    *interrupted = 0;
    // Of an input that may still grow (a pipe), only what it has delivered:
    // the margins must never wait for more.
    FilePos ready = cache_ready_end();
    if (ready != NO_POS && (end == NO_POS || end > ready))
        end = ready;
    if (end != NO_POS && end <= start)
        return end;
    FilePos stop = NO_POS;
    record_from = record_start;
    record_to = end;
    int r = search_lines(start, end, FIND_FORWARD | FIND_COLLECT, 0, nullptr, &stop);
    record_from = 0;
    record_to = NO_POS;
    if (r < 0) {
        *interrupted = 1;
        return end;
    }
    // The matches of a line that goes on past the end were recorded only up
    // to the end: the span ends there.
    FilePos length = cache_length();
    if (stop == NO_POS && (end == NO_POS || (length != NO_POS && length <= end)))
        return NO_POS;
    return end;
}

// Where a collection of the matches near pos begins: the start of the line
// holding pos, so that it never tests the tail of a line as a line; in a
// line longer than LONG_COLLECT, COLLECT_CONTEXT bytes before pos (its
// matches are looked for from there, as a part of the line that does not
// begin it, and are those of the whole line from there on except where the
// context before would have joined them otherwise). pos itself when the
// input cannot be read there.
FilePos line_start_before(FilePos pos) {
    if (pos <= 0)
        return 0;
    FilePos start = whole_line_start_within(pos, LONG_COLLECT);
    if (start != NO_POS)
        return start;
    if (stop_pending())
        return pos;
    return pos > COLLECT_CONTEXT ? pos - COLLECT_CONTEXT : 0;
}

// The form patterns take in the current file's set.
PatternForm form_now() {
    if (charset_is_utf8)
        return PatternForm::utf8;
    if (!terminal_utf8)
        return PatternForm::as_typed;
    return charset_gb == GB_GB18030 ? PatternForm::gb18030 : PatternForm::gb_pairs;
}

// 1 when the typed text holds an upper-case letter: of ASCII, and in the
// "utf-8" set any other too.
bool has_upper(const char *text, PatternForm form) {
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    int n = static_cast<int>(std::strlen(text));
    for (int i = 0; i < n; i++) {
        if (is_upper_byte(t[i]))
            return true;
        int code = 0;
        int len = form == PatternForm::utf8 && t[i] >= 0x80 ? utf8_decode(t + i, n - i, &code) : 0;
        if (len > 0) {
            if (utf8_is_upper(code))
                return true;
            i += len - 1;
        }
    }
    return false;
}

// The typed text in the bytes of form, in a copy the caller frees: GB
// characters whose second byte is special in a pattern get a backslash
// before it. None when the text has no such form.
char *pattern_in_form(const char *text, PatternForm form) {
    if (form != PatternForm::gb_pairs && form != PatternForm::gb18030)
        return xstrdup(text);
    int n = static_cast<int>(std::strlen(text));
    // A GB character takes at most as many bytes as its UTF-8 form, and one
    // escape more.
    int room = 2 * n + 1;
    char *gb = static_cast<char *>(xcalloc(room, 1));
    int kind = form == PatternForm::gb18030 ? GB_GB18030 : GB_GBK;
    int len = utf8_to_gb(text, n, gb, room, kind);
    if (len < 0) {
        std::free(gb);
        return nullptr;
    }
    char *escaped = static_cast<char *>(xcalloc(2 * len + 1, 1));
    int out = 0;
    for (int i = 0; i < len; i++) {
        auto c = static_cast<unsigned char>(gb[i]);
        escaped[out++] = gb[i];
        if (c < 0x80 || i + 1 >= len)
            continue;
        auto second = static_cast<unsigned char>(gb[i + 1]);
        if (second == '\\' || second == '[' || second == '^' || second == '*' || second == '.')
            escaped[out++] = '\\';
        escaped[out++] = gb[++i];
        // The rest of a four-byte character: digits and a byte from 0x81.
        if (i + 2 < len && second >= '0' && second <= '9') {
            escaped[out++] = gb[++i];
            escaped[out++] = gb[++i];
        }
    }
    std::free(gb);
    return escaped;
}

// Folds the non-ASCII letters of a pattern of the "utf-8" set, in place when
// they fit, as prepare_line folds those of the line; a copy the caller frees.
char *fold_utf8_pattern(char *text) {
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    int n = static_cast<int>(std::strlen(text));
    char *folded = static_cast<char *>(xcalloc(n * UTF8_FOLD_MAX + 1, 1));
    int out = 0;
    for (int i = 0; i < n; i++) {
        int code = 0;
        int len = t[i] >= 0x80 ? utf8_decode(t + i, n - i, &code) : 0;
        unsigned char f[UTF8_FOLD_MAX];
        int m = len > 0 ? utf8_fold(code, f) : 0;
        if (m == 0) {
            folded[out++] = text[i];
            continue;
        }
        std::memcpy(folded + out, f, static_cast<std::size_t>(m));
        out += m;
        i += len - 1;
    }
    std::free(text);
    return folded;
}

// Compiles the typed text in form: as match_compile, and 3 when the text has
// no form in the current file's set.
int compile_in_form(const char *text, PatternForm form) {
    // regcomp reads characters as the locale says.
    charset_locale_ready();
    bool upper = has_upper(text, form);
    int folding = !upper ? options.ignore_case : (options.ignore_case == 2 ? 2 : 0);
    // The command line keeps what was typed; conversion and folding work on
    // a copy.
    char *copy = pattern_in_form(text, form);
    if (copy == nullptr)
        return 3;
    // (Without an upper-case letter typed, only the second bytes of GB
    // characters can be folded.)
    if (folding != 0)
        for (char *t = copy; *t != '\0'; t++)
            *t = static_cast<char>(fold_byte(static_cast<unsigned char>(*t)));
    if (form == PatternForm::utf8 && folding != 0)
        copy = fold_utf8_pattern(copy);
    if (pattern_too_costly(copy)) {
        std::free(copy);
        return 2;
    }
    auto *compiled = static_cast<regex_t *>(xcalloc(1, sizeof(regex_t)));
    if (regcomp(compiled, copy, 0) != 0) {
        std::free(compiled);
        std::free(copy);
        return 1;
    }
    free_regex(search_regex);
    free_regex(line_regex);
    search_regex = compiled;
    line_regex = nullptr;
    if (pattern_fits_windows(copy)) {
        line_regex = static_cast<regex_t *>(xcalloc(1, sizeof(regex_t)));
        if (regcomp(line_regex, copy, REG_NEWLINE) != 0) {
            std::free(line_regex);
            line_regex = nullptr;
        }
    }
    line_filter_free(filter);
    filter = line_filter_compile(copy);
    literal_len = pattern_literal(copy, literal_text, LITERAL_ROOM);
    // The window scan folds ASCII letters only.
    fold_utf8 = form == PatternForm::utf8;
    window_scan_blocked = false;
    for (const char *t = copy; folding != 0 && fold_utf8 && *t != '\0'; t++)
        window_scan_blocked = window_scan_blocked || static_cast<unsigned char>(*t) >= 0x80;
    std::free(copy);
    pattern_has_upper = upper;
    fold_mode = folding;
    compiled_form = form;
    pattern_unformed = false;
    return 0;
}

// Compiles the typed pattern again when the current file's set takes
// another form of it; where it has none, nothing matches.
void refresh_pattern() {
    if (typed_pattern == nullptr || form_now() == compiled_form)
        return;
    PatternForm form = form_now();
    if (compile_in_form(typed_pattern, form) != 0) {
        forget_compiled();
        compiled_form = form;
        pattern_unformed = true;
    }
}

} // namespace

int match_compile(const char *text) {
    int r = compile_in_form(text, form_now());
    if (r == 0 && text != typed_pattern) {
        char *copy = xstrdup(text);
        std::free(typed_pattern);
        typed_pattern = copy;
    }
    return r;
}

int match_has_pattern() {
    return search_regex != nullptr || pattern_unformed ? 1 : 0;
}

int match_pattern_has_upper() {
    return pattern_has_upper ? 1 : 0;
}

void match_release() {
    forget_compiled();
    pattern_has_upper = false;
    std::free(typed_pattern);
    typed_pattern = nullptr;
    pattern_unformed = false;
}

void match_set_fold_mode(int mode) {
    fold_mode = mode;
}

int match_fold_mode() {
    return fold_mode;
}

void match_use_window_scan(int on) {
    window_scan_allowed = on;
}

FilePos search_found_match() {
    return found_match;
}

namespace {

int search_whole_lines(FilePos from, FilePos to, int flags, int count, FilePos *found_ref,
                       FilePos *stop_ref) {
    const bool forward = (flags & FIND_FORWARD) != 0;
    // Lines are counted only from a line start: a search that begins inside
    // a line counts from the first line start after it.
    int at_line_start = forward ? line_begins_at(from) : from > 0 && line_begins_at(from);
    // Collecting matches near the screen adds no checkpoints: the lines read
    // for display keep the line numbers there already.
    const bool number_lines = options.line_numbers != 0 && !(flags & FIND_COLLECT);
    long long line = number_lines && at_line_start ? line_number_at(from) : 0;
    bool numbering_tried = at_line_start != 0;
    FilePos last_checkpoint = from;
    FilePos pos = from;
    // Backward from inside a line: the part before from is read first.
    bool ends_inside = false;
    if (!forward && from > 0 && !at_line_start && cache_seek(from) == 0)
        ends_inside = cache_next_char() != END_OF_INPUT;
    const Prefilter *pf = current_prefilter(flags, to);
    prefilter_forget();
    // Parallel scans a search may start (each after a candidate turned down).
    int parallel_left = PARALLEL_SCANS;
    for (;;) {
        if (stop_pending())
            return -1;
        if (to != NO_POS && (forward ? pos >= to : pos <= to)) {
            if (stop_ref != nullptr)
                *stop_ref = pos;
            return count;
        }
        // A long way through a regular file is first scanned on every core,
        // to the line the window scan would stop at.
        if (pf != nullptr && at_line_start && parallel_left > 0) {
            FilePos found = NO_POS;
            long long parts = 0;
            int r = parallel_scan(pf, pos, forward, &found, &parts);
            if (r < 0)
                return -1;
            if (r == 0) {
                parallel_left = 0;
            } else {
                parallel_left--;
                if (found != pos) {
                    pos = found;
                    if (line > 0) {
                        line = forward ? line + parts : line - parts;
                        if (line < 1)
                            line = 0;
                    }
                    if (options.line_numbers != 0 && line > 0 && pos > 0) {
                        add_line_checkpoint(static_cast<int>(line), pos);
                        last_checkpoint = pos;
                    }
                    prefilter_forget();
                    continue;
                }
            }
        }
        // The window scan starts at line starts only (going backward, at one
        // that follows a newline).
        if (pf != nullptr && at_line_start) {
            long long lines = 0;
            FilePos skipped = forward ? prefilter_skip_forward(pf, pos, &lines)
                                      : prefilter_skip_backward(pf, pos, &lines);
            if (skipped != pos) {
                pos = skipped;
                if (line > 0) {
                    line += lines;
                    if (line < 1)
                        line = 0;
                }
                if (options.line_numbers != 0 && line > 0 &&
                    (pos - last_checkpoint > CHECKPOINT_STEP ||
                     last_checkpoint - pos > CHECKPOINT_STEP)) {
                    add_line_checkpoint(static_cast<int>(line), pos);
                    last_checkpoint = pos;
                }
                continue;
            }
        }
        const char *raw = nullptr;
        std::size_t len = 0;
        FilePos line_pos;
        FilePos next;
        // A line read from inside a file line does not begin it; going
        // backward, the first one read may end before the file line's end.
        line_not_bol = forward && !at_line_start;
        line_not_eol = !forward && pos == from && ends_inside;
        if (forward && (flags & FIND_COLLECT) && to != NO_POS) {
            // Collecting: no further than the end asked for and some context.
            line_not_bol = !line_begins_at(pos);
            bool cut = false;
            auto most = static_cast<std::size_t>((to > pos ? to - pos : 0) + COLLECT_CONTEXT);
            next = read_line_forward_upto(pos, most, &raw, &len, &cut);
            line_not_eol = cut;
            line_pos = pos;
        } else if (forward) {
            next = read_whole_line_forward(pos, &raw, &len);
            line_pos = pos;
        } else {
            next = read_whole_line_backward(pos, &raw, &len);
            line_pos = next;
        }
        if (next == NO_POS) {
            // Also a read broken off by an interrupt: the loop's test says which.
            if (stop_pending())
                return -1;
            if (stop_ref != nullptr)
                *stop_ref = NO_POS;
            return count;
        }
        // A line counts as the raw line parts the line numbers count it as.
        long long parts = line_parts_of(len);
        if (forward) {
            if (line > 0)
                line += parts;
            // A newline ended the line (the end of the input is no line start).
            at_line_start = next == line_pos + static_cast<FilePos>(len) + 1;
        } else {
            if (line > 0)
                line = line - parts < 1 ? 0 : line - parts;
            // A line start that follows a newline (the earliest byte a pipe
            // still holds need not).
            at_line_start = line_begins_at(next);
        }
        if (options.line_numbers != 0 && line > 0 && at_line_start &&
            (next - last_checkpoint > CHECKPOINT_STEP ||
             last_checkpoint - next > CHECKPOINT_STEP)) {
            add_line_checkpoint(static_cast<int>(line), next);
            last_checkpoint = next;
        }
        prepare_line(raw, len);
        if (!numbering_tried && number_lines && at_line_start) {
            // After the line is prepared: counting moves the cache.
            numbering_tried = true;
            line = line_number_at(next);
            last_checkpoint = next;
        }
        pos = next;
        regmatch_t m;
        bool matched = false;
        if (pf == nullptr || len < FILTER_LONG_LINE ||
            prefilter_line_may_match(pf, line_text, line_text_len))
            matched = line_regexec(0, &m) == 0;
        bool qualifies = matched != ((flags & FIND_INVERTED) != 0);
        if (!qualifies)
            continue;
        if (flags & FIND_COLLECT) {
            if (matched)
                record_matches(line_pos, m);
            continue;
        }
        if (--count > 0)
            continue;
        if (options.highlight_mode == 1) {
            clear_highlights();
            if (matched)
                record_matches(line_pos, m);
        }
        // Going forward the line's first match is shown, going backward its
        // last (of those not empty), so that a long line's matches are met
        // in order either way.
        if (matched && !forward)
            m = last_match(m);
        found_match = matched ? line_pos + raw_start_of(m.rm_so) : line_pos;
        if (found_ref != nullptr)
            *found_ref = line_pos;
        return 0;
    }
}

} // namespace

int search_lines(FilePos from, FilePos to, int flags, int count, FilePos *found_ref,
                 FilePos *stop_ref) {
    refresh_pattern();
    if (search_regex == nullptr)
        return count;
    int r = search_whole_lines(from, to, flags, count, found_ref, stop_ref);
    whole_lines_trim();
    if (prepared.size() > FILTER_LONG_LINE * 16) {
        std::vector<char>().swap(prepared);
        std::vector<int>().swap(raw_from);
        std::vector<int>().swap(raw_to);
    }
    line_text = nullptr;
    return r;
}

void collect_matches(FilePos from, FilePos to) {
    if (search_regex == nullptr || from == NO_POS)
        return;
    int interrupted = 0;
    FilePos wanted_end = to == NO_POS ? NO_POS : to + COLLECT_MARGIN;
    bool touches = covered_start != NO_POS && (to == NO_POS || covered_start <= to) &&
                   (covered_end == NO_POS || covered_end >= from);
    if (touches) {
        bool end_covered = covered_end == NO_POS || (to != NO_POS && covered_end > to);
        FilePos new_end = end_covered ? covered_end : wanted_end;
        if (from < covered_start) {
            FilePos start = line_start_before(from - COLLECT_MARGIN);
            FilePos span_end = new_end != NO_POS ? new_end : cache_length();
            if (span_end == NO_POS || span_end - start <= COVER_LIMIT) {
                FilePos upto = end_covered ? covered_start : new_end;
                FilePos reached = collect_range(start, upto, from - COLLECT_MARGIN, &interrupted);
                if (!interrupted) {
                    covered_start = start;
                    if (!end_covered)
                        covered_end = reached;
                }
                return;
            }
        } else if (end_covered) {
            return;
        } else if (new_end == NO_POS || new_end - covered_start <= COVER_LIMIT) {
            FilePos start = line_start_before(covered_end - COLLECT_UNIT);
            FilePos reached =
                collect_range(start, new_end, covered_end - COLLECT_UNIT, &interrupted);
            if (!interrupted)
                covered_end = reached;
            return;
        }
    }
    // Covered afresh: what the list held is dropped.
    clear_highlights();
    FilePos start = line_start_before(from);
    FilePos reached = collect_range(start, wanted_end, from, &interrupted);
    if (!interrupted) {
        covered_start = start;
        covered_end = reached;
    }
}
