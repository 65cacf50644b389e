// Screen tests of opening files: inputs that must not hold the pager (a
// named pipe without a writer, a terminal as standard input).
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

class OpenScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string file = dir.write("file.txt", numbered_lines(50));
};

// A named pipe with no writer opens at once, at start-up and by examine;
// reading it waits as reading any pipe does, and the interrupt key breaks
// the wait off.
TEST_F(OpenScreen, NamedPipeWithoutWriterDoesNotBlock) {
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Screen s(pager_screen::pager_options({"-f", fifo, file}, dir.path()));
    ASSERT_TRUE(s.wait_until([](const Screen &t) { return t.alt_screen(); }, "the pager's screen"));
    s.type_nowait("\x03");
    ASSERT_TRUE(s.wait_idle());
    s.type(":n");
    EXPECT_EQ(top_line(s), 1) << s.dump();
    s.type_nowait(":e " + fifo + "\r");
    ASSERT_TRUE(s.wait_until([&](const Screen &t) { return t.row(0) != "line 1"; },
                             "the screen of the pipe"));
    s.type_nowait("\x03");
    ASSERT_TRUE(s.wait_idle());
    s.type(":n");
    EXPECT_EQ(top_line(s), 1) << s.dump();
}

} // namespace
