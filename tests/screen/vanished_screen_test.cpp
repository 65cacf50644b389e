// A file deleted while the pager shows it never ends the session: after a
// shell command or the editor the file stays shown (what was read of it and
// its descriptor still serve) with the reason it cannot be opened again,
// and a file of the list that vanished is refused while the file shown stays.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

class VanishedScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string one = dir.write("one.txt", numbered_lines(100, "one"));
    std::string two = dir.write("two.txt", numbered_lines(100, "two"));

    std::unique_ptr<Screen> start(std::vector<std::string> args, harness::EnvList env = {}) {
        ScreenOptions o = pager_screen::pager_options(args, dir.path(), 12, 70);
        o.env = std::move(env);
        return pager_screen::start_screen(o);
    }
};

// A shell command, or the editor, deletes the file shown: the pager says why
// it cannot open it again and goes on showing it where it was; the other
// file of the list, marks and the position are kept.
TEST_F(VanishedScreen, ShellCommandOrEditorDeletesTheFileShown) {
    struct Case {
        const char *keys;
        harness::EnvList env;
        const char *done; // the message after the command, "" for none
    } cases[] = {
        {"!rm one.txt\r", {}, "!done  (press RETURN)"},
        {"v", {{"VISUAL", "rm -f"}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        dir.write("one.txt", numbered_lines(100, "one"));
        auto s = start({"one.txt", "two.txt"}, c.env);
        s->type("20jma");
        ASSERT_EQ(top_line(*s, "one"), 21) << s->dump();
        s->type(c.keys);
        EXPECT_FALSE(dir.read("one.txt").has_value());
        EXPECT_TRUE(s->contains("one.txt: No such file or directory  (press RETURN)")) << s->dump();
        s->type("\r");
        if (*c.done != '\0') {
            EXPECT_TRUE(s->contains(c.done)) << s->dump();
            s->type("\r");
        }
        ASSERT_TRUE(s->running()) << s->dump();
        EXPECT_EQ(top_line(*s, "one"), 21) << s->dump();
        // The rest of the file is still read from the open descriptor.
        s->type("G");
        EXPECT_EQ(s->row(10), "one 100") << s->dump();
        s->type("'a");
        EXPECT_EQ(top_line(*s, "one"), 21) << s->dump();
        s->type(":n");
        EXPECT_EQ(top_line(*s, "two"), 1) << s->dump();
        s->type_nowait("q");
        EXPECT_EQ(s->wait_exit().exit_code, 0);
    }
}

// The only file deleted by a command: the session goes on with it.
TEST_F(VanishedScreen, TheOnlyFileDeletedByACommand) {
    auto s = start({"one.txt"});
    s->type("!rm one.txt\r\r\r");
    ASSERT_TRUE(s->running()) << s->dump();
    EXPECT_EQ(top_line(*s, "one"), 1) << s->dump();
    s->type("5j");
    EXPECT_EQ(top_line(*s, "one"), 6) << s->dump();
    s->type_nowait("q");
    EXPECT_EQ(s->wait_exit().exit_code, 0);
}

// :n and :p to a file that vanished: refused with its reason, the file shown
// stays where it was (even when it vanished too), and the vanished file
// leaves the list.
TEST_F(VanishedScreen, NextAndPreviousOverAVanishedFile) {
    auto s = start({"one.txt", "two.txt"});
    s->type(":n");
    s->type("10j");
    ASSERT_EQ(top_line(*s, "two"), 11) << s->dump();
    ASSERT_EQ(std::remove(one.c_str()), 0);
    ASSERT_EQ(std::remove(two.c_str()), 0);
    s->type(":p");
    EXPECT_TRUE(s->contains("one.txt: No such file or directory  (press RETURN)")) << s->dump();
    s->type("\r"); // and "No previous file"
    ASSERT_TRUE(s->running()) << s->dump();
    s->type("\r");
    EXPECT_EQ(top_line(*s, "two"), 11) << s->dump();
    s->type("=");
    EXPECT_EQ(s->row(11).rfind("two.txt line 11/100", 0), 0u) << s->dump();
    s->type("\r:p");
    EXPECT_TRUE(s->contains("No previous file  (press RETURN)")) << s->dump();
    s->type_nowait("\rq");
    EXPECT_EQ(s->wait_exit().exit_code, 0);
}

} // namespace
