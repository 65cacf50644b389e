// Screen tests of the command line on the bottom row: the editing keys, the
// width and length limits, the examine history, and file-name completion.
// Most cases type at the "Examine: " prompt and then press RETURN, so that
// the file that opens shows the text the line really held, beside what the
// row showed.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using harness::Cursor;
using harness::Key;
using harness::Screen;
using harness::TempDir;
using pager_screen::ERASE;
using pager_screen::KILL;

namespace {

constexpr int PROMPT_COLUMNS = 9; // "Examine: "

// A row as Screen::row gives it: without trailing blanks.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class CmdlineScreen : public ::testing::Test {
  protected:
    TempDir dir;

    void SetUp() override {
        // Each file holds its own name, so the top row tells which one opened.
        for (const char *name : {"start.txt", "abc.txt", "def.txt", "main.c", "makefile"})
            dir.write(name, std::string(name) + "\n");
    }

    std::unique_ptr<Screen> start(int rows = 24, int cols = 80,
                                  std::vector<std::string> args = {"start.txt"}) {
        return pager_screen::start_pager(args, dir.path(), rows, cols);
    }
};

// Typed at "Examine: ", then RETURN: the bottom row and cursor column before
// RETURN, and the file shown afterwards.
TEST_F(CmdlineScreen, EditingKeysAtTheExaminePrompt) {
    struct Case {
        std::string keys;
        std::string line; // the text after the prompt
        int cursor;       // its column within the text
        std::string opened;
    };
    const std::string ESC = "\x1b";
    const std::vector<Case> cases = {
        {"abc.txt", "abc.txt", 7, "abc.txt"},
        {"abc.txq" + std::string(ERASE) + "t", "abc.txt", 7, "abc.txt"},
        // home, then insert at the start
        {"bc.txt" + ESC + "0a", "abc.txt", 1, "abc.txt"},
        // home, right twice, insert; then end
        {"ab.txt" + ESC + "0" + ESC + "l" + ESC + "lc", "abc.txt", 3, "abc.txt"},
        {"ab.txt" + ESC + "0" + ESC + "l" + ESC + "lc" + ESC + "$", "abc.txt", 7, "abc.txt"},
        // left twice, then insert in the middle
        {"abc.tt" + ESC + "h" + ESC + "hx", "abc.xtt", 5, ""},
        {"abc.tt" + ESC + "hx", "abc.txt", 6, "abc.txt"},
        // delete under the cursor; at the end it does nothing
        {"aabc.txt" + ESC + "0" + ESC + "x", "abc.txt", 0, "abc.txt"},
        {"abc.txt" + ESC + "x" + ESC + "l", "abc.txt", 7, "abc.txt"},
        // left and home at the start do nothing
        {"abc.txt" + ESC + "0" + ESC + "h" + ESC + "0", "abc.txt", 0, "abc.txt"},
        // kill-line empties the line; the command goes on (it has a history)
        {"zzz" + std::string(KILL) + "def.txt", "def.txt", 7, "def.txt"},
        // word-backspace: the blanks first, then the word
        {"x abc  " + ESC + "\b", "x abc", 5, ""},
        {"x abc  " + ESC + "\b" + ESC + "\b", "x ", 2, ""},
        {"zz def.txt" + ESC + "0" + ESC + "X", " def.txt", 0, "def.txt"},
        {"zz def.txt" + ESC + "0" + ESC + "X" + ESC + "X", "def.txt", 0, "def.txt"},
        // ESC b moves left to the start of a word, ESC w right to the next
        {"ab abc.txt" + ESC + "b", "ab abc.txt", 3, ""},
        {"ab abc.txt" + ESC + "b" + ESC + "b", "ab abc.txt", 0, ""},
        {"ab abc.txt" + ESC + "b" + ESC + "b" + ESC + "w", "ab abc.txt", 3, ""},
        // with the cursor on the first word, word-delete leaves the rest
        {"ab abc.txt" + ESC + "b" + ESC + "b" + ESC + "X" + ESC + "X", "abc.txt", 0, "abc.txt"},
        // the literal key inserts TAB as it is: two columns, "^I"
        {"\x16\t", "^I", 2, ""},
        {"\x01\t", "^I", 2, ""},
        // a control key that edits nothing is inserted too
        {"\x02", "^B", 2, ""},
        // a blank inside a name, typed literally, is still a separator
        {"abc.txt def.txt", "abc.txt def.txt", 15, "abc.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(harness::escape_bytes(c.keys));
        auto s = start();
        s->type("E");
        s->type(c.keys);
        EXPECT_EQ(s->row(23), trimmed("Examine: " + c.line)) << s->dump();
        EXPECT_EQ(s->cursor(), (Cursor{23, PROMPT_COLUMNS + c.cursor})) << s->dump();
        EXPECT_EQ(s->bell_count(), 0) << s->dump();
        if (!c.opened.empty()) {
            s->type("\r");
            EXPECT_EQ(s->row(0), c.opened) << s->dump();
        }
    }
}

// The terminal's own keys (sent in keypad mode) edit as the ESC keys do.
TEST_F(CmdlineScreen, TerminalKeysEditTheLine) {
    auto s = start();
    s->type("Eb.txt");
    s->press(Key::home);
    s->type("c");
    s->press(Key::left);
    s->type("a");
    EXPECT_EQ(s->cursor(), (Cursor{23, 10}));
    s->press(Key::right);
    s->press(Key::del);
    EXPECT_EQ(s->row(23), "Examine: ac.txt") << s->dump();
    EXPECT_EQ(s->cursor(), (Cursor{23, 11}));
    s->press(Key::end);
    EXPECT_EQ(s->cursor(), (Cursor{23, 15}));
    s->press(Key::backspace); // the erase character of the terminal (DEL)
    EXPECT_EQ(s->row(23), "Examine: ac.tx") << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// Erasing: with a history the empty line stays until one more erase; without
// one (":" and "+") the command ends as soon as the line is empty.
TEST_F(CmdlineScreen, ErasingPastTheStartAbandons) {
    auto s = start(24, 80, {"-M", "start.txt"});
    const std::string prompt = s->row(23);
    ASSERT_EQ(prompt.rfind("start.txt", 0), 0u) << s->dump();
    s->type("Ea");
    s->type(ERASE);
    EXPECT_EQ(s->row(23), "Examine:") << s->dump();
    s->type(ERASE);
    EXPECT_EQ(s->row(23), prompt) << s->dump();
    s->type("Eab");
    s->type(KILL);
    EXPECT_EQ(s->row(23), "Examine:") << s->dump();
    s->type(KILL); // kill on the empty line abandons
    EXPECT_EQ(s->row(23), prompt) << s->dump();
    s->type("+ab");
    s->type(KILL);
    EXPECT_EQ(s->row(23), prompt) << s->dump();
    s->type("+a");
    s->type(ERASE);
    EXPECT_EQ(s->row(23), prompt) << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// The examine history: up from a new line shows the last name first, then
// older ones and the empty line; a name entered again keeps its first place.
TEST_F(CmdlineScreen, ExamineHistory) {
    auto s = start();
    s->type("Eabc.txt\r");
    s->type("Edef.txt\r");
    ASSERT_EQ(s->row(0), "def.txt");
    s->type("E");
    struct Step {
        std::string keys;
        std::string line;
    };
    const std::vector<Step> steps = {
        {"\x1bk", "def.txt"}, {"\x1bk", "abc.txt"}, {"\x1bk", ""},        {"\x1bk", "def.txt"},
        {"\x1bj", ""},        {"\x1bj", "abc.txt"}, {"\x1bj", "def.txt"},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.keys);
        s->type(st.keys);
        EXPECT_EQ(s->row(23), trimmed("Examine: " + st.line)) << s->dump();
        EXPECT_EQ(s->cursor(), (Cursor{23, PROMPT_COLUMNS + static_cast<int>(st.line.size())}));
    }
    // The arrow keys step through the same list.
    s->press(Key::up);
    EXPECT_EQ(s->row(23), "Examine: abc.txt") << s->dump();
    s->press(Key::down);
    EXPECT_EQ(s->row(23), "Examine: def.txt") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(0), "def.txt") << s->dump();
    // abc.txt again: stored once, and up starts after its old place.
    s->type("Eabc.txt\r");
    s->type("E\x1bk");
    EXPECT_EQ(s->row(23), "Examine: abc.txt") << s->dump();
    s->type("\x1bk");
    EXPECT_EQ(s->row(23), "Examine:") << s->dump();
    s->type("\x1bk");
    EXPECT_EQ(s->row(23), "Examine: def.txt") << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// An entry from the history that is wider than the room left (here after the
// screen became narrower) is cut where typing would have stopped, with the
// bell, so that the line never wraps.
TEST_F(CmdlineScreen, HistoryEntryWiderThanTheLineIsCut) {
    const std::string name(60, 'n');
    dir.write(name, "long name\n");
    auto s = start();
    s->type("E" + name + "\r");
    ASSERT_EQ(s->row(0), "long name") << s->dump();
    // After a new size the pager waits for a key again without reading
    // anything, so the wait is for the prompt to be written.
    std::string before = s->raw_output();
    s->resize_nowait(24, 40);
    ASSERT_TRUE(s->wait_until(
        [&](const Screen &t) {
            return t.raw_output().size() > before.size() && t.cursor() == Cursor{23, 5};
        },
        "the prompt on the narrower screen"));
    s->type("E\x1bk");
    EXPECT_EQ(s->row(23), "Examine: " + std::string(29, 'n')) << s->dump();
    EXPECT_EQ(s->cursor(), (Cursor{23, 38}));
    EXPECT_EQ(s->bell_count(), 1) << s->dump();
    EXPECT_EQ(s->row(0), "long name") << s->dump();
    EXPECT_EQ(s->row(1), "~") << s->dump();
    // What is shown is what the line holds.
    s->type("\x1b"
            "0"
            "\x1b"
            "$"
            "x");
    EXPECT_EQ(s->bell_count(), 2) << s->dump();
    s->type("\r");
    std::string raw = s->raw_since_key();
    EXPECT_NE(raw.find("\x1b[7m" + std::string(29, 'n') + ": No such file"), std::string::npos)
        << harness::escape_bytes(raw);
}

// Without a history up and down are ordinary keys: ESC and k go in as typed.
// ESC is shown as "ESC", never sent as it is: the terminal would take what
// follows as an escape sequence (here one that clears the screen).
TEST_F(CmdlineScreen, EscapeIsShownInItsPrintableForm) {
    auto s = start();
    s->type("+\x1bk");
    EXPECT_EQ(s->row(23), "+ESCk") << s->dump();
    EXPECT_EQ(s->cursor(), (Cursor{23, 5}));
    auto t = start();
    t->type("E\x1b[2J");
    EXPECT_EQ(t->row(23), "Examine: ESC[2J") << t->dump();
    EXPECT_EQ(t->cursor(), (Cursor{23, 15}));
    EXPECT_EQ(t->row(22), "start.txt") << t->dump();
    EXPECT_EQ(t->raw_output().find("\x1b[2J"), std::string::npos)
        << harness::escape_bytes(t->raw_output());
    t->type(ERASE);
    EXPECT_EQ(t->row(23), "Examine: ESC[2") << t->dump();
    t->type("\x1b"
            "0"
            "\x1b"
            "x");
    EXPECT_EQ(t->row(23), "Examine: [2") << t->dump();
    EXPECT_EQ(t->cursor(), (Cursor{23, 9}));
}

// The line never reaches the last column: a one-column prompt leaves 77
// columns on 80; a control character takes two; nothing is inserted in the
// middle of a full line.
TEST_F(CmdlineScreen, InsertStopsBeforeTheLastColumn) {
    {
        auto s = start();
        s->type(std::string(80, '1'));
        EXPECT_EQ(s->row(23), ":" + std::string(77, '1')) << s->dump();
        EXPECT_EQ(s->bell_count(), 3) << s->dump();
        EXPECT_EQ(s->cursor(), (Cursor{23, 78}));
    }
    struct Case {
        int letters;        // typed first at "+"
        std::string more;   // then these keys
        std::string expect; // the row afterwards
        int bells;
    };
    const std::string a76(76, 'a');
    const std::vector<Case> cases = {
        {75, "\x16\x02", "+" + std::string(75, 'a') + "^B", 0},
        {76, "\x16\x02", "+" + a76, 1},
        {77,
         "\x1b"
         "0b",
         "+" + std::string(77, 'a'), 1},
        {75,
         "\x1b"
         "0\x16\x02",
         "+^B" + std::string(75, 'a'), 0},
        {76,
         "\x1b"
         "0\x16\x02",
         "+" + a76, 1},
        {76,
         "\x1b"
         "0b",
         "+b" + a76, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.letters) + " " + harness::escape_bytes(c.more));
        auto s = start();
        s->type("+" + std::string(c.letters, 'a'));
        s->type(c.more);
        EXPECT_EQ(s->row(23), c.expect) << s->dump();
        EXPECT_EQ(s->bell_count(), c.bells) << s->dump();
        EXPECT_LT(s->row(23).size(), 80u);
    }
    // A narrow screen: 20 columns leave 9 after "Examine: ".
    auto s = start(10, 20);
    s->type("E" + std::string(12, 'z'));
    EXPECT_EQ(s->row(9), "Examine: " + std::string(9, 'z')) << s->dump();
    EXPECT_EQ(s->bell_count(), 3) << s->dump();
}

// On a wide screen the line holds 118 characters at most.
TEST_F(CmdlineScreen, LineHoldsAtMost118Characters) {
    auto s = start(24, 200);
    s->type("+" + std::string(121, 'k'));
    EXPECT_EQ(s->row(23), "+" + std::string(118, 'k')) << s->dump();
    EXPECT_EQ(s->bell_count(), 3) << s->dump();
}

// Completion at "Examine: " through the shell: forw-complete cycles through
// the matches and back to the word as typed, back-complete the other way,
// expand puts them all in.
TEST_F(CmdlineScreen, FileNameCompletion) {
    struct Case {
        std::string keys;
        std::string line;
        int bells;
    };
    const std::vector<Case> cases = {
        {"ma\t", "main.c", 0},
        {"ma\t\t", "makefile", 0},
        {"ma\t\t\t", "ma", 0},
        {"ma\t\t\t\t", "main.c", 0},
        {"ma\x0f", "makefile", 0},
        {"ma\x0f\x0f", "main.c", 0},
        {"ma\x0f\x0f\x0f", "ma", 0},
        {"ma\x1b\t", "makefile", 0},
        {"ma\t\x0f", "ma", 0},
        {"ma\x0c", "main.c makefile", 0},
        {"def.txt ma\t", "def.txt main.c", 0},
        // the cursor inside a word completes the whole word
        {"mak\x1b"
         "h\t",
         "makefile", 0},
        {"zz\t", "zz", 1},   // no match
        {"\t", "", 1},       // nothing to complete
        {"ma \t", "ma ", 1}, // after a blank
        {"ab\t", "abc.txt", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(harness::escape_bytes(c.keys));
        auto s = start();
        s->type("E" + c.keys);
        EXPECT_EQ(s->row(23), trimmed("Examine: " + c.line)) << s->dump();
        EXPECT_EQ(s->bell_count(), c.bells) << s->dump();
    }
    // A completed name opens.
    auto s = start();
    s->type("Emak\t\r");
    EXPECT_EQ(s->row(0), "makefile") << s->dump();
}

// Completion hands the shell the typed word literally (only the wildcards
// act), keeps the shell's messages off the screen, and puts each name on the
// line quoted, so that examining it opens that very file: names with
// command substitutions, blanks or quotes never run anything.
TEST_F(CmdlineScreen, CompletionOfHostileWordsAndNames) {
    dir.write("x`touch pwned2`", "backquotes\n");
    dir.write("y$(touch pwned3)", "dollar\n");
    dir.write("my file.txt", "blanks\n");
    dir.write("it's \"q\".txt", "quotes\n");
    struct Case {
        std::string keys; // typed after "E"
        std::string line; // the text after the prompt, before RETURN
        std::string top;  // the top row after RETURN ("" when nothing opens)
    };
    const std::vector<Case> cases = {
        {"x\t", "x\\`touch\\ pwned2\\`", "backquotes"},
        {"y\t", "y\\$\\(touch\\ pwned3\\)", "dollar"},
        {"my\t", "my\\ file.txt", "blanks"},
        {"it\t", "it\\\'s\\ \\\"q\\\".txt", "quotes"},
        // a completed name is one name also when it is typed again
        {"my\\ f\t", "my\\ file.txt", "blanks"},
        {"start.txt my\t", "start.txt my\\ file.txt", "start.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(harness::escape_bytes(c.keys));
        auto s = start();
        s->type("E" + c.keys);
        EXPECT_EQ(s->row(23), "Examine: " + c.line) << s->dump();
        EXPECT_EQ(s->bell_count(), 0) << s->dump();
        s->type("\r");
        EXPECT_EQ(s->row(0), c.top) << s->dump();
        if (c.top == "start.txt") { // the second name joined the list whole
            EXPECT_NE(s->row(23).find("Next: my file.txt"), std::string::npos) << s->dump();
        }
    }
    // Words that the shell would take as commands are only text to match.
    for (const char *word : {"a;>pwned1;b", "`>pwned1`", "$(>pwned1)", "a|>pwned1"}) {
        SCOPED_TRACE(word);
        auto s = start();
        s->type(std::string("E") + word);
        std::string before = s->row(23);
        std::string page = s->text();
        s->type("\t");
        EXPECT_EQ(s->bell_count(), 1) << s->dump();
        EXPECT_EQ(s->text(), page) << s->dump(); // no message written over the screen
        s->type("x");
        EXPECT_EQ(s->row(23), before + "x") << s->dump();
        EXPECT_EQ(s->cursor(), (Cursor{23, static_cast<int>(before.size()) + 1})) << s->dump();
    }
    for (const char *file : {"pwned1", "pwned2", "pwned3"})
        EXPECT_NE(access((dir.path() + "/" + file).c_str(), F_OK), 0) << file << " was created";
}

// With the hanzi set a double-byte character is one character of the line:
// erase and the cursor moves take or pass both bytes, never half of it.
TEST_F(CmdlineScreen, DoubleByteCharactersAreWholes) {
    const std::string a = "\xb0\xa1";
    const std::string b = "\xb0\xa2";
    const std::string ESC = "\x1b";
    struct Case {
        std::string keys;
        std::string line;
        int cursor;
    };
    const std::vector<Case> cases = {
        {a + b + ERASE, a, 2},
        {a + b + ERASE + ERASE, "", 0},
        {a + b + ESC + "h" + "x", a + "x" + b, 3},
        {a + b + ESC + "h" + ESC + "h" + "x", "x" + a + b, 1},
        {a + b + ESC + "0" + ESC + "l" + "x", a + "x" + b, 3},
        {a + b + ESC + "h" + ERASE, b, 0},
        {a + b + ESC + "0" + ESC + "x", b, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(harness::escape_bytes(c.keys));
        auto s = start();
        s->type("E" + c.keys);
        EXPECT_EQ(s->row(23), trimmed("Examine: " + c.line)) << s->dump();
        EXPECT_EQ(s->cursor(), (Cursor{23, PROMPT_COLUMNS + c.cursor})) << s->dump();
    }
}

} // namespace
