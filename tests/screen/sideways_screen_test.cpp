// Screen tests of the sideways view of chopped lines: the arrow keys (as
// the terminal sends them in either cursor mode) and ESC ) and ESC ( shift
// every row by half a screen or by a count that stays, the markers of rows
// cut at either edge, the line-number column staying put, a search match
// beyond the edge brought into view, and the shift in a prompt escape.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using harness::Key;
using harness::Screen;
using harness::TempDir;

namespace {

// Line n: its number, then digits that say their own column, 200 columns
// in all, so that every row of a shifted view can be worked out.
std::string wide_line(int n) {
    std::string s = "row " + std::to_string(n) + " ";
    while (s.size() < 200)
        s += std::to_string(s.size() / 10 % 10);
    return s;
}

// What a row of cols columns shows of text with shift columns passed over.
std::string view(const std::string &text, int shift, int cols = 80) {
    if (shift >= static_cast<int>(text.size()))
        return shift > 0 && !text.empty() ? "<" : "";
    std::string v = text.substr(static_cast<std::size_t>(shift), static_cast<std::size_t>(cols));
    if (shift > 0)
        v[0] = '<';
    if (text.size() > static_cast<std::size_t>(shift + cols))
        v[static_cast<std::size_t>(cols - 1)] = '>';
    return v;
}

class SidewaysScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string file;

    void SetUp() override {
        std::string text;
        for (int n = 1; n <= 40; n++)
            text += (n == 3 ? std::string("short") : wide_line(n)) + "\n";
        file = dir.write("wide.txt", text);
    }

    std::unique_ptr<Screen> start(const std::vector<std::string> &args) {
        return pager_screen::start_pager(args, "");
    }

    // Every text row shows the view of its line with shift passed over.
    static void expect_view(const Screen &s, int shift) {
        for (int r = 0; r < 23; r++) {
            std::string line = r == 2 ? "short" : wide_line(r + 1);
            ASSERT_EQ(s.row(r), view(line, shift)) << "row " << r << " shift " << shift << "\n"
                                                   << s.dump();
        }
    }
};

TEST_F(SidewaysScreen, ArrowKeysAndEscParenthesesShiftTheView) {
    for (bool no_init : {false, true}) {
        SCOPED_TRACE(no_init ? "-X: the arrows send ESC [" : "init strings: the arrows send ESC O");
        auto s = start(no_init ? std::vector<std::string>{"-S", "-X", file}
                               : std::vector<std::string>{"-S", file});
        expect_view(*s, 0);
        EXPECT_TRUE(s->attr(0, 79).standout) << s->dump();
        EXPECT_FALSE(s->attr(0, 78).standout) << s->dump();
        s->press(Key::right);
        expect_view(*s, 40);
        EXPECT_TRUE(s->attr(0, 0).standout) << s->dump();
        s->type("\x1b)");
        expect_view(*s, 80);
        s->press(Key::left);
        expect_view(*s, 40);
        s->type("\x1b(");
        expect_view(*s, 0);
        // At the first column already: the boundary signal, nothing moves.
        s->press(Key::left);
        expect_view(*s, 0);
        EXPECT_EQ(s->bell_count(), 1);
        // A count is the amount, for the later steps too.
        s->type("7");
        s->press(Key::right);
        expect_view(*s, 7);
        s->press(Key::right);
        expect_view(*s, 14);
        s->type("\x1b(");
        expect_view(*s, 7);
        // Past every line: each row that has text shows the left marker alone.
        s->type("500\x1b)");
        expect_view(*s, 507);
        // Moving down keeps the shift on the rows that come in.
        s->type("j");
        EXPECT_EQ(s->row(22), "<") << s->dump();
        EXPECT_EQ(s->bell_count(), 1);
    }
}

// Folded lines are all in view: the arrows only ring the bell.
TEST_F(SidewaysScreen, WithoutChoppingTheArrowsRingTheBell) {
    auto s = start({file});
    std::string before = s->row(0) + s->row(22);
    s->press(Key::right);
    EXPECT_EQ(s->bell_count(), 1);
    EXPECT_EQ(s->row(0) + s->row(22), before) << s->dump();
    // Chopping turned on at run time shows the view at once, from the
    // first column.
    s->type("-S\r");
    EXPECT_EQ(s->row(0), view(wide_line(1), 0)) << s->dump();
    s->press(Key::right);
    EXPECT_EQ(s->row(0), view(wide_line(1), 40)) << s->dump();
    // Folding again shows the lines whole; chopping again shows the shift.
    s->type("-S\r");
    EXPECT_EQ(s->row(0), wide_line(1).substr(0, 80)) << s->dump();
    s->type("-S\r");
    EXPECT_EQ(s->row(0), view(wide_line(1), 40)) << s->dump();
}

// The line-number column stays where it is; only the text moves.
TEST_F(SidewaysScreen, LineNumbersStayInPlace) {
    auto s = start({"-S", "-N", file});
    EXPECT_EQ(s->row(0), "     1  " + view(wide_line(1), 0, 72)) << s->dump();
    s->press(Key::right);
    EXPECT_EQ(s->row(0), "     1  " + view(wide_line(1), 40, 72)) << s->dump();
    EXPECT_EQ(s->row(2), "     3  <") << s->dump();
    EXPECT_TRUE(s->attr(0, 8).standout) << s->dump();
}

// A match beyond either edge brings the view to it, highlighted; one in
// view leaves the view alone.
TEST_F(SidewaysScreen, SearchBringsAMatchIntoView) {
    std::vector<std::string> lines{""};
    std::string text;
    for (int n = 1; n <= 40; n++) {
        std::string line = wide_line(n);
        if (n == 30)
            line.replace(150, 6, "NEEDLE");
        if (n == 35)
            line.replace(10, 3, "PIN");
        lines.push_back(line);
        text += line + "\n";
    }
    std::string needles = dir.write("needles.txt", text);
    auto s = start({"-S", needles});
    s->type("/NEEDLE\r");
    // Line 30 is on the top row, NEEDLE in the middle of the screen.
    EXPECT_EQ(s->row(0), view(lines[30], 110)) << s->dump();
    EXPECT_EQ(s->row(0).substr(40, 6), "NEEDLE") << s->dump();
    EXPECT_EQ(s->attr_row(0).substr(39, 8), " ssssss ") << s->dump();
    EXPECT_EQ(s->row(1), view(lines[31], 110)) << s->dump();
    // Back to the first column for a match that fits there.
    s->type("/PIN\r");
    EXPECT_EQ(s->row(0), view(lines[35], 0)) << s->dump();
    EXPECT_EQ(s->row(1), view(lines[36], 0)) << s->dump();
    // A match in view leaves the view where it is.
    s->type("g\x1b)");
    s->type("/5555\r");
    EXPECT_EQ(s->row(0), view(lines[2], 40)) << s->dump();
    EXPECT_EQ(s->bell_count(), 0);
}

TEST_F(SidewaysScreen, ThePromptShowsTheShift) {
    auto s = start({"-S", "-PShift %h?h (shifted).", file});
    EXPECT_EQ(s->row(23), "Shift 0") << s->dump();
    s->press(Key::right);
    EXPECT_EQ(s->row(23), "Shift 40 (shifted)") << s->dump();
    s->type("\x1b(");
    EXPECT_EQ(s->row(23), "Shift 0") << s->dump();
}

} // namespace
