// Screen tests of the command loop: numbers typed before commands, first
// commands that run without a key, the file commands with their messages,
// status, version, quit, and the keys whose actions this build lacks. Files
// are numbered lines ("line 1", "line 2", ...) so that rows say where they
// came from.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::TempDir;
using pager_screen::count_bytes;
using pager_screen::ERASE;
using pager_screen::KILL;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

class CommandLoopScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string long_file; // 200 numbered lines

    void SetUp() override { long_file = dir.write("long.txt", numbered_lines(200)); }

    std::unique_ptr<Screen> start(std::vector<std::string> args, int rows = 24, int cols = 80) {
        return pager_screen::start_pager(args, dir.path(), rows, cols);
    }
};

// While a number is typed the bottom row holds ":" and the digits; the key
// that is neither a digit nor an editing key ends it and runs with it.
TEST_F(CommandLoopScreen, NumbersBeforeCommands) {
    struct Case {
        std::string keys;
        int top;
    };
    const std::vector<Case> cases = {
        {"5j", 6},
        {std::string("5") + ERASE + "j", 2},    // erasing the only digit abandons the number
        {std::string("5") + KILL + "j", 2},     // so does the kill character
        {std::string("12") + ERASE + "3j", 14}, // editing inside the number
        {"12\r", 13},                           // RETURN is forw-line
        {"12g", 12},
        {"150p", 200}, // percent above 100 is the end
        {"30j0g", 1},
        {"3\x1b"
         "h4j",
         44}, // ESC h moves left: "43"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(harness::escape_bytes(c.keys));
        auto s = start({long_file});
        s->type(c.keys);
        EXPECT_EQ(top_line(*s), c.top) << s->dump();
        EXPECT_EQ(s->bell_count(), 0) << s->dump();
    }
    auto s = start({"-M", long_file}); // the long prompt is never empty
    s->type("42");
    EXPECT_EQ(s->row(23), ":42") << s->dump();
    EXPECT_EQ(s->cursor(), (harness::Cursor{23, 3}));
    EXPECT_EQ(top_line(*s), 1);
    s->type(ERASE);
    EXPECT_EQ(s->row(23), ":4") << s->dump();
    s->type(ERASE);
    // Abandoned: the prompt is back and the next key is a new command.
    EXPECT_EQ(s->row(23).rfind(long_file + " line 1/200", 0), 0u) << s->dump();
    EXPECT_EQ(s->bell_count(), 0);
    s->type("j");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
}

// A first command given at start-up runs before any key: "+N" and -lN are
// numbers the loop completes with "g".
TEST_F(CommandLoopScreen, FirstCommandsRunWithoutAKey) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"+120"}, {"-l120"}, {"+120g"}, {"-l50g"}}) {
        SCOPED_TRACE(args[0]);
        args.push_back(long_file);
        auto s = start(args);
        EXPECT_EQ(top_line(*s), args[0].find("50") != std::string::npos ? 50 : 120) << s->dump();
        EXPECT_EQ(s->bell_count(), 0);
    }
    // Not a line number: the message goes out before the screen starts, the
    // file's name waits for a key so that it can be read, and the first
    // screen is the usual one.
    for (const char *bad : {"-l0", "-lx"}) {
        SCOPED_TRACE(bad);
        auto s = start({bad, long_file});
        EXPECT_NE(s->raw_output().find("Line number is required after -l"), std::string::npos)
            << harness::escape_bytes(s->raw_output());
        EXPECT_EQ(s->row(23), long_file + "  (press RETURN)") << s->dump();
        s->type("\r");
        EXPECT_EQ(top_line(*s), 1) << s->dump();
    }
}

// The "+" command sets the command run at each later opening of a file.
TEST_F(CommandLoopScreen, EveryFileCommandTypedAtRunTime) {
    std::string second = dir.write("second.txt", numbered_lines(100, "two"));
    std::string third = dir.write("third.txt", numbered_lines(100, "three"));
    auto s = start({long_file, second, third});
    s->type("+");
    EXPECT_EQ(s->row(23), "+") << s->dump();
    s->type("+ 30g\r"); // leading "+" and blanks are skipped
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    s->type(":n");
    EXPECT_EQ(top_line(*s, "two"), 30) << s->dump();
    s->type(":p");
    EXPECT_EQ(top_line(*s), 30) << s->dump();
    // No history: erasing the last character abandons the command at once.
    s->type("+x");
    EXPECT_EQ(s->row(23), "+x") << s->dump();
    s->type(ERASE);
    EXPECT_EQ(s->row(23), ":") << s->dump();
    EXPECT_EQ(s->bell_count(), 0);
    // An empty command removes it.
    s->type("+ \r2:n");
    EXPECT_EQ(top_line(*s, "three"), 1) << s->dump();
}

// A first command longer than the pushback buffer cannot be replayed at the
// next opening; it is refused and the old one stays.
TEST_F(CommandLoopScreen, OverlongEveryFileCommandIsRefused) {
    std::string second = dir.write("second.txt", numbered_lines(100, "two"));
    auto s = start({long_file, second}, 24, 200);
    s->type("+12g\r");
    std::string too_long(101, 'j');
    s->type("+" + too_long);
    EXPECT_EQ(s->row(23), "+" + too_long) << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(23).rfind("Command is too long", 0), 0u) << s->dump();
    s->type("\r:n");
    ASSERT_TRUE(s->running());
    EXPECT_EQ(top_line(*s, "two"), 12) << s->dump();
    // 100 bytes fit.
    s->type("+" + std::string(99, 'j') + "g\r:p");
    ASSERT_TRUE(s->running());
    EXPECT_EQ(top_line(*s), 1) << s->dump();
}

TEST_F(CommandLoopScreen, NextPreviousAndIndexFile) {
    std::string a = dir.write("a.txt", numbered_lines(50, "a"));
    std::string b = dir.write("b.txt", numbered_lines(50, "b"));
    std::string c = dir.write("c.txt", numbered_lines(50, "c"));
    auto s = start({a, b, c});
    struct Step {
        const char *keys;
        const char *word;    // the file whose first line is on top afterwards
        const char *message; // the start of the bottom row, or ""
    };
    const std::vector<Step> steps = {
        {":n", "b", ""},
        {":n", "c", ""},
        {":n", "c", "No next file  (press RETURN)"},
        {"\r:p", "b", ""},
        {"2:p", "b", "No (N-th) previous file  (press RETURN)"},
        {"\r:p", "a", ""},
        {"3:n", "a", "No (N-th) next file  (press RETURN)"},
        {"\r2:n", "c", ""},
        {"1:x", "a", ""},
        {":x", "a", ""},
        {"3:x", "c", ""},
        {"4:x", "c", "No such file  (press RETURN)"},
        {"\r0:x", "a", ""},
        {":p", "a", "No previous file  (press RETURN)"},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.keys);
        s->type(st.keys);
        EXPECT_EQ(top_line(*s, st.word), 1) << s->dump();
        if (*st.message != '\0')
            EXPECT_EQ(s->row(23), st.message) << s->dump();
        else
            EXPECT_EQ(s->row(23).find("No "), std::string::npos) << s->dump();
    }
}

// With -e, next-file on the last file after its end was reached quits.
TEST_F(CommandLoopScreen, NextFileOnTheLastFileQuitsWithOptionE) {
    std::string a = dir.write("a.txt", numbered_lines(5, "a"));
    {
        auto s = start({"-e", long_file, a});
        s->type(":n");
        EXPECT_EQ(top_line(*s, "a"), 1) << s->dump();
        s->type_nowait(":n");
        EXPECT_EQ(s->wait_exit().exit_code, 0);
    }
    {
        // The end not reached yet: the message.
        auto s = start({"-e", a, long_file});
        s->type(":n");
        s->type(":n");
        EXPECT_EQ(s->row(23), "No next file  (press RETURN)") << s->dump();
    }
}

// Examine: the names typed open in order after the current file, the first
// of them is shown, and the file current before is the previous one.
TEST_F(CommandLoopScreen, ExamineSeveralNames) {
    dir.write("d.txt", numbered_lines(30, "d"));
    dir.write("e.txt", numbered_lines(30, "e"));
    std::string b = dir.write("b.txt", numbered_lines(30, "b"));
    auto s = start({long_file, b});
    s->type("E");
    EXPECT_EQ(s->row(23), "Examine:") << s->dump();
    EXPECT_EQ(s->cursor(), (harness::Cursor{23, 9}));
    s->type("d.txt e.txt\r");
    EXPECT_EQ(top_line(*s, "d"), 1) << s->dump();
    s->type(":n");
    EXPECT_EQ(top_line(*s, "e"), 1) << s->dump();
    s->type(":n");
    EXPECT_EQ(top_line(*s, "b"), 1) << s->dump();
    s->type("2:p");
    EXPECT_EQ(top_line(*s, "d"), 1) << s->dump();
    s->type(":p");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    // The other bindings of examine, and a name that cannot be opened.
    s->type(":e");
    EXPECT_EQ(s->row(23), "Examine:") << s->dump();
    s->type("\x7f"); // erase on the empty line: abandoned (quietly)
    EXPECT_EQ(s->row(23).find("Examine"), std::string::npos) << s->dump();
    s->type("\x18\x16");
    EXPECT_EQ(s->row(23), "Examine:") << s->dump();
    s->type("missing.txt\r");
    EXPECT_NE(s->row(23).find("missing.txt"), std::string::npos) << s->dump();
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
}

TEST_F(CommandLoopScreen, StatusVersionAndQuit) {
    auto s = start({long_file});
    // Bytes up to the end of line 23, the last one shown.
    long shown = 0;
    for (int i = 1; i <= 23; i++)
        shown += static_cast<long>(("line " + std::to_string(i) + "\n").size());
    long length = static_cast<long>(numbered_lines(200).size());
    std::string expected = long_file + " line 1/200 byte " + std::to_string(shown) + "/" +
                           std::to_string(length) + " " + std::to_string(shown * 100 / length) +
                           "%  (press RETURN)";
    for (const char *key : {"=", "\x07", ":f"}) {
        SCOPED_TRACE(harness::escape_bytes(key));
        s->type(key);
        EXPECT_EQ(s->row(23), expected) << s->dump();
        s->type("\r");
        EXPECT_EQ(top_line(*s), 1) << s->dump();
    }
    s->type("V");
    EXPECT_EQ(s->row(23), "zvorn  version 290  (press RETURN)") << s->dump();
    // A key other than RETURN dismisses the message and is the next command.
    s->type("j");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
    s->type("V");
    s->type_nowait("q");
    EXPECT_EQ(s->wait_exit().exit_code, 0);
    for (const char *quit : {"q", ":q", ":Q", "ZZ"}) {
        SCOPED_TRACE(quit);
        auto t = start({long_file});
        t->type_nowait(quit);
        harness::ExitStatus st = t->wait_exit();
        EXPECT_EQ(st.exit_code, 0) << st.describe();
        EXPECT_FALSE(t->alt_screen());
    }
}

// Keys of actions this build does not have, unbound keys, and a prefix
// followed by a key that completes nothing: one bell each, nothing else.
TEST_F(CommandLoopScreen, UnbuiltAndUnboundKeysRingTheBellOnce) {
    const std::vector<std::string> keys = {":z", "Zq", "\x01", "#"};
    auto s = start({long_file});
    for (const std::string &k : keys) {
        SCOPED_TRACE(harness::escape_bytes(k));
        int bells = s->bell_count();
        s->type(k);
        ASSERT_TRUE(s->running()) << s->dump();
        EXPECT_EQ(s->bell_count() - bells, 1) << s->dump();
        EXPECT_EQ(count_bytes(s->raw_since_key(), '\a'), 1)
            << harness::escape_bytes(s->raw_since_key());
        EXPECT_EQ(top_line(*s), 1) << s->dump();
        EXPECT_EQ(s->row(23).find("overflow"), std::string::npos) << s->dump();
    }
    // The loop still takes commands.
    s->type("j");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
}

// A multi-key command shows its keys after a blank while it is collected.
TEST_F(CommandLoopScreen, PrefixKeysAreCollectedOnTheBottomRow) {
    auto s = start({long_file});
    s->type(":");
    EXPECT_EQ(s->row(23), " :") << s->dump();
    s->type("n");
    EXPECT_EQ(s->row(23), "No next file  (press RETURN)") << s->dump();
    s->type("\rZ");
    EXPECT_EQ(s->row(23), " Z") << s->dump();
    // The erase character is part of the sequence, not an editing key.
    int bells = s->bell_count();
    s->type(ERASE);
    EXPECT_EQ(s->bell_count(), bells + 1) << s->dump();
    s->type("j");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
}

} // namespace
