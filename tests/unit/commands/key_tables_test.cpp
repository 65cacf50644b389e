// Binding tables: the built-in tables, lookups through the lists (prefix,
// exact match, stop mark, unbound entries passing on, extra strings), the
// decoding of line-editing keys, and the key file reader on sound, hostile
// and truncated files.
#include "commands/key_tables.h"

#include "base/types.h"
#include "terminal/output.h"
#include "terminal/pushback.h"
#include "terminal/tty.h"

#include "base/key_codes.h"
#include "unit/key_table_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using key_table_state::drain_pushback;

namespace {

const std::string STOP("\0g", 2);

// One entry "key NUL action [extra NUL]".
std::string entry(const std::string &key, int code, const char *extra = nullptr) {
    std::string e = key;
    e += '\0';
    if (extra == nullptr) {
        e += static_cast<char>(code);
    } else {
        e += static_cast<char>(code | ACTION_EXTRA);
        e += extra;
        e += '\0';
    }
    return e;
}

std::string section(char letter, const std::string &body) {
    std::string s(1, letter);
    s += static_cast<char>(body.size() & 0x3F);
    s += static_cast<char>(body.size() >> 6);
    return s + body;
}

// A key file as vornkey lays it out.
std::string key_file(const std::string &commands, const std::string &edits) {
    return std::string("\0M+G", 4) + section('c', commands) + section('e', edits) + "x" + "End";
}

int load(const std::string &bytes) {
    return load_key_bytes(reinterpret_cast<const unsigned char *>(bytes.data()),
                          static_cast<int>(bytes.size()));
}

int command(const std::string &sequence, std::string *extra = nullptr) {
    const unsigned char *found = reinterpret_cast<const unsigned char *>("stale");
    int code = lookup_command(reinterpret_cast<const unsigned char *>(sequence.c_str()), &found);
    if (extra != nullptr)
        *extra = found == nullptr ? "(none)" : reinterpret_cast<const char *>(found);
    else if (found != nullptr)
        ADD_FAILURE() << "unexpected extra string for " << sequence;
    return code;
}

class KeyTables : public ::testing::Test {
  protected:
    void SetUp() override { key_table_state::use_built_in_keys(); }
    void TearDown() override {
        drain_pushback();
        pushback_set_completion(nullptr);
        forget_key_tables();
    }
};

struct CommandCase {
    const char *keys;
    int code;
    const char *extra;
};

// Every key of the built-in command table, with its code and extra string.
// clang-format off
const CommandCase BUILT_IN_COMMANDS[] = {
    {"\r", CMD_FORW_LINE, nullptr}, {"\n", CMD_FORW_LINE, nullptr},
    {"e", CMD_FORW_LINE, nullptr}, {"j", CMD_FORW_LINE, nullptr},
    {"\x05", CMD_FORW_LINE, nullptr}, {"\x0e", CMD_FORW_LINE, nullptr},
    {"k", CMD_BACK_LINE, nullptr}, {"y", CMD_BACK_LINE, nullptr},
    {"\x19", CMD_BACK_LINE, nullptr}, {"\x0b", CMD_BACK_LINE, nullptr},
    {"\x10", CMD_BACK_LINE, nullptr}, {"J", CMD_FORW_LINE_FORCE, nullptr},
    {"K", CMD_BACK_LINE_FORCE, nullptr}, {"Y", CMD_BACK_LINE_FORCE, nullptr},
    {"d", CMD_FORW_SCROLL, nullptr}, {"\x04", CMD_FORW_SCROLL, nullptr},
    {"u", CMD_BACK_SCROLL, nullptr}, {"\x15", CMD_BACK_SCROLL, nullptr},
    {" ", CMD_FORW_SCREEN, nullptr}, {"f", CMD_FORW_SCREEN, nullptr},
    {"\x06", CMD_FORW_SCREEN, nullptr}, {"\x16", CMD_FORW_SCREEN, nullptr},
    {"b", CMD_BACK_SCREEN, nullptr}, {"\x02", CMD_BACK_SCREEN, nullptr},
    {"\x1bv", CMD_BACK_SCREEN, nullptr}, {"z", CMD_FORW_WINDOW, nullptr},
    {"w", CMD_BACK_WINDOW, nullptr}, {"F", CMD_FORW_FOREVER, nullptr},
    {"R", CMD_FLUSH_REPAINT, nullptr}, {"r", CMD_REPAINT, nullptr},
    {"\x12", CMD_REPAINT, nullptr}, {"\x0c", CMD_REPAINT, nullptr},
    {"\x1bu", CMD_UNDO_HILITE, nullptr}, {"g", CMD_GOTO_LINE, nullptr},
    {"<", CMD_GOTO_LINE, nullptr}, {"\x1b<", CMD_GOTO_LINE, nullptr},
    {"p", CMD_PERCENT, nullptr}, {"%", CMD_PERCENT, nullptr},
    {"{", CMD_FORW_BRACKET, "{}"}, {"}", CMD_BACK_BRACKET, "{}"},
    {"(", CMD_FORW_BRACKET, "()"}, {")", CMD_BACK_BRACKET, "()"},
    {"[", CMD_FORW_BRACKET, "[]"}, {"]", CMD_BACK_BRACKET, "[]"},
    {"\x1b\x06", CMD_FORW_BRACKET, nullptr}, {"\x1b\x02", CMD_BACK_BRACKET, nullptr},
    {"G", CMD_GOTO_END, nullptr}, {"\x1b>", CMD_GOTO_END, nullptr},
    {">", CMD_GOTO_END, nullptr}, {"P", CMD_GOTO_BYTE, nullptr},
    {"0", CMD_DIGIT, nullptr}, {"5", CMD_DIGIT, nullptr}, {"9", CMD_DIGIT, nullptr},
    {"=", CMD_STATUS, nullptr}, {"\x07", CMD_STATUS, nullptr}, {":f", CMD_STATUS, nullptr},
    {"/", CMD_FORW_SEARCH, nullptr}, {"?", CMD_BACK_SEARCH, nullptr},
    {"\x1b/", CMD_FORW_SEARCH, "*"}, {"\x1b?", CMD_BACK_SEARCH, "*"},
    {"n", CMD_REPEAT_SEARCH, nullptr}, {"\x1bn", CMD_REPEAT_SEARCH_ALL, nullptr},
    {"N", CMD_REVERSE_SEARCH, nullptr}, {"\x1bN", CMD_REVERSE_SEARCH_ALL, nullptr},
    {"m", CMD_SET_MARK, nullptr}, {"'", CMD_GOTO_MARK, nullptr},
    {"\x18\x18", CMD_GOTO_MARK, nullptr}, {"E", CMD_EXAMINE, nullptr},
    {":e", CMD_EXAMINE, nullptr}, {"\x18\x16", CMD_EXAMINE, nullptr},
    {":n", CMD_NEXT_FILE, nullptr}, {":p", CMD_PREV_FILE, nullptr},
    {":x", CMD_INDEX_FILE, nullptr}, {"-", CMD_TOGGLE_OPTION, nullptr},
    {":t", CMD_TOGGLE_OPTION, "t"}, {"s", CMD_TOGGLE_OPTION, "o"},
    {"_", CMD_DISPLAY_OPTION, nullptr}, {"|", CMD_PIPE, nullptr},
    {"v", CMD_VISUAL, nullptr}, {"!", CMD_SHELL, nullptr}, {"+", CMD_FIRST_CMD, nullptr},
    {"H", CMD_HELP, nullptr}, {"h", CMD_HELP, nullptr}, {"V", CMD_VERSION, nullptr},
    {"q", CMD_QUIT, nullptr}, {":q", CMD_QUIT, nullptr}, {":Q", CMD_QUIT, nullptr},
    {"ZZ", CMD_QUIT, nullptr},
    {"\x1b[H", CMD_GOTO_LINE, nullptr}, {"\x1bOH", CMD_GOTO_LINE, nullptr},
    {"\x1b[1~", CMD_GOTO_LINE, nullptr}, {"\x1b[7~", CMD_GOTO_LINE, nullptr},
    {"\x1b[F", CMD_GOTO_END, nullptr}, {"\x1bOF", CMD_GOTO_END, nullptr},
    {"\x1b[4~", CMD_GOTO_END, nullptr}, {"\x1b[8~", CMD_GOTO_END, nullptr},
    // Beginnings of longer keys, and sequences nothing binds.
    {":", CMD_PREFIX, nullptr}, {"Z", CMD_PREFIX, nullptr}, {"\x1b", CMD_PREFIX, nullptr},
    {"\x18", CMD_PREFIX, nullptr}, {":z", CMD_UNBOUND, nullptr}, {"ZQ", CMD_UNBOUND, nullptr},
    {"qq", CMD_UNBOUND, nullptr}, {"x", CMD_UNBOUND, nullptr}, {"\x1bz", CMD_UNBOUND, nullptr},
    {"\x1b[", CMD_PREFIX, nullptr}, {"\x1b[1", CMD_PREFIX, nullptr},
    {"\x1b[2~", CMD_UNBOUND, nullptr}, {"\x1bOZ", CMD_UNBOUND, nullptr},
};
// clang-format on

TEST_F(KeyTables, BuiltInCommandTable) {
    for (const CommandCase &c : BUILT_IN_COMMANDS) {
        std::string extra;
        EXPECT_EQ(command(c.keys, &extra), c.code) << "keys " << ::testing::PrintToString(c.keys);
        EXPECT_EQ(extra, c.extra != nullptr ? c.extra : "(none)")
            << "keys " << ::testing::PrintToString(c.keys);
    }
}

// Every key of the built-in line-edit table, decoded from its keys pushed
// back as typed input.
// The rest of a mouse report after ESC [ <: three numbers and M or m, or
// nothing usable; the byte that ends a broken report is dropped with it.
TEST_F(KeyTables, MouseReports) {
    struct Case {
        const char *rest;
        bool complete, press;
        int button, column, row;
        const char *left;
    } cases[] = {
        {"65;10;5M", true, true, 65, 10, 5, ""},
        {"64;1;1m", true, false, 64, 1, 1, ""},
        {"0;223;99Mq", true, true, 0, 223, 99, "q"},
        {"65;10M", false, false, 0, 0, 0, ""},       // a number short
        {"65;10;5;1M", false, false, 0, 0, 0, "1M"}, // one too many
        {";1;1M", false, false, 0, 0, 0, "1;1M"},
        {"65x;1M", false, false, 0, 0, 0, ";1M"},
        {"999999999999;1;1M", true, true, 999999, 1, 1, ""},         // stops growing
        {"1111111111111111111111111M", false, false, 0, 0, 0, "1M"}, // too long for one
    };
    for (const Case &c : cases) {
        unget_text(c.rest);
        MouseReport r = read_mouse_report();
        SCOPED_TRACE(c.rest);
        EXPECT_EQ(r.complete, c.complete);
        if (c.complete) {
            EXPECT_EQ(r.press, c.press);
            EXPECT_EQ(r.button, c.button);
            EXPECT_EQ(r.column, c.column);
            EXPECT_EQ(r.row, c.row);
        }
        EXPECT_EQ(drain_pushback(), c.left);
    }
    // At the command line a report is passed over whole.
    unget_text("[<65;10;5Mx");
    EXPECT_EQ(decode_edit_key(0x1b, 0), EDIT_INSERT);
    EXPECT_EQ(drain_pushback(), "x");
    // While a number is typed it ends the number.
    unget_text("[<65;10;5M");
    EXPECT_EQ(decode_edit_key(0x1b, EDIT_PEEK), EDIT_MOUSE);
    EXPECT_EQ(drain_pushback(), "[<65;10;5M");
}

TEST_F(KeyTables, BuiltInEditTable) {
    // clang-format off
    const CommandCase cases[] = {
        {"\t", EDIT_FORW_COMPLETE, nullptr}, {"\x0f", EDIT_BACK_COMPLETE, nullptr},
        {"\x0c", EDIT_EXPAND, nullptr},      {"\x16", EDIT_LITERAL, nullptr},
        {"\x01", EDIT_LITERAL, nullptr},     {"\x1bl", EDIT_RIGHT, nullptr},
        {"\x1bh", EDIT_LEFT, nullptr},       {"\x1b" "b", EDIT_WORD_RIGHT, nullptr},
        {"\x1bw", EDIT_WORD_LEFT, nullptr},  {"\x1bi", EDIT_INSERT, nullptr},
        {"\x1bx", EDIT_DELETE, nullptr},     {"\x1bX", EDIT_WORD_DELETE, nullptr},
        {"\x1b\b", EDIT_WORD_BACKSPACE, nullptr}, {"\x1b" "0", EDIT_HOME, nullptr},
        {"\x1b$", EDIT_END, nullptr},        {"\x1bk", EDIT_UP, nullptr},
        {"\x1bj", EDIT_DOWN, nullptr},       {"\x1b\t", EDIT_BACK_COMPLETE, nullptr},
        {"a", CMD_UNBOUND, nullptr},         {"\x15", EDIT_KILL_LINE, nullptr},
        {"\x7f", EDIT_BACKSPACE, nullptr},
    };
    // clang-format on
    for (const CommandCase &c : cases) {
        std::string keys = c.keys;
        unget_text(keys.c_str() + 1);
        EXPECT_EQ(decode_edit_key(static_cast<unsigned char>(keys[0]), 0), c.code)
            << "keys " << ::testing::PrintToString(c.keys);
        EXPECT_EQ(drain_pushback(), "") << "keys " << ::testing::PrintToString(c.keys);
    }
}

TEST_F(KeyTables, EraseAndKillKeysReadNoFurtherKey) {
    // The erase key wins over the line-edit table's own binding of it.
    unget_key('z');
    erase_key = 0x0C;
    EXPECT_EQ(decode_edit_key(0x0C, 0), EDIT_BACKSPACE);
    EXPECT_EQ(decode_edit_key(kill_key, 0), EDIT_KILL_LINE);
    EXPECT_EQ(drain_pushback(), "z");
}

TEST_F(KeyTables, PeekLeavesTheKeysToBeReadAgain) {
    unget_text("lz");
    EXPECT_EQ(decode_edit_key(0x1B, EDIT_PEEK), EDIT_RIGHT);
    EXPECT_EQ(decode_edit_key(0x1B, 0), EDIT_RIGHT);
    EXPECT_EQ(drain_pushback(), "z");
    unget_text("l");
    EXPECT_EQ(decode_edit_key(0x1B, EDIT_PEEK), EDIT_RIGHT);
    EXPECT_EQ(drain_pushback(), "l");
}

TEST_F(KeyTables, UnboundSequencePushesItsKeysBack) {
    unget_text("qz");
    EXPECT_EQ(decode_edit_key(0x1B, 0), CMD_UNBOUND);
    EXPECT_EQ(drain_pushback(), "qz");
}

TEST_F(KeyTables, FlagsTakeHistoryAndCompletionKeysAway) {
    EXPECT_EQ(decode_edit_key(0x0C, EDIT_NO_COMPLETION), CMD_UNBOUND);
    EXPECT_EQ(decode_edit_key('\t', EDIT_NO_COMPLETION), CMD_UNBOUND);
    EXPECT_EQ(decode_edit_key('\t', EDIT_NO_HISTORY), EDIT_FORW_COMPLETE);
    unget_text("\t");
    EXPECT_EQ(decode_edit_key(0x1B, EDIT_NO_COMPLETION), CMD_UNBOUND);
    EXPECT_EQ(drain_pushback(), "\t");
    unget_text("kj");
    EXPECT_EQ(decode_edit_key(0x1B, EDIT_NO_HISTORY), CMD_UNBOUND);
    EXPECT_EQ(drain_pushback(), "kj");
    unget_text("k");
    EXPECT_EQ(decode_edit_key(0x1B, EDIT_NO_COMPLETION), EDIT_UP);
    EXPECT_EQ(drain_pushback(), "");
}

int interrupted_read() {
    return READ_INTERRUPTED;
}

TEST_F(KeyTables, InterruptedReadAbandonsTheSequence) {
    // The completion hook stands in for the keyboard: once the pushed-back
    // ESC is used up, the next read is broken off by a signal.
    unget_key(0x1B);
    pushback_set_completion(interrupted_read);
    int c = next_key();
    ASSERT_EQ(c, 0x1B);
    EXPECT_EQ(decode_edit_key(c, 0), DECODE_INTERRUPTED);
    EXPECT_EQ(drain_pushback(), "");
    EXPECT_EQ(decode_edit_key(READ_INTERRUPTED, EDIT_PEEK), DECODE_INTERRUPTED);
}

TEST_F(KeyTables, UserEditBindingsAndExtraStrings) {
    ASSERT_EQ(load(key_file("", entry("\x1bq", EDIT_HOME, "ab") + entry("\x1bl", CMD_UNBOUND) +
                                    entry("\x1bx", CMD_INVALID) + entry("\x1bz", EDIT_END) + STOP)),
              0);
    unget_text("q");
    EXPECT_EQ(decode_edit_key(0x1B, EDIT_PEEK), EDIT_HOME);
    EXPECT_EQ(drain_pushback(), "q");
    unget_text("q");
    EXPECT_EQ(decode_edit_key(0x1B, 0), EDIT_HOME);
    EXPECT_EQ(drain_pushback(), "ab");
    // An unbound entry lets the built-in binding speak.
    unget_text("l");
    EXPECT_EQ(decode_edit_key(0x1B, 0), EDIT_RIGHT);
    unget_text("x");
    EXPECT_EQ(decode_edit_key(0x1B, 0), CMD_INVALID);
    // The stop mark ends the search before the built-in keys.
    unget_text("h");
    EXPECT_EQ(decode_edit_key(0x1B, 0), CMD_INVALID);
    EXPECT_EQ(decode_edit_key('\t', 0), CMD_INVALID);
    EXPECT_EQ(decode_edit_key(kill_key, 0), EDIT_KILL_LINE);
    EXPECT_EQ(drain_pushback(), "");
}

TEST_F(KeyTables, OverlongEditKeyDoesNotOverflow) {
    // Only a hand-made file has a key longer than the collecting buffer; the
    // keys typed are handed back, not lost.
    std::string key(KEY_SEQUENCE_LIMIT + 9, 'a');
    ASSERT_EQ(load(key_file("", entry(key, EDIT_HOME))), 0);
    unget_text(key.c_str() + 1);
    EXPECT_EQ(decode_edit_key('a', 0), CMD_UNBOUND);
    EXPECT_EQ(drain_pushback(), key.substr(1));
}

TEST_F(KeyTables, ExtraStringTooLongForThePushbackIsRefused) {
    std::string extra(PUSHBACK_SIZE + 1, 'e');
    ASSERT_EQ(load(key_file("", entry("\x1bq", EDIT_HOME, extra.c_str()))), 0);
    unget_text("q");
    EXPECT_EQ(decode_edit_key(0x1B, 0), CMD_INVALID);
    EXPECT_EQ(drain_pushback(), "");
}

TEST_F(KeyTables, UserCommandTables) {
    ASSERT_EQ(load(key_file(entry("x", CMD_FORW_LINE), "")), 0);
    EXPECT_EQ(command("x"), CMD_FORW_LINE);
    EXPECT_EQ(command("q"), CMD_QUIT);
    // A longer user key makes the built-in g a prefix; g with another key is
    // then bound nowhere.
    ASSERT_EQ(load(key_file(entry("gx", CMD_REPAINT) + entry("q", CMD_UNBOUND) +
                                entry("j", CMD_NOACTION) + entry("!", CMD_SHELL, "ls -l"),
                            "")),
              0);
    EXPECT_EQ(command("g"), CMD_PREFIX);
    EXPECT_EQ(command("gx"), CMD_REPAINT);
    EXPECT_EQ(command("gy"), CMD_UNBOUND);
    EXPECT_EQ(command("q"), CMD_QUIT);
    EXPECT_EQ(command("j"), CMD_NOACTION);
    std::string extra;
    EXPECT_EQ(command("!", &extra), CMD_SHELL);
    EXPECT_EQ(extra, "ls -l");
    EXPECT_EQ(command("x"), CMD_FORW_LINE);
    // The file added last is searched first.
    ASSERT_EQ(load(key_file(entry("x", CMD_QUIT), "")), 0);
    EXPECT_EQ(command("x"), CMD_QUIT);
}

TEST_F(KeyTables, StopMarkMakesEveryLaterKeyInvalid) {
    ASSERT_EQ(load(key_file(entry("x", CMD_FORW_LINE) + STOP + entry("y", CMD_QUIT), "")), 0);
    EXPECT_EQ(command("x"), CMD_FORW_LINE);
    EXPECT_EQ(command("y"), CMD_INVALID);
    EXPECT_EQ(command("q"), CMD_INVALID);
    EXPECT_EQ(command(":"), CMD_INVALID);
    EXPECT_EQ(command(":n"), CMD_INVALID);
    // A key before the mark still makes its beginnings prefixes.
    ASSERT_EQ(load(key_file(entry("ab", CMD_QUIT) + STOP, "")), 0);
    EXPECT_EQ(command("a"), CMD_PREFIX);
    EXPECT_EQ(command("x"), CMD_INVALID);
}

TEST_F(KeyTables, SectionsInAnyOrderAndEmptyOnes) {
    std::string file = std::string("\0M+G", 4) + section('e', entry("\x1bq", EDIT_END)) +
                       section('c', "") + section('c', entry("x", CMD_STATUS)) +
                       section('c', entry("y", CMD_QUIT)) + "x" + "whatever" + "End";
    ASSERT_EQ(load(file), 0);
    EXPECT_EQ(command("x"), CMD_STATUS);
    EXPECT_EQ(command("y"), CMD_QUIT);
    unget_text("q");
    EXPECT_EQ(decode_edit_key(0x1B, 0), EDIT_END);
    // The smallest file vornkey writes adds nothing.
    std::string empty = key_file("", "");
    ASSERT_EQ(static_cast<int>(empty.size()), KEY_FILE_EMPTY_SIZE);
    EXPECT_EQ(load(empty), 0);
    EXPECT_EQ(command("x"), CMD_STATUS);
}

TEST_F(KeyTables, OlderFormIsOneCommandTable) {
    EXPECT_EQ(load(entry("x", CMD_STATUS) + entry("w", CMD_QUIT, "w")), 0);
    EXPECT_EQ(load(entry("y", CMD_QUIT)), 0);
    EXPECT_EQ(command("x"), CMD_STATUS);
    EXPECT_EQ(command("y"), CMD_QUIT);
    std::string extra;
    EXPECT_EQ(command("w", &extra), CMD_QUIT);
    EXPECT_EQ(extra, "w");
}

// Entries cut short by the end of their table never match, and nothing past
// the table is read (the sanitizer builds check the second part).
TEST_F(KeyTables, EntriesCutShortNeverMatch) {
    // A key without its action byte.
    EXPECT_EQ(load(std::string("ab\0", 3)), 0);
    EXPECT_EQ(command("ab"), CMD_UNBOUND);
    EXPECT_EQ(command("a"), CMD_UNBOUND);
    // An extra string without its NUL.
    EXPECT_EQ(load(entry("w", CMD_STATUS) + std::string("q\0\x98", 3)), 0);
    EXPECT_EQ(command("w"), CMD_STATUS);
    EXPECT_EQ(command("q"), CMD_QUIT);
    // The same in a section, followed by the rest of the file.
    EXPECT_EQ(load(key_file(std::string("d\0\x8cxy", 5), "")), 0);
    EXPECT_EQ(command("d"), CMD_FORW_SCROLL);
}

TEST_F(KeyTables, UnusableFilesAddNothing) {
    const std::string sound = section('c', entry("q", CMD_STATUS));
    const std::string magic("\0M+G", 4);
    const std::string cases[] = {
        "ab",                        // 2 bytes
        magic + sound + "xEnd!",     // no trailer at the end
        magic + sound + "y" + "End", // a section letter other than c, e, x
        magic + sound + "End",       // no "x" before the trailer
        magic + "End",
        magic + "c\x05" + "End",                         // a header cut short
        magic + "c\x3f\x3f" + "abc" + "xEnd",            // a length past the end
        magic + section('c', "ab") + "End",              // a body running into the trailer
        magic + "c" + std::string("\x02\0", 2) + "xEnd", // length 2 overlapping "x" and "E"
        entry("q", CMD_STATUS) + "zz",                   // older form without a final NUL
        std::string("\0M+", 3),                          // too short for the magic: older form
    };
    for (const std::string &bytes : cases) {
        EXPECT_EQ(load(bytes), -1) << ::testing::PrintToString(bytes);
        EXPECT_EQ(command("q"), CMD_QUIT) << ::testing::PrintToString(bytes);
    }
}

class KeyFiles : public KeyTables {
  protected:
    std::string dir;
    void SetUp() override {
        KeyTables::SetUp();
        char name[] = "/tmp/key_tables_testXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        KeyTables::TearDown();
    }
    std::string write(const std::string &name, const std::string &bytes) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(KeyFiles, LoadKeyFileResults) {
    EXPECT_EQ(load_key_file((dir + "/missing").c_str()), 1);
    EXPECT_EQ(load_key_file(write("two", "ab").c_str()), -1);
    EXPECT_EQ(load_key_file(write("bad", key_file("", "") + "x").c_str()), -1);
    EXPECT_EQ(load_key_file(dir.c_str()), -1);
    // A named pipe without a writer is refused, not waited for.
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load_key_file(fifo.c_str()), -1);
    EXPECT_EQ(load_key_file(write("old", entry("x", CMD_STATUS)).c_str()), 0);
    EXPECT_EQ(command("x"), CMD_STATUS);
    EXPECT_EQ(load_key_file(write("new", key_file(entry("x", CMD_QUIT), "")).c_str()), 0);
    EXPECT_EQ(command("x"), CMD_QUIT);
}

TEST_F(KeyFiles, HomeKeyFileAtStartUp) {
    const char *old_home = std::getenv("HOME");
    std::string saved = old_home != nullptr ? old_home : "";
    setenv("HOME", dir.c_str(), 1);

    // An unusable ".zvorn" is named and contributes nothing.
    std::string path = write(".zvorn", "xy");
    forget_key_tables();
    ::testing::internal::CaptureStderr();
    init_key_tables();
    out_flush();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Cannot use vornkey file \"" + path + "\"\n");
    EXPECT_EQ(command("x"), CMD_UNBOUND);
    EXPECT_EQ(command("q"), CMD_QUIT);

    write(".zvorn", key_file(entry("x", CMD_QUIT), ""));
    forget_key_tables();
    ::testing::internal::CaptureStderr();
    init_key_tables();
    out_flush();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(command("x"), CMD_QUIT);

    // No ".zvorn" at all is silent.
    unlink(path.c_str());
    forget_key_tables();
    ::testing::internal::CaptureStderr();
    init_key_tables();
    out_flush();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(command("x"), CMD_UNBOUND);

    if (old_home != nullptr)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
