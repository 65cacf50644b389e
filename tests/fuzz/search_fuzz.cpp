// fuzz-links: zvorn_core zvorn_re2_filter
// Searches arbitrary file bytes for arbitrary patterns, forward or
// backward, for the n-th matching (or, with "!", non-matching) line, with
// -i at 0, 1 or 2, -u at 0, 1 or 2 and small or full-size windows of the
// window scan, and checks the line found (or the count still missing) against
// a plain reference: the lines of the text, whole however long, each
// prepared as the search prepares it (upper case folded when the pattern's
// folding says so, backspace sequences removed with -u at 0), copied with a
// NUL after it and tested with regexec. The window scan (the literal, the
// line filter, and now and then the scan shared out among threads) and,
// when asked, the line-by-line search must both give the reference's result, and the
// first byte of the match found. With -n on, the line-number checkpoints a
// search leaves must give the line number of the line found that counting
// afresh gives.
//
// The input is a file, or a pipe that holds all of it. Input: six bytes of
// settings (see below), the pattern, a NUL, then the text: its first
// `piece` bytes repeated `reps` times, then the rest, so that long lines and
// windows of many kilobytes are reachable.
#include "fuzz_input.h"
#include "linked_filter.h"
#include "terminal/keyboard.h"

#include "commands/option_commands.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/raw_lines.h"
#include "search/line_numbers.h"
#include "search/match.h"
#include "search/parallel_count.h"
#include "search/parallel_scan.h"
#include "search/pattern_cost.h"
#include "search/scan.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <string>
#include <unistd.h>

namespace {

// Lines up to 64 KB. Under the sanitizers every regexec call reads its whole
// string first, so a line with a match at every byte searched backward costs
// the square of its length: 128 KB took 32 s, past the run's time limit.
constexpr std::size_t MAX_TEXT = 64 * 1024;
constexpr std::size_t MAX_PATTERN = 64;
const int window_limits[] = {SCAN_WINDOW_SIZE, 2048, 2500, 4096, 5000, 8192, 12000, 33333};

// What the reference search found: 0 and the line's start, or the count
// still missing.
struct Result {
    int missing;
    FilePos found;
    FilePos match; // the first byte of the first match, NO_POS when not known
};

bool upper(unsigned char c) {
    return c < 0x80 && std::isupper(c);
}

unsigned char fold(unsigned char c) {
    return upper(c) ? static_cast<unsigned char>(std::tolower(c)) : c;
}

// The line text as the search tests it.
std::string prepared(const std::string &raw, bool folded, int u) {
    std::string out;
    for (unsigned char c : raw) {
        if (folded)
            c = fold(c);
        if (u == 0 && c == '\b' && !out.empty()) {
            out.pop_back(); // the backspace and the character before it go
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

Result reference(const std::string &text, const regex_t *re, bool folded, int u, bool forward,
                 bool inverted, FilePos from, int count) {
    const auto end = static_cast<FilePos>(text.size());
    FilePos pos = from;
    for (;;) {
        FilePos line_start, line_end, next;
        if (forward) {
            if (pos >= end)
                return {count, NO_POS, NO_POS};
            // Up to a newline, however far.
            line_start = pos;
            line_end = pos;
            while (line_end < end && text[line_end] != '\n')
                line_end++;
            next = line_end < end ? line_end + 1 : line_end;
        } else {
            if (pos <= 0)
                return {count, NO_POS, NO_POS};
            // Back to a newline; a newline just before pos ends the line.
            line_end = text[pos - 1] == '\n' ? pos - 1 : pos;
            line_start = line_end;
            while (line_start > 0 && text[line_start - 1] != '\n')
                line_start--;
            next = line_start;
        }
        std::string raw = text.substr(line_start, line_end - line_start);
        std::string line = prepared(raw, folded, u);
        // A part of a file line read from inside it does not begin it
        // (forward), or does not end it (backward, the first part read).
        int eflags = 0;
        if (forward && line_start > 0 && text[line_start - 1] != '\n')
            eflags |= REG_NOTBOL;
        if (!forward && line_end == pos && pos < end && text[pos - 1] != '\n')
            eflags |= REG_NOTEOL;
        const auto len = static_cast<regoff_t>(std::strlen(line.c_str()));
        regmatch_t m;
        m.rm_so = 0;
        m.rm_eo = len;
        bool matched = regexec(re, line.c_str(), 1, &m, eflags | REG_STARTEND) == 0;
        pos = next;
        if (matched != inverted && --count == 0) {
            // Backward, the line's last match that is not empty is the one
            // shown.
            if (matched && !forward) {
                regmatch_t k = m;
                for (;;) {
                    if (k.rm_eo > k.rm_so)
                        m = k;
                    regoff_t after = k.rm_eo > k.rm_so ? k.rm_eo : k.rm_eo + 1;
                    if (after > len)
                        break;
                    k.rm_so = after;
                    k.rm_eo = len;
                    if (regexec(re, line.c_str(), 1, &k, eflags | REG_STARTEND | REG_NOTBOL) != 0)
                        break;
                }
            }
            // Where the match begins, when the text tested kept the raw
            // line's offsets.
            FilePos match = NO_POS;
            if (!matched)
                match = line_start;
            else if (u != 0 || raw.find('\b') == std::string::npos)
                match = line_start + m.rm_so;
            return {0, line_start, match};
        }
    }
}

[[noreturn]] void fail(const char *what, long long got, long long want) {
    std::fprintf(stderr, "search_fuzz: %s: got %lld, expected %lld\n", what, got, want);
    std::abort();
}

// Patterns whose matching takes exponential time in the C library
// (back-references) or whose compiling takes much memory (large repeat
// counts) are left out: they say nothing about the search.
bool usable_pattern(const std::string &p) {
    if (p.size() > MAX_PATTERN)
        return false;
    for (std::size_t i = 0; i + 1 < p.size(); i++) {
        if (p[i] == '\\' && p[i + 1] >= '1' && p[i + 1] <= '9')
            return false;
        if (i + 2 < p.size() && std::isdigit(static_cast<unsigned char>(p[i])) &&
            std::isdigit(static_cast<unsigned char>(p[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(p[i + 2])))
            return false;
    }
    return true;
}

// Runs the search and checks it against want: the line found, where its
// match begins, and with -n on the line number of the line found, which the
// checkpoints the search left must give as counting afresh does.
void check_search(FilePos from, int flags, int count, const Result &want, const char *way,
                  const std::string &text) {
    const bool line_start =
        want.found <= 0 || (want.found != NO_POS && text[want.found - 1] == '\n');
    forget_line_numbers();
    FilePos found = NO_POS;
    int r = search_lines(from, NO_POS, flags, count, &found, nullptr);
    if (r != want.missing) {
        std::fprintf(stderr, "search_fuzz: %s search from %lld\n", way,
                     static_cast<long long>(from));
        fail("count missing", r, want.missing);
    }
    if (r == 0 && found != want.found) {
        std::fprintf(stderr, "search_fuzz: %s search from %lld\n", way,
                     static_cast<long long>(from));
        fail("line found", found, want.found);
    }
    if (r == 0 && want.match != NO_POS && search_found_match() != want.match) {
        std::fprintf(stderr, "search_fuzz: %s search from %lld\n", way,
                     static_cast<long long>(from));
        fail("match found", search_found_match(), want.match);
    }
    // (Inside a long line the number of a place depends on where counting
    // began: its parts are counted from the line's start going forward and
    // from its end going backward. A line start's number does not.)
    if (r == 0 && options.line_numbers != 0 && line_start) {
        int after = line_number_at(found);
        forget_line_numbers();
        int fresh = line_number_at(found);
        if (after != fresh) {
            std::fprintf(stderr, "search_fuzz: %s search from %lld, line at %lld\n", way,
                         static_cast<long long>(from), static_cast<long long>(found));
            fail("line number after the search", after, fresh);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    use_linked_filter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 7)
        return 0;
    const int how = data[0];
    const bool forward = how & 1;
    const bool inverted = (how >> 1) & 1;
    const int i_value = ((how >> 2) & 3) % 3;
    const int u_value = ((how >> 4) & 3) % 3;
    const int n_value = (how >> 6) & 1;
    const bool exact_too = (how >> 7) & 1;
    const int count = 1 + (data[1] & 3);
    const int limit = window_limits[(data[1] >> 2) & 7];
    const int start_kind = (data[1] >> 5) & 3;
    const bool pipe_input = (data[1] >> 7) & 1;
    const unsigned selector = data[2] | (static_cast<unsigned>(data[3]) << 8);
    // Mostly a few repetitions; from 224 on, up to a hundred thousand.
    const std::size_t big = data[4] >= 224 ? static_cast<std::size_t>(data[4] - 224) : 0;
    const std::size_t reps = data[4] < 224 ? 1 + data[4] % 4 : 1 + big * big * 100;
    std::size_t piece = data[5];

    const char *rest = reinterpret_cast<const char *>(data + 6);
    const std::size_t rest_len = size - 6;
    const void *nul = std::memchr(rest, '\0', rest_len);
    if (nul == nullptr)
        return 0;
    std::string pattern(rest, static_cast<const char *>(nul));
    if (!usable_pattern(pattern))
        return 0;
    const char *body = static_cast<const char *>(nul) + 1;
    std::size_t body_len = rest_len - pattern.size() - 1;
    if (piece > body_len)
        piece = body_len;
    std::string text;
    for (std::size_t i = 0; i < reps && piece > 0 && text.size() + piece <= MAX_TEXT; i++)
        text.append(body, piece);
    text.append(body + piece,
                std::min(body_len - piece, MAX_TEXT - std::min(MAX_TEXT, text.size())));

    // The settings, and the reference's own compiled pattern.
    set_option_defaults();
    options.ignore_case = i_value;
    options.backspace_mode = u_value;
    options.line_numbers = n_value;
    bool has_upper = false;
    for (unsigned char c : pattern)
        has_upper = has_upper || upper(c);
    const int fold_mode = !has_upper ? options.ignore_case : (options.ignore_case == 2 ? 2 : 0);
    std::string compiled = pattern;
    if (options.ignore_case == 2)
        for (char &c : compiled)
            c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    // A pattern too costly to compile is refused before regcomp sees it.
    const int refused = match_compile(pattern.c_str());
    if (refused == 2) {
        if (!pattern_too_costly(compiled.c_str()))
            fail("pattern refused as too costly", refused, 0);
        return 0;
    }
    regex_t re;
    const bool compiles = regcomp(&re, compiled.c_str(), 0) == 0;
    if ((refused == 0) != compiles) {
        if (compiles)
            regfree(&re);
        fail("pattern compiles", !compiles, compiles);
    }
    if (!compiles)
        return 0;
    if (match_fold_mode() != fold_mode)
        fail("fold mode", match_fold_mode(), fold_mode);

    int pipe_fd = attach_fuzz_input(text, pipe_input, "search_fuzz input");
    if (pipe_fd == -2) {
        regfree(&re);
        match_release();
        return 0;
    }
    pending_signals = 0;
    scan_set_window_limit(limit);
    // Now and then the scans and counts over the file shared out among
    // threads, on ranges of a few kilobytes.
    const bool shared_out = ((data[2] ^ data[3]) & 1) != 0;
    parallel_scan_settings(shared_out ? 4096 : 0, shared_out ? 2 + (data[2] >> 1) % 3 : 0);
    parallel_count_settings(shared_out ? 4096 : 0, shared_out ? 3 : 0);

    // The start: an end of the text, a line start, or any place.
    const auto end = static_cast<FilePos>(text.size());
    FilePos from = forward ? 0 : end;
    if (start_kind == 1 || start_kind == 2) {
        from = static_cast<FilePos>(selector % (text.size() + 1));
        if (start_kind == 1)
            while (from > 0 && text[from - 1] != '\n')
                from--;
    }
    const int flags = (forward ? FIND_FORWARD : FIND_BACKWARD) | (inverted ? FIND_INVERTED : 0);
    const Result want = reference(text, &re, fold_mode != 0, options.backspace_mode, forward,
                                  inverted, from, count);

    match_use_window_scan(1);
    check_search(from, flags, count, want, "fast", text);
    if (exact_too) {
        match_use_window_scan(0);
        check_search(from, flags, count, want, "exact", text);
        match_use_window_scan(1);
    }

    regfree(&re);
    match_release();
    scan_set_window_limit(SCAN_WINDOW_SIZE);
    parallel_scan_settings(0, 0);
    parallel_count_settings(0, 0);
    cache_detach();
    if (pipe_fd >= 0)
        close(pipe_fd);
    file_list_remove(current_file);
    current_file = nullptr;
    set_option_defaults();
    return 0;
}
