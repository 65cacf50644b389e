// fuzz-links: zvorn_core zvorn_re2_filter
// Reads arbitrary file bytes, from a file or a pipe, as screen rows: forward
// from the start and then backward from many places, under the options that
// cut lines into rows (-S, -x, -u, -r, -R, -N, -s, cookie columns), a
// character set ("hanzi", "utf-8", "latin1", "gb18030") and a screen width,
// all chosen by the first bytes. Checked: reading forward always moves on
// and stays inside the input; reading backward from a row start gives the
// row before it, with the same bytes and attributes (with -N only the
// columns after the line number, which a line longer than a raw line part
// counts differently going backward); reading backward from a place inside
// a row gives the row that holds the byte before it. A second setting may
// then be read over the same input, so that rows remembered for the first
// cannot leak into it.
//
// Input: three bytes for each of the two settings (see Settings::from), a
// repetition count, the length of a piece, a byte of switches (its lowest
// bit asks for the second setting, the next for a pipe in place of a file,
// the next for a pattern, the text's first one to four bytes as the two
// bits after it say, whose matches are highlighted), then the text: the
// piece (the first bytes of the text) repeated that many times, then the
// rest. Repeating a short piece makes lines of many thousand rows, which
// backward reading takes from its memory of row starts rather than forming
// them from the line's start.
#include "fuzz_input.h"
#include "linked_filter.h"
#include "terminal/keyboard.h"

#include "charset/charset.h"
#include "commands/option_commands.h"
#include "display/line_form.h"
#include "display/line_read.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/raw_lines.h"
#include "search/highlight.h"
#include "search/line_numbers.h"
#include "search/match.h"
#include "terminal/tty.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The input is at most this long; shorter with line numbers, which are
// counted for every row, and with cookie columns, where a row read backward
// is found by forming the rows from the start of its file line.
constexpr std::size_t MAX_INPUT = 256 * 1024;
constexpr std::size_t MAX_NUMBERED_INPUT = 24 * 1024;
constexpr std::size_t MAX_COOKIE_INPUT = 2 * 1024;
// Rows read forward at most; places after the last one are not checked.
constexpr std::size_t MAX_ROWS = 1500;
constexpr int BACKWARD_JUMPS = 24;

const char *const charsets[] = {"hanzi", CHARSET_UTF8_NAME, "latin1", CHARSET_GB18030_NAME};

struct Settings {
    int cols, x, u, r, R, n, S, s, cookies;
    const char *charset;

    // Three bytes of settings.
    static Settings from(const std::uint8_t *b) {
        Settings st{};
        st.S = b[0] & 1;
        st.u = ((b[0] >> 1) & 3) % 3;
        st.r = (b[0] >> 3) & 1 ? 0 : 1;
        st.R = (b[0] >> 4) & 1;
        st.s = (b[0] >> 5) & 1;
        st.n = ((b[0] >> 6) & 3) == 3 ? 2 : 1;
        // Mostly narrow screens, where rows are many, now and then wide ones.
        st.cols = b[1] < 240 ? 1 + b[1] % 60 : 80 + (b[1] - 240) * 70;
        static const int tabs[] = {8, 1, 2, 3, 4, 5, 7, 8, 9, 16, 8, 100};
        st.x = tabs[(b[2] & 15) % 12];
        st.charset = charsets[(b[2] >> 4) & 3];
        st.cookies = (b[2] >> 6) == 3 ? 1 : 0;
        return st;
    }
    std::size_t input_cap() const {
        return cookies != 0 ? MAX_COOKIE_INPUT : n == 2 ? MAX_NUMBERED_INPUT : MAX_INPUT;
    }
    void apply() const {
        set_option_defaults();
        charset_select(charset_index(charset));
        set_binary_format(nullptr);
        term_cols = cols;
        auto_margin = 0;
        newline_glitch = 0;
        for (int &w : cookie_width)
            w = cookies;
        options.tab_stops = x;
        options.backspace_mode = u;
        options.caret_controls = r;
        options.pass_colours = R;
        options.line_numbers = n;
        options.chop_long_lines = S;
        options.squeeze_blank_lines = s;
    }
};

struct Row {
    std::string text;
    std::string attrs;
};

Row formed() {
    Row row;
    int attr = 0;
    for (int i = 0; i < LINE_BUF_SIZE; i++) {
        int b = formed_char_at(i, &attr);
        if (b == 0)
            break;
        row.text += static_cast<char>(b);
        row.attrs += static_cast<char>(attr);
    }
    return row;
}

// Where the columns after the line number begin in a row with -N.
std::size_t body_start(const std::string &text) {
    std::size_t i = text.find_first_not_of(' ');
    i = text.find_first_not_of("0123456789", i == std::string::npos ? 0 : i);
    i = text.find_first_not_of(' ', i == std::string::npos ? text.size() : i);
    return i == std::string::npos ? text.size() : i;
}

bool same_row(int n, const Row &a, const Row &b) {
    if (n != 2)
        return a.text == b.text && a.attrs == b.attrs;
    std::size_t i = body_start(a.text);
    std::size_t j = body_start(b.text);
    return a.text.compare(i, std::string::npos, b.text, j) == 0 &&
           a.attrs.compare(i, std::string::npos, b.attrs, j) == 0;
}

// A row's bytes and attributes in hex, for the report of a failure.
void show_row(const char *what, const Row &row) {
    std::fprintf(stderr, "%s:", what);
    for (std::size_t i = 0; i < row.text.size(); i++)
        std::fprintf(stderr, " %02x/%x", static_cast<unsigned char>(row.text[i]),
                     static_cast<unsigned char>(row.attrs[i]));
    std::fprintf(stderr, "\n");
}

[[noreturn]] void fail(const char *what, FilePos at, FilePos got, FilePos want) {
    std::fprintf(stderr, "rows_fuzz: %s at %lld: got %lld, expected %lld\n", what,
                 static_cast<long long>(at), static_cast<long long>(got),
                 static_cast<long long>(want));
    std::abort();
}

// A small generator of places, seeded by the input.
struct Places {
    std::uint64_t state;
    unsigned next(unsigned bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return bound == 0 ? 0 : static_cast<unsigned>(state % bound);
    }
};

// Checks one backward read from pos against the rows read forward: starts
// holds the row starts (the last one just after the last row read).
void check_backward(const Settings &st, const std::vector<FilePos> &starts,
                    const std::vector<Row> &rows, FilePos pos) {
    // The row that holds the byte before pos: the last row start before it.
    std::size_t lo = 0;
    std::size_t hi = starts.size() - 1;
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        if (starts[mid] < pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    FilePos got = read_line_backward(pos);
    if (got != starts[lo])
        fail("backward row start", pos, got, starts[lo]);
    if (starts[lo + 1] == pos && !same_row(st.n, formed(), rows[lo])) {
        show_row("backward", formed());
        show_row("forward", rows[lo]);
        fail("backward row contents", pos, got, starts[lo]);
    }
}

void read_and_check(const Settings &st, FilePos end, Places *places) {
    st.apply();
    std::vector<FilePos> starts = {0};
    std::vector<Row> rows;
    while (starts.back() < end && rows.size() < MAX_ROWS) {
        FilePos next = read_line_forward(starts.back());
        if (next <= starts.back() || next > end)
            fail("forward row end", starts.back(), next, end);
        rows.push_back(formed());
        starts.push_back(next);
    }
    if (rows.empty())
        return;
    // Backward from the last row read, row after row, as scrolling back.
    std::size_t last = starts.size() - 1;
    for (std::size_t i = last; i > 0 && last - i < 64; i--)
        check_backward(st, starts, rows, starts[i]);
    for (int jump = 0; jump < BACKWARD_JUMPS; jump++) {
        // A row start, and scrolling back a few rows from it; or, unless
        // blank lines are squeezed (a place inside a run of blank lines
        // stands for the whole run), any place.
        if (st.s || places->next(2) == 0) {
            std::size_t i = 1 + places->next(static_cast<unsigned>(last));
            unsigned back = places->next(6);
            for (; i > 0 && back > 0; i--, back--)
                check_backward(st, starts, rows, starts[i]);
        } else {
            FilePos pos =
                1 + static_cast<FilePos>(places->next(static_cast<unsigned>(starts[last])));
            check_backward(st, starts, rows, pos);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    use_linked_filter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 10)
        return 0;
    Settings first = Settings::from(data);
    Settings second = Settings::from(data + 3);
    bool two = (data[8] & 1) != 0; // otherwise the second setting is unused
    std::size_t cap = first.input_cap();
    if (two)
        cap = std::min(cap, second.input_cap());
    // Mostly a few repetitions; from 224 on, up to a hundred thousand.
    const std::size_t big = data[6] >= 224 ? static_cast<std::size_t>(data[6] - 224) : 0;
    const std::size_t reps = data[6] < 224 ? 1 + data[6] % 4 : 1 + big * big * 100;
    std::size_t piece = data[7];
    const std::uint8_t *body = data + 9;
    std::size_t body_len = size - 9;
    if (piece > body_len)
        piece = body_len;
    std::string text;
    for (std::size_t i = 0; i < reps && text.size() + piece <= cap && piece > 0; i++)
        text.append(reinterpret_cast<const char *>(body), piece);
    text.append(reinterpret_cast<const char *>(body + piece),
                std::min(body_len - piece, cap - std::min(cap, text.size())));
    if (text.empty())
        return 0;

    int pipe_fd = attach_fuzz_input(text, (data[8] & 2) != 0, "rows_fuzz input");
    if (pipe_fd == -2)
        return 0;
    pending_signals = 0;
    // The highlighted matches of a pattern made of the first bytes of the
    // text, collected as rows are read (option -g at 2), are part of what
    // the rows show. Only where no line is longer than a raw line part: the
    // parts of such a line are cut where the collection began, so its
    // matches may differ by the place they were collected from.
    bool short_lines = true;
    for (std::size_t at = 0, line = 0; at < text.size() && short_lines; at++) {
        line = text[at] == '\n' ? 0 : line + 1;
        short_lines = line <= static_cast<std::size_t>(RAW_LINE_MAX);
    }
    if ((data[8] & 4) != 0 && short_lines) {
        std::string pattern(reinterpret_cast<const char *>(body),
                            std::min(body_len, static_cast<std::size_t>(1 + ((data[8] >> 3) & 3))));
        if (pattern.find('\0') == std::string::npos)
            match_compile(pattern.c_str());
    }

    Places places{0x9e3779b97f4a7c15ULL ^ (static_cast<std::uint64_t>(data[0]) << 8) ^ size};
    auto end = static_cast<FilePos>(text.size());
    read_and_check(first, end, &places);
    if (two)
        read_and_check(second, end, &places);

    clear_highlights();
    match_release();
    cache_detach();
    if (pipe_fd >= 0)
        close(pipe_fd);
    file_list_remove(current_file);
    current_file = nullptr;
    Settings{80, 8, 0, 1, 0, 1, 0, 0, 0, "hanzi"}.apply(); // the defaults again
    return 0;
}
