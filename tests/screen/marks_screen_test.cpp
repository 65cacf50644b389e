// Screen tests of marks: a letter mark brings its place back on the row it
// was set on, also from another file; "'" returns to the place before the
// last jump or change of file; the prompts and messages of the commands.
// Files are numbered lines ("alpha 1", "beta 1", ...) so that rows say which
// file and line they came from.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::row_showing;
using pager_screen::top_line;

namespace {

class MarksScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string alpha = dir.write("alpha.txt", numbered_lines(200, "alpha"));
    std::string beta = dir.write("beta.txt", numbered_lines(200, "beta"));

    std::unique_ptr<Screen> start(std::vector<std::string> args) {
        return pager_screen::start_pager(args, dir.path());
    }
};

TEST_F(MarksScreen, LetterMarksComeBackOnTheirRow) {
    auto s = start({alpha});
    s->type("10j");
    s->type("m");
    EXPECT_EQ(s->row(23), "mark:") << s->dump();
    EXPECT_EQ(s->cursor(), (harness::Cursor{23, 6}));
    s->type("a");
    s->type("20j");
    s->type("mA"); // a different mark from "a"
    s->type("G");
    ASSERT_EQ(s->row(22), "alpha 200") << s->dump();
    s->type("'");
    EXPECT_EQ(s->row(23), "goto mark:") << s->dump();
    EXPECT_EQ(s->cursor(), (harness::Cursor{23, 11}));
    s->type("a");
    EXPECT_EQ(top_line(*s, "alpha"), 11) << s->dump();
    s->type("'A");
    EXPECT_EQ(top_line(*s, "alpha"), 31) << s->dump();
    s->type("\x18\x18"
            "a"); // ^X^X is goto-mark too
    EXPECT_EQ(top_line(*s, "alpha"), 11) << s->dump();

    // Set below rows past the beginning: the place keeps its row.
    auto j = start({"-j5", alpha});
    j->type("100g1g");
    ASSERT_EQ(row_showing(*j, "alpha 1"), 4) << j->dump();
    j->type("mq100g");
    ASSERT_EQ(row_showing(*j, "alpha 1"), -1) << j->dump();
    j->type("'q");
    EXPECT_EQ(row_showing(*j, "alpha 1"), 4) << j->dump();
    EXPECT_EQ(j->row(0), "~") << j->dump();
    EXPECT_EQ(j->bell_count(), 0) << j->dump();
}

// A mark of the first file, used from the second, opens the first again on
// the marked place; the mark "'" then leads back to the second file.
TEST_F(MarksScreen, MarksAcrossFiles) {
    auto s = start({"-j4", alpha, beta});
    s->type("40gmb"); // alpha 40 on row 3: alpha 37 heads the screen
    ASSERT_EQ(top_line(*s, "alpha"), 37) << s->dump();
    s->type(":n");
    s->type("70g");
    ASSERT_EQ(top_line(*s, "beta"), 67) << s->dump();
    s->type("'b");
    EXPECT_EQ(top_line(*s, "alpha"), 37) << s->dump();
    EXPECT_EQ(row_showing(*s, "alpha 40"), 3) << s->dump();
    s->type("''");
    EXPECT_EQ(top_line(*s, "beta"), 67) << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// "''" goes back to the place before the last jump or file change, and a
// second "''" back again, within one file and across two.
TEST_F(MarksScreen, PreviousPositionTwice) {
    auto s = start({alpha, beta});
    s->type("10j:n");
    ASSERT_EQ(top_line(*s, "beta"), 1) << s->dump();
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        s->type("''");
        EXPECT_EQ(top_line(*s, "alpha"), 11) << s->dump();
        s->type("''");
        EXPECT_EQ(top_line(*s, "beta"), 1) << s->dump();
    }
    s->type("150g''");
    EXPECT_EQ(top_line(*s, "beta"), 1) << s->dump();
    s->type("''");
    EXPECT_EQ(top_line(*s, "beta"), 150) << s->dump();
    // A short scroll is no jump: "'" still holds the start.
    s->type("3j''");
    EXPECT_EQ(top_line(*s, "beta"), 1) << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// Before any jump "'" names the start of the file, shown on the row of -j.
TEST_F(MarksScreen, PreviousPositionBeforeAnyJump) {
    auto s = start({"-j3", alpha});
    s->type("30j");
    ASSERT_EQ(top_line(*s, "alpha"), 31) << s->dump();
    s->type("''");
    EXPECT_EQ(row_showing(*s, "alpha 1"), 2) << s->dump();
    EXPECT_EQ(s->row(0), "~") << s->dump();
}

TEST_F(MarksScreen, MessagesAndAbandonedCommands) {
    auto s = start({alpha});
    s->type("5j");
    struct Case {
        const char *keys;
        const char *message;
    };
    const Case cases[] = {
        {"'b", "Mark not set"},        {"'z", "Mark not set"},        {"'1", "Invalid mark letter"},
        {"'#", "Invalid mark letter"}, {"m1", "Invalid mark letter"}, {"m'", "Invalid mark letter"},
        {"m^", "Invalid mark letter"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        s->type(c.keys);
        EXPECT_EQ(s->row(23), std::string(c.message) + "  (press RETURN)") << s->dump();
        EXPECT_EQ(top_line(*s, "alpha"), 6) << s->dump();
        s->type("\r");
    }
    // RETURN and the erase character abandon the prompts.
    for (const char *keys : {"m\r", "'\r", "m\x7f", "'\x7f"}) {
        SCOPED_TRACE(harness::escape_bytes(keys));
        s->type(keys);
        EXPECT_EQ(s->row(23).find("mark"), std::string::npos) << s->dump();
    }
    s->type("'b"); // still not set
    EXPECT_EQ(s->row(23), "Mark not set  (press RETURN)") << s->dump();
    s->type("\r'^");
    EXPECT_EQ(top_line(*s, "alpha"), 1) << s->dump();
    s->type("'$"); // the position after the end, on the last text row
    EXPECT_EQ(s->row(21), "alpha 200") << s->dump();
    EXPECT_EQ(s->row(22), "~") << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// The marks of a file whose opening failed and which left the list are no
// longer set.
TEST_F(MarksScreen, MarkOfARemovedFile) {
    auto s = start({alpha, beta});
    s->type("10jmx:n");
    ASSERT_EQ(top_line(*s, "beta"), 1) << s->dump();
    ASSERT_EQ(std::remove(alpha.c_str()), 0);
    s->type("'x");
    EXPECT_NE(s->row(23).find("alpha.txt"), std::string::npos) << s->dump();
    s->type("\r");
    EXPECT_EQ(top_line(*s, "beta"), 1) << s->dump();
    s->type("'x");
    EXPECT_EQ(s->row(23), "Mark not set  (press RETURN)") << s->dump();
}

} // namespace
