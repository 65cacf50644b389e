// The terminal-key tables of xterm, read back through the binding lookups:
// every special key, the ESC-prefixed word motions and deletions, and the
// erase and word-erase characters of the terminal. The tables are built once
// per run, so this program holds one terminal only.
#include "terminal/tty.h"

#include "base/key_codes.h"
#include "commands/key_tables.h"
#include "unit/terminal_pty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

int command(const std::string &key) {
    return lookup_command(reinterpret_cast<const unsigned char *>(key.c_str()), nullptr);
}

int edit(const std::string &key) {
    return lookup_edit_key(reinterpret_cast<const unsigned char *>(key.c_str()), nullptr);
}

TEST(TerminalKeys, Xterm) {
    terminal_test::PtyStderr pty(24, 80);
    struct termios t = terminal_test::user_modes(pty.slave(), B38400);
    tcsetattr(pty.slave(), TCSANOW, &t); // erase ^H, word erase ^W
    setenv("TERM", "xterm", 1);
    load_terminal_caps();
    forget_key_tables();
    add_terminal_key_tables();
    EXPECT_EQ(erase_key, 0x08);
    EXPECT_EQ(word_erase_key, 0x17);

    struct Case {
        const char *key;
        int code;
    } commands[] = {
        {"\x1bOA", CMD_BACK_LINE},    {"\x1bOB", CMD_FORW_LINE},    {"\x1b[5~", CMD_BACK_SCREEN},
        {"\x1b[6~", CMD_FORW_SCREEN}, {"\x1bOC", CMD_RIGHT_SCROLL}, {"\x1bO", CMD_PREFIX},
        {"\x1bOH", CMD_GOTO_LINE},    {"\x1bOF", CMD_GOTO_END},     {"\x1bOD", CMD_LEFT_SCROLL},
    };
    for (const Case &c : commands)
        EXPECT_EQ(command(c.key), c.code) << terminal_test::escaped(c.key);

    Case edits[] = {
        {"\x1bOC", EDIT_RIGHT},
        {"\x1b\x1bOC", EDIT_WORD_LEFT},
        {"\x1bOD", EDIT_LEFT},
        {"\x1b\x1bOD", EDIT_WORD_RIGHT},
        {"\x1bOA", EDIT_UP},
        {"\x1bOB", EDIT_DOWN},
        {"\x1bOH", EDIT_HOME},
        {"\x1bOF", EDIT_END},
        {"\x1b[3~", EDIT_DELETE},
        {"\x1b\x1b[3~", EDIT_WORD_DELETE},
        {"\x1b\b", EDIT_WORD_BACKSPACE},
        {"\x17", EDIT_WORD_BACKSPACE},
        {"\x1b[5~", CMD_UNBOUND},
        {"\x7f", CMD_UNBOUND}, // xterm has "kD": no DEL entry
    };
    for (const Case &c : edits)
        EXPECT_EQ(edit(c.key), c.code) << terminal_test::escaped(c.key);
}

} // namespace
