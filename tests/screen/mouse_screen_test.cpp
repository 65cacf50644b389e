// Screen tests of the mouse wheel (option -W, --mouse): reporting turned on
// with the initialisation strings and off whenever the terminal is given
// back (the end, a suspension, a shell command, the editor, a change of the
// option), never without the option; wheel reports as the terminal sends
// them scroll three lines or a number typed before them, other buttons do
// nothing, and a report typed into a command line adds nothing to it.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

constexpr char REPORTING_ON[] = "\x1b[?1000h\x1b[?1006h";
constexpr char REPORTING_OFF[] = "\x1b[?1006l\x1b[?1000l";

// What an xterm sends for the wheel at column 10, row 5.
constexpr char WHEEL_DOWN[] = "\x1b[<65;10;5M";
constexpr char WHEEL_UP[] = "\x1b[<64;10;5M";

// Whether the bytes leave mouse reporting on: a request to turn it on comes
// after the last request to turn it off.
bool reporting_left_on(const std::string &raw) {
    std::size_t on = raw.rfind(REPORTING_ON);
    std::size_t off = raw.rfind(REPORTING_OFF);
    return on != std::string::npos && (off == std::string::npos || on > off);
}

class MouseScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string file;

    void SetUp() override { file = dir.write("long.txt", numbered_lines(200)); }

    std::unique_ptr<Screen> start(const std::vector<std::string> &args) {
        return pager_screen::start_pager(args, dir.path());
    }
};

TEST_F(MouseScreen, TheWheelScrollsThreeLinesOrTheNumberTyped) {
    auto s = start({"--mouse", file});
    EXPECT_TRUE(reporting_left_on(s->raw_output())) << harness::escape_bytes(s->raw_output());
    struct Step {
        const char *keys;
        int top;
    } steps[] = {
        {WHEEL_DOWN, 4},
        {WHEEL_DOWN, 7},
        {WHEEL_UP, 4},
        {"\x1b[<65;10;5m", 4},             // the release of a button
        {"\x1b[<0;10;5M\x1b[<0;10;5m", 4}, // the left button
        {"\x1b[<2;80;24M", 4},             // the right button
        {"\x1b[<69;1;1M", 7},              // the wheel with shift held
        {"\x1b[<65;1", 7},                 // cut short by a byte of no report:
        {"x", 7},                          // it is dropped with the report
        {"5", 7},                          // a number, then the wheel
        {WHEEL_DOWN, 12},
        {WHEEL_DOWN, 17}, // the number stays the amount
        {WHEEL_UP, 12},
        {"g", 1},
        {WHEEL_UP, 1}, // at the beginning already: nothing, not even the bell
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(::testing::PrintToString(std::string(st.keys)));
        s->type(st.keys);
        EXPECT_EQ(top_line(*s), st.top) << s->dump();
        // A report that comes whole never shows on the bottom line.
        EXPECT_EQ(s->raw_since_key().find("ESC[<"), std::string::npos)
            << harness::escape_bytes(s->raw_since_key());
    }
    EXPECT_EQ(s->bell_count(), 0);
    // At the end the wheel does nothing either: no bell, and with -e no
    // end of the input counted, so the pager does not quit.
    s->type("-e\r");
    s->type("G");
    s->type(WHEEL_DOWN);
    s->type(WHEEL_DOWN);
    EXPECT_TRUE(s->running());
    EXPECT_EQ(top_line(*s), 178) << s->dump();
    EXPECT_EQ(s->bell_count(), 0);
    s->type_nowait("q");
    ASSERT_EQ(s->wait_exit().exit_code, 0);
    EXPECT_FALSE(reporting_left_on(s->raw_output())) << harness::escape_bytes(s->raw_output());
}

// A turn of the wheel while a pattern is typed adds nothing to it.
TEST_F(MouseScreen, AReportTypedIntoACommandLineAddsNothing) {
    auto s = start({"-W", file});
    s->type("/line 1");
    s->type(WHEEL_DOWN);
    EXPECT_EQ(s->row(23), "/line 1") << s->dump();
    s->type("50\r");
    EXPECT_EQ(top_line(*s), 150) << s->dump();
}

// A turn of the wheel at the prompt of a command that takes one key gives
// that command up; none of the report's bytes run as commands.
TEST_F(MouseScreen, AReportAnswersNoOneKeyPrompt) {
    auto s = start({"--mouse", file});
    for (const char *command : {"m", "'", "|", "_"}) {
        SCOPED_TRACE(command);
        s->type(command);
        s->type(WHEEL_DOWN);
        EXPECT_EQ(s->row(23), ":") << s->dump();
        EXPECT_EQ(top_line(*s), 1) << s->dump();
    }
    EXPECT_EQ(s->bell_count(), 0);
}

// Without the option reporting is never asked for, and a report typed still
// scrolls as one from a terminal would.
TEST_F(MouseScreen, NeverOnByDefault) {
    for (const char *no_init : {"-e", "-X"}) {
        auto s = start({no_init, file});
        s->type(WHEEL_DOWN);
        EXPECT_EQ(top_line(*s), 4) << s->dump();
        s->type_nowait("q");
        s->wait_exit();
        EXPECT_EQ(s->raw_output().find("\x1b[?1000h"), std::string::npos)
            << harness::escape_bytes(s->raw_output());
    }
}

// With -X the initialisation strings stay unsent, but the mouse asked for
// by name is reported; changed at run time, reporting follows at once.
TEST_F(MouseScreen, WithNoInitAndChangedWhileRunning) {
    auto s = start({"-X", "-W", file});
    EXPECT_FALSE(s->alt_screen());
    EXPECT_TRUE(reporting_left_on(s->raw_output()));
    s->type("-W");
    EXPECT_EQ(s->row(23), "Leave the mouse to the terminal  (press RETURN)") << s->dump();
    EXPECT_FALSE(reporting_left_on(s->raw_output()));
    s->type("\r-W\r");
    EXPECT_TRUE(reporting_left_on(s->raw_output()));
    // A signal that ends the pager gives the terminal back without it too.
    s->signal(SIGTERM);
    s->wait_exit();
    EXPECT_FALSE(reporting_left_on(s->raw_output())) << harness::escape_bytes(s->raw_output());
}

// A shell command and the editor get the terminal without reporting, and
// the pager turns it on again when it takes the terminal back.
TEST_F(MouseScreen, OffForShellCommandsAndTheEditor) {
    ScreenOptions o = pager_screen::pager_options({"--mouse", file}, dir.path());
    o.env.push_back({"EDITOR", "true"});
    o.env.push_back({"VISUAL", ""});
    auto s = pager_screen::start_screen(o);
    for (const char *keys : {"!true\r", "v"}) {
        SCOPED_TRACE(keys);
        std::size_t before = s->raw_output().size();
        s->type(keys);
        if (s->contains("(press RETURN)"))
            s->type("\r");
        std::string raw = s->raw_output().substr(before);
        std::size_t off = raw.find(REPORTING_OFF);
        std::size_t on = raw.rfind(REPORTING_ON);
        EXPECT_NE(off, std::string::npos) << harness::escape_bytes(raw);
        EXPECT_NE(on, std::string::npos) << harness::escape_bytes(raw);
        EXPECT_LT(off, on) << harness::escape_bytes(raw);
        EXPECT_TRUE(reporting_left_on(s->raw_output()));
    }
}

// Suspended, the pager leaves the terminal without reporting; continued, it
// reports again. A job control shell runs it (see the signal tests).
TEST_F(MouseScreen, OffWhileSuspended) {
    ScreenOptions o;
    o.argv = {"/bin/bash", "-m", "-c",
              "read answer; \"$ZVORN\" --mouse \"$FILE\"; echo stopped-now; read answer; "
              "fg >/dev/null; echo ended-$?; read answer"};
    o.env = {{"ZVORN", ZVORN_BIN}, {"FILE", file}};
    o.cwd = dir.path();
    Screen s(o);
    ASSERT_TRUE(s.wait_idle());
    s.type("\r");
    ASSERT_TRUE(reporting_left_on(s.raw_output())) << s.dump();
    s.type("\x1a");
    ASSERT_TRUE(s.contains("stopped-now")) << s.dump();
    EXPECT_FALSE(reporting_left_on(s.raw_output()));
    s.type("\r");
    EXPECT_TRUE(reporting_left_on(s.raw_output()));
    s.type(WHEEL_DOWN);
    EXPECT_EQ(top_line(s), 4) << s.dump();
    s.type("q");
    EXPECT_TRUE(s.contains("ended-0")) << s.dump();
    EXPECT_FALSE(reporting_left_on(s.raw_output()));
}

} // namespace
