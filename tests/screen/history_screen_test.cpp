// The search history outlives the run: a pattern searched in one run is the
// first that up brings back in the next, with the history file in the home
// folder or where VORNHISTFILE names it, and none kept when it is empty.
#include "harness/process.h"
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;

namespace {

ScreenOptions pager_in(const TempDir &home, const std::string &file, harness::EnvList env) {
    ScreenOptions o = pager_screen::pager_options({file}, home.path());
    o.set_home = false;
    env.push_back({"HOME", home.path()});
    o.env = env;
    return o;
}

void search_and_quit(const ScreenOptions &o, const std::string &pattern) {
    Screen s(o);
    ASSERT_TRUE(s.wait_idle());
    s.type("/" + pattern + "\n");
    s.type_nowait("q");
    EXPECT_EQ(s.wait_exit().exit_code, 0);
}

// What up shows at a new search prompt (ESC k is up in the line editor).
std::string recalled(const ScreenOptions &o) {
    Screen s(o);
    EXPECT_TRUE(s.wait_idle());
    s.type("/");
    s.type("\x1bk");
    std::string line = s.row(s.rows() - 1);
    s.type_nowait("\x15\x15q");
    s.wait_exit();
    return line;
}

TEST(HistoryScreen, PatternsComeBackInTheNextRun) {
    TempDir home;
    std::string file = home.write("text", pager_screen::numbered_lines(100));
    ScreenOptions o = pager_in(home, file, {});
    search_and_quit(o, "line 5.");
    search_and_quit(o, "line 7.");
    EXPECT_EQ(recalled(o), "/line 7.");
    struct stat st;
    ASSERT_EQ(stat(home.file(".zvornhist").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(HistoryScreen, VariableNamesTheFileOrTurnsItOff) {
    TempDir home;
    std::string file = home.write("text", pager_screen::numbered_lines(100));
    std::string named = home.file("elsewhere");
    ScreenOptions o = pager_in(home, file, {{"VORNHISTFILE", named}});
    search_and_quit(o, "line 9");
    EXPECT_EQ(recalled(o), "/line 9");
    EXPECT_TRUE(home.exists("elsewhere"));
    EXPECT_FALSE(home.exists(".zvornhist"));
    ScreenOptions off = pager_in(home, file, {{"VORNHISTFILE", ""}});
    search_and_quit(off, "line 3");
    EXPECT_EQ(recalled(off), "/");
    EXPECT_FALSE(home.exists(".zvornhist"));
}

// A damaged file costs the history, nothing else.
TEST(HistoryScreen, DamagedFileIsIgnored) {
    TempDir home;
    std::string file = home.write("text", pager_screen::numbered_lines(100));
    home.write(".zvornhist", std::string("\x00\xff garbage\n", 10));
    ScreenOptions o = pager_in(home, file, {});
    EXPECT_EQ(recalled(o), "/");
    search_and_quit(o, "line 4");
    EXPECT_EQ(recalled(o), "/line 4");
}

} // namespace
