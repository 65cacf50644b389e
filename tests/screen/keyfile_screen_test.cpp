// Screen tests of user key files: ".zvorn" in the home directory and files
// named with -k, compiled from small texts by the real vornkey. Rebinding,
// hiding built-in keys, stop marks, longer keys that make built-in keys
// prefixes, edit bindings, extra strings and the NUL key.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::ERASE;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

class KeyFileScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string long_file = dir.write("long.txt", numbered_lines(200));
    int compiled = 0;

    // The binary key file vornkey makes of a text; an empty result fails.
    std::string compile(const std::string &text) {
        std::string name = "keys" + std::to_string(compiled++);
        std::string in = dir.write(name + ".txt", text);
        std::string out = dir.file(name + ".bin");
        harness::ProcessResult r = harness::run({.argv = {VORNKEY_BIN, "-o", out, in}});
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        std::optional<std::string> bytes = harness::read_file(out);
        EXPECT_TRUE(bytes.has_value()) << r.describe();
        return bytes.value_or("");
    }

    // The same, written to a file for -k; returns its path.
    std::string compile_file(const std::string &text) {
        std::string bytes = compile(text);
        return dir.write("k" + std::to_string(compiled) + ".bin", bytes);
    }

    std::unique_ptr<Screen> start(std::vector<std::string> args,
                                  const std::string &home_key_file = "",
                                  bool home_has_file = false) {
        ScreenOptions o = pager_screen::pager_options(args, dir.path());
        if (home_has_file || !home_key_file.empty())
            o.home_files.push_back({".zvorn", home_key_file});
        return pager_screen::start_screen(o);
    }
};

// A binding in ".zvorn" adds a key and hides the built-in binding of the
// same key; the other built-in keys stay.
TEST_F(KeyFileScreen, HomeKeyFileRebindsKeys) {
    auto s = start({long_file}, compile("x forw-line\nj back-line\n^E goto-end\n"));
    EXPECT_FALSE(s->contains("Cannot use")) << s->dump();
    s->type("x");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
    s->type("5x");
    EXPECT_EQ(top_line(*s), 7) << s->dump();
    s->type("j");
    EXPECT_EQ(top_line(*s), 6) << s->dump();
    s->type("e"); // still forw-line
    EXPECT_EQ(top_line(*s), 7) << s->dump();
    s->type("\x05");
    EXPECT_EQ(top_line(*s), 178) << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// A stop mark makes every command key the file does not bind before it
// invalid, the built-in keys included.
TEST_F(KeyFileScreen, StopMarkInvalidatesTheKeysAfterIt) {
    auto s = start({long_file}, compile("x forw-line\nQ quit\n#stop\nj back-line\n"));
    for (const char *k : {"j", "k", " ", "5", ":", "q", "\r"}) {
        SCOPED_TRACE(harness::escape_bytes(k));
        int bells = s->bell_count();
        s->type(k);
        EXPECT_EQ(s->bell_count(), bells + 1) << s->dump();
        EXPECT_EQ(top_line(*s), 1) << s->dump();
    }
    s->type("x");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
    s->type_nowait("Q");
    EXPECT_EQ(s->wait_exit().exit_code, 0);
}

// A user key of two keys beginning with a built-in key makes that key a
// prefix: it waits for the next key, and any other second key is unbound.
TEST_F(KeyFileScreen, LongerKeyMakesABuiltInKeyAPrefix) {
    auto s = start({long_file}, compile("gx goto-end\n"));
    s->type("30j");
    s->type("g");
    EXPECT_EQ(s->row(23), " g") << s->dump();
    EXPECT_EQ(top_line(*s), 31) << s->dump();
    s->type("x");
    EXPECT_EQ(top_line(*s), 178) << s->dump();
    s->type("g");
    int bells = s->bell_count();
    s->type("j");
    EXPECT_EQ(s->bell_count(), bells + 1) << s->dump();
    EXPECT_EQ(top_line(*s), 178) << s->dump();
    // A number before a multi-key command goes with it.
    s->type("12gx");
    EXPECT_EQ(top_line(*s), 12) << s->dump();
    // "<" still goes to line 1.
    s->type("<");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
}

// A key sequence longer than the bottom row can hold: the key that does not
// fit ends the sequence with the bell, and the keys after it are commands.
TEST_F(KeyFileScreen, SequenceThatOutgrowsTheRowIsAbandoned) {
    ScreenOptions o;
    o.argv = {ZVORN_BIN, long_file};
    o.cols = 10; // " " and at most 7 keys
    o.cwd = dir.path();
    o.home_files.push_back({".zvorn", compile("abcdefghij goto-end\n")});
    Screen s(o);
    ASSERT_TRUE(s.wait_idle());
    s.type("abcdefg");
    EXPECT_EQ(s.row(23), " abcdefg") << s.dump();
    EXPECT_EQ(s.bell_count(), 0);
    s.type("h");
    EXPECT_EQ(s.bell_count(), 1) << s.dump();
    s.type("j");
    EXPECT_EQ(top_line(s), 2) << s.dump();
}

// Key files named with -k come before ".zvorn", the last one first.
TEST_F(KeyFileScreen, KeyFilesOfOptionKComeFirst) {
    std::string home = compile("x forw-line\ny forw-line\n");
    std::string to_end = compile_file("x goto-end\nz goto-end\n");
    std::string to_line = compile_file("x goto-line\n");
    {
        auto s = start({"-k", to_end, long_file}, home);
        s->type("y"); // from ".zvorn"
        EXPECT_EQ(top_line(*s), 2) << s->dump();
        s->type("x");
        EXPECT_EQ(top_line(*s), 178) << s->dump();
    }
    {
        auto s = start({"-k", to_end, "-k" + to_line, long_file}, home);
        s->type("30jx");
        EXPECT_EQ(top_line(*s), 1) << s->dump();
        s->type("z");
        EXPECT_EQ(top_line(*s), 178) << s->dump();
    }
}

// Key files that cannot be used are reported before the first screen, and
// the pager goes on with the other tables.
TEST_F(KeyFileScreen, UnusableKeyFilesAreReported) {
    struct Case {
        std::vector<std::string> args;
        std::string home_file;
        bool home_has_file;
        std::string message;
    };
    std::string missing = dir.file("missing.bin");
    std::string no_end = compile("x forw-line\n");
    no_end.resize(no_end.size() - 3);
    std::string bad_section = compile("x forw-line\n");
    bad_section[4] = 'q';
    const std::vector<Case> cases = {
        {{"-k", missing}, "", false, "Cannot use vornkey file \"" + missing + "\""},
        {{"-k", dir.write("short.bin", "ab")}, "", false, "Cannot use vornkey file \""},
        {{}, "ab", true, "Cannot use vornkey file \""},
        {{}, no_end, true, "Cannot use vornkey file \""},
        {{}, bad_section, true, "Cannot use vornkey file \""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message + " " + harness::escape_bytes(c.home_file, 20));
        std::vector<std::string> args = c.args;
        args.push_back(long_file);
        auto s = start(args, c.home_file, c.home_has_file);
        EXPECT_NE(s->raw_output().find(c.message), std::string::npos)
            << harness::escape_bytes(s->raw_output());
        if (c.home_has_file) {
            EXPECT_NE(s->raw_output().find(s->home().file(".zvorn")), std::string::npos)
                << harness::escape_bytes(s->raw_output());
        }
        // The name of the file waits for a key, so the message can be read.
        EXPECT_EQ(s->row(23), long_file + "  (press RETURN)") << s->dump();
        s->type("\rj");
        EXPECT_EQ(top_line(*s), 2) << s->dump();
    }
    // A file of the older form (one command table, with a NUL in its last
    // two bytes) is used: x bound to forw-line.
    auto s = start({long_file}, std::string("x\0\x0c", 3), true);
    EXPECT_FALSE(s->contains("Cannot use")) << s->dump();
    s->type("x");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
}

// A NUL typed on the keyboard arrives as the byte 0xE0.
TEST_F(KeyFileScreen, NulKeyArrivesAs0xE0) {
    auto s = start({long_file}, compile("\\340 goto-end\n"));
    s->type(std::string(1, '\0'));
    EXPECT_EQ(top_line(*s), 178) << s->dump();
    auto t = start({long_file});
    t->type(std::string(1, '\0'));
    EXPECT_EQ(t->bell_count(), 1) << t->dump();
    EXPECT_EQ(top_line(*t), 1) << t->dump();
}

// The extra string of a binding is read as if typed after the key.
TEST_F(KeyFileScreen, ExtraStringsAreTypedInput) {
    auto s = start({long_file}, compile("x noaction 10j\nt toggle-option x\n"));
    s->type("x");
    EXPECT_EQ(top_line(*s), 11) << s->dump();
    s->type("t");
    EXPECT_EQ(s->row(23), "Tab stops:") << s->dump();
}

// A binding whose extra string holds its own key repeats until the interrupt
// key, which drops every key pushed back; the keyboard is read again.
TEST_F(KeyFileScreen, InterruptStopsASelfRepeatingBinding) {
    auto s = start({long_file}, compile("x noaction x\ny noaction 1jy\n"));
    for (const char *key : {"x", "y"}) {
        SCOPED_TRACE(key);
        s->type_nowait(key);
        if (*key == 'y') {
            ASSERT_TRUE(s->wait_for_text("line 200"));
        }
        // The keyboard is read again once the pushed-back keys are gone.
        s->type_nowait("\x03");
        ASSERT_TRUE(s->wait_idle());
        s->type("g");
        EXPECT_EQ(top_line(*s), 1) << s->dump();
    }
}

// Bindings of the edit section: a new key, and the erase key kept even
// when a stop mark makes every other edit key invalid; a number is still
// ended by the first key that is not a digit.
TEST_F(KeyFileScreen, EditSectionBindingsAndStopMark) {
    std::string names = "#line-edit\n^B home\n^T end\n";
    auto s = start({long_file}, compile(names));
    s->type("Eng.txt");
    s->type("\x02"
            "lo");
    s->type("\x14"
            "x");
    EXPECT_EQ(s->row(23), "Examine: long.txtx") << s->dump();
    s->type(ERASE);
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();

    auto t = start({long_file}, compile("#line-edit\n#stop\n"));
    t->type("5j");
    EXPECT_EQ(top_line(*t), 6) << t->dump();
    t->type("12");
    t->type(ERASE);
    t->type("3j");
    EXPECT_EQ(top_line(*t), 19) << t->dump();
    // At "Examine: " ESC is no editing key now: it is text.
    t->type("E\x1bl");
    EXPECT_EQ(t->row(23), "Examine: ESCl") << t->dump();
}

} // namespace

namespace {

// The sideways scrolls are actions of their own: bound to other keys, they
// shift chopped lines as the arrow keys do.
TEST_F(KeyFileScreen, SidewaysScrollsCanBeBound) {
    std::string wide = std::string(100, 'a') + std::string(100, 'b') + "\n";
    std::string file = dir.write("wide.txt", wide + numbered_lines(30));
    auto s = start({"-S", file}, compile("> right-scroll\n< left-scroll\n"));
    s->type(">");
    EXPECT_EQ(s->row(0), "<" + std::string(59, 'a') + std::string(19, 'b') + ">") << s->dump();
    s->type("<");
    EXPECT_EQ(s->row(0), std::string(79, 'a') + ">") << s->dump();
    EXPECT_EQ(s->bell_count(), 0);
}

} // namespace
