// Reading screen lines forward and backward over a real input: folding,
// chopping, squeezing blank lines, double-byte pairs at segment boundaries,
// the end and the beginning of the input, interrupts, and the agreement of
// the backward boundaries with the forward ones.
#include "display/line_read.h"

#include "charset/charset.h"
#include "commands/option_commands.h"
#include "display/line_form.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "search/highlight.h"
#include "search/line_numbers.h"
#include "search/match.h"
#include "terminal/tty.h"

#include "terminal/keyboard.h"
#include "unit/line_input.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using line_input::run;
using line_input::TempInput;

namespace {

// The formed line as text, without attributes.
// Bytes as hex, for failure messages.
std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
        s += ' ';
    }
    return s;
}

std::string formed_text() {
    std::string s;
    int attr = 0;
    for (int i = 0;; i++) {
        int b = formed_char_at(i, &attr);
        if (b == 0)
            break;
        s += static_cast<char>(b);
    }
    return s;
}

// Reads the whole input forward from 0, then backward from every boundary
// found: each backward read must give the boundary before it.
void expect_backward_matches_forward(const std::string &content) {
    std::vector<FilePos> starts = {0};
    std::vector<std::string> texts;
    FilePos end = static_cast<FilePos>(content.size());
    while (starts.back() < end && starts.size() < 400) {
        FilePos next = read_line_forward(starts.back());
        ASSERT_GT(next, starts.back()) << "at " << starts.back() << " in " << hex(content);
        starts.push_back(next);
        texts.push_back(formed_text());
    }
    ASSERT_EQ(starts.back(), end) << hex(content);
    for (std::size_t i = starts.size() - 1; i > 0; i--) {
        FilePos back = read_line_backward(starts[i]);
        ASSERT_EQ(back, starts[i - 1]) << "from " << starts[i] << " in " << hex(content);
        ASSERT_EQ(formed_text(), texts[i - 1]) << "from " << starts[i] << " in " << hex(content);
    }
}

// Two formed rows are the same. A part of a file line longer than a raw
// line counts as a line of its own, from the line's start going forward and
// from its end going backward, so with line numbers shown (n at 2) the
// number in front of a row inside such a line depends on how it was counted:
// only the columns after the number column are compared then.
bool same_row_text(int n, const std::string &a, const std::string &b) {
    if (n != 2)
        return a == b;
    auto body = [](const std::string &row) {
        std::size_t i = row.find_first_not_of(' ');
        i = row.find_first_not_of("0123456789", i == std::string::npos ? 0 : i);
        i = row.find_first_not_of(' ', i == std::string::npos ? row.size() : i);
        return i == std::string::npos ? std::string() : row.substr(i);
    };
    return body(a) == body(b);
}

class LineRead : public testing::Test {
  protected:
    void SetUp() override {
        line_input::reset_line_forming();
        pending_signals = 0;
    }
    void TearDown() override { pending_signals = 0; }
};

TEST_F(LineRead, SqueezedBlankRuns) {
    TempInput input("A\n\n\n\nB\n");
    options.squeeze_blank_lines = 1;
    EXPECT_EQ(read_line_forward(0), 2);
    EXPECT_EQ(formed_text(), "A\n");
    EXPECT_EQ(read_line_forward(2), 5);
    EXPECT_EQ(formed_text(), "\n");
    EXPECT_EQ(read_line_forward(5), 7);
    EXPECT_EQ(formed_text(), "B\n");
    EXPECT_EQ(read_line_forward(7), NO_POS);
    EXPECT_EQ(formed_text(), "~\n");

    // Backward the run is shown at its first line too.
    EXPECT_EQ(read_line_backward(7), 5);
    EXPECT_EQ(formed_text(), "B\n");
    EXPECT_EQ(read_line_backward(5), 2);
    EXPECT_EQ(formed_text(), "\n");
    EXPECT_EQ(read_line_backward(2), 0);
    EXPECT_EQ(formed_text(), "A\n");
    // A top line inside the run (a jump) stands for the run.
    EXPECT_EQ(read_line_backward(4), 0);
    EXPECT_EQ(formed_text(), "A\n");
}

// Only whole blank lines are squeezed: an empty line or a lone carriage
// return before its newline. The line after a run is read as it stands, and
// backward reading gives the same lines.
TEST_F(LineRead, SqueezingKeepsTheLineAfterTheRun) {
    struct Case {
        std::string content;
        std::vector<FilePos> starts;
        std::vector<std::string> texts;
    } cases[] = {
        {"\n\n\rprogress\n", {0, 2, 12}, {"\n", "^Mprogress\n"}},
        {"a\n\n\n\r\rb\n", {0, 2, 4, 8}, {"a\n", "\n", "^M^Mb\n"}},
        {"a\r\n\r\n\r\nb\r\n", {0, 3, 7, 10}, {"a\n", "\n", "b\n"}},
        {"\r\n\n\r\r\n\n", {0, 3, 6, 7}, {"\n", "^M\n", "\n"}},
        // A carriage return with no newline after it ends no blank line.
        {"a\n\n\r", {0, 2, 3, 4}, {"a\n", "\n", "\n"}},
    };
    options.squeeze_blank_lines = 1;
    for (const Case &c : cases) {
        TempInput input(c.content);
        for (std::size_t i = 0; i + 1 < c.starts.size(); i++) {
            EXPECT_EQ(read_line_forward(c.starts[i]), c.starts[i + 1]) << hex(c.content) << i;
            EXPECT_EQ(formed_text(), c.texts[i]) << hex(c.content) << i;
        }
        for (std::size_t i = c.starts.size() - 1; i > 0; i--) {
            EXPECT_EQ(read_line_backward(c.starts[i]), c.starts[i - 1]) << hex(c.content) << i;
            EXPECT_EQ(formed_text(), c.texts[i - 1]) << hex(c.content) << i;
        }
    }
}

TEST_F(LineRead, BlankRunsWithoutSqueezing) {
    TempInput input("A\n\n\n\nB\n");
    struct Case {
        FilePos from, forward, backward;
    } cases[] = {{0, 2, NO_POS}, {2, 3, 0}, {3, 4, 2}, {4, 5, 3}, {5, 7, 4}, {7, NO_POS, 5}};
    for (const Case &c : cases) {
        EXPECT_EQ(read_line_forward(c.from), c.forward) << c.from;
        EXPECT_EQ(read_line_backward(c.from), c.backward) << c.from;
    }
}

TEST_F(LineRead, SqueezingBackwardFromTheEnd) {
    // The last line has no newline: looking at the byte at the end must not
    // move the reading back a byte.
    TempInput input("A\n\n\nB");
    options.squeeze_blank_lines = 1;
    EXPECT_EQ(read_line_backward(5), 4);
    EXPECT_EQ(formed_text(), "B\n");
    EXPECT_EQ(read_line_backward(4), 2);
    EXPECT_EQ(read_line_backward(2), 0);
}

TEST_F(LineRead, FoldedAndChoppedLines) {
    TempInput input(run(200, 'x') + "\n" + "next\n");
    FilePos forward[] = {0, 80, 160, 201, 206};
    for (int i = 0; i + 1 < 5; i++) {
        EXPECT_EQ(read_line_forward(forward[i]), forward[i + 1]) << forward[i];
        EXPECT_EQ(read_line_backward(forward[i + 1]), forward[i]) << forward[i + 1];
    }
    EXPECT_EQ(read_line_backward(160), 80);
    EXPECT_EQ(formed_text(), run(80, 'x') + "\n");
    EXPECT_EQ(read_line_backward(201), 160);
    EXPECT_EQ(formed_text(), run(40, 'x') + "\n");

    // Chopped: the last column shows that the line goes on.
    options.chop_long_lines = 1;
    EXPECT_EQ(read_line_forward(0), 201);
    EXPECT_EQ(formed_text(), run(79, 'x') + ">\n");
    EXPECT_EQ(read_line_backward(201), 0);
    EXPECT_EQ(formed_text(), run(79, 'x') + ">\n");
    EXPECT_EQ(read_line_forward(201), 206);
}

TEST_F(LineRead, BackwardFromAPlaceInsideALine) {
    // A jump to a byte offset may leave the top line starting mid-line: the
    // line above shows the bytes before it.
    TempInput input("abcdefgh\n");
    EXPECT_EQ(read_line_backward(4), 0);
    EXPECT_EQ(formed_text(), "abcd\n");
    term_cols = 3;
    EXPECT_EQ(read_line_backward(4), 3);
    EXPECT_EQ(formed_text(), "d\n");
    EXPECT_EQ(read_line_backward(3), 0);
    EXPECT_EQ(formed_text(), "abc\n");
}

TEST_F(LineRead, EndAndBeginningOfTheInput) {
    TempInput input("abc\ndef");
    EXPECT_EQ(read_line_forward(4), 7);
    EXPECT_EQ(formed_text(), "def\n");
    EXPECT_EQ(read_line_forward(7), NO_POS);
    EXPECT_EQ(formed_text(), "~\n");
    EXPECT_EQ(read_line_backward(7), 4);
    EXPECT_EQ(read_line_backward(0), NO_POS);
    EXPECT_EQ(formed_text(), "~\n");
    EXPECT_EQ(read_line_forward(NO_POS), NO_POS);
    EXPECT_EQ(read_line_forward(100), NO_POS);
    EXPECT_EQ(read_line_backward(100), NO_POS);
}

TEST_F(LineRead, InterruptsEndTheRead) {
    TempInput input(run(5000, 'x') + "\n");
    pending_signals = PENDING_INTERRUPT;
    EXPECT_EQ(read_line_backward(5001), NO_POS);
    EXPECT_EQ(formed_text(), "~\n");
    EXPECT_EQ(read_line_forward(0), NO_POS);
    pending_signals = PENDING_STOP;
    EXPECT_EQ(read_line_forward(0), NO_POS);
    pending_signals = PENDING_RESIZE; // only interrupt and stop end a read
    EXPECT_EQ(read_line_forward(0), 80);
}

TEST_F(LineRead, DoubleBytePairsAtSegmentBoundaries) {
    const std::string pair = "\xb0\xa1";
    // The pair that does not fit at column 79 begins the next row, both ways.
    TempInput input(run(79, 'a') + pair + run(10, 'b') + "\n");
    EXPECT_EQ(read_line_forward(0), 79);
    EXPECT_EQ(read_line_forward(79), 92);
    EXPECT_EQ(formed_text(), pair + run(10, 'b') + "\n");
    EXPECT_EQ(read_line_backward(92), 79);
    EXPECT_EQ(read_line_backward(79), 0);
}

TEST_F(LineRead, TabAfterALeadByte) {
    const std::string pair = "\xb0\xa1";
    // The lead byte at column 78 cannot pair with the tab after it: its
    // binary form does not fit, so the row ends before it and the next one
    // shows it, the tab and the rest.
    TempInput input(run(78, 'a') + "\xb0\t" + pair + run(8, 'c') + "\n");
    EXPECT_EQ(read_line_forward(0), 78);
    EXPECT_EQ(formed_text(), run(78, 'a') + "\n");
    EXPECT_EQ(read_line_forward(78), 91);
    EXPECT_EQ(formed_text(), "<B0>" + run(4, ' ') + pair + run(8, 'c') + "\n");
    EXPECT_EQ(read_line_backward(91), 78);
    EXPECT_EQ(read_line_backward(78), 0);
}

// Matches are collected only as far as a pipe has delivered, so that
// collecting never waits; the first row of a pipe is read before anything
// has arrived. Its matches are still highlighted, as when it is read again.
TEST_F(LineRead, RowsReadFromAPipeForTheFirstTimeShowTheirMatches) {
    TempInput input("say hello\nhello again\n", 0);
    ASSERT_EQ(match_compile("hello"), 0);
    auto attrs = []() {
        std::string a;
        int attr = 0;
        for (int i = 0; formed_char_at(i, &attr) != 0; i++)
            a += attr == ATTR_STANDOUT ? 's' : '.';
        return a;
    };
    EXPECT_EQ(read_line_forward(0), 10);
    EXPECT_EQ(attrs(), "....sssss.");
    EXPECT_EQ(read_line_forward(10), 22);
    EXPECT_EQ(attrs(), "sssss.......");
    EXPECT_EQ(read_line_backward(10), 0);
    EXPECT_EQ(attrs(), "....sssss.");
    clear_highlights();
    match_release();
}

TEST_F(LineRead, ReadingAlwaysMovesOnOnTinyScreens) {
    // Units wider than the row: a tab with a huge tab stop, pairs on a
    // one-column screen, the number column with a huge tab stop.
    struct Case {
        int cols, x, n;
        std::string content;
    } cases[] = {
        {4, 100, 1, "\tab\t\tcd\n"},
        {1, 8, 1, "\xb0\xa1\xb0\xa1x\n"},
        {10, 100000, 2, "abc\ndef\n"},
        {3, 8, 1, "\x01\x90\x91z\n"},
    };
    for (const Case &c : cases) {
        TempInput input(c.content);
        term_cols = c.cols;
        options.tab_stops = c.x;
        options.line_numbers = c.n;
        std::vector<FilePos> starts = {0};
        FilePos end = static_cast<FilePos>(c.content.size());
        while (starts.back() < end && starts.size() < 100) {
            FilePos next = read_line_forward(starts.back());
            ASSERT_GT(next, starts.back()) << c.cols << " at " << starts.back();
            starts.push_back(next);
        }
        EXPECT_EQ(starts.back(), end);
        for (std::size_t i = starts.size() - 1; i > 0; i--)
            EXPECT_EQ(read_line_backward(starts[i]), starts[i - 1])
                << c.cols << " at " << starts[i];
    }
}

// Random lines of the bytes that line formation treats specially: going
// forward from 0 and then backward from every boundary must give the same
// boundaries, in every combination of the options that shape rows.
TEST_F(LineRead, BackwardBoundariesMatchForwardOnes) {
    const unsigned char alphabet[] = {'a',  'b',  '_',  ' ',  '\t', '\b', '\r', '\n', 0x01,
                                      0x1b, 0x90, 0xb0, 0xa1, 0xc4, 0x7f, '\r', '\n'};
    std::mt19937 rng(12345);
    struct Config {
        int cols, u, r, x, n, S, cookies, s;
    } configs[] = {
        {7, 0, 1, 8, 1, 0, 0, 0}, {7, 1, 1, 3, 1, 0, 0, 0},   {7, 2, 1, 8, 1, 0, 1, 0},
        {5, 0, 1, 4, 2, 0, 0, 0}, {12, 0, 1, 8, 2, 0, 1, 0},  {3, 0, 1, 8, 1, 0, 0, 0},
        {2, 2, 1, 1, 1, 0, 0, 0}, {9, 0, 0, 8, 1, 0, 0, 0},   {6, 0, 1, 8, 1, 1, 0, 0},
        {1, 0, 1, 8, 1, 0, 0, 0}, {10, 0, 1, 30, 2, 0, 0, 0}, {7, 0, 1, 8, 1, 0, 0, 1},
        {5, 1, 1, 8, 2, 0, 0, 1}, {1, 1, 1, 8, 1, 0, 0, 1},   {6, 0, 1, 8, 1, 1, 0, 1},
        {4, 2, 1, 4, 1, 0, 1, 1},
    };
    for (const Config &cf : configs) {
        for (int trial = 0; trial < 50; trial++) {
            std::string content;
            int length = 1 + static_cast<int>(rng() % 120);
            for (int i = 0; i < length; i++)
                content += static_cast<char>(alphabet[rng() % sizeof alphabet]);
            TempInput input(content);
            set_option_defaults();
            term_cols = cf.cols;
            options.backspace_mode = cf.u;
            options.caret_controls = cf.r;
            options.tab_stops = cf.x;
            options.line_numbers = cf.n;
            options.chop_long_lines = cf.S;
            options.squeeze_blank_lines = cf.s;
            for (int &w : cookie_width)
                w = cf.cookies;
            expect_backward_matches_forward(content);
            if (HasFatalFailure()) {
                ADD_FAILURE() << "cols " << cf.cols << " u " << cf.u << " r " << cf.r << " x "
                              << cf.x << " n " << cf.n << " S " << cf.S << " s " << cf.s;
                return;
            }
        }
    }
}

// The same for UTF-8 text in the "utf-8" set and for colour sequences under
// -R: random lines of whole characters (wide, combining, full-width), pieces
// of characters, bytes of no sequence, colour sequences whole and cut short,
// and the bytes that line formation treats specially.
TEST_F(LineRead, BackwardBoundariesMatchForwardOnesWithUtf8AndColours) {
    const char *const tokens[] = {
        "a",
        "_",
        " ",
        "\t",
        "\b",
        "\r",
        "\n",
        "\x01",
        "\x1b",
        "\x1b[31m",
        "\x1b[1;32m",
        "\x1b[m",
        "\x1b[",
        "\x1b[4",
        "\x1b[2J",
        "\x1b[K",
        "\x1b[0K",
        "\xe4\xb8\xad",
        "\xf0\x9f\x98\x80",
        "\xcc\x81",
        "\xc3\xa9",
        "\xef\xbc\xa1",
        "\xe4\xb8",
        "\xf0\x9f",
        "\xff",
        "\x80",
        "\xc2\x9b",
        "\xb0\xa1",
        "\xe1\x84\x80", // U+1100, a leading consonant of Hangul, two columns
        "\xe1\x85\xa1", // U+1161, a conjoining vowel, no column
        "\xe1\x86\xa8", // U+11A8, a conjoining final consonant, no column
        "\xed\x9e\xb0", // U+D7B0, a conjoining vowel of the later block
    };
    std::mt19937 rng(54321);
    struct Config {
        int cols, u, x, n, S, R, utf8, cookies;
    } configs[] = {
        {7, 0, 8, 1, 0, 0, 1, 0}, {7, 0, 8, 1, 0, 1, 1, 0}, {5, 1, 3, 1, 0, 1, 1, 0},
        {4, 2, 8, 1, 0, 1, 1, 1}, {9, 0, 8, 2, 0, 1, 1, 0}, {6, 0, 8, 1, 1, 1, 1, 0},
        {2, 0, 1, 1, 0, 1, 1, 0}, {1, 0, 8, 1, 0, 1, 1, 0}, {3, 0, 8, 1, 0, 0, 1, 0},
        {7, 0, 8, 1, 0, 1, 0, 0}, {5, 0, 4, 1, 0, 1, 0, 1}, {8, 0, 8, 1, 1, 1, 0, 0},
    };
    for (const Config &cf : configs) {
        for (int trial = 0; trial < 50; trial++) {
            std::string content;
            int length = 1 + static_cast<int>(rng() % 60);
            for (int i = 0; i < length; i++)
                content += tokens[rng() % (sizeof tokens / sizeof tokens[0])];
            TempInput input(content);
            set_option_defaults();
            line_input::use_charset(cf.utf8 ? CHARSET_UTF8_NAME : "hanzi");
            term_cols = cf.cols;
            options.backspace_mode = cf.u;
            options.tab_stops = cf.x;
            options.line_numbers = cf.n;
            options.chop_long_lines = cf.S;
            options.pass_colours = cf.R;
            for (int &w : cookie_width)
                w = cf.cookies;
            expect_backward_matches_forward(content);
            if (HasFatalFailure()) {
                ADD_FAILURE() << "cols " << cf.cols << " u " << cf.u << " x " << cf.x << " n "
                              << cf.n << " S " << cf.S << " R " << cf.R << " utf8 " << cf.utf8;
                line_input::use_charset("hanzi");
                return;
            }
        }
    }
    line_input::use_charset("hanzi");
}

// Lines of several megabytes, mostly of plain text with the bytes that line
// formation treats specially scattered through them (rarely in one line,
// densely in another), read forward from 0 and then backward from every
// boundary and from random places in random order, in several settings one
// after the other on the same input: every backward read must give the row
// that the forward reading formed there, with the same text.
TEST_F(LineRead, LongLinesBackwardMatchForward) {
    const unsigned char special[] = {'\t', '\b', '\r', 0x01, 0x1b, 0x7f, 0xb0, 0xa1, 0xc4, '_'};
    std::mt19937 rng(4242);
    auto line = [&](std::size_t length, unsigned every) {
        std::string text;
        text.reserve(length + 1);
        while (text.size() < length) {
            if (rng() % every == 0) {
                unsigned kind = rng() % (sizeof special + 2);
                if (kind == sizeof special)
                    text += "\x1b[3" + std::to_string(rng() % 8) + "m"; // a colour under -R
                else if (kind == sizeof special + 1)
                    text += "\xe4\xb8\xad"; // a wide character in UTF-8
                else
                    text += static_cast<char>(special[kind]);
            } else
                text += static_cast<char>('!' + rng() % 94);
        }
        return text;
    };
    const std::string big = "short\n" + line(3 << 20, 3000) + "\n" + line(40000, 7) + "\n" +
                            line(2000, 1000) + "\n\n" + line(1 << 20, 500);
    // Line numbers make every row count lines, and control bytes sent as
    // they are make rows that are always formed: a smaller input will do.
    const std::string smaller = "x\n" + line(150000, 300) + "\n" + line(5000, 5);
    struct Config {
        int cols, u, r, x, n, R, utf8;
    } configs[] = {
        {80, 0, 1, 8, 1, 0, 0}, {13, 2, 1, 3, 1, 0, 0},   {80, 1, 1, 8, 1, 0, 0},
        {80, 0, 1, 8, 1, 1, 1}, {1100, 0, 1, 8, 1, 0, 0}, {80, 0, 0, 8, 1, 0, 0},
        {80, 0, 1, 8, 2, 0, 0}, {20, 0, 1, 8, 2, 0, 0},   {30, 0, 1, 8, 1, 1, 0},
    };
    std::unique_ptr<TempInput> input;
    const std::string *content = nullptr;
    for (const Config &cf : configs) {
        // The settings change from one to the next on the same input.
        const std::string *wanted = cf.n == 2 || cf.r == 0 ? &smaller : &big;
        if (wanted != content) {
            input.reset();
            input = std::make_unique<TempInput>(*wanted);
            content = wanted;
        }
        const FilePos end = static_cast<FilePos>(content->size());
        line_input::use_charset(cf.utf8 ? CHARSET_UTF8_NAME : "hanzi");
        term_cols = cf.cols;
        options.backspace_mode = cf.u;
        options.caret_controls = cf.r;
        options.tab_stops = cf.x;
        options.line_numbers = cf.n;
        options.pass_colours = cf.R;
        std::vector<FilePos> starts = {0};
        std::vector<std::string> texts;
        while (starts.back() < end) {
            FilePos next = read_line_forward(starts.back());
            ASSERT_GT(next, starts.back()) << "cols " << cf.cols;
            texts.push_back(formed_text());
            starts.push_back(next);
        }
        ASSERT_EQ(starts.back(), end);
        std::string where = "cols " + std::to_string(cf.cols) + " u " + std::to_string(cf.u) +
                            " r " + std::to_string(cf.r) + " n " + std::to_string(cf.n) + " R " +
                            std::to_string(cf.R) + " utf8 " + std::to_string(cf.utf8);
        for (std::size_t i = starts.size() - 1; i > 0; i--) {
            ASSERT_EQ(read_line_backward(starts[i]), starts[i - 1])
                << where << " from " << starts[i];
            ASSERT_TRUE(same_row_text(cf.n, formed_text(), texts[i - 1]))
                << where << " from " << starts[i];
        }
        // Random places: the row above a place that is no row start shows
        // the bytes before it, so it begins at the last row start before it.
        // They come in groups near one place, as a user moves about, so
        // that most of them fall in the line read last.
        FilePos centre = 0;
        for (int trial = 0; trial < 3000; trial++) {
            if (trial % 100 == 0)
                centre = static_cast<FilePos>(rng() % static_cast<unsigned>(end));
            FilePos p = centre - 20000 + static_cast<FilePos>(rng() % 40000);
            if (p < 1 || p > end)
                p = 1 + static_cast<FilePos>(rng() % static_cast<unsigned>(end));
            if (trial % 3 == 0) { // a row start
                auto at = std::lower_bound(starts.begin(), starts.end(), p);
                p = at == starts.begin() ? starts[1] : *at;
            }
            auto after = std::lower_bound(starts.begin(), starts.end(), p);
            std::size_t above = static_cast<std::size_t>(after - starts.begin()) - 1;
            ASSERT_EQ(read_line_backward(p), starts[above]) << where << " from " << p;
            if (*after == p) {
                ASSERT_TRUE(same_row_text(cf.n, formed_text(), texts[above]))
                    << where << " from " << p;
            }
        }
    }
    line_input::use_charset("hanzi");
}

} // namespace
