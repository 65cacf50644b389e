// Option -F: an input that fits on the first screen is written out as a
// program's output and the pager ends at once, the terminal untouched
// otherwise; a longer input is paged as usual.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <string>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;

namespace {

// What xterm's initialisation strings hold: the alternate screen and the
// keypad's application mode. Neither may be sent when the input fits.
constexpr char ALTERNATE_SCREEN[] = "\x1b[?1049h";
constexpr char KEYPAD_MODE[] = "\x1b[?1h";
constexpr char CLEAR_SCREEN[] = "\x1b[H\x1b[2J";

void expect_left_printed(Screen &s, const std::string &rows) {
    auto status = s.wait_exit();
    ASSERT_FALSE(status.timed_out) << s.dump();
    EXPECT_EQ(status.exit_code, 0) << s.dump();
    EXPECT_EQ(s.text(), rows) << s.dump();
    const std::string &sent = s.raw_output();
    EXPECT_EQ(sent.find(ALTERNATE_SCREEN), std::string::npos) << s.dump();
    EXPECT_EQ(sent.find(KEYPAD_MODE), std::string::npos) << s.dump();
    EXPECT_EQ(sent.find(CLEAR_SCREEN), std::string::npos) << s.dump();
    EXPECT_FALSE(s.alt_screen());
}

// Paged: the screen taken, the first lines shown and the prompt waiting.
void expect_paged(Screen &s) {
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(s.alt_screen()) << s.dump();
    EXPECT_NE(pager_screen::row_showing(s, "line 1"), -1) << s.dump();
    EXPECT_EQ(s.cursor().row, 23) << s.dump(); // at the prompt
    s.type_nowait("q");
    EXPECT_EQ(s.wait_exit().exit_code, 0);
}

// The rows as the pager forms them (line numbers, a control character in
// its printable form), from the top of the terminal; the 23 text rows of a
// 24-row screen are the limit, a folded line counting its rows.
TEST(OneScreen, FittingInputIsLeftOnTheTerminal) {
    TempDir dir;
    std::string wide(100, 'w');
    struct Case {
        std::string name;
        std::string contents;
        std::vector<std::string> args;
        std::string rows;
    } cases[] = {
        {"five", numbered_lines(5), {"-F"}, numbered_lines(5)},
        {"control", "a\x01z\n", {"--quit-if-one-screen", "-Nf"}, "     1  a^Az\n"},
        {"exact", numbered_lines(23), {"-F"}, numbered_lines(23)},
        {"chopped",
         numbered_lines(22) + wide + "\n",
         {"-FS"},
         numbered_lines(22) + pager_screen::chopped_row(wide.substr(0, 80)) + "\n"},
        {"empty", "", {"-F"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write(c.name, c.contents);
        std::vector<std::string> args = c.args;
        args.push_back(path);
        Screen s(pager_screen::pager_options(args, dir.path()));
        expect_left_printed(s, c.rows);
    }
}

TEST(OneScreen, LongerInputIsPaged) {
    TempDir dir;
    std::string wide(100, 'w');
    struct Case {
        std::string name;
        std::string contents;
        std::vector<std::string> args;
    } cases[] = {
        {"over", numbered_lines(24), {"-F"}},
        {"folded", numbered_lines(22) + wide + "\n", {"-F"}},
        {"several", numbered_lines(3), {"-F", "", ""}}, // the list has two files
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write(c.name, c.contents);
        std::vector<std::string> args = c.args;
        if (args.size() == 3) {
            args[1] = path;
            args[2] = dir.write(c.name + "2", "other\n");
        } else {
            args.push_back(path);
        }
        Screen s(pager_screen::pager_options(args, dir.path()));
        expect_paged(s);
    }
}

// On a pipe the decision waits: a screen's worth arriving later makes it
// paged, the end of a short pipe writes it out, a last line without its
// newline included.
TEST(OneScreen, PipeDecidesWhenAScreenArrivesOrItEnds) {
    {
        ScreenOptions o = pager_screen::pager_options({"-F"}, "");
        o.input = harness::stdin_pipe(numbered_lines(3));
        Screen s(o);
        s.write_stdin(pager_screen::numbered_range(4, 40));
        expect_paged(s);
    }
    {
        ScreenOptions o = pager_screen::pager_options({"-F"}, "");
        o.input = harness::stdin_pipe(numbered_lines(3));
        Screen s(o);
        s.write_stdin("partial");
        s.close_stdin();
        expect_left_printed(s, numbered_lines(3) + "partial\n");
    }
}

} // namespace
