// Screen tests of bracket matching: the bracket keys with their pairs and
// the prompt "Brackets: " (ESC ^F, ESC ^B) with pairs typed, counts, nested
// pairs, pairs of one character twice and of bytes with the high bit set,
// every message, and an interrupt while the scan waits on a pipe.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using harness::Screen;
using harness::TempDir;
using pager_screen::count_bytes;
using pager_screen::numbered_range;
using pager_screen::row_showing;

namespace {

constexpr char FORW_BRACKET[] = "\x1b\x06"; // ESC ^F
constexpr char BACK_BRACKET[] = "\x1b\x02"; // ESC ^B
constexpr int LAST_TEXT_ROW = 22;

// True while the program waits for its standard input: in a read of
// descriptor 0, or in a poll of that descriptor alone (how the pager waits for
// a pipe so that an interrupt can break the wait off).
bool waiting_for_stdin(const Screen &s) {
    std::string base = "/proc/" + std::to_string(s.pid());
    std::string call = harness::read_file(base + "/syscall").value_or("");
    char *end = nullptr;
    long number = std::strtol(call.c_str(), &end, 10);
    if (end == call.c_str())
        return false;
    if (number == SYS_read)
        return std::strtol(end, nullptr, 0) == 0;
    if (number != SYS_poll && number != SYS_ppoll)
        return false;
    unsigned long long fds_at = std::strtoull(end, &end, 0);
    if (std::strtoull(end, nullptr, 0) != 1)
        return false;
    int mem = open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return false;
    pollfd waited{};
    ssize_t got = pread(mem, &waited, sizeof waited, static_cast<off_t>(fds_at));
    close(mem);
    return got == static_cast<ssize_t>(sizeof waited) && waited.fd == 0;
}

class BracketsScreen : public ::testing::Test {
  protected:
    TempDir dir;

    std::unique_ptr<Screen> start(std::vector<std::string> args) {
        return pager_screen::start_pager(args, dir.path());
    }
    // A file of the given lines, each ended by a newline.
    std::string file(const std::string &name, const std::vector<std::string> &lines) {
        std::string text;
        for (const std::string &l : lines)
            text += l + "\n";
        return dir.write(name, text);
    }
};

// "{" and ESC ^F with "{}" find the first closing brace at depth 0 after the
// opening one in the top line and show its line on the last text row; "}"
// and ESC ^B with "{}" go back from the bottom line to the top row.
TEST_F(BracketsScreen, PairsForwardAndBackward) {
    std::string body = numbered_range(1, 60, "body");
    std::string code =
        dir.write("code.c", "if (a) {\n" + body + "} close\n" + numbered_range(1, 40, "after"));
    for (const std::string &keys : {std::string("{"), std::string(FORW_BRACKET) + "{}"}) {
        SCOPED_TRACE(harness::escape_bytes(keys));
        auto s = start({code});
        s->type(keys);
        EXPECT_EQ(s->row(LAST_TEXT_ROW), "} close") << s->dump();
        EXPECT_EQ(s->row(0), "body 39") << s->dump();
        EXPECT_EQ(s->bell_count(), 0) << s->dump();

        s->type("10j"); // "} close" is no longer the bottom line
        s->type("}");
        EXPECT_EQ(s->row(23), "No bracket in bottom line  (press RETURN)") << s->dump();
        s->type("\r10k");
        ASSERT_EQ(s->row(LAST_TEXT_ROW), "} close") << s->dump();
        s->type(keys == "{" ? std::string("}") : std::string(BACK_BRACKET) + "{}");
        EXPECT_EQ(s->row(0), "if (a) {") << s->dump();
        EXPECT_EQ(s->bell_count(), 0) << s->dump();
    }
    // The other bound pairs.
    std::string mixed = file("mixed.txt", {"call(x, [1, 2,", "3], y", "z) done [4]"});
    auto s = start({mixed});
    // A file shorter than the screen: the partner stays where it is, since
    // no row before the first line is ever shown.
    s->type("[");
    EXPECT_EQ(row_showing(*s, "3], y"), 1) << s->dump();
    EXPECT_EQ(s->row(0), "call(x, [1, 2,") << s->dump();
    s->type("g(");
    EXPECT_EQ(row_showing(*s, "z) done [4]"), 2) << s->dump();
}

// Across a few megabytes of lines of random length the scan leaves line
// numbers behind for the jump: the numbers shown with -N at the partner and
// after moving back up are those of the lines.
TEST_F(BracketsScreen, LineNumbersAfterALongScan) {
    std::string text = "open {\n";
    int lines = 1;
    unsigned seed = 26;
    while (text.size() < 3 * 1024 * 1024) {
        seed = seed * 1103515245 + 12345;
        text += std::to_string(++lines) + std::string((seed >> 16) % 300, 'x') + "\n";
    }
    text += "} close\n";
    lines++;
    std::string big = dir.write("big.txt", text);
    auto s = start({"-N", "-S", big});
    s->type("{");
    auto number_of = [&](int row) { return std::atoi(s->row(row).c_str()); };
    ASSERT_NE(s->row(LAST_TEXT_ROW).find("} close"), std::string::npos) << s->dump();
    EXPECT_EQ(number_of(LAST_TEXT_ROW), lines) << s->dump();
    EXPECT_EQ(number_of(0), lines - LAST_TEXT_ROW) << s->dump();
    s->type("50%");
    int at = number_of(0);
    ASSERT_GT(at, 1) << s->dump();
    // The row shows the line whose number it gives (each line begins with
    // its own number).
    std::string shown = std::to_string(at);
    EXPECT_NE(s->row(0).find(shown + "  " + shown + "x"), std::string::npos) << s->dump();
}

// Through a file long enough to be shared out among the cores, both ways,
// with nested pairs on the way that the depths of the pieces must carry:
// the partner found is the one a pass byte by byte finds.
TEST_F(BracketsScreen, PartnersAcrossALargeFile) {
    std::string text = "top {\n";
    int lines = 1;
    unsigned seed = 7;
    while (text.size() < 24 * 1024 * 1024) {
        seed = seed * 1103515245 + 12345;
        unsigned r = (seed >> 16) % 1000;
        text += std::to_string(++lines) + (r < 3 ? " {{ }" : r < 6 ? " { {} }" : " x") + "\n";
    }
    // The noise only ever opens more than it closes; closing what it left
    // open comes just before the partner.
    int depth = 0;
    for (char c : text.substr(6))
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    text += "balance " + std::string(static_cast<std::size_t>(depth), '}') + "\n} close\n";
    std::string big = dir.write("large.txt", text);
    auto s = start({big});
    s->type("{");
    EXPECT_EQ(s->row(LAST_TEXT_ROW), "} close") << s->dump();
    s->type("}");
    EXPECT_EQ(s->row(0), "top {") << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// A count picks the n-th bracket of the line; nested pairs are skipped.
TEST_F(BracketsScreen, CountsAndNesting) {
    std::vector<std::string> lines = {"a { b { c", "one", "} inner", "two", "} outer",
                                      "three",     "{ x", "{ y",     "} y", "} x"};
    lines.resize(40, "filler");
    std::string f = file("nest.txt", lines);
    // The partner goes to the bottom row as far as the lines above the
    // screen allow: near the beginning the first line stays on top.
    struct Case {
        const char *keys;
        const char *shown;
        int row;
    };
    for (Case c : {Case{"{", "} outer", 4}, Case{"2{", "} inner", 2}, Case{"1{", "} outer", 4}}) {
        SCOPED_TRACE(c.keys);
        auto s = start({f});
        s->type(c.keys);
        EXPECT_EQ(row_showing(*s, c.shown), c.row) << s->dump();
        EXPECT_EQ(s->row(0), "a { b { c") << s->dump();
    }
    auto s = start({f});
    s->type("3{");
    EXPECT_EQ(s->row(23), "No bracket in top line  (press RETURN)") << s->dump();
    s->type("\r6j{"); // "{ x" on top: the inner pair is skipped
    EXPECT_EQ(row_showing(*s, "} x"), 9) << s->dump();
    EXPECT_EQ(s->row(0), "a { b { c") << s->dump();
}

TEST_F(BracketsScreen, Messages) {
    std::vector<std::string> lines(40, "text");
    lines[0] = "{ never closed (";
    lines[2] = "( )";
    lines[22] = "lonely ]";
    std::string open = file("open.txt", lines);
    std::string empty = dir.write("empty.txt", "");
    std::string few = file("few.txt", {"{", "}"});
    struct Case {
        std::string file;
        std::string keys;
        const char *message;
    };
    const std::vector<Case> cases = {
        {empty, "{", "Nothing in top line"},      {empty, "}", "Nothing in bottom line"},
        {few, "j}", "Nothing in bottom line"}, // the last text row is past the end
        {open, "[", "No bracket in top line"},    {open, "{", "No matching bracket"},
        {open, "2(", "No bracket in top line"}, // only the top line counts
        {open, ")", "No bracket in bottom line"}, {open, "]", "No matching bracket"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys + " in " + c.file);
        auto s = start({c.file});
        s->type(c.keys.substr(0, c.keys.size() - 1));
        std::vector<std::string> before;
        for (int r = 0; r < LAST_TEXT_ROW; r++)
            before.push_back(s->row(r));
        s->type(c.keys.substr(c.keys.size() - 1));
        EXPECT_EQ(s->row(23), std::string(c.message) + "  (press RETURN)") << s->dump();
        for (int r = 0; r < LAST_TEXT_ROW; r++)
            EXPECT_EQ(s->row(r), before[static_cast<std::size_t>(r)]) << s->dump();
    }
}

// At "Brackets: " any two characters are a pair and the command runs after
// the second one without RETURN.
TEST_F(BracketsScreen, TypedPairs) {
    std::vector<std::string> lines = {"template <typename T", "  <nested>", "> end", "filler"};
    for (int i = 0; i < 25; i++)
        lines.push_back("row " + std::to_string(i));
    lines.push_back("x <y");
    lines.push_back("z> w");
    std::string angles = file("angles.txt", lines);
    auto s = start({angles});
    s->type(FORW_BRACKET);
    EXPECT_EQ(s->row(23), "Brackets:") << s->dump();
    EXPECT_EQ(s->cursor(), (harness::Cursor{23, 10}));
    s->type("<");
    EXPECT_EQ(s->row(23), "Brackets: <") << s->dump();
    s->type(">");
    EXPECT_EQ(row_showing(*s, "> end"), 2) << s->dump();
    EXPECT_EQ(s->row(0), "template <typename T") << s->dump();

    s->type("G"); // "z> w" on the bottom line: its ">" is looked for
    ASSERT_EQ(s->row(LAST_TEXT_ROW), "z> w") << s->dump();
    s->type(std::string(BACK_BRACKET) + "<>");
    EXPECT_EQ(s->row(0), "x <y") << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// Pairs typed as one character twice (the next occurrence is the partner)
// and as bytes with the high bit set (here the first bytes of two
// double-byte characters), forward and back.
TEST_F(BracketsScreen, SameCharacterAndHighBitPairs) {
    struct Case {
        const char *opening;
        const char *closing;
        const char *pair;
    };
    const Case cases[] = {
        {"say \"hello", "world\" ok", "\"\""},
        {"\xb1\xa8 open", "\xb2\xa8 close", "\xb1\xb2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(harness::escape_bytes(c.pair));
        std::vector<std::string> lines = {c.opening};
        for (int i = 0; i < 30; i++)
            lines.push_back("middle " + std::to_string(i));
        lines.push_back(c.closing);
        auto s = start({file("pair.txt", lines)});
        s->type(std::string(FORW_BRACKET) + c.pair);
        EXPECT_EQ(s->row(LAST_TEXT_ROW), c.closing) << s->dump();
        s->type(std::string(BACK_BRACKET) + c.pair);
        EXPECT_EQ(s->row(0), c.opening) << s->dump();
        EXPECT_EQ(s->bell_count(), 0) << s->dump();
    }
}

// The line holding the partner of the first bracket in line from, found by
// reading the text a byte at a time as a reference; -1 when there is none.
int partner_line(const std::vector<std::string> &lines, std::size_t from, char bracket,
                 char partner, bool forward) {
    std::string text;
    std::vector<std::size_t> starts;
    for (const std::string &l : lines) {
        starts.push_back(text.size());
        text += l + "\n";
    }
    std::size_t at = text.find(bracket, starts[from]);
    long depth = 0;
    for (long i = static_cast<long>(at) + (forward ? 1 : -1);
         i >= 0 && i < static_cast<long>(text.size()); i += forward ? 1 : -1) {
        char c = text[static_cast<std::size_t>(i)];
        if (c == partner && depth <= 0)
            return static_cast<int>(
                       std::upper_bound(starts.begin(), starts.end(), static_cast<std::size_t>(i)) -
                       starts.begin()) -
                   1;
        depth += c == bracket ? 1 : (c == partner ? -1 : 0);
    }
    return -1;
}

// Dense nesting over many cache blocks, forward and back, against the
// byte-at-a-time reference: between an opening bracket on the first line and
// a closing one on the last lies a random balanced sequence of brackets,
// interleaved with other bytes, over some 28 KB.
TEST_F(BracketsScreen, DenseNestingAcrossBlocks) {
    constexpr int MIDDLE_LINES = 400;
    constexpr int LINE_BRACKETS = 60;
    int steps = MIDDLE_LINES * LINE_BRACKETS;
    std::vector<std::string> lines = {"L0 {"};
    unsigned seed = 12345;
    int depth = 0;
    for (int n = 1; n <= MIDDLE_LINES; n++) {
        std::string l = "L" + std::to_string(n) + " ";
        for (int k = 0; k < LINE_BRACKETS; k++, steps--) {
            seed = seed * 1103515245u + 12345u;
            bool open = depth == 0 || (depth < steps && ((seed >> 16) & 1) != 0);
            depth += open ? 1 : -1;
            l += open ? '{' : '}';
            if ((seed >> 20) % 8 == 0)
                l += 'x';
        }
        lines.push_back(l);
    }
    lines.push_back("L" + std::to_string(MIDDLE_LINES + 1) + " } last");
    std::size_t last = lines.size() - 1;
    ASSERT_EQ(partner_line(lines, 0, '{', '}', true), static_cast<int>(last));
    ASSERT_EQ(partner_line(lines, last, '}', '{', false), 0);
    int inner = partner_line(lines, 200, '{', '}', true);
    ASSERT_GE(inner, 200);

    auto s = start({file("dense.txt", lines)});
    s->type("{");
    EXPECT_EQ(s->row(LAST_TEXT_ROW), lines[last]) << s->dump();
    s->type("}");
    EXPECT_EQ(s->row(0), lines[0]) << s->dump();
    s->type("200j{");
    EXPECT_EQ(s->row(LAST_TEXT_ROW), lines[static_cast<std::size_t>(inner)]) << s->dump();
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// A scan waiting on a pipe for a partner that has not come stops at the
// interrupt key: the bell, no message, the screen as it was. Once the
// partner has come the same command finds it.
TEST_F(BracketsScreen, InterruptStopsTheScan) {
    auto o = pager_screen::pager_options({}, dir.path());
    o.input = harness::stdin_pipe("{ start\n" + numbered_range(1, 100));
    auto s = pager_screen::start_screen(o);
    ASSERT_EQ(s->row(0), "{ start") << s->dump();
    std::vector<std::string> before;
    for (int r = 0; r <= LAST_TEXT_ROW; r++)
        before.push_back(s->row(r));
    std::size_t output_before = s->raw_output().size();
    s->type_nowait("{");
    ASSERT_TRUE(s->wait_until(waiting_for_stdin, "the scan waiting on the pipe"));
    s->type_nowait("\x03"); // the pty's interrupt character
    ASSERT_TRUE(
        s->wait_until([](const Screen &t) { return t.bell_count() == 1 && t.cursor().row == 23; },
                      "the bell after the interrupt"));
    ASSERT_TRUE(s->wait_idle());
    std::string since = s->raw_output().substr(output_before);
    EXPECT_EQ(count_bytes(since, '\a'), 1) << harness::escape_bytes(since);
    EXPECT_EQ(since.find("bracket"), std::string::npos) << harness::escape_bytes(since);
    for (int r = 0; r <= LAST_TEXT_ROW; r++)
        EXPECT_EQ(s->row(r), before[static_cast<std::size_t>(r)]) << s->dump();

    s->write_stdin(numbered_range(101, 150) + "} found\n" + numbered_range(151, 160));
    s->close_stdin();
    s->type("{");
    EXPECT_EQ(s->row(LAST_TEXT_ROW), "} found") << s->dump();
}

} // namespace
