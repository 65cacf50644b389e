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

// When copying to standard output the binary question is answered at the terminal, a whole
// line at a time, and the data on standard input is copied untouched.
TEST_F(OpenScreen, CopyRoadAsksAtTheTerminal) {
    std::string bin1 = dir.write("bin1", std::string("\x01 one\n"));
    std::string bin2 = dir.write("bin2", std::string("\x02 two\n"));
    struct Case {
        const char *first;
        const char *second;
        std::string out;
        int status;
    } cases[] = {
        {"y\r", "y\r", "\x01 one\n\x02 two\nhello\n", 0},
        {"yes\r", "n\r", "\x01 one\nhello\n", 1},
        {"n\r", "Y\r", "\x02 two\nhello\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(harness::escape_bytes(c.first));
        ScreenOptions o;
        o.argv = {"/bin/sh", "-c",
                  "printf 'hello\\n' | \"$ZVORN\" \"$B1\" \"$B2\" - > out; echo status=$?; read x"};
        o.env = {{"ZVORN", ZVORN_BIN}, {"B1", bin1}, {"B2", bin2}};
        o.cwd = dir.path();
        Screen s(o);
        ASSERT_TRUE(s.wait_idle());
        EXPECT_TRUE(s.contains("bin1\" may be a binary file.  See it anyway?")) << s.dump();
        s.type(c.first);
        EXPECT_TRUE(s.contains("bin2\" may be a binary file.  See it anyway?")) << s.dump();
        s.type(c.second);
        EXPECT_TRUE(s.contains("status=" + std::to_string(c.status))) << s.dump();
        EXPECT_EQ(harness::read_file(dir.file("out")).value_or("?"), c.out);
    }
}

// A new window size while the binary question waits asks it again; only
// the answer decides.
TEST_F(OpenScreen, ResizeAsksTheBinaryQuestionAgain) {
    std::string bin = dir.write("bin", std::string("\x01 binary\n"));
    auto s = pager_screen::start_pager({file, bin}, dir.path());
    s->type(":n");
    ASSERT_NE(s->row(23).find("may be a binary file"), std::string::npos) << s->dump();
    ASSERT_TRUE(s->resize(30, 80));
    EXPECT_NE(s->row(29).find("may be a binary file.  See it anyway?"), std::string::npos)
        << s->dump();
    s->type("y");
    EXPECT_EQ(s->row(0), "^A binary") << s->dump();
    s->type(":p");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
}

// A log file that cannot be written is reported once on the bottom line;
// the pager goes on without it.
TEST_F(OpenScreen, UnwritableLogFileIsReportedOnce) {
    ScreenOptions o;
    o.argv = {"/bin/sh", "-c", "seq 1 20000 | \"$ZVORN\" -O /dev/full"};
    o.env = {{"ZVORN", ZVORN_BIN}};
    o.cwd = dir.path();
    Screen s(o);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(23), "Cannot write to \"/dev/full\"  (press RETURN)") << s.dump();
    s.type("\r");
    EXPECT_EQ(s.row(23), ":") << s.dump();
    s.type("G");
    EXPECT_EQ(s.row(22), "20000") << s.dump();
    EXPECT_EQ(s.row(23), "(END)") << s.dump();
    s.type("g");
    EXPECT_EQ(s.row(0), "1") << s.dump();
    EXPECT_EQ(s.row(23), ":") << s.dump();
    s.type_nowait("q");
    EXPECT_EQ(s.wait_exit().exit_code, 0);
}

// A file that became shorter than the place it was left at is shown at its
// new end when it is opened again, not with a seek error over the rows of
// the file shown before.
TEST_F(OpenScreen, AFileThatShrankIsShownAtItsEndWhenOpenedAgain) {
    std::string second = dir.write("second.txt", numbered_lines(30, "second"));
    auto s = pager_screen::start_pager({file, second}, dir.path());
    s->type("G:n");
    ASSERT_EQ(s->row(0), "second 1") << s->dump();
    // The top row showed line 28; now the file ends before it.
    ASSERT_TRUE(harness::write_file(file, numbered_lines(25)));
    s->type(":p");
    EXPECT_EQ(s->row(22), "line 25") << s->dump();
    EXPECT_EQ(top_line(*s), 3) << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
    // Cut before line 3, and to less than a screen: the end, with the rows
    // above it empty.
    s->type(":n");
    ASSERT_TRUE(harness::write_file(file, numbered_lines(2)));
    s->type(":p");
    EXPECT_EQ(s->row(22), "line 2") << s->dump();
    EXPECT_EQ(s->row(21), "line 1") << s->dump();
    EXPECT_EQ(s->row(0), "~") << s->dump();
}

// Examining "-" while standard input is the terminal is refused, as at
// start-up; the keys stay keys.
TEST_F(OpenScreen, StandardInputThatIsTheTerminalIsRefused) {
    auto s = pager_screen::start_pager({file}, dir.path());
    s->type(":e -\r");
    EXPECT_EQ(s->row(23), "Missing filename (\"vorn -\\?\" for help)  (press RETURN)") << s->dump();
    s->type("\rj");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
    s->type_nowait("q");
    EXPECT_EQ(s->wait_exit().exit_code, 0);
}

// A name holding escape sequences reaches the terminal only in its printable
// form: in the prompt, in "=" and in messages; the prompt's width is that of
// what is shown.
TEST_F(OpenScreen, HostileNamesAreShownPrintable) {
    const std::string name = "t\x1b]2;pwned\x07x\x1b[2J\x9b";
    const std::string shown = "t^[]2;pwned^Gx^[[2J";
    dir.write(name, numbered_lines(50));
    auto s = pager_screen::start_pager({"-M", name}, dir.path());
    std::string row = s->row(23);
    EXPECT_EQ(row.rfind(shown, 0), 0u) << s->dump();
    EXPECT_EQ(row.find(" line 1/50", shown.size()), shown.size() + 4) << s->dump();
    s->type("=");
    EXPECT_EQ(s->row(23).rfind(shown, 0), 0u) << s->dump();
    s->type("\r:e n\x1b[2Jq\r");
    EXPECT_EQ(s->row(23), "n^[[2Jq: No such file or directory  (press RETURN)") << s->dump();
    for (const char *sequence : {"\x1b]2;", "\x1b[2J", "\x07", "\x9b"})
        EXPECT_EQ(s->raw_output().find(sequence), std::string::npos)
            << harness::escape_bytes(sequence) << " in " << harness::escape_bytes(s->raw_output());
}

} // namespace
