// Where moves leave the view: "'." names the place the view shows.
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

} // namespace
