// Tests of the screen harness, run on the fixture program termfixture: screen
// text and attributes per terminal type, double-byte bytes read back exactly,
// idle detection that never returns a stale screen, signals, resizing, raw
// output, standard input sources, exit status and terminal modes, failures.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <termios.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "harness/screen.h"

namespace {

using harness::Cursor;
using harness::Key;
using harness::Screen;
using harness::ScreenOptions;
using harness::WaitResult;
using namespace std::chrono_literals;

// FIXTURE_DIR must be a string literal macro supplied by the build. HANZI holds two double-byte
// characters, and each takes two screen cells, so a row's byte count equals its column count even
// with this text in it.
const std::string FIXTURE = std::string(FIXTURE_DIR) + "/termfixture";
const std::string HANZI = "\xD6\xD0\xCE\xC4";

// Builds the text the fixture shows on row 3 after a key, so that a test can compare the whole
// row: key_row('a', 1) gives "key 61 count 1". The key is unsigned so that a byte above 0x7f is
// not sign-extended into more than two hex digits, which hex[4] could not hold.
std::string key_row(unsigned char key, int count) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02x", key);
    return std::string("key ") + hex + " count " + std::to_string(count);
}

// What one terminal type is expected to show. attr_marks has one mark per column with trailing
// blanks removed; its six leading blanks cover "plain ", and "*" marks cells with more than one
// attribute.
struct TermCase {
    const char *term;
    bool alt_screen;
    const char *attr_marks; // of row 1
};

TEST(ScreenHarness, PaintsTextAttributesAndBytesOnEveryTerminalType) {
    const TermCase cases[] = {
        {"xterm", true, "      bbbb uuuuu sssss kkkkk ****"},
        {"vt100", false, "      bbbb uuuuu sssss kkkkk ****"},
        {"linux", false, "      bbbb uuuuu sssss kkkkk ****"},
        {"ansi", false, "      bbbb uuuuu sssss kkkkk ****"},
        // rxvt's ti switches with mode 47, which libvterm 0.1.4 ignores.
        {"rxvt", false, "      bbbb uuuuu sssss kkkkk ****"},
        {"tmux", true, "      bbbb uuuuu sssss kkkkk ****"},
        // screen's standout is italic.
        {"screen", true, "      bbbb uuuuu iiiii kkkkk ****"},
    };
    // Each terminal type gets a fresh Screen, and SCOPED_TRACE adds its name to any failure, since
    // the checks are the same for all of them.
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.term);
        Screen s({.argv = {FIXTURE}, .term = tc.term});
        ASSERT_TRUE(s.wait_idle());
        EXPECT_EQ(s.row(0), "termfixture 24x80") << s.dump();
        EXPECT_EQ(s.row(1), "plain bold under stand blink both");
        EXPECT_EQ(s.attr_row(1), tc.attr_marks) << s.dump();
        EXPECT_EQ(s.row(2), "hanzi " + HANZI + " end");
        // The text is 6 + 4 + 4 = 14 bytes and also 14 columns, so 66 blanks fill the row to 80.
        // row() drops those blanks and row_full() keeps them.
        EXPECT_EQ(s.row_full(2), "hanzi " + HANZI + " end" + std::string(80 - 14, ' '));
        EXPECT_EQ(s.row(3), "key none count 0");
        EXPECT_EQ(s.row(23), "bottom");
        EXPECT_EQ(s.cursor(), (Cursor{7, 0}));
        EXPECT_EQ(s.alt_screen(), tc.alt_screen);
        // The row must also be found unbroken in the raw stream, which shows that the double-byte
        // bytes were not altered on the way to the emulator.
        EXPECT_NE(s.raw_output().find("hanzi " + HANZI + " end"), std::string::npos);
        EXPECT_EQ(s.text().substr(0, 18), "termfixture 24x80\n");
    }
}

TEST(ScreenHarness, ReadsSingleAttributesAndTheirCombination) {
    // The columns follow from row 1, "plain bold under stand blink both": the words begin at
    // columns 0, 6, 11, 17, 23 and 29. A change to that row in the fixture moves all of these
    // numbers.
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.attr(1, 0), harness::CellAttr{});
    EXPECT_EQ(s.attr(1, 6), (harness::CellAttr{.bold = true}));
    EXPECT_EQ(s.attr(1, 11), (harness::CellAttr{.underline = true}));
    EXPECT_EQ(s.attr(1, 17), (harness::CellAttr{.standout = true}));
    EXPECT_EQ(s.attr(1, 23), (harness::CellAttr{.blink = true}));
    EXPECT_EQ(s.attr(1, 29), (harness::CellAttr{.bold = true, .standout = true}));
    EXPECT_EQ(s.attr(1, 10), harness::CellAttr{}); // the blank between words
}

// In UTF-8 mode a cell reads back as the UTF-8 of its character and its
// marks, a wide character once for its two cells (both with its
// attributes), and the foreground colour of colour sequences is read too.
TEST(ScreenHarness, Utf8ModeReadsCharactersWidthsAndColours) {
    // The literal is split before "e" because a hex escape takes in as many hex digits as follow,
    // so "\xad" and "e" together would be read as one escape. The cells are: a at 0, a wide
    // character at 1 and 2, e with its combining accent at 3, r at 4, a wide character at 5 and 6,
    // z at 7.
    Screen s({.argv = {"printf", "a\xe4\xb8\xad"
                                 "e\xcc\x81\033[31;7mr\xe6\x96\x87\033[mz"},
              .utf8 = true});
    // printf ends by itself instead of waiting for a key, so the test waits for its exit. The
    // screen can still be read afterwards.
    ASSERT_FALSE(s.wait_exit().timed_out);
    EXPECT_EQ(s.row(0), "a\xe4\xb8\xad"
                        "e\xcc\x81r\xe6\x96\x87z");
    // Reverse video covers r and the wide character after it, which is columns 4 to 6 and so three
    // marks after four blanks.
    EXPECT_EQ(s.attr_row(0), "    sss");
    // A foreground of -1 means that no colour was set; sequence 31 gives colour 1.
    EXPECT_EQ(s.attr(0, 0).fg, -1);
    EXPECT_EQ(s.attr(0, 4).fg, 1);
    EXPECT_EQ(s.attr(0, 6).fg, 1); // the second cell of a wide character
    EXPECT_EQ(s.attr(0, 7).fg, -1);
}

TEST(ScreenHarness, FollowsTheChosenSize) {
    Screen s({.argv = {FIXTURE}, .rows = 30, .cols = 100});
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.rows(), 30);
    EXPECT_EQ(s.cols(), 100);
    EXPECT_EQ(s.row(0), "termfixture 30x100");
    EXPECT_EQ(s.row(29), "bottom");
    // The row is plain ASCII, so its size in bytes is the number of columns.
    EXPECT_EQ(s.row_full(29).size(), 100u);
}

TEST(ScreenHarness, DumbOrMissingTerminalGetsNoEscapeSequences) {
    // The empty optional starts the fixture with TERM unset, which is a different case from
    // TERM=dumb.
    for (std::optional<std::string> term :
         {std::optional<std::string>("dumb"), std::optional<std::string>()}) {
        SCOPED_TRACE(term.value_or("(unset)"));
        Screen s({.argv = {FIXTURE, "--show-env", "TERM"}, .term = term});
        ASSERT_TRUE(s.wait_idle());
        EXPECT_EQ(s.raw_output().find('\x1b'), std::string::npos)
            << harness::escape_bytes(s.raw_output());
        // The text is looked for anywhere on the screen, because a terminal without cursor
        // addressing does not let the fixture place its rows.
        EXPECT_TRUE(s.contains("termfixture 24x80")) << s.dump();
        EXPECT_TRUE(s.contains(term ? "TERM=dumb" : "TERM unset")) << s.dump();
    }
}

TEST(ScreenHarness, ChildEnvironmentIsCleanWithAnOwnedHome) {
    // These go into the test's own environment, from which the child would inherit them if the
    // harness passed it on. The fixture is then asked for VORNTEST and must find it unset.
    setenv("VORN", "-e", 1);
    setenv("VORNTEST", "leaked", 1);
    std::string home_path;
    {
        Screen s({.argv = {FIXTURE, "--show-env", "VORNTEST"}});
        ASSERT_TRUE(s.wait_idle());
        EXPECT_EQ(s.row(5), "VORNTEST unset");
        Screen h({.argv = {FIXTURE, "--show-env", "HOME"}, .home_files = {{"a/b.txt", "x"}}});
        ASSERT_TRUE(h.wait_idle());
        // The path is copied out because the Screen and its home are destroyed at the end of this
        // block, while the last check needs the path afterwards.
        home_path = h.home().path();
        EXPECT_EQ(h.row(5), "HOME=" + home_path);
        EXPECT_EQ(h.home().read("a/b.txt"), "x");
        Screen given({.argv = {FIXTURE, "--show-env", "VORNTEST"}, .env = {{"VORNTEST", "given"}}});
        ASSERT_TRUE(given.wait_idle());
        EXPECT_EQ(given.row(5), "VORNTEST=given");
        // With set_home off the child gets no HOME at all, rather than the one of the user running
        // the tests.
        Screen unset({.argv = {FIXTURE, "--show-env", "HOME"}, .set_home = false});
        ASSERT_TRUE(unset.wait_idle());
        EXPECT_EQ(unset.row(5), "HOME unset");
    }
    unsetenv("VORN");
    unsetenv("VORNTEST");
    // The file could be read inside the block, so finding nothing here shows that the home
    // directory went away with its Screen.
    EXPECT_FALSE(harness::read_file(home_path + "/a/b.txt").has_value());
}

// Every key is checked on the screen it produced: a harness that returned
// before the repaint would show the previous key or count.
TEST(ScreenHarness, EveryTypedKeyIsSeenOnAFreshScreen) {
    // The letters that the other tests use as fixture commands (b, e, h, i, p, q, v, D and V) are
    // left out, so each key here does no more than repaint. A new fixture command must not use one
    // of these characters.
    const std::string keys = "acdfgjklmnorstuwxyz0123456789ACFGJ ,./;";
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    for (int i = 0; i < 500; ++i) {
        unsigned char key = static_cast<unsigned char>(keys[i % keys.size()]);
        ASSERT_TRUE(s.type(std::string(1, static_cast<char>(key))));
        // The count tells two equal keys apart, so a stale screen is noticed even where the key
        // byte would match. ASSERT stops at the first mismatch instead of repeating it for the
        // remaining keys.
        ASSERT_EQ(s.row(3), key_row(key, i + 1)) << "key " << i << "\n" << s.dump();
        // The cursor moves one column per key and wraps: after key 79 (i = 78) it is in column 79,
        // after key 80 it is back in column 0.
        ASSERT_EQ(s.cursor(), (Cursor{7, (i + 1) % 80})) << "key " << i;
    }
}

TEST(ScreenHarness, SlowRepaintsInTwoWritesAreWaitedFor) {
    Screen s({.argv = {FIXTURE, "--slow"}});
    ASSERT_TRUE(s.wait_idle());
    for (int i = 0; i < 60; ++i) {
        // Neighbouring keys differ, so a screen left from the key before fails on the key byte as
        // well as on the count.
        unsigned char key = static_cast<unsigned char>('a' + i % 3);
        ASSERT_TRUE(s.type(std::string(1, static_cast<char>(key))));
        ASSERT_EQ(s.row(3), key_row(key, i + 1)) << s.dump();
        // The bottom row is checked too, so that a screen caught between the two writes, cleared
        // but not yet complete, does not pass.
        ASSERT_EQ(s.row(23), "bottom");
    }
}

TEST(ScreenHarness, SeveralKeysInOneWriteAreAllConsumed) {
    Screen s({.argv = {FIXTURE, "--slow"}});
    // Nothing is waited for before typing, so the keys may arrive while the fixture is still
    // starting. A count of 5 with y as the last key means that type() returned only after the
    // whole write was consumed.
    ASSERT_TRUE(s.type("xyzzy"));
    EXPECT_EQ(s.row(3), key_row('y', 5)) << s.dump();
}

TEST(ScreenHarness, LargeOutputIsDrainedAndKeptRaw) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    size_t before = s.raw_output().size();
    ASSERT_TRUE(s.type("p"));
    std::string since = s.raw_since_key();
    EXPECT_NE(since.find("line 0 of the long print\r\n"), std::string::npos);
    EXPECT_NE(since.find("line 2999 of the long print\r\n"), std::string::npos);
    // The 3000 lines have 25 fixed bytes each, line ending included, and 10890 digits between
    // them, 85890 bytes in all. The bound lies a little below that, so a lost block of output of
    // any notable size fails.
    EXPECT_GT(since.size(), 80000u);
    // Nothing was written between taking the size and typing, so the old size and the output since
    // the key must add up exactly.
    EXPECT_EQ(s.raw_output().size(), before + since.size());
    EXPECT_EQ(s.row(3), key_row('p', 1));
    EXPECT_EQ(s.row(0), "termfixture 24x80");
}

TEST(ScreenHarness, RawOutputHoldsExactlyWhatTheProgramWrote) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.raw_output().substr(0, 8), "\x1b[?1049h"); // ti of xterm
    ASSERT_TRUE(s.type("a"));
    std::string since = s.raw_since_key();
    EXPECT_EQ(since.substr(0, 7), "\x1b[H\x1b[2J"); // cl of xterm
    // Cursor addresses in the sequence count from 1, so "4;1" is row 3, column 0 of the screen as
    // the tests number it.
    EXPECT_NE(since.find("\x1b[4;1Hkey 61 count 1"), std::string::npos)
        << harness::escape_bytes(since);
    EXPECT_NE(since.find(HANZI), std::string::npos);
    // The output since the key must be the tail of the full raw output, not a separately filtered
    // copy.
    EXPECT_EQ(s.raw_output().substr(s.raw_output().size() - since.size()), since);
}

TEST(ScreenHarness, TerminalKeysFollowTheEmulator) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    // The counts below build on each other: the arrow key adds three bytes, and each later key
    // adds one, giving 3, 4, 5 and 6.
    ASSERT_TRUE(s.press(Key::up)); // ESC [ A, read one byte at a time
    EXPECT_EQ(s.row(3), key_row('A', 3));
    // Enter arrives as a carriage return and not as a newline, so the fixture's raw mode leaves
    // input untranslated.
    ASSERT_TRUE(s.press(Key::enter));
    EXPECT_EQ(s.row(3), key_row('\r', 4));
    ASSERT_TRUE(s.press(Key::backspace));
    EXPECT_EQ(s.row(3), key_row(0x7f, 5));
    ASSERT_TRUE(s.press(Key::escape));
    EXPECT_EQ(s.row(3), key_row(0x1b, 6));
}

TEST(ScreenHarness, ResizeReachesTheProgram) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    // The rows are read right after resize() with no wait in between, so resize() itself has to
    // return only once the program has repainted.
    ASSERT_TRUE(s.resize(30, 100));
    EXPECT_EQ(s.rows(), 30);
    EXPECT_EQ(s.row(0), "termfixture 30x100") << s.dump();
    EXPECT_EQ(s.row(4), "signal WINCH 1");
    EXPECT_EQ(s.row(29), "bottom");
    ASSERT_TRUE(s.resize(10, 40));
    EXPECT_EQ(s.row(0), "termfixture 10x40");
    EXPECT_EQ(s.row(9), "bottom");
    EXPECT_EQ(s.row_full(9).size(), 40u);
    ASSERT_TRUE(s.resize(10, 40)); // the same size sends nothing
    EXPECT_EQ(s.row(4), "signal WINCH 2");
}

// A program that waits for keys in poll() and handles a signal without any
// read is idle again once it waits anew.
TEST(ScreenHarness, WaitInPollEndedBySignalsIsSeenAgain) {
    Screen s({.argv = {FIXTURE, "--poll"}});
    ASSERT_TRUE(s.wait_idle());
    for (int i = 1; i <= 3; i++) {
        // signal() does not wait. The program was already idle in poll() before it, so a harness
        // that took that earlier wait for the new one would return the screen with the old signal
        // count.
        s.signal(SIGINT);
        ASSERT_TRUE(s.wait_idle());
        EXPECT_EQ(s.row(4), "signal INT " + std::to_string(i));
    }
    ASSERT_TRUE(s.resize(20, 60));
    EXPECT_EQ(s.row(0), "termfixture 20x60");
    ASSERT_TRUE(s.type("x"));
    // Only the key byte is compared here (x is 0x78); the count plays no part in this test.
    EXPECT_EQ(s.row(3).substr(0, 6), "key 78");
}

TEST(ScreenHarness, SignalsReachTheProgram) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    s.signal(SIGINT);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(4), "signal INT 1");
    // The terminal driver turns this byte into SIGINT, so the signal count rises although the
    // fixture keeps the terminal raw.
    ASSERT_TRUE(s.type("\x03")); // the terminal's interrupt key
    EXPECT_EQ(s.row(4), "signal INT 2");
    s.signal(SIGINT);
    // wait_for_text() is the other way to wait after a signal: it waits for the expected text
    // instead of for an idle program.
    ASSERT_TRUE(s.wait_for_text("signal INT 3"));
    s.signal(SIGTERM);
    harness::ExitStatus st = s.wait_exit();
    // The fixture catches SIGTERM and exits with code 3, so the status must report an exit and no
    // signal.
    EXPECT_EQ(st.exit_code, 3);
    EXPECT_EQ(st.signal, 0);
    EXPECT_FALSE(s.running());
    EXPECT_FALSE(s.alt_screen()); // te switched back
    termios modes = s.tty_modes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
}

TEST(ScreenHarness, ExitStatusAndTerminalModesAtTheEnd) {
    {
        Screen s({.argv = {FIXTURE}});
        ASSERT_TRUE(s.wait_idle());
        EXPECT_FALSE(s.tty_modes().c_lflag & ICANON); // raw while it runs
        // The program ends on this key, and type() would then fail the test because the program
        // never becomes idle again.
        s.type_nowait("e");
        EXPECT_EQ(s.wait_exit().exit_code, 7);
        EXPECT_TRUE(s.tty_modes().c_lflag & ICANON);
    }
    {
        Screen s({.argv = {FIXTURE}});
        s.type_nowait("q"); // typed ahead of start-up
        EXPECT_EQ(s.wait_exit().exit_code, 0);
    }
    {
        Screen s({.argv = {FIXTURE}});
        ASSERT_TRUE(s.wait_idle());
        s.signal(SIGKILL);
        harness::ExitStatus st = s.wait_exit();
        // A death by signal is reported with exit_code -1, so that it cannot be mistaken for an
        // exit with code 0.
        EXPECT_EQ(st.signal, SIGKILL);
        EXPECT_EQ(st.exit_code, -1);
        EXPECT_FALSE(s.tty_modes().c_lflag & ICANON); // nobody restored them
    }
}

TEST(ScreenHarness, BlockedOutsideATerminalReadIsNotIdle) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    s.type_nowait("h"); // pause() until a signal
    // try_wait_idle() returns the outcome where wait_idle() would fail the test. Its timeout
    // leaves the Screen usable, as the waits below show.
    EXPECT_EQ(s.try_wait_idle(300ms), WaitResult::timed_out);
    s.signal(SIGINT);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(3), key_row('h', 1));
    EXPECT_EQ(s.row(4), "signal INT 1");
}

TEST(ScreenHarness, ReadingAPipeIsNotIdle) {
    // stdin_pipe() leaves the pipe open after its first bytes, so the second read blocks until
    // write_stdin() supplies a line. End of file comes only with close_stdin().
    Screen s({.argv = {FIXTURE}, .input = harness::stdin_pipe("first\n")});
    ASSERT_TRUE(s.type("i"));
    EXPECT_EQ(s.row(6), "stdin: first");
    s.type_nowait("i");
    EXPECT_EQ(s.try_wait_idle(300ms), WaitResult::timed_out);
    s.write_stdin("second\n");
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(6), "stdin: second");
    s.close_stdin();
    ASSERT_TRUE(s.type("i"));
    EXPECT_EQ(s.row(6), "stdin: EOF");
}

TEST(ScreenHarness, StandardInputSources) {
    // Declared before the cases so that the input file exists for as long as the screens that read
    // it.
    harness::TempDir dir;
    std::string file = dir.write("in.txt", "from a file\n");
    struct Case {
        const char *name;
        harness::Stdin input;
        const char *row;
    };
    const Case cases[] = {
        {"bytes", harness::stdin_bytes("from bytes\nmore\n"), "stdin: from bytes"},
        {"file", harness::stdin_file(file), "stdin: from a file"},
        {"null", harness::stdin_null(), "stdin: EOF"},
        {"closed", harness::stdin_closed(), "stdin: closed"},
        {"terminal", harness::stdin_terminal(), "stdin: typed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s({.argv = {FIXTURE}, .input = c.input});
        ASSERT_TRUE(s.wait_idle());
        // No key is typed for a closed input, because the fixture shows that result on row 6 by
        // itself.
        if (c.input.kind == harness::StdinKind::closed) {
            // Seen at start-up; /dev/tty then became descriptor 0.
        } else if (c.input.kind == harness::StdinKind::terminal) {
            // The line is read in raw mode from the terminal itself.
            s.type_nowait("i");
            ASSERT_TRUE(s.type("typed\n"));
        } else {
            ASSERT_TRUE(s.type("i"));
        }
        EXPECT_EQ(s.row(6), c.row) << s.dump();
    }
}

TEST(ScreenHarness, KeysReadByAChildProcessAreWaitedFor) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    // The child paints its own screen and counts its own keys from zero. After it quits, the
    // parent's count goes on from D to 2, so the x and q typed meanwhile went to the child alone.
    ASSERT_TRUE(s.type("D"));
    EXPECT_EQ(s.row(0), "termfixture child 24x80") << s.dump();
    ASSERT_TRUE(s.type("x"));
    EXPECT_EQ(s.row(3), key_row('x', 1));
    ASSERT_TRUE(s.type("q"));
    EXPECT_EQ(s.row(0), "termfixture 24x80") << s.dump();
    EXPECT_EQ(s.row(3), key_row('D', 1));
    ASSERT_TRUE(s.type("a"));
    EXPECT_EQ(s.row(3), key_row('a', 2));
}

TEST(ScreenHarness, BellAndCursorVisibility) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.bell_count(), 0);
    ASSERT_TRUE(s.type("b"));
    EXPECT_EQ(s.bell_count(), 1);
    EXPECT_TRUE(s.cursor_visible());
    ASSERT_TRUE(s.type("v"));
    EXPECT_FALSE(s.cursor_visible());
    ASSERT_TRUE(s.type("V"));
    EXPECT_TRUE(s.cursor_visible());
}

TEST(ScreenHarness, StoppedAndContinued) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    s.signal(SIGSTOP);
    ASSERT_TRUE(s.wait_stopped());
    // A stopped program gets a result of its own, so a caller learns of it at once instead of
    // waiting out the timeout.
    EXPECT_EQ(s.try_wait_idle(100ms), WaitResult::stopped);
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(s.type("k"));
    EXPECT_EQ(s.row(3), key_row('k', 1));
}

TEST(ScreenHarness, FailuresAreReportedClearly) {
    {
        // EXPECT_NONFATAL_FAILURE passes only when its statement causes exactly one non-fatal
        // failure whose message contains the text. Each further text about the same message
        // therefore needs another wait_idle() call below.
        Screen s({.argv = {FIXTURE}});
        ASSERT_TRUE(s.wait_idle());
        s.type_nowait("e");
        EXPECT_NONFATAL_FAILURE(s.wait_idle(), "the program ended (exit 7)");
    }
    {
        // The short timeout keeps the deliberate hang brief. Once it has run out, later waits on
        // this Screen fail as well, and their message still names the system call and includes the
        // screen dump.
        Screen s({.argv = {FIXTURE}, .timeout = 200ms});
        ASSERT_TRUE(s.wait_idle());
        s.type_nowait("h");
        EXPECT_NONFATAL_FAILURE(s.wait_idle(), "timed out after 200 ms");
        EXPECT_NONFATAL_FAILURE(s.wait_idle(), "in system call 34"); // pause
        EXPECT_NONFATAL_FAILURE(s.wait_idle(), "already timed out");
        EXPECT_NONFATAL_FAILURE(s.wait_idle(), " 0|termfixture 24x80");
    }
    EXPECT_NONFATAL_FAILURE(Screen({.argv = {"/nonexistent/program"}}),
                            "cannot execute \"/nonexistent/program\"");
    // The Screen lives only inside the checked statement, so its results are copied to variables
    // outside. The starting value ready differs from the expected failed, so a statement that
    // stored nothing would be noticed.
    WaitResult after_failed_start = WaitResult::ready;
    harness::ExitStatus failed_status;
    EXPECT_NONFATAL_FAILURE(
        {
            Screen s({.argv = {"/nonexistent/program"}});
            after_failed_start = s.try_wait_idle(1s);
            failed_status = s.exit_status();
        },
        "No such file or directory");
    EXPECT_EQ(after_failed_start, WaitResult::failed);
    // 127 is the code a shell uses for a command it cannot find.
    EXPECT_EQ(failed_status.exit_code, 127);
    EXPECT_NE(failed_status.error.find("cannot execute"), std::string::npos);
}

TEST(ScreenHarness, DumpShowsRowsAttributesAndBytes) {
    Screen s({.argv = {FIXTURE}});
    ASSERT_TRUE(s.wait_idle());
    std::string dump = s.dump();
    EXPECT_NE(dump.find("screen 24x80, cursor 7,0, alternate screen\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" 1|plain bold under stand blink both\n"
                        "  |      bbbb uuuuu sssss kkkkk ****\n"),
              std::string::npos)
        << dump;
    // The doubled backslashes stand for single ones: the dump writes bytes outside ASCII as
    // readable escapes, so it prints properly whatever encoding the log has.
    EXPECT_NE(dump.find(" 2|hanzi \\xd6\\xd0\\xce\\xc4 end\n"), std::string::npos) << dump;
}

// The pids of a process and all its descendants.
std::vector<pid_t> process_tree(pid_t root) {
    std::vector<pid_t> all{root};
    // The list grows while it is walked, so children found here are visited in turn until no
    // process has any more. It is walked by index because push_back may move the elements and
    // leave iterators invalid.
    for (size_t i = 0; i < all.size(); ++i) {
        std::string path =
            "/proc/" + std::to_string(all[i]) + "/task/" + std::to_string(all[i]) + "/children";
        // A process that has ended in the meantime has no such file and counts as having no
        // children.
        std::string children = harness::read_file(path).value_or("");
        size_t pos = 0;
        while (pos < children.size()) {
            size_t end = children.find(' ', pos);
            if (end == std::string::npos)
                end = children.size();
            // The kernel ends the list with a blank, as in "12 34 ", so empty pieces are skipped;
            // std::stoi would throw on one.
            if (end > pos)
                all.push_back(std::stoi(children.substr(pos, end - pos)));
            pos = end + 1;
        }
    }
    return all;
}

bool gone_or_zombie(pid_t pid) {
    auto stat = harness::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain blanks and parentheses. Searching from the end finds the right one: in "12 (a) b) Z
    // 1" the state is two characters after the last ")".
    size_t paren = stat->rfind(')');
    return paren != std::string::npos && paren + 2 < stat->size() &&
           ((*stat)[paren + 2] == 'Z' || (*stat)[paren + 2] == 'X');
}

TEST(ScreenHarness, DestructorKillsTheWholeProgram) {
    std::vector<pid_t> pids;
    {
        Screen s({.argv = {FIXTURE}});
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(s.type("D"));
        // The pids must be collected while the processes live, as the tree cannot be found once
        // they are gone. The size check makes sure that the child started by D is among them.
        pids = process_tree(s.pid());
        ASSERT_EQ(pids.size(), 2u);
    }
    // A zombie counts as killed: it runs no more and only waits for its parent, or whoever
    // inherited it, to collect its status.
    for (pid_t pid : pids)
        EXPECT_TRUE(gone_or_zombie(pid)) << pid;
}

} // namespace
