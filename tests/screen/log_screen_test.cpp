// Screen tests of the log-file question asked when a pipe is logged to a
// file that exists: signals that arrive while it waits for its answer.
#include "harness/process.h"
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <string>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

constexpr char QUESTION[] = "exists; Overwrite, Append or Don't log?";
constexpr char AGAIN[] = "Overwrite, Append, or Don't log?";

ScreenOptions logging_pager(const TempDir &dir) {
    ScreenOptions o = pager_screen::pager_options({"-o", dir.file("log")}, dir.path());
    o.input = harness::stdin_pipe(numbered_lines(50));
    return o;
}

// An interrupt at the question is no answer key: it means "don't log", the
// file keeps its contents and the pager waits for keys, where it used to ask
// again and again without waiting.
TEST(LogScreen, InterruptAtTheQuestionDoesNotLog) {
    TempDir dir;
    std::string log = dir.write("log", "old\n");
    Screen s(logging_pager(dir));
    ASSERT_TRUE(s.wait_for_text(QUESTION));
    ASSERT_TRUE(s.wait_idle());
    s.type_nowait("\x03");
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(top_line(s), 1) << s.dump();
    EXPECT_FALSE(s.contains(AGAIN)) << s.dump();
    s.close_stdin();
    s.type_nowait("q");
    ASSERT_FALSE(s.wait_exit().timed_out);
    EXPECT_EQ(harness::read_file(log), std::optional<std::string>("old\n"));
}

// A new window size while the question waits asks it again; the answer then
// given is carried out, and the first screen fits the new size.
TEST(LogScreen, ResizeAtTheQuestionAsksAgain) {
    TempDir dir;
    std::string log = dir.write("log", "old\n");
    Screen s(logging_pager(dir));
    ASSERT_TRUE(s.wait_for_text(QUESTION));
    ASSERT_TRUE(s.resize(20, 70));
    EXPECT_TRUE(s.contains(AGAIN)) << s.dump();
    s.type("O");
    EXPECT_EQ(top_line(s), 1) << s.dump();
    EXPECT_EQ(s.row(18), "line 19") << s.dump();
    s.close_stdin();
    s.type_nowait("q");
    ASSERT_FALSE(s.wait_exit().timed_out);
    EXPECT_EQ(harness::read_file(log), std::optional<std::string>(numbered_lines(50)));
}

} // namespace
