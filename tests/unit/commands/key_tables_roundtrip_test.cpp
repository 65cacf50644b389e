// Round trip: key binding texts compiled by vornkey are read back by the
// pager's key file reader and give the bindings written in them, in both
// sections, with their extra strings and stop marks.
#include "commands/key_tables.h"

#include "terminal/pushback.h"
#include "terminal/tty.h"

#include "base/key_codes.h"
#include "unit/key_table_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using key_table_state::drain_pushback;

namespace {

// Each test writes binding text to a scratch directory, runs the real vornkey program on it, loads
// the resulting file and checks what lookups then return. The loaded tables and the pushed-back
// input outlive a test, so setup installs the built-in keys and teardown drains the input and
// drops the tables. Lookups that miss the loaded file fall through to the built-in keys unless a
// stop mark intervenes, and the tests check both outcomes.
class KeyRoundTrip : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the template must be a writable array.
        char name[] = "/tmp/key_roundtripXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        key_table_state::use_built_in_keys();
    }
    void TearDown() override {
        drain_pushback();
        forget_key_tables();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    // Compiles text with vornkey; the path of the key file, or "" when
    // vornkey failed.
    std::string compile(const std::string &text) {
        std::string in = dir + "/keys.txt";
        std::string out = dir + "/keys.bin";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before vornkey opens it.
        std::ofstream(in, std::ios::binary) << text;
        // Both paths are the same on every call, so an output left by an earlier compile must not
        // pass for this one's.
        unlink(out.c_str());
        std::string cmd = std::string("'") + VORNKEY_BIN + "' -o '" + out + "' '" + in + "'";
        int status = std::system(cmd.c_str());
        // system() gives a wait status; the exit code means something only after a normal exit, so
        // death by a signal is ruled out first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "";
        return out;
    }

    std::string file_bytes(const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

int command(const char *sequence, const char **extra = nullptr) {
    const unsigned char *found = nullptr;
    int code = lookup_command(reinterpret_cast<const unsigned char *>(sequence), &found);
    if (extra != nullptr)
        *extra = reinterpret_cast<const char *>(found);
    return code;
}

TEST_F(KeyRoundTrip, CommandBindingsWithEscapesAndExtras) {
    // The doubled backslashes reach vornkey as single ones: \101b is octal 101, which is 65 or A,
    // followed by b, so the bound sequence is Ab.
    std::string path = compile("x forw-line\n"
                               "\\e[A back-line   # a comment\n"
                               "^X^Y quit\n"
                               "\\101b status\n"
                               "\\# repaint\n"
                               "gx goto-end\n"
                               "! shell ls -l\n"
                               "w noaction\n"
                               "v invalid\n");
    ASSERT_NE(path, "");
    ASSERT_EQ(load_key_file(path.c_str()), 0);
    EXPECT_EQ(command("x"), CMD_FORW_LINE);
    EXPECT_EQ(command("\x1b["), CMD_PREFIX);
    EXPECT_EQ(command("\x1b[A"), CMD_BACK_LINE);
    EXPECT_EQ(command("\x18\x19"), CMD_QUIT);
    // Binding ^X^Y leaves the built-in ^X^X reachable under the same prefix.
    EXPECT_EQ(command("\x18\x18"), CMD_GOTO_MARK);
    EXPECT_EQ(command("Ab"), CMD_STATUS);
    EXPECT_EQ(command("#"), CMD_REPAINT);
    // The built-in g is a whole command, but the longer gx from the file turns it into a prefix.
    EXPECT_EQ(command("g"), CMD_PREFIX);
    EXPECT_EQ(command("gx"), CMD_GOTO_END);
    EXPECT_EQ(command("gg"), CMD_UNBOUND);
    const char *extra = nullptr;
    EXPECT_EQ(command("!", &extra), CMD_SHELL);
    ASSERT_NE(extra, nullptr);
    EXPECT_STREQ(extra, "ls -l");
    // Both noaction and invalid end the search with their own code, hiding the built-in w and v.
    EXPECT_EQ(command("w"), CMD_NOACTION);
    EXPECT_EQ(command("v"), CMD_INVALID);
    EXPECT_EQ(command("q"), CMD_QUIT);
    EXPECT_EQ(command(":n"), CMD_NEXT_FILE);
}

TEST_F(KeyRoundTrip, EditSectionAndStopMarks) {
    std::string path = compile("#line-edit\n"
                               "\\eq home\n"
                               "^T literal\n"
                               "\\e\\e word-right  xy\n"
                               "#stop\n"
                               "#command\n"
                               "t forw-screen\n"
                               "#stop\n"
                               "u quit\n");
    ASSERT_NE(path, "");
    ASSERT_EQ(load_key_file(path.c_str()), 0);
    EXPECT_EQ(command("t"), CMD_FORW_SCREEN);
    EXPECT_EQ(command("u"), CMD_INVALID);
    EXPECT_EQ(command("q"), CMD_INVALID);

    // The first key goes in as the argument and the rest are read from the pushback, so only the
    // bytes after ESC are queued.
    unget_text("q");
    EXPECT_EQ(decode_edit_key(0x1B, 0), EDIT_HOME);
    EXPECT_EQ(decode_edit_key(0x14, 0), EDIT_LITERAL);
    unget_text("\x1b");
    EXPECT_EQ(decode_edit_key(0x1B, 0), EDIT_WORD_RIGHT);
    // A binding's extra string is pushed back as if typed, without the blanks that preceded it in
    // the text.
    EXPECT_EQ(drain_pushback(), "xy");
    // Past the edit section's stop mark: the built-in keys are gone.
    unget_text("l");
    EXPECT_EQ(decode_edit_key(0x1B, 0), CMD_INVALID);
    // The erase key is recognised before the tables are searched, so the stop mark does not affect
    // it.
    EXPECT_EQ(decode_edit_key(0x7F, 0), EDIT_BACKSPACE);
}

TEST_F(KeyRoundTrip, EmptyInputAddsNothing) {
    std::string path = compile("");
    ASSERT_NE(path, "");
    // The size is 14 bytes: 4 of magic, 3 for each of two empty section headers, 1 for the x and 3
    // for End.
    EXPECT_EQ(static_cast<int>(file_bytes(path).size()), KEY_FILE_EMPTY_SIZE);
    ASSERT_EQ(load_key_file(path.c_str()), 0);
    EXPECT_EQ(command("q"), CMD_QUIT);
    EXPECT_EQ(command("x"), CMD_UNBOUND);
    unget_text("l");
    EXPECT_EQ(decode_edit_key(0x1B, 0), EDIT_RIGHT);
}

TEST_F(KeyRoundTrip, LaterFileIsSearchedFirst) {
    std::string first = compile("x quit\ny status\n");
    ASSERT_NE(first, "");
    std::string kept = dir + "/first.bin";
    // The next compile removes and rewrites keys.bin, so the first result has to be moved away
    // beforehand.
    ASSERT_EQ(rename(first.c_str(), kept.c_str()), 0);
    std::string second = compile("x repaint\n");
    ASSERT_NE(second, "");
    // Load order decides the result: x is in both files and comes from the second, while y is only
    // in the first and is still found.
    ASSERT_EQ(load_key_file(kept.c_str()), 0);
    ASSERT_EQ(load_key_file(second.c_str()), 0);
    EXPECT_EQ(command("x"), CMD_REPAINT);
    EXPECT_EQ(command("y"), CMD_STATUS);
}

} // namespace
