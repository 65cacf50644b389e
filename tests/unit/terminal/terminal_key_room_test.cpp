// The terminal-key tables at their limits: keys too long for the room are
// left out without breaking the entries around them, a missing "kD" gives
// DEL, and disabled erase and word-erase characters add no entry.
#include "terminal/tty.h"

#include "base/key_codes.h"
#include "commands/key_tables.h"
#include "unit/terminal_pty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

int edit(const std::string &key) {
    return lookup_edit_key(reinterpret_cast<const unsigned char *>(key.c_str()), nullptr);
}

int command(const std::string &key) {
    return lookup_command(reinterpret_cast<const unsigned char *>(key.c_str()), nullptr);
}

// A right arrow of 250 bytes fits once (252 bytes with NUL and action) but
// not again with ESC in front; a left arrow of 150 bytes no longer fits at
// all; the short keys after them still do.
const std::string LONG_RIGHT = "\x1b[" + std::string(248, 'r');
const std::string LONG_LEFT = "\x1b[" + std::string(148, 'l');

TEST(TerminalKeyRoom, LongKeysAreLeftOut) {
    std::string source = "zv-longkeys|keys longer than the tables hold,\n\tkcuf1=\\E[" +
                         std::string(248, 'r') + ", kcub1=\\E[" + std::string(148, 'l') +
                         ",\n\tkcuu1=\\EOA, kcud1=\\EOB, knp=\\E[6~, khome=\\EOH,\n"
                         "\tel=\\E[K, clear=\\E[H\\E[J, cup=\\E[%i%p1%d;%p2%dH, ri=\\EM,\n";
    terminal_test::TermInfoDir dir(source);
    ASSERT_TRUE(dir.ok()) << "tic could not compile the test description";
    setenv("TERMINFO", dir.path().c_str(), 1);
    setenv("TERM", "zv-longkeys", 1);

    terminal_test::PtyStderr pty(24, 80);
    struct termios t = terminal_test::user_modes(pty.slave(), B38400);
    t.c_cc[VERASE] = _POSIX_VDISABLE;
    t.c_cc[VWERASE] = _POSIX_VDISABLE;
    tcsetattr(pty.slave(), TCSANOW, &t);
    load_terminal_caps();
    forget_key_tables();
    add_terminal_key_tables();
    EXPECT_EQ(erase_key, 0);
    EXPECT_EQ(word_erase_key, 0);

    EXPECT_EQ(edit(LONG_RIGHT), EDIT_RIGHT);
    EXPECT_EQ(edit("\x1b" + LONG_RIGHT), CMD_UNBOUND);
    EXPECT_EQ(edit(LONG_LEFT), CMD_UNBOUND);
    EXPECT_EQ(edit("\x1bOA"), EDIT_UP);
    EXPECT_EQ(edit("\x1bOB"), EDIT_DOWN);
    EXPECT_EQ(edit("\x1bOH"), EDIT_HOME);
    // No "kD": DEL deletes the character, ESC DEL the word.
    EXPECT_EQ(edit("\x7f"), EDIT_DELETE);
    EXPECT_EQ(edit("\x1b\x7f"), EDIT_WORD_DELETE);
    // With the erase character disabled there is no "ESC NUL" entry, which
    // would make ESC alone a complete key.
    EXPECT_EQ(edit("\x1b"), CMD_PREFIX);
    EXPECT_EQ(command("\x1bOA"), CMD_BACK_LINE);
    EXPECT_EQ(command("\x1b[6~"), CMD_FORW_SCREEN);
    EXPECT_EQ(command("\x1b[5~"), CMD_UNBOUND);
}

} // namespace
