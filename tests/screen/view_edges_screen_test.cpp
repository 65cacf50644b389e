// Where moves leave the view: "'." names the place the view shows, a search
// that moves the view on a short file scrolls rather than paint the screen
// afresh under "...skipping...", and a move to a line on the screen never
// shows rows before the beginning of the file.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

class ViewEdges : public ::testing::Test {
  protected:
    TempDir dir;

    std::unique_ptr<Screen> start(std::vector<std::string> args) {
        return pager_screen::start_pager(args, dir.path(), 24, 80);
    }
};

// "'." after "'$" (which leaves the reading position at the end of the
// file) stays where the view is, as it does anywhere else.
TEST_F(ViewEdges, DotMarkIsThePlaceShown) {
    std::string file = dir.write("long.txt", numbered_lines(100));
    auto s = start({file});
    s->type("'$");
    ASSERT_EQ(s->row(21), "line 100") << s->dump();
    int top = top_line(*s);
    s->type("'.");
    EXPECT_EQ(top_line(*s), top) << s->dump();
    EXPECT_EQ(s->row(21), "line 100") << s->dump();
    s->type("g10j'.");
    EXPECT_EQ(top_line(*s), 11) << s->dump();
}

// A search whose match is within a screen below the view scrolls there, also
// on a file shorter than the screen, whose first screen is painted at the
// bottom: no "...skipping..." and no screen pushed into the scrollback.
TEST_F(ViewEdges, SearchAScreenOnScrolls) {
    std::string file = dir.write("short.txt", numbered_lines(30));
    std::string shorter = dir.write("shorter.txt", numbered_lines(10));
    for (const char *target : {"line 24", "line 20", "line 5"}) {
        SCOPED_TRACE(target);
        auto s = start({std::string(target) == "line 5" ? shorter : file});
        s->type(std::string("/") + target + "\r");
        EXPECT_EQ(s->raw_since_key().find("skipping"), std::string::npos)
            << harness::escape_bytes(s->raw_since_key());
        EXPECT_EQ(s->row(0), target) << s->dump();
    }
}

// "{" on the first line of a file shorter than the screen: its match is
// shown, and the view begins with the file's first line, never with rows
// before it.
TEST_F(ViewEdges, BracketOnTheFirstLineOfAShortFile) {
    std::string file = dir.write("brackets.txt", "x {\na\nb\n}\nend\n");
    auto s = start({file});
    s->type("{");
    EXPECT_EQ(s->row(0), "x {") << s->dump();
    EXPECT_EQ(s->row(3), "}") << s->dump();
    EXPECT_EQ(s->row(4), "end") << s->dump();
    EXPECT_EQ(s->row(5), "~") << s->dump();
}

} // namespace
