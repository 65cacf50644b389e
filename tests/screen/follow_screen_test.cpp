// Screen tests of following a growing input (F): an input that starts
// empty, a pipe still being written, and a window-size change while
// following.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_range;
using pager_screen::top_line;

namespace {

constexpr char INTERRUPT[] = "\x03";

// User and system CPU time of a process so far, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

int last_text_row(const Screen &s) {
    for (int r = s.rows() - 2; r >= 0; r--) {
        if (s.row(r).rfind("line ", 0) == 0)
            return r;
    }
    return -1;
}

class FollowScreen : public ::testing::Test {
  protected:
    TempDir dir;
};

// Following an input that starts empty waits quietly, without ringing the
// bell or spinning, and shows the lines as they come; so does following an
// empty pipe, which cannot grow.
TEST_F(FollowScreen, AnEmptyInputIsWaitedForQuietly) {
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "file");
        std::string file = dir.write("empty.txt", "");
        ScreenOptions o = pager_screen::pager_options(
            pipe ? std::vector<std::string>{} : std::vector<std::string>{file}, dir.path());
        if (pipe)
            o.input = harness::stdin_bytes("");
        auto s = pager_screen::start_screen(o);
        long before = cpu_ticks(s->pid());
        s->type_nowait("F");
        ASSERT_TRUE(s->wait_for_text("Waiting for data"));
        // Two of the cache's one-second retries.
        sleep(2);
        ASSERT_TRUE(s->wait_for_text("Waiting for data"));
        long used = cpu_ticks(s->pid()) - before;
        EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "ticks used while waiting";
        EXPECT_EQ(s->bell_count(), 0) << s->dump();
        EXPECT_LT(s->raw_output().size(), 20000u);
        if (!pipe) {
            harness::append_file(file, numbered_range(1, 3));
            ASSERT_TRUE(s->wait_for_text("line 3"));
            harness::append_file(file, numbered_range(4, 30));
            ASSERT_TRUE(s->wait_for_text("line 30"));
            EXPECT_EQ(top_line(*s), 8) << s->dump();
            EXPECT_EQ(s->row(22), "line 30") << s->dump();
            EXPECT_EQ(s->bell_count(), 0) << s->dump();
        }
        s->type(INTERRUPT);
        EXPECT_EQ(s->bell_count(), 1) << s->dump();
    }
}

// Following a pipe whose writer is still running shows the last of what has
// arrived at once (waiting for the pipe's end would show nothing while the
// writer runs), then each line as it comes; a burst of many screens is
// caught up with, not scrolled through; an interrupt stops the following.
TEST_F(FollowScreen, AnOpenPipeIsFollowedFromWhatHasArrived) {
    ScreenOptions o = pager_screen::pager_options({}, dir.path());
    o.input = harness::stdin_pipe(numbered_range(1, 40));
    auto s = pager_screen::start_screen(o);
    ASSERT_EQ(s->row(0), "line 1") << s->dump();
    s->type_nowait("F");
    ASSERT_TRUE(s->wait_until([](const Screen &t) { return t.row(22) == "line 40"; },
                              "the last line that arrived on the last text row"));
    EXPECT_EQ(top_line(*s), 18) << s->dump();
    s->write_stdin(numbered_range(41, 42));
    ASSERT_TRUE(s->wait_for_text("line 42"));
    EXPECT_EQ(s->row(22), "line 42") << s->dump();
    std::size_t before = s->raw_output().size();
    s->write_stdin(numbered_range(43, 20000));
    ASSERT_TRUE(s->wait_for_text("line 20000"));
    EXPECT_EQ(s->row(22), "line 20000") << s->dump();
    // Scrolling through the burst a line at a time would write every line.
    EXPECT_LT(s->raw_output().size() - before, 200000u);
    s->type(INTERRUPT);
    EXPECT_EQ(s->bell_count(), 1) << s->dump();
    s->type("g");
    EXPECT_EQ(s->row(0), "line 1") << s->dump();
}

// A new window size while following is measured and painted at once, and
// the following goes on: new lines come on the new bottom row.
TEST_F(FollowScreen, ResizeWhileFollowing) {
    std::string file = dir.write("grow.txt", numbered_range(1, 40));
    auto s = pager_screen::start_pager({file}, dir.path());
    s->type_nowait("F");
    ASSERT_TRUE(s->wait_for_text("Waiting for data"));
    s->resize_nowait(30, 80);
    ASSERT_TRUE(s->wait_until(
        [](const Screen &t) { return t.row(28) == "line 40" && t.row(0) == "line 12"; },
        "the screen painted for 30 rows"));
    harness::append_file(file, numbered_range(41, 45));
    ASSERT_TRUE(s->wait_for_text("line 45"));
    EXPECT_EQ(last_text_row(*s), 28) << s->dump();
    EXPECT_EQ(top_line(*s), 17) << s->dump();
    s->resize_nowait(10, 80);
    ASSERT_TRUE(s->wait_until(
        [](const Screen &t) { return t.row(8) == "line 45" && t.row(0) == "line 37"; },
        "the screen painted for 10 rows"));
    harness::append_file(file, numbered_range(46, 47));
    ASSERT_TRUE(s->wait_for_text("line 47"));
    EXPECT_EQ(s->row(8), "line 47") << s->dump();
    EXPECT_EQ(top_line(*s), 39) << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

} // namespace
