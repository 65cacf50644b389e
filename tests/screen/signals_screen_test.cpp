// Screen tests of the signals the pager reacts to while it runs its command
// loop: the interrupt key (at a prompt, while a command is typed, while a
// file is followed), the suspend key with the terminal given back, and
// changes of the window size.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::count_bytes;
using pager_screen::numbered_range;
using pager_screen::top_line;

namespace {

constexpr char INTERRUPT[] = "\x03"; // the pty's interrupt character
constexpr char SUSPEND[] = "\x1a";   // the pty's suspend character

int last_text_line(const Screen &s) {
    for (int r = s.rows() - 2; r >= 0; r--) {
        std::string text = s.row(r);
        if (text.rfind("line ", 0) == 0)
            return std::stoi(text.substr(5));
    }
    return 0;
}

// Types the interrupt key and waits until the bell and then the prompt (which
// starts with `prompt`) have been written. A wait for the pager to be idle
// cannot serve here: after an interrupt it may wait for a key again without
// any read in between, which is how the harness tells a new wait from the old.
bool interrupt(Screen &s, const std::string &prompt) {
    std::string before = s.raw_output();
    s.type_nowait(INTERRUPT);
    return s.wait_until(
        [&](const Screen &t) {
            std::string raw = t.raw_output().substr(before.size());
            size_t bell = raw.find('\a');
            return bell != std::string::npos && raw.find(prompt, bell) != std::string::npos;
        },
        "the bell and the prompt after an interrupt");
}

// Changes the window size and waits until the bottom row begins with the
// prompt (for the same reason as above).
bool resize(Screen &s, int rows, int cols, const std::string &prompt) {
    std::string before = s.raw_output();
    s.resize_nowait(rows, cols);
    return s.wait_until(
        [&](const Screen &t) {
            return t.raw_output().size() > before.size() && t.row(rows - 1).rfind(prompt, 0) == 0 &&
                   t.cursor().row == rows - 1;
        },
        "the prompt after a new size");
}

class SignalsScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string long_file = dir.write("long.txt", numbered_range(1, 200));

    std::unique_ptr<Screen> start(std::vector<std::string> args, int rows = 24, int cols = 80) {
        return pager_screen::start_pager(args, dir.path(), rows, cols);
    }
};

// The interrupt key while a key is awaited rings the bell exactly once and
// changes nothing else; typed in the middle of a command it abandons the
// command, also inside an editing sequence or at a one-key prompt.
TEST_F(SignalsScreen, InterruptRingsOnceAndAbandonsTheCommand) {
    struct Case {
        const char *before; // keys typed before the interrupt
        const char *after;  // keys typed after it
        int top;            // top line afterwards
    };
    const std::vector<Case> cases = {
        {"", "j", 2},      {"12", "j", 2}, // the number is dropped
        {"E", "j", 2},                     // examine abandoned
        {"E\x1b", "j", 2},                 // inside ESC-something on the command line
        {"_", "j", 2},                     // the one key of display-option
        {"-", "j", 2},                     // the option command before its letter
        {"-x", "j", 2},                    // the option's value prompt
        {"Z", "j", 2},                     // a multi-key command
        {"30j", "k", 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(harness::escape_bytes(c.before));
        auto s = start({"-M", long_file});
        s->type(c.before);
        int bells = s->bell_count();
        ASSERT_TRUE(interrupt(*s, long_file));
        std::string raw = s->raw_since_key();
        EXPECT_EQ(s->bell_count() - bells, 1) << s->dump();
        EXPECT_EQ(count_bytes(raw, '\a'), 1) << harness::escape_bytes(raw);
        // The prompt is back: the long prompt begins with the file's name.
        EXPECT_EQ(s->row(23).rfind(long_file, 0), 0u) << s->dump();
        EXPECT_EQ(s->row(23).find("flag"), std::string::npos) << s->dump();
        s->type(c.after);
        EXPECT_EQ(top_line(*s), c.top) << s->dump();
        EXPECT_EQ(s->bell_count() - bells, 1) << s->dump();
    }
}

// A window-size signal while an editing sequence is read abandons the
// command quietly: no bell, the prompt again.
TEST_F(SignalsScreen, ResizeInsideAnEditingSequenceAbandonsQuietly) {
    auto s = start({"-M", long_file});
    s->type("E\x1b");
    ASSERT_TRUE(resize(*s, 30, 80, long_file));
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
    EXPECT_EQ(s->row(29).rfind(long_file + " line 1/200", 0), 0u) << s->dump();
    s->type("l"); // not taken as the second key of ESC l: a command, unbound
    EXPECT_EQ(s->row(29).find("Examine"), std::string::npos) << s->dump();
    EXPECT_EQ(s->bell_count(), 1) << s->dump();
}

// F follows the growing file until the interrupt key.
TEST_F(SignalsScreen, FollowAGrowingFileUntilInterrupted) {
    std::string file = dir.write("grow.txt", numbered_range(1, 5));
    auto s = start({file});
    s->type_nowait("F");
    harness::append_file(file, numbered_range(6, 30));
    ASSERT_TRUE(s->wait_for_text("line 30"));
    harness::append_file(file, numbered_range(31, 40));
    ASSERT_TRUE(s->wait_for_text("line 40"));
    EXPECT_EQ(last_text_line(*s), 40) << s->dump();
    EXPECT_EQ(top_line(*s), 18) << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
    s->type(INTERRUPT);
    EXPECT_EQ(s->row(23), ":") << s->dump();
    // No longer following: what is added shows only on a command.
    harness::append_file(file, numbered_range(41, 45));
    s->type("k");
    EXPECT_EQ(top_line(*s), 17) << s->dump();
    s->type("G");
    EXPECT_EQ(last_text_line(*s), 45) << s->dump();
}

// Ending the following is the interrupt's work alone: one bell, as at a
// prompt; the move that the interrupt broke off gives no end-of-file signal.
TEST_F(SignalsScreen, InterruptOfFollowingRingsOnce) {
    std::string file = dir.write("grow.txt", numbered_range(1, 5));
    auto s = start({file});
    s->type_nowait("F");
    ASSERT_TRUE(s->wait_for_text("Waiting for data"));
    s->type(INTERRUPT);
    EXPECT_EQ(count_bytes(s->raw_since_key(), '\a'), 1)
        << harness::escape_bytes(s->raw_since_key());
    EXPECT_EQ(s->bell_count(), 1) << s->dump();
}

// The suspend key gives the terminal back (modes, normal screen) while the
// pager is stopped, and the screen is painted again when it continues. A job
// control shell runs it, since a stop signal is ignored in a process group
// without one. The shell's reads before and after let the test look at the
// terminal at each step.
TEST_F(SignalsScreen, SuspendAndContinue) {
    ScreenOptions o;
    o.argv = {"/bin/bash", "-m", "-c",
              "read answer; \"$ZVORN\" \"$FILE\"; echo stopped-now; read answer; fg >/dev/null; "
              "echo ended-$?; read answer"};
    o.env = {{"ZVORN", ZVORN_BIN}, {"FILE", long_file}};
    o.cwd = dir.path();
    Screen s(o);
    ASSERT_TRUE(s.wait_idle());
    termios user_modes = s.tty_modes();
    ASSERT_NE(user_modes.c_lflag & ICANON, 0u);
    s.type("\r");
    s.type("30j");
    ASSERT_EQ(top_line(s), 31) << s.dump();
    EXPECT_TRUE(s.alt_screen());
    EXPECT_EQ(s.tty_modes().c_lflag & ICANON, 0u);
    s.type(SUSPEND);
    ASSERT_TRUE(s.contains("stopped-now")) << s.dump();
    EXPECT_FALSE(s.alt_screen()) << s.dump();
    termios stopped_modes = s.tty_modes();
    EXPECT_EQ(stopped_modes.c_lflag, user_modes.c_lflag);
    EXPECT_EQ(stopped_modes.c_iflag, user_modes.c_iflag);
    EXPECT_EQ(stopped_modes.c_oflag, user_modes.c_oflag);
    EXPECT_EQ(s.bell_count(), 0);

    s.type("\r"); // the shell's read; then fg continues the pager
    EXPECT_TRUE(s.alt_screen()) << s.dump();
    EXPECT_EQ(s.tty_modes().c_lflag & ICANON, 0u);
    std::string raw = s.raw_since_key();
    EXPECT_NE(raw.find("line 31"), std::string::npos) << harness::escape_bytes(raw);
    EXPECT_EQ(top_line(s), 31) << s.dump();
    EXPECT_EQ(last_text_line(s), 53) << s.dump();
    EXPECT_EQ(s.bell_count(), 0);
    s.type("j");
    EXPECT_EQ(top_line(s), 32) << s.dump();
    s.type("q");
    EXPECT_TRUE(s.contains("ended-0")) << s.dump();
    EXPECT_EQ(s.tty_modes().c_lflag, user_modes.c_lflag);
}

// The modes of a pseudo-terminal just made, as the harness makes the
// pager's: what the terminal must be left in.
termios fresh_pty_modes() {
    termios modes{};
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    if (master < 0)
        return modes;
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    close(slave);
    close(master);
    return modes;
}

// The quit key, like every signal whose default action ends the program,
// gives the terminal back (modes, normal screen, keypad off) and the pager
// then dies of the signal.
TEST_F(SignalsScreen, FatalSignalsGiveTheTerminalBack) {
    struct Case {
        const char *key; // typed; "" sends sig instead
        int sig;
    };
    std::vector<Case> cases = {{"\x1c", SIGQUIT}, {"", SIGTERM}, {"", SIGHUP},    {"", SIGUSR1},
                               {"", SIGUSR2},     {"", SIGALRM}, {"", SIGVTALRM}, {"", SIGPROF},
                               {"", SIGXCPU},     {"", SIGXFSZ}, {"", SIGPIPE},   {"", SIGSYS},
                               {"", SIGRTMIN},    {"", SIGRTMAX}};
#ifdef __linux__
    cases.push_back({"", SIGIO});
    cases.push_back({"", SIGPWR});
#endif
    const termios fresh = fresh_pty_modes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sig);
        ScreenOptions o = pager_screen::pager_options({long_file}, dir.path());
        Screen s(o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(s.alt_screen());
        ASSERT_EQ(s.tty_modes().c_lflag & ICANON, 0u);
        if (*c.key)
            s.type_nowait(c.key);
        else
            s.signal(c.sig);
        harness::ExitStatus st = s.wait_exit();
        EXPECT_EQ(st.signal, c.sig) << st.describe();
        EXPECT_FALSE(s.alt_screen()) << s.dump();
        termios modes = s.tty_modes();
        EXPECT_NE(modes.c_lflag & ICANON, 0u);
        EXPECT_NE(modes.c_lflag & ECHO, 0u);
        EXPECT_EQ(modes.c_iflag, fresh.c_iflag);
        EXPECT_EQ(modes.c_oflag, fresh.c_oflag);
        EXPECT_EQ(modes.c_cflag, fresh.c_cflag);
        EXPECT_EQ(modes.c_lflag, fresh.c_lflag);
        for (int i = 0; i < NCCS; i++)
            EXPECT_EQ(modes.c_cc[i], fresh.c_cc[i]) << "c_cc[" << i << "]";
        // The keypad is put back in its normal mode: xterm's "ke" is sent.
        EXPECT_NE(s.raw_since_key().find("\x1b[?1l"), std::string::npos)
            << harness::escape_bytes(s.raw_since_key());
    }
}

// A signal the pager was started with ignored (as nohup and trap '' leave
// it) stays ignored: the pager goes on, and ends normally when told to.
TEST_F(SignalsScreen, SignalsIgnoredAtStartStayIgnored) {
    ScreenOptions o = pager_screen::pager_options({}, dir.path());
    o.argv = {"/bin/sh", "-c",
              std::string("trap '' HUP USR1 34; exec '") + ZVORN_BIN + "' long.txt"};
    Screen s(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(s.alt_screen());
    for (int sig : {SIGHUP, SIGUSR1, SIGRTMIN}) {
        s.signal(sig);
        s.type("j");
        ASSERT_TRUE(s.wait_idle()) << sig;
    }
    EXPECT_EQ(s.row(0), "line 4") << s.dump();
    s.type_nowait("q");
    harness::ExitStatus st = s.wait_exit();
    EXPECT_EQ(st.signal, 0) << st.describe();
    EXPECT_EQ(st.exit_code, 0) << st.describe();
    EXPECT_FALSE(s.alt_screen());
}

// A terminal without some capabilities is warned about once, at start-up
// with the options known (-d silences it), never again at a new size.
TEST_F(SignalsScreen, TerminalWarningsAreGivenOnce) {
    auto count = [](const std::string &raw, const std::string &text = "WARNING: terminal cannot") {
        int n = 0;
        for (size_t at = raw.find(text); at != std::string::npos; at = raw.find(text, at + 1))
            n++;
        return n;
    };
    ScreenOptions o = pager_screen::pager_options({long_file}, dir.path());
    o.term = "dumb";
    auto s = pager_screen::start_screen(o);
    EXPECT_EQ(count(s->raw_output()), 5) << harness::escape_bytes(s->raw_output());
    s->resize_nowait(30, 80);
    ASSERT_TRUE(s->wait_idle());
    s->type("j");
    s->signal(SIGWINCH);
    ASSERT_TRUE(s->wait_idle());
    s->type("j");
    EXPECT_EQ(count(s->raw_output()), 5) << harness::escape_bytes(s->raw_output());
    // The one pause after the start-up messages, before the first screen.
    EXPECT_EQ(count(s->raw_output(), "(press RETURN)"), 1)
        << harness::escape_bytes(s->raw_output());

    o.argv.insert(o.argv.begin() + 1, "-d");
    auto t = pager_screen::start_screen(o);
    EXPECT_EQ(count(t->raw_output()), 0) << harness::escape_bytes(t->raw_output());
}

// A new size repaints the screen for it and resets the half-screen amount;
// a size signal with the size unchanged repaints nothing and keeps it.
TEST_F(SignalsScreen, ResizeToANewSizeAndToTheSameSize) {
    auto s = start({long_file});
    s->type("5d"); // half screens are now 5 lines
    ASSERT_EQ(top_line(*s), 6);
    std::string before = s->raw_output();
    s->signal(SIGWINCH);
    ASSERT_TRUE(s->wait_until(
        [&](const Screen &t) { return t.raw_output().size() > before.size() && t.row(23) == ":"; },
        "the prompt again"));
    std::string raw = s->raw_output().substr(before.size());
    EXPECT_EQ(raw.find("line "), std::string::npos) << harness::escape_bytes(raw);
    s->type("d");
    EXPECT_EQ(top_line(*s), 11) << s->dump();

    ASSERT_TRUE(resize(*s, 51, 100, ":"));
    EXPECT_EQ(top_line(*s), 11) << s->dump();
    EXPECT_EQ(last_text_line(*s), 60) << s->dump();
    EXPECT_EQ(s->row(50), ":") << s->dump();
    s->type("d"); // (51 + 1) / 2
    EXPECT_EQ(top_line(*s), 37) << s->dump();
    s->type(" ");
    EXPECT_EQ(top_line(*s), 87) << s->dump();

    ASSERT_TRUE(resize(*s, 10, 40, ":"));
    EXPECT_EQ(top_line(*s), 87) << s->dump();
    EXPECT_EQ(last_text_line(*s), 95) << s->dump();
    s->type("d");
    EXPECT_EQ(top_line(*s), 92) << s->dump();
    EXPECT_EQ(s->bell_count(), 0);
}

} // namespace
