// Screen tests of scrolling and jumping: the real pager in a pseudo-terminal,
// keys typed, the screen read back. Files are made of numbered lines
// ("line 1", "line 2", ...) so that every row says where it came from.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

// What the text rows should show when line `top` of a file of `total`
// numbered lines is on the top row: the lines, then "~" past the end.
std::vector<std::string> expected_rows(int top, int total, int text_rows) {
    std::vector<std::string> rows;
    for (int r = 0; r < text_rows; r++) {
        int n = top + r;
        if (n < 1 || n > total)
            rows.push_back("~");
        else
            rows.push_back("line " + std::to_string(n));
    }
    return rows;
}

std::vector<std::string> text_rows(const Screen &s) {
    std::vector<std::string> rows;
    for (int r = 0; r < s.rows() - 1; r++)
        rows.push_back(s.row(r));
    return rows;
}

// The line number shown on a row, or 0 for any other row.
int line_on_row(const Screen &s, int r) {
    std::string text = s.row(r);
    if (text.rfind("line ", 0) != 0)
        return 0;
    return std::atoi(text.c_str() + 5);
}

class ScrollScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string long_file;  // 200 numbered lines
    std::string short_file; // 5 numbered lines

    void SetUp() override {
        long_file = dir.write("long.txt", numbered_lines(200));
        short_file = dir.write("short.txt", numbered_lines(5));
    }

    std::unique_ptr<Screen> start(std::vector<std::string> args, int rows = 24, int cols = 80) {
        return pager_screen::start_pager(args, "", rows, cols);
    }

    // Runs a shell command line in the terminal (for junk printed before the
    // pager starts).
    std::unique_ptr<Screen> start_shell(const std::string &command, int rows = 24) {
        ScreenOptions o;
        o.argv = {"/bin/sh", "-c", command};
        o.rows = rows;
        o.env.push_back({"ZVORN", ZVORN_BIN});
        return pager_screen::start_screen(o);
    }
};

TEST_F(ScrollScreen, FirstScreenOfALongFileAtSeveralSizes) {
    for (auto [rows, cols] :
         {std::pair{24, 80}, std::pair{10, 40}, std::pair{3, 20}, std::pair{2, 10}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        auto s = start({long_file}, rows, cols);
        EXPECT_EQ(text_rows(*s), expected_rows(1, 200, rows - 1)) << s->dump();
        EXPECT_EQ(s->raw_output().find("...skipping..."), std::string::npos);
        EXPECT_EQ(s->bell_count(), 0);
    }
}

// A file shorter than the screen scrolls in at the bottom and leaves what
// the terminal showed above it; the next move first repaints it at the top.
TEST_F(ScrollScreen, ShortFirstScreenLeavesRowsAboveUntilTheNextMove) {
    struct Case {
        const char *keys;
        bool rings; // the move itself meets the end or the beginning
    };
    for (Case c : {Case{"j", true}, Case{"k", true}, Case{" ", true}, Case{"r", false}}) {
        SCOPED_TRACE(c.keys);
        // -X keeps the terminal on its normal screen, so the junk stays.
        auto s = start_shell("i=1; while [ $i -le 30 ]; do echo junk$i; i=$((i+1)); done; "
                             "exec \"$ZVORN\" -X " +
                             short_file);
        for (int r = 0; r < 18; r++)
            EXPECT_EQ(s->row(r).rfind("junk", 0), 0u) << "row " << r << "\n" << s->dump();
        for (int r = 18; r < 23; r++)
            EXPECT_EQ(s->row(r), "line " + std::to_string(r - 17)) << s->dump();
        int bells = s->bell_count();
        s->type(c.keys);
        EXPECT_EQ(text_rows(*s), expected_rows(1, 5, 23)) << s->dump();
        EXPECT_EQ(s->bell_count() - bells, c.rings ? 1 : 0);
        // The table agrees with the terminal: one more forward line rings
        // and changes nothing.
        s->type("j");
        EXPECT_EQ(text_rows(*s), expected_rows(1, 5, 23)) << s->dump();
    }
}

TEST_F(ScrollScreen, ShortFirstScreenWithAFirstCommandIsPaintedAtOnce) {
    auto s = start_shell("i=1; while [ $i -le 30 ]; do echo junk$i; i=$((i+1)); done; "
                         "exec \"$ZVORN\" -X +g " +
                         short_file);
    EXPECT_EQ(text_rows(*s), expected_rows(1, 5, 23)) << s->dump();
}

TEST_F(ScrollScreen, LinesHalfScreensScreensAndWindowsWithCounts) {
    struct Step {
        const char *keys;
        int top; // line on the top row afterwards
    };
    // 24 rows: half screen 12, screen 23.
    const std::vector<Step> steps = {
        {"j", 2},    {"\r", 3},  {"\n", 4}, {"5j", 9},  {"k", 8},  {"3k", 5},  {"d", 17},
        {"u", 5},    {"4d", 9},  {"d", 13}, {"u", 9},   {"2u", 7}, {" ", 30},  {"b", 7},
        {"10 ", 17}, {"b", 1},   {"f", 24}, {"5b", 19}, {"z", 42}, {"7z", 49}, {"z", 56},
        {"w", 49},   {"3w", 46}, {"w", 43}, {"e", 44},  {"y", 43},
    };
    auto s = start({long_file});
    for (const Step &st : steps) {
        SCOPED_TRACE(st.keys);
        s->type(st.keys);
        EXPECT_EQ(text_rows(*s), expected_rows(st.top, 200, 23)) << s->dump();
    }
    EXPECT_EQ(s->bell_count(), 0);
}

// A move of a few lines scrolls: one line written at the bottom, or one line
// inserted at the top; the screen is not painted again.
TEST_F(ScrollScreen, ShortMovesScrollTheTerminal) {
    auto s = start({long_file});
    s->type("30j");
    s->type("j");
    EXPECT_EQ(s->raw_since_key().find("line 31"), std::string::npos);
    EXPECT_NE(s->raw_since_key().find("line 54"), std::string::npos);
    s->type("k");
    EXPECT_NE(s->raw_since_key().find("\x1b[H\x1bM"), std::string::npos)
        << harness::escape_bytes(s->raw_since_key());
    EXPECT_NE(s->raw_since_key().find("line 31"), std::string::npos);
    EXPECT_EQ(s->raw_since_key().find("line 40"), std::string::npos);
    EXPECT_EQ(text_rows(*s), expected_rows(31, 200, 23)) << s->dump();
}

TEST_F(ScrollScreen, BoundarySignalAtBothEnds) {
    auto s = start({"-q", short_file});
    s->type("k"); // with -q the bell is not rung at the beginning
    EXPECT_EQ(s->bell_count(), 0);
    auto t = start({long_file});
    t->type("k");
    EXPECT_EQ(t->bell_count(), 1);
    EXPECT_EQ(text_rows(*t), expected_rows(1, 200, 23));
    t->type("G");
    EXPECT_EQ(t->bell_count(), 1);
    t->type("j");
    EXPECT_EQ(t->bell_count(), 2);
    EXPECT_EQ(text_rows(*t), expected_rows(178, 200, 23)) << t->dump();
    t->type(" ");
    EXPECT_EQ(t->bell_count(), 3);
    t->type("G"); // already on its row
    EXPECT_EQ(t->bell_count(), 4);
    EXPECT_EQ(text_rows(*t), expected_rows(178, 200, 23)) << t->dump();
}

// Far moves with -c at 0 are painted afresh, and then "...skipping..." goes
// out before the new lines; never on the very first screen.
TEST_F(ScrollScreen, SkippingAheadWritesSkipping) {
    auto s = start({long_file});
    s->type("100g");
    EXPECT_NE(s->raw_since_key().find("...skipping...\r\nline 100"), std::string::npos)
        << harness::escape_bytes(s->raw_since_key());
    EXPECT_EQ(text_rows(*s), expected_rows(100, 200, 23)) << s->dump();
    s->type("j"); // a plain scroll writes nothing of the kind
    EXPECT_EQ(s->raw_since_key().find("...skipping..."), std::string::npos);
}

TEST_F(ScrollScreen, ForwardLimitOfOptionY) {
    struct Case {
        const char *keys;
        bool repaints;
    };
    for (Case c : {Case{"10j", false}, Case{"11j", true}, Case{"30j", true}, Case{"23j", false}}) {
        SCOPED_TRACE(c.keys);
        auto s = start({"-y10", long_file});
        s->type(c.keys);
        int n = std::atoi(c.keys);
        EXPECT_EQ(text_rows(*s), expected_rows(1 + n, 200, 23)) << s->dump();
        EXPECT_EQ(s->raw_since_key().find("...skipping...") != std::string::npos, c.repaints);
    }
}

TEST_F(ScrollScreen, BackwardLimitOfOptionH) {
    struct Case {
        const char *option;
        const char *keys;
        bool repaints;
    };
    for (Case c : {Case{"-h3", "3k", false}, Case{"-h3", "4k", true}, Case{"-h0", "k", true},
                   Case{"-c", "22k", false}, Case{"-c", "23k", true}, Case{"-h-1", "40k", false},
                   Case{"-h-1", "b", false}}) {
        SCOPED_TRACE(std::string(c.option) + " " + c.keys);
        auto s = start({c.option, long_file});
        s->type("100g");
        s->type(c.keys);
        int n = c.keys[0] == 'b' ? 23 : c.keys[0] == 'k' ? 1 : std::atoi(c.keys);
        EXPECT_EQ(text_rows(*s), expected_rows(100 - n, 200, 23)) << s->dump();
        std::string raw = s->raw_since_key();
        EXPECT_EQ(raw.find("\x1b[H\x1bM") == std::string::npos, c.repaints)
            << harness::escape_bytes(raw);
        // With -c at 0 a repaint paints the screen afresh from the bottom.
        if (std::string(c.option) != "-c") {
            EXPECT_EQ(raw.find("...skipping...") != std::string::npos, c.repaints);
        }
    }
}

// The three repaint styles land on the same rows.
TEST_F(ScrollScreen, RepaintStylesAgree) {
    for (const char *style : {"-c", "-C", "-+c"}) {
        SCOPED_TRACE(style);
        auto s = start({style, long_file});
        EXPECT_EQ(text_rows(*s), expected_rows(1, 200, 23)) << s->dump();
        struct Step {
            const char *keys;
            int top;
        };
        for (Step st :
             {Step{" ", 24}, Step{"j", 25}, Step{"b", 2}, Step{"120g", 120}, Step{"k", 119},
              Step{"5g", 5}, Step{"G", 178}, Step{"J", 179}, Step{"K", 178}, Step{"r", 178}}) {
            SCOPED_TRACE(st.keys);
            s->type(st.keys);
            EXPECT_EQ(text_rows(*s), expected_rows(st.top, 200, 23)) << s->dump();
        }
        if (std::string(style) == "-C") {
            s->type("60g");
            EXPECT_NE(s->raw_since_key().find("\x1b[H\x1b[2J"), std::string::npos)
                << harness::escape_bytes(s->raw_since_key());
        }
    }
}

TEST_F(ScrollScreen, TargetLineOfOptionJ) {
    struct Case {
        const char *option;
        int target_row; // 0-based row of the line jumped to
    };
    for (Case c : {Case{"-j1", 0}, Case{"-j5", 4}, Case{"-j12", 11}, Case{"-j-1", 22},
                   Case{"-j-5", 18}, Case{"-j30", 22}, Case{"-j-24", 0}, Case{"-j0", 0}}) {
        SCOPED_TRACE(c.option);
        auto s = start({c.option, long_file});
        s->type("100g");
        EXPECT_EQ(line_on_row(*s, c.target_row), 100) << s->dump();
        EXPECT_EQ(text_rows(*s), expected_rows(100 - c.target_row, 200, 23)) << s->dump();
        // Near the beginning the target row still holds its line, with
        // past-the-end rows above the first line.
        s->type("g");
        EXPECT_EQ(text_rows(*s), expected_rows(1 - c.target_row, 200, 23)) << s->dump();
        // From far below, and from a screen that overlaps.
        s->type("150g");
        EXPECT_EQ(line_on_row(*s, c.target_row), 150) << s->dump();
        s->type("160g");
        EXPECT_EQ(line_on_row(*s, c.target_row), 160) << s->dump();
        s->type("155g");
        EXPECT_EQ(line_on_row(*s, c.target_row), 155) << s->dump();
        s->type("40g");
        EXPECT_EQ(line_on_row(*s, c.target_row), 40) << s->dump();
    }
}

TEST_F(ScrollScreen, GotoLineEndPercentAndByte) {
    const std::string content = numbered_lines(200);
    // The line holding byte b, as a line number.
    auto line_of = [&](long b) {
        int n = 1;
        for (long i = 0; i < b; i++)
            if (content[i] == '\n')
                n++;
        return n;
    };
    auto s = start({long_file});
    struct Step {
        const char *keys;
        int top;
    };
    const long len = static_cast<long>(content.size());
    const std::vector<Step> steps = {
        {"G", 178},
        {"g", 1},
        {"30G", 30},
        {"<", 1},
        {"150g", 150},
        {"1g", 1},
        {"50p", line_of(len * 50 / 100)},
        {"p", 1},
        {"0p", 1},
        {"100p", 200},
        {"%", 1},
        {"25%", line_of(len * 25 / 100)},
        {"500P", line_of(500)},
        {"P", 1},
        {"1000P", line_of(1000)},
        {">", 178},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.keys);
        s->type(st.keys);
        EXPECT_EQ(text_rows(*s), expected_rows(st.top, 200, 23)) << s->dump();
    }
    EXPECT_FALSE(s->contains("Cannot")) << s->dump();
}

// Home and End: the keys as the terminal sends them in its current cursor
// mode, and every common variant typed as it comes, with and without the
// initialisation strings (which switch xterm's cursor keys to ESC O).
TEST_F(ScrollScreen, HomeAndEndKeys) {
    for (bool no_init : {false, true}) {
        SCOPED_TRACE(no_init ? "-X" : "init strings");
        auto s = start(no_init ? std::vector<std::string>{"-X", long_file}
                               : std::vector<std::string>{long_file});
        s->press(harness::Key::end);
        EXPECT_EQ(text_rows(*s), expected_rows(178, 200, 23)) << s->dump();
        s->press(harness::Key::home);
        EXPECT_EQ(text_rows(*s), expected_rows(1, 200, 23)) << s->dump();
        for (const char *end : {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}) {
            for (const char *home : {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}) {
                SCOPED_TRACE(::testing::PrintToString(std::string(end) + home));
                s->type(end);
                EXPECT_EQ(top_line(*s), 178) << s->dump();
                s->type(home);
                EXPECT_EQ(top_line(*s), 1) << s->dump();
            }
        }
        // A count goes to that line, as with g and G.
        s->type("40\x1b[H");
        EXPECT_EQ(top_line(*s), 40) << s->dump();
        EXPECT_EQ(s->bell_count(), 0);
    }
}

TEST_F(ScrollScreen, JumpFailuresAreReported) {
    auto s = start({long_file});
    s->type("500g");
    EXPECT_EQ(s->row(23).rfind("Cannot seek to line number 500", 0), 0u) << s->dump();
    s->type("\r");
    EXPECT_EQ(text_rows(*s), expected_rows(1, 200, 23)) << s->dump();
    s->type("999999P");
    EXPECT_EQ(s->row(23).rfind("Cannot seek to that file position", 0), 0u) << s->dump();
}

TEST_F(ScrollScreen, PercentOfAnEmptyInput) {
    std::string empty = dir.write("empty.txt", "");
    for (const char *keys : {"p", "50p", "100p", "G", "g"}) {
        SCOPED_TRACE(keys);
        auto s = start({empty});
        s->type(keys);
        EXPECT_FALSE(s->contains("Cannot")) << s->dump();
        EXPECT_EQ(text_rows(*s), expected_rows(1, 0, 23)) << s->dump();
    }
}

TEST_F(ScrollScreen, PercentOfAPipeFindsItsLength) {
    ScreenOptions o;
    o.argv = {ZVORN_BIN};
    o.input = harness::stdin_bytes(numbered_lines(200));
    Screen s(o);
    s.wait_idle();
    s.type("50p");
    const std::string content = numbered_lines(200);
    int n = 1;
    for (size_t i = 0; i < content.size() / 2; i++)
        if (content[i] == '\n')
            n++;
    EXPECT_EQ(text_rows(s), expected_rows(n, 200, 23)) << s.dump();
}

// With the early blocks of a pipe gone, line 1 is out of reach: the view goes
// to the first byte still held.
TEST_F(ScrollScreen, BeginningOfAPipeThatIsGone) {
    ScreenOptions o;
    o.argv = {ZVORN_BIN, "-B", "-b1"};
    o.input = harness::stdin_bytes(numbered_lines(5000));
    Screen s(o);
    s.wait_idle();
    s.type("G");
    EXPECT_EQ(line_on_row(s, 22), 5000) << s.dump();
    s.type("g");
    EXPECT_TRUE(s.contains("Cannot seek to beginning of file")) << s.dump();
    s.type("\r");
    EXPECT_GT(line_on_row(s, 1), 1) << s.dump();
}

TEST_F(ScrollScreen, QuitAtEndOfFile) {
    std::string second = dir.write("second.txt", "second file\n");
    {
        // -e: the move after the end was reached leaves.
        auto s = start({"-e", long_file});
        s->type("G");
        EXPECT_TRUE(s->running());
        s->type_nowait(" ");
        EXPECT_EQ(s->wait_exit().exit_code, 0);
    }
    {
        auto s = start({"-e", short_file});
        EXPECT_TRUE(s->running());
        s->type_nowait("j");
        EXPECT_EQ(s->wait_exit().exit_code, 0);
    }
    {
        // -e with a next file: it is opened instead.
        auto s = start({"-e", short_file, second});
        s->type(" ");
        EXPECT_EQ(s->row(0), "second file") << s->dump();
        s->type_nowait(" ");
        EXPECT_EQ(s->wait_exit().exit_code, 0);
    }
    {
        // -E: reaching the end is enough.
        auto s = start({"-E", long_file});
        s->type(" ");
        EXPECT_TRUE(s->running());
        s->type_nowait("G");
        EXPECT_EQ(s->wait_exit().exit_code, 0);
    }
    {
        ScreenOptions o;
        o.argv = {ZVORN_BIN, "-E", short_file};
        Screen s(o);
        EXPECT_EQ(s.wait_exit().exit_code, 0);
    }
}

TEST_F(ScrollScreen, ForcedLinesGoPastBothEnds) {
    auto s = start({long_file});
    s->type("3K");
    EXPECT_EQ(text_rows(*s), expected_rows(-2, 200, 23)) << s->dump();
    s->type("3j");
    EXPECT_EQ(text_rows(*s), expected_rows(1, 200, 23)) << s->dump();
    s->type("G");
    s->type("5J");
    EXPECT_EQ(text_rows(*s), expected_rows(183, 200, 23)) << s->dump();
    // A large count stops where single steps stop: the last line stays, on
    // the top row; the next step meets the end. However large the count, the
    // screen is never taken for blank.
    for (const char *count : {"30", "40", "400"}) {
        SCOPED_TRACE(count);
        s->type("G");
        s->type(std::string(count) + "J");
        EXPECT_EQ(text_rows(*s), expected_rows(200, 200, 23)) << s->dump();
        int bells = s->bell_count();
        s->type("J");
        EXPECT_EQ(s->bell_count(), bells + 1);
        EXPECT_EQ(text_rows(*s), expected_rows(200, 200, 23)) << s->dump();
        s->type("j");
        EXPECT_EQ(text_rows(*s), expected_rows(200, 200, 23)) << s->dump();
        s->type("k");
        EXPECT_EQ(text_rows(*s), expected_rows(199, 200, 23)) << s->dump();
    }
    for (int i = 0; i < 30; i++)
        s->type("J");
    EXPECT_EQ(text_rows(*s), expected_rows(200, 200, 23)) << s->dump();
    int bells = s->bell_count();
    // Backward past the beginning stops with the first line on the last
    // text row, however large the count.
    s->type("g");
    s->type("40K");
    EXPECT_EQ(text_rows(*s), expected_rows(-21, 200, 23)) << s->dump();
    bells = s->bell_count();
    s->type("K");
    EXPECT_EQ(s->bell_count(), bells + 1);
    EXPECT_EQ(text_rows(*s), expected_rows(-21, 200, 23)) << s->dump();
}

// Double-byte characters of the hanzi set: a pair that does not fit at the
// end of a row begins the next one, going forward and backward alike.
TEST_F(ScrollScreen, DoubleBytePairsStayWholeAtRowEnds) {
    const std::string pair = "\xb0\xa1";
    std::string content;
    for (int i = 0; i < 60; i++) {
        // Offsets 0 to 3 shift the pairs across the row boundary.
        std::string line(static_cast<size_t>(i % 4), 'a');
        line += "L" + std::to_string(i);
        while (line.size() < 300)
            line += pair;
        content += line + "\n";
    }
    std::string file = dir.write("hanzi.txt", content);

    // Every row holds whole pairs: bytes from 0x80 up come two by two.
    auto check_rows = [](const Screen &s) {
        for (int r = 0; r < s.rows() - 1; r++) {
            std::string row = s.row_full(r);
            int high = 0;
            for (unsigned char c : row) {
                if (c >= 0x80)
                    high++;
                else
                    EXPECT_EQ(high % 2, 0) << "row " << r << " splits a pair\n" << s.dump();
            }
            EXPECT_EQ(high % 2, 0) << "row " << r << " ends inside a pair\n" << s.dump();
        }
    };
    for (int cols : {80, 79}) {
        SCOPED_TRACE(cols);
        auto s = start({file}, 24, cols);
        check_rows(*s);
        std::vector<std::string> first;
        for (int r = 0; r < 23; r++)
            first.push_back(s->row_full(r));
        std::vector<std::vector<std::string>> seen{first};
        for (int step = 0; step < 12; step++) {
            s->type("j");
            check_rows(*s);
        }
        s->type("40j");
        check_rows(*s);
        s->type("40k");
        check_rows(*s);
        for (int step = 0; step < 12; step++) {
            s->type("k");
            check_rows(*s);
        }
        std::vector<std::string> back;
        for (int r = 0; r < 23; r++)
            back.push_back(s->row_full(r));
        EXPECT_EQ(back, first) << s->dump();
        // Backward from far below builds the same segments as forward.
        s->type("G");
        check_rows(*s);
        s->type("b");
        check_rows(*s);
    }
}

// The window of space, b, z and w: -z when above 0, else the height plus -z.
TEST_F(ScrollScreen, WindowSizeOfOptionZ) {
    struct Case {
        const char *option;
        int lines;
    };
    for (Case c : {Case{"-z-1", 23}, Case{"-z10", 10}, Case{"-z0", 24}, Case{"-z-5", 19}}) {
        SCOPED_TRACE(c.option);
        auto s = start({c.option, long_file});
        s->type(" ");
        EXPECT_EQ(text_rows(*s), expected_rows(1 + c.lines, 200, 23)) << s->dump();
        s->type("z");
        EXPECT_EQ(text_rows(*s), expected_rows(1 + 2 * c.lines, 200, 23)) << s->dump();
        s->type("w");
        EXPECT_EQ(text_rows(*s), expected_rows(1 + c.lines, 200, 23)) << s->dump();
    }
}

// Following: the lines the input grows by come in below the last one until
// an interrupt.
TEST_F(ScrollScreen, FollowingAGrowingFile) {
    auto s = start({short_file});
    s->type_nowait("F");
    ASSERT_TRUE(s->wait_for_text("line 5"));
    ASSERT_TRUE(harness::append_file(short_file, "line 6\nline 7\n"));
    ASSERT_TRUE(s->wait_for_text("line 7")) << s->dump();
    s->signal(SIGINT);
    ASSERT_TRUE(s->wait_idle());
    // The interrupt rings once; the move it broke off met no end.
    EXPECT_EQ(s->bell_count(), 1) << s->dump();
    EXPECT_EQ(s->row(22), "line 7") << s->dump();
    EXPECT_EQ(s->row(21), "line 6") << s->dump();
    EXPECT_EQ(s->row(16), "line 1") << s->dump();
    s->type("g");
    EXPECT_EQ(text_rows(*s), expected_rows(1, 7, 23)) << s->dump();
}

TEST_F(ScrollScreen, SmallScreen) {
    // 6 rows: 5 text rows, half screen 3.
    auto s = start({long_file}, 6, 30);
    struct Step {
        const char *keys;
        int top;
    };
    for (Step st :
         {Step{" ", 6}, Step{"d", 9}, Step{"b", 4}, Step{"u", 1}, Step{"G", 196}, Step{"k", 195}}) {
        SCOPED_TRACE(st.keys);
        s->type(st.keys);
        EXPECT_EQ(text_rows(*s), expected_rows(st.top, 200, 5)) << s->dump();
    }
}

// A pipe read with a single buffer: the end shows the lines still held, from
// the first byte held on, and never turns to a screen of "~" rows.
TEST_F(ScrollScreen, PipeWithFewBuffersShowsWhatIsHeld) {
    std::string data;
    for (int i = 1; i <= 100000; i++)
        data += std::to_string(i) + "\n";
    ScreenOptions o = pager_screen::pager_options({"-B", "-b1"}, dir.path());
    o.input = harness::stdin_bytes(data);
    auto s = pager_screen::start_screen(o);
    s->type("G");
    EXPECT_EQ(s->row(22), "100000") << s->dump();
    EXPECT_EQ(s->row(21), "99999") << s->dump();
    EXPECT_EQ(s->row(23), "(END)") << s->dump();
    s->type("k");
    EXPECT_EQ(s->row(22), "100000") << s->dump();
}

// One line of a megabyte between two short ones, made of ten-byte tokens
// that each give their own offset in the line ("000000080," starts the
// second row of 80 columns), so every row says where it lies. Jumps to the
// end and into the line, and moves backward and forward by lines and
// screens, must show the rows the forward reading forms there; chopped with
// -S the line is one row and the line after it follows at once.
TEST_F(ScrollScreen, OneVeryLongLineFoldedAndChopped) {
    const long tokens = 100000;
    std::string line;
    char token[16];
    for (long i = 0; i < tokens; i++) {
        std::snprintf(token, sizeof token, "%09ld,", i * 10);
        line += token;
    }
    const long rows_of_line = static_cast<long>(line.size()) / 80;
    std::string file = dir.write("one-line.txt", "first\n" + line + "\nlast\n");
    // The text of row k of the long line.
    auto row_text = [&](long k) { return line.substr(static_cast<std::size_t>(k * 80), 80); };
    // The screen shows rows top .. top + count - 1 of the long line from
    // screen row `from` on.
    auto expect_rows = [&](const Screen &s, int from, long top, int count) {
        for (int r = 0; r < count; r++)
            ASSERT_EQ(s.row(from + r), row_text(top + r)) << "row " << r << "\n" << s.dump();
    };
    {
        auto s = start({file});
        s->type("G"); // "last" on the bottom text row, the line's last rows above it
        EXPECT_EQ(s->row(22), "last") << s->dump();
        expect_rows(*s, 0, rows_of_line - 22, 22);
        s->type("b");
        expect_rows(*s, 0, rows_of_line - 45, 23);
        s->type("k");
        expect_rows(*s, 0, rows_of_line - 46, 23);
        s->type("5b");
        expect_rows(*s, 0, rows_of_line - 51, 23);
        s->type("50%"); // the line's start: the middle of the file lies in it
        expect_rows(*s, 0, 0, 23);
        s->type("k");
        EXPECT_EQ(s->row(0), "first") << s->dump();
        expect_rows(*s, 1, 0, 22);
        s->type(" ");
        expect_rows(*s, 0, 22, 23);
        s->type("3k");
        expect_rows(*s, 0, 19, 23);
    }
    {
        auto s = start({"-S", file}, 3); // two text rows
        const std::string cut = pager_screen::chopped_row(row_text(0));
        EXPECT_EQ(s->row(0), "first") << s->dump();
        EXPECT_EQ(s->row(1), cut) << s->dump();
        s->type("j");
        EXPECT_EQ(s->row(0), cut) << s->dump();
        EXPECT_EQ(s->row(1), "last") << s->dump();
        s->type("G");
        s->type("k");
        EXPECT_EQ(s->row(0), "first") << s->dump();
        EXPECT_EQ(s->row(1), cut) << s->dump();
    }
}

// A byte that would begin a pair but ends its line without a partner is
// shown in its binary form, not dropped; also before a CR-LF line end.
TEST_F(ScrollScreen, LoneLeadByteAtTheEndOfALineIsShown) {
    std::string file =
        dir.write("lone.txt", "caf\xe9\nx\xb0\n\xb0\xa1\xb0\ny\xb0\r\n" + numbered_lines(30));
    for (const char *set : {"latin1", "hanzi"}) {
        SCOPED_TRACE(set);
        ScreenOptions o = pager_screen::pager_options({file}, dir.path());
        o.env = {{"VORNCHARSET", set}};
        auto s = pager_screen::start_screen(o);
        EXPECT_EQ(s->row(0), "caf<E9>") << s->dump();
        EXPECT_EQ(s->attr_row(0), "   ssss") << s->dump();
        EXPECT_EQ(s->row(1), "x<B0>") << s->dump();
        EXPECT_EQ(s->row(2), "\xb0\xa1<B0>") << s->dump();
        EXPECT_EQ(s->row(3), "y<B0>") << s->dump();
        // Read backward, the rows are the same.
        s->type("jjjkkk");
        EXPECT_EQ(s->row(0), "caf<E9>") << s->dump();
        EXPECT_EQ(s->row(2), "\xb0\xa1<B0>") << s->dump();
    }
}

// A new window width cuts the folded lines anew: the top row becomes the row
// of the new cut that holds its first byte, so that moving back and forth
// gives the same rows as reading from the line's start.
TEST_F(ScrollScreen, ANewWidthCutsTheTopRowAnew) {
    std::string line = "L01 ";
    for (int i = 0; i < 296; i++)
        line += static_cast<char>('a' + i % 26);
    std::string file = dir.write("folded.txt", line + "\n" + numbered_lines(40));
    auto s = start({file});
    s->type("jj");
    ASSERT_EQ(s->row(0), line.substr(160, 80)) << s->dump();
    ASSERT_TRUE(s->resize(24, 100));
    EXPECT_EQ(s->row(0), line.substr(100, 100)) << s->dump();
    EXPECT_EQ(s->row(1), line.substr(200, 100)) << s->dump();
    s->type("k");
    EXPECT_EQ(s->row(0), line.substr(0, 100)) << s->dump();
    s->type("j");
    EXPECT_EQ(s->row(0), line.substr(100, 100)) << s->dump();
    // Narrower: the byte at 100 is in the row of 50 columns that starts there.
    ASSERT_TRUE(s->resize(24, 50));
    EXPECT_EQ(s->row(0), line.substr(100, 50)) << s->dump();
    ASSERT_TRUE(s->resize(24, 70));
    EXPECT_EQ(s->row(0), line.substr(70, 70)) << s->dump();
}

} // namespace
