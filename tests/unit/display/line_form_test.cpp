// Line formation on small screens: overstrike, backspace modes, carriage
// returns, tabs, the line-number column, double-byte pairs at the row's end,
// units wider than a row, automatic margins, cookie columns, the
// past-the-end forms, and the raw line readers over a real input.
#include "display/line_form.h"
#include "input/raw_lines.h"

#include "charset/charset.h"
#include "commands/option_commands.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "search/line_numbers.h"
#include "terminal/tty.h"

#include "unit/line_input.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using line_input::run;
using line_input::TempInput;

namespace {

// One formed line read back: its bytes, one attribute letter per byte
// (n normal, u underline, b bold, k blink, i invisible, s standout), how
// many bytes were taken before the first refusal, and where the next row
// begins.
struct Formed {
    std::string text;
    std::string attrs;
    int taken = 0;
    FilePos next = NO_POS;
    int columns = 0;
};

Formed read_back() {
    Formed f;
    static const char letters[] = "nubkis";
    for (int i = 0;; i++) {
        int attr = -1;
        int b = formed_char_at(i, &attr);
        if (b == 0)
            break;
        f.text += static_cast<char>(b);
        f.attrs += (attr >= 0 && attr <= ATTR_STANDOUT) ? letters[attr] : '?';
    }
    return f;
}

// Forms bytes (the byte at index i has position start + i) until one is
// refused; the line is finished as complete when every byte was taken.
Formed form(const std::string &bytes, bool complete = true, FilePos start = 0) {
    start_formed_line(start);
    int n = static_cast<int>(bytes.size());
    int i = 0;
    while (i < n && offer_byte(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]),
                               start + i) == 0)
        i++;
    FilePos next = i < n ? next_row_position() : NO_POS;
    int columns = formed_line_columns();
    end_formed_line(i < n || !complete ? RowEnd::line_continues : RowEnd::line_complete);
    Formed f = read_back();
    f.taken = i;
    f.next = next;
    f.columns = columns;
    return f;
}

void set_cookies(int width) {
    for (int &w : cookie_width)
        w = width;
}

class LineForm : public testing::Test {
  protected:
    void SetUp() override {
        line_input::reset_line_forming();
        forget_line_numbers();
    }
};

TEST_F(LineForm, OverstrikeAndBackspaceModes) {
    struct Case {
        int u;
        std::string in, text, attrs;
        int columns;
    } cases[] = {
        {0, "a\ba", "a\n", "bn", 1},
        {0, "_\ba", "a\n", "un", 1},
        {0, "a\b_", "a\n", "un", 1},
        {0, "a\bb", "b\n", "nn", 1},
        {0, "x_\bay", "xay\n", "nunn", 3},
        {0, "\bab", "ab\n", "nnn", 2},    // nothing to overstrike at the start
        {0, "a\b\x01", "^A\n", "ssn", 2}, // a control byte after a backspace
        {1, "a\bb", "a\bb\n", "nnnn", 1}, // sent to the terminal: -1 column
        {2, "a\bb", "a^Hb\n", "nssnn", 4},
        {3, "a\bb", "ab\n", "nnn", 2}, // any other value ignores it
    };
    for (const Case &c : cases) {
        options.backspace_mode = c.u;
        Formed f = form(c.in);
        EXPECT_EQ(f.text, c.text) << c.u << " " << c.in;
        EXPECT_EQ(f.attrs, c.attrs) << c.u << " " << c.in;
        EXPECT_EQ(f.columns, c.columns) << c.u << " " << c.in;
    }
}

TEST_F(LineForm, CarriageReturns) {
    struct Case {
        int u;
        std::string in;
        bool complete;
        std::string text;
    } cases[] = {
        {0, "abc\r", true, "abc\n"},   // CR-LF: the CR is dropped
        {0, "ab\rc", true, "ab^Mc\n"}, // a lone CR in its printable form
        {0, "ab\r", false, "ab^M\n"},  // the line goes on on the next row
        {1, "abc\r", true, "abc^M\n"}, // with -u 1 and 2 every CR is formed
        {2, "\r\r", true, "^M^M\n"},
    };
    for (const Case &c : cases) {
        options.backspace_mode = c.u;
        EXPECT_EQ(form(c.in, c.complete).text, c.text) << c.u << " " << c.in;
    }
    options.backspace_mode = 0;
    EXPECT_EQ(form("ab\rc").attrs, "nnssnn");

    // A held-back CR that does not fit starts the next row itself.
    Formed f = form(run(79, 'a') + "\rb");
    EXPECT_EQ(f.taken, 80);
    EXPECT_EQ(f.next, 79);
    EXPECT_EQ(f.text, run(79, 'a') + "\n");
}

TEST_F(LineForm, TabsAtSeveralColumns) {
    struct Case {
        int x;
        std::string in;
        int columns;
        int blanks;
    } cases[] = {
        {8, "abcde\t", 8, 3}, {8, "abcdefgh\t", 16, 8}, {8, "\t", 8, 8},
        {4, "a\t", 4, 3},     {3, "ab\t\t", 6, 4},      {0, "a\tb", 3, 1},
    };
    for (const Case &c : cases) {
        options.tab_stops = c.x;
        Formed f = form(c.in);
        EXPECT_EQ(f.columns, c.columns) << c.x << " " << c.in;
        EXPECT_EQ(static_cast<int>(std::count(f.text.begin(), f.text.end(), ' ')), c.blanks)
            << c.x << " " << c.in;
    }
    EXPECT_EQ(options.tab_stops, 1); // a tab stop of 0 became 1

    // A tab that would cross the row's end is refused whole.
    options.tab_stops = 8;
    term_cols = 20;
    Formed f = form(run(17, 'a') + "\tb");
    EXPECT_EQ(f.taken, 17);
    EXPECT_EQ(f.next, 17);
    EXPECT_EQ(f.text, run(17, 'a') + "\n");
}

TEST_F(LineForm, LineNumberColumn) {
    options.line_numbers = 2;
    add_line_checkpoint(12, 500);
    add_line_checkpoint(1234567, 900);
    EXPECT_EQ(form("ab", true, 500).text, "    12  ab\n");
    EXPECT_EQ(form("ab", true, 900).text, "1234567 ab\n");
    EXPECT_EQ(form("", true, 0).text, "     1  \n");
    options.tab_stops = 4;
    EXPECT_EQ(form("ab", true, 500).text, "    12  ab\n");
    options.tab_stops = 5;
    EXPECT_EQ(form("ab", true, 500).text, "    12    ab\n");
    options.tab_stops = 8;

    // A backspace at the start of the file line leaves the column alone.
    Formed f = form("\bab", true, 500);
    EXPECT_EQ(f.text, "    12  ab\n");
    EXPECT_EQ(f.columns, 10);

    // A huge tab stop: the padding stops at the row's end, and the first
    // byte of the file line is still taken, so the next row starts later.
    options.tab_stops = 100000;
    term_cols = 20;
    f = form("abc", true, 500);
    EXPECT_EQ(f.text, "    12" + run(14, ' ') + "\n");
    EXPECT_EQ(f.taken, 1);
    EXPECT_EQ(f.next, 501);
}

TEST_F(LineForm, DoubleBytePairsNeverSplit) {
    const std::string pair = "\xb0\xa1";
    // 79 + 2 exceeds 80: the lead byte is refused and the pair starts the next row.
    Formed f = form(run(79, 'a') + pair);
    EXPECT_EQ(f.taken, 79);
    EXPECT_EQ(f.next, 79);
    EXPECT_EQ(f.text, run(79, 'a') + "\n");
    f = form(run(78, 'a') + pair + "b");
    EXPECT_EQ(f.taken, 80);
    EXPECT_EQ(f.text, run(78, 'a') + pair + "\n");
    EXPECT_EQ(f.next, 80);

    // A lead byte that a control byte, a tab or a carriage return follows
    // stands alone: its binary form comes first, at its own place (the
    // "<E2><80><90>" of a UTF-8 hyphen).
    EXPECT_EQ(form("\xb0\x01" + pair).text, "<B0>^A" + pair + "\n");
    EXPECT_EQ(form("\xb0\t" + pair).text, "<B0>    " + pair + "\n");
    EXPECT_EQ(form("\xb0\rz").text, "<B0>^Mz\n");
    EXPECT_EQ(form("\xe2\x80\x90-").text, "<E2><80><90>-\n");
    // A lead byte whose file line ends before its partner is shown alone in
    // binary form, also before the carriage return of a CR-LF line end and
    // in a set where the byte is a letter ("caf\xe9" in latin1).
    f = form("a\xb0");
    EXPECT_EQ(f.text, "a<B0>\n");
    EXPECT_EQ(f.attrs, "nssssn");
    EXPECT_EQ(form("a\xb0\r").text, "a<B0>\n");
    line_input::use_charset("latin1");
    EXPECT_EQ(form("caf\xe9").text, "caf<E9>\n");
    line_input::use_charset("hanzi");
    // Where the binary form does not fit, the row ends before the byte and
    // the next row shows it.
    start_formed_line(0);
    for (int i = 0; i < 77; i++)
        ASSERT_EQ(offer_byte('a', i), 0);
    ASSERT_EQ(offer_byte(0xb0, 77), 0);
    EXPECT_EQ(end_formed_line(RowEnd::line_complete), 1);
    EXPECT_EQ(next_row_position(), 77);
    EXPECT_EQ(read_back().text, run(77, 'a') + "\n");
    EXPECT_EQ(form("\xb0", true, 77).text, "<B0>\n");

    // A lone lead byte whose binary form does not fit ends the row before
    // it; the next row shows it and what follows.
    struct Case {
        std::string in;
        int u;
        std::string next_row;
    } cases[] = {
        {run(78, 'a') + "\xb0\tz", 0, "<B0>    z\n"},
        {run(78, 'a') + "\xb0\rz", 0, "<B0>^Mz\n"},
        {run(77, 'a') + "\xb0\x01z", 0, "<B0>^Az\n"},
        {run(78, 'a') + "\xb0\rz", 1, "<B0>^Mz\n"},
    };
    for (const Case &c : cases) {
        options.backspace_mode = c.u;
        f = form(c.in);
        int lead = static_cast<int>(c.in.find('\xb0'));
        EXPECT_EQ(f.next, lead) << c.in.substr(static_cast<std::size_t>(lead));
        EXPECT_EQ(f.text, c.in.substr(0, static_cast<std::size_t>(lead)) + "\n");
        Formed g = form(c.in.substr(static_cast<std::size_t>(lead)), 1, lead);
        EXPECT_EQ(g.taken, 3) << c.in.substr(static_cast<std::size_t>(lead));
        EXPECT_EQ(g.text, c.next_row);
    }
}

TEST_F(LineForm, UnitsWiderThanAnEmptyRowAreClipped) {
    // A pair on a one-column screen is passed over, so the row after it
    // starts further on.
    term_cols = 1;
    Formed f = form("\xb0\xa1zy");
    EXPECT_EQ(f.taken, 3);
    EXPECT_EQ(f.next, 3);
    EXPECT_EQ(f.text, "z\n");

    // A tab wider than the row fills the row.
    term_cols = 4;
    options.tab_stops = 8;
    f = form("\tab");
    EXPECT_EQ(f.taken, 1);
    EXPECT_EQ(f.next, 1);
    EXPECT_EQ(f.text, "    \n");

    // A printable form wider than the row shows what fits.
    term_cols = 3;
    f = form("\x90z");
    EXPECT_EQ(f.taken, 1);
    EXPECT_EQ(f.next, 1);
    EXPECT_EQ(f.text, "<90\n");

    // The same units later in a row are refused and start the next one.
    term_cols = 4;
    f = form("a\t");
    EXPECT_EQ(f.taken, 1);
    EXPECT_EQ(f.next, 1);
}

TEST_F(LineForm, AutomaticMargins) {
    struct Case {
        int am, xn, r;
        int newline;
    } cases[] = {
        {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 0, 1},
    };
    for (const Case &c : cases) {
        auto_margin = c.am;
        newline_glitch = c.xn;
        options.caret_controls = c.r;
        std::string text = form(run(80, 'a')).text;
        EXPECT_EQ(text, run(80, 'a') + (c.newline ? "\n" : "")) << c.am << c.xn << c.r;
        // A shorter line always ends with a newline.
        EXPECT_EQ(form("abc").text, "abc\n");
    }
}

TEST_F(LineForm, ControlBytesAsTheyAreWithR0) {
    options.caret_controls = 0;
    Formed f = form(run(300, 'a'));
    EXPECT_EQ(f.taken, 300);
    EXPECT_EQ(f.text, run(300, 'a') + "\n");
    f = form("a\x01"
             "b");
    EXPECT_EQ(f.text, "a\x01"
                      "b\n");
    EXPECT_EQ(f.columns, 2);
    // Only the buffer splits such a line.
    f = form(run(2000, 'a'));
    EXPECT_EQ(f.taken, LINE_STORE_LIMIT);
    EXPECT_EQ(f.next, LINE_STORE_LIMIT);
    EXPECT_EQ(static_cast<int>(f.text.size()), LINE_STORE_LIMIT + 1);
}

TEST_F(LineForm, CookieWidths) {
    set_cookies(1);
    // The blank before a printable form in standout gives its column to the
    // terminal's cookie, so the rest of the row does not move.
    Formed f = form("a \x01"
                    "b");
    EXPECT_EQ(f.text, "a ^Ab\n");
    EXPECT_EQ(f.attrs, "nissnn");
    EXPECT_EQ(f.columns, 6);
    // A blank right after it takes the off-cookie's column.
    f = form("\x01 b");
    EXPECT_EQ(f.attrs, "ssinn");
    EXPECT_EQ(f.columns, 5);
    // The form and both cookies must fit.
    term_cols = 5;
    f = form("ab\x01");
    EXPECT_EQ(f.taken, 2);
    term_cols = 6;
    f = form("ab\x01");
    EXPECT_EQ(f.taken, 3);
    // A backspace takes back the columns its byte was counted with.
    term_cols = 80;
    f = form("a\x01\bb");
    EXPECT_EQ(f.text, "a^b\n");
    EXPECT_EQ(f.columns, 5);
}

TEST_F(LineForm, PastTheEndForms) {
    form("abc");
    mark_past_eof();
    EXPECT_EQ(read_back().text, "~\n");
    options.tilde_after_eof = 0;
    EXPECT_EQ(read_back().text, "\n");
    int attr = -1;
    EXPECT_EQ(formed_char_at(5, &attr), 0);
    EXPECT_EQ(attr, ATTR_NORMAL);
    // The next line clears the mark.
    EXPECT_EQ(form("x").text, "x\n");
}

TEST_F(LineForm, RawLinesForward) {
    std::string a1023 = run(1023, 'a');
    std::string b1024 = run(1023, 'b') + "c";
    TempInput input(a1023 + "\n" + b1024 + "\n" + "tail");
    char *line = nullptr;
    EXPECT_EQ(read_raw_line_forward(0, &line), 1024);
    EXPECT_EQ(std::string(line), a1023);
    EXPECT_EQ(raw_line_length(), 1023);
    EXPECT_EQ(read_raw_line_forward(1024, &line), 1024 + 1023);
    EXPECT_EQ(std::string(line), run(1023, 'b'));
    EXPECT_EQ(read_raw_line_forward(2047, &line), 2049);
    EXPECT_EQ(std::string(line), "c");
    EXPECT_EQ(read_raw_line_forward(2049, &line), 2053);
    EXPECT_EQ(std::string(line), "tail");
    EXPECT_EQ(read_raw_line_forward(2053, nullptr), NO_POS);
    EXPECT_EQ(read_raw_line_forward(NO_POS, nullptr), NO_POS);
    EXPECT_EQ(read_raw_line_forward(99999, nullptr), NO_POS);
}

TEST_F(LineForm, RawLinesBackward) {
    std::string a1023 = run(1023, 'a');
    std::string b1024 = "c" + run(1023, 'b');
    char *line = nullptr;
    {
        TempInput input(a1023 + "\n" + b1024 + "\n" + "tail");
        // The last line has no newline: all of it is read.
        EXPECT_EQ(read_raw_line_backward(2053, &line), 2049);
        EXPECT_EQ(std::string(line), "tail");
        // 1024 bytes: the last 1023 first, then the byte left over.
        EXPECT_EQ(read_raw_line_backward(2049, &line), 1025);
        EXPECT_EQ(std::string(line), run(1023, 'b'));
        EXPECT_EQ(read_raw_line_backward(1025, &line), 1024);
        EXPECT_EQ(std::string(line), "c");
        // 1023 bytes: one line.
        EXPECT_EQ(read_raw_line_backward(1024, &line), 0);
        EXPECT_EQ(std::string(line), a1023);
        EXPECT_EQ(raw_line_length(), 1023);
        EXPECT_EQ(read_raw_line_backward(1, &line), 0);
        EXPECT_EQ(std::string(line), "a");
        EXPECT_EQ(read_raw_line_backward(0, nullptr), NO_POS);
        EXPECT_EQ(read_raw_line_backward(99999, nullptr), NO_POS);
    }

    // Blank lines are empty lines of their own.
    TempInput blanks("x\n\n\ny\n");
    EXPECT_EQ(read_raw_line_backward(6, &line), 4);
    EXPECT_EQ(std::string(line), "y");
    EXPECT_EQ(read_raw_line_backward(4, &line), 3);
    EXPECT_EQ(std::string(line), "");
    EXPECT_EQ(read_raw_line_backward(3, &line), 2);
    EXPECT_EQ(std::string(line), "");
    EXPECT_EQ(read_raw_line_backward(2, &line), 0);
    EXPECT_EQ(std::string(line), "x");
}

TEST_F(LineForm, RawLineBackwardStopsAtTheFirstByteAPipeHolds) {
    // One buffer and no automatic allocation: only the last block stays.
    options.buffer_count = 1;
    options.auto_buffers = 0;
    TempInput input(run(2548, 'x') + "\n", 1);
    ASSERT_EQ(cache_seek_end(), 0);
    ASSERT_EQ(cache_tell(), 2549);
    char *line = nullptr;
    EXPECT_EQ(read_raw_line_backward(2549, &line), 2048);
    EXPECT_EQ(raw_line_length(), 500);
    EXPECT_EQ(std::string(line), run(500, 'x'));
}

// The raw line readers as they read byte by byte through the cache, kept
// here as the reference that the block-scanning readers must match.
FilePos reference_forward(FilePos pos, std::string *line) {
    line->clear();
    if (pos == NO_POS || cache_seek(pos) != 0)
        return NO_POS;
    int c = cache_next_char();
    if (c == END_OF_INPUT)
        return NO_POS;
    while (c != '\n' && c != END_OF_INPUT) {
        if (static_cast<int>(line->size()) == RAW_LINE_MAX)
            return pos + RAW_LINE_MAX; // the byte just read begins the next part
        line->push_back(static_cast<char>(c));
        c = cache_next_char();
    }
    return cache_tell();
}

FilePos reference_backward(FilePos pos, std::string *line) {
    line->clear();
    if (pos <= 0 || cache_seek(pos) != 0)
        return NO_POS;
    int c = cache_prev_char();
    if (c == END_OF_INPUT)
        return NO_POS;
    FilePos last = pos;
    if (c == '\n')
        last = pos - 1;
    else
        line->insert(line->begin(), static_cast<char>(c));
    while (static_cast<int>(line->size()) < RAW_LINE_MAX) {
        c = cache_prev_char();
        if (c == END_OF_INPUT || c == '\n')
            break;
        line->insert(line->begin(), static_cast<char>(c));
    }
    return last - static_cast<FilePos>(line->size());
}

// What one raw read gave and left behind in the cache.
struct RawRead {
    FilePos result = NO_POS;
    std::string line;
    int length = 0;
    FilePos tell = NO_POS;
    std::vector<FilePos> ring;
    bool operator==(const RawRead &) const = default;
};

std::vector<FilePos> ring_blocks() {
    std::vector<FilePos> v(static_cast<std::size_t>(cache_ring_blocks(nullptr, 0)));
    cache_ring_blocks(v.data(), static_cast<int>(v.size()));
    return v;
}

// Lines of the lengths around the cut and the block size, CR-LF ends, blank
// lines and a last line without a newline, so that line ends fall on both
// sides of block boundaries.
std::string tricky_text() {
    std::string text;
    const int lengths[] = {0,    1,    1021, 1022, 1023, 1024, 1025, 5,
                           2046, 2047, 2048, 0,    3000, 77,   1023};
    char fill = 'a';
    for (int n : lengths) {
        text += run(n, fill);
        text += '\n';
        fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
    }
    for (int i = 0; i < 30; i++)
        text += "crlf " + std::to_string(i) + "\r\n";
    text += run(1500, 'q') + "\r\n" + run(1022, 'r') + "\r\n";
    text += run(2100, 't'); // no final newline
    return text;
}

enum class RawMode { Forward, Backward };

// Runs the reads at the given positions with the readers (or the
// reference) over a fresh input holding text.
std::vector<RawRead> raw_reads(const std::string &text, bool piped, bool reference,
                               const std::vector<std::pair<RawMode, FilePos>> &reads) {
    std::vector<RawRead> out;
    TempInput *input = piped ? new TempInput(text, 1) : new TempInput(text);
    for (const auto &[mode, pos] : reads) {
        RawRead r;
        if (reference) {
            r.result = mode == RawMode::Forward ? reference_forward(pos, &r.line)
                                                : reference_backward(pos, &r.line);
            r.length = static_cast<int>(r.line.size());
        } else {
            char *line = nullptr;
            r.result = mode == RawMode::Forward ? read_raw_line_forward(pos, &line)
                                                : read_raw_line_backward(pos, &line);
            r.length = raw_line_length();
            if (r.result != NO_POS) {
                EXPECT_NE(line, nullptr);
                r.line.assign(line, static_cast<std::size_t>(r.length));
                EXPECT_EQ(line[r.length], '\0');
            }
        }
        r.tell = cache_tell();
        r.ring = ring_blocks();
        out.push_back(r);
    }
    delete input;
    return out;
}

void expect_same_reads(const std::string &text, bool piped,
                       const std::vector<std::pair<RawMode, FilePos>> &reads) {
    std::vector<RawRead> want = raw_reads(text, piped, true, reads);
    std::vector<RawRead> got = raw_reads(text, piped, false, reads);
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); i++) {
        const char *mode = reads[i].first == RawMode::Forward ? "forward" : "backward";
        EXPECT_EQ(want[i].result, got[i].result) << mode << " at " << reads[i].second;
        EXPECT_TRUE(want[i].line == got[i].line) << mode << " at " << reads[i].second;
        EXPECT_EQ(want[i].length, got[i].length) << mode << " at " << reads[i].second;
        EXPECT_EQ(want[i].tell, got[i].tell) << mode << " at " << reads[i].second;
        EXPECT_EQ(want[i].ring, got[i].ring) << mode << " at " << reads[i].second;
    }
}

// Every position of the text, both ways, as a file with few and with the
// usual buffers and as a pipe: the readers give what the byte-by-byte
// reference gives, and leave the cache in the same state.
TEST_F(LineForm, RawReadersMatchTheByteByByteReference) {
    const std::string text = tricky_text();
    const FilePos len = static_cast<FilePos>(text.size());
    std::vector<std::pair<RawMode, FilePos>> reads;
    for (FilePos pos = -1; pos <= len + 1; pos++) {
        reads.emplace_back(RawMode::Forward, pos);
        reads.emplace_back(RawMode::Backward, pos);
    }
    reads.emplace_back(RawMode::Forward, NO_POS);
    // The chains a count follows: line after line from each end.
    {
        TempInput scratch(text);
        std::string line;
        for (FilePos pos = 0; pos != NO_POS; pos = reference_forward(pos, &line))
            reads.emplace_back(RawMode::Forward, pos);
        for (FilePos pos = len; pos != NO_POS && pos > 0; pos = reference_backward(pos, &line))
            reads.emplace_back(RawMode::Backward, pos);
    }
    for (int buffers : {2, 10}) {
        SCOPED_TRACE("file with " + std::to_string(buffers) + " buffers");
        options.buffer_count = buffers;
        expect_same_reads(text, false, reads);
    }
    options.buffer_count = 10;
    SCOPED_TRACE("pipe");
    expect_same_reads(text, true, reads);
}

// A pipe with -B off keeps only its last blocks: reads that reach back into
// what is gone stop at the first byte held, or cannot seek at all, in the
// same way for both.
TEST_F(LineForm, RawReadersMatchTheReferenceOnAPipeThatLostBlocks) {
    options.buffer_count = 3;
    options.auto_buffers = 0;
    const std::string text = tricky_text();
    const FilePos len = static_cast<FilePos>(text.size());
    std::vector<std::pair<RawMode, FilePos>> reads;
    for (FilePos pos = 0; pos <= len + 1; pos += 37) {
        reads.emplace_back(RawMode::Forward, pos);
        reads.emplace_back(RawMode::Backward, pos);
        reads.emplace_back(RawMode::Backward, pos + 1024);
        reads.emplace_back(RawMode::Forward, pos - 700);
    }
    reads.emplace_back(RawMode::Backward, len);
    reads.emplace_back(RawMode::Forward, 0);
    expect_same_reads(text, true, reads);
    // The reads do meet lost blocks: the start is gone by the end.
    std::vector<RawRead> got = raw_reads(text, true, false, reads);
    EXPECT_NE(got[got.size() - 2].result, NO_POS);
    EXPECT_EQ(got[got.size() - 1].result, NO_POS);
}

} // namespace
