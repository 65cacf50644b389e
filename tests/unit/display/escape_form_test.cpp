// Escape sequences of a file in line formation: under every character set
// only colour sequences (and, with -R, hyperlinks) reach the terminal; every
// other ESC is shown as "ESC" and the bytes after it as text, unless -r
// asks for control bytes as they are.
#include "display/escape_seq.h"
#include "display/line_form.h"

#include "unit/line_input.h"

#include <gtest/gtest.h>
#include <string>

using line_input::run;

namespace {

const std::string TITLE = "\x1b]2;PWNED\x1b\\";
const std::string CLIPBOARD = "\x1b]52;c;cHduZWQ=\a";
const std::string CLEAR = "\x1b[2J";
const std::string MOVE = "\x1b[5;5H";
const std::string DEVICE_CONTROL = "\x1bP$q m\x1b\\";
const std::string COLOUR = "\x1b[1;31m";
const std::string LINK = "\x1b]8;;http://a.example/x;y\x1b\\";
const std::string LINK_END_SEQ = "\x1b]8;;\x1b\\";

using line_input::form;
using line_input::Formed;

// The form of a sequence shown as text: "ESC" for its ESC bytes, "^G" for BEL.
std::string as_text(const std::string &seq) {
    std::string out;
    for (char c : seq) {
        if (c == '\x1b')
            out += "ESC";
        else if (c == '\a')
            out += "^G";
        else
            out += c;
    }
    return out;
}

class EscapeForm : public testing::Test {
  protected:
    void SetUp() override {
        line_input::reset_line_forming();
        term_cols = 400;
    }
    void TearDown() override { line_input::reset_line_forming(); }
};

TEST_F(EscapeForm, OnlyColoursAndLinksReachTheTerminal) {
    const std::string line = TITLE + CLIPBOARD + CLEAR + MOVE + DEVICE_CONTROL + COLOUR + "red" +
                             LINK + "link" + LINK_END_SEQ + "\x1b[m.";
    const std::string hostile = TITLE + CLIPBOARD + CLEAR + MOVE + DEVICE_CONTROL;
    struct Case {
        const char *set;
        int R;
        int r;
        std::string text;
    } cases[] = {
        // An ordinary ESC: colours pass as they always have (each byte a
        // column), everything else is text.
        {"hanzi", 0, 1,
         as_text(hostile) + COLOUR + "red" + as_text(LINK + "link" + LINK_END_SEQ) + "\x1b[m."},
        {"utf-8", 0, 1,
         as_text(hostile) + COLOUR + "red" + as_text(LINK + "link" + LINK_END_SEQ) + "\x1b[m."},
        // ESC a control character: all of it text, as before.
        {"latin1", 0, 1, as_text(line)},
        // -R: colours and links pass, taking no column.
        {"hanzi", 1, 1,
         as_text(hostile) + COLOUR + "red" + LINK + "link" + LINK_END_SEQ + "\x1b[m."},
        {"utf-8", 1, 1,
         as_text(hostile) + COLOUR + "red" + LINK + "link" + LINK_END_SEQ + "\x1b[m."},
        {"latin1", 1, 1,
         as_text(hostile) + COLOUR + "red" + LINK + "link" + LINK_END_SEQ + "\x1b[m."},
        // -r: the raw bytes the user asked for.
        {"hanzi", 0, 0, line},
        {"utf-8", 0, 0, line},
        {"latin1", 0, 0, line},
        {"hanzi", 1, 0, line},
        {"latin1", 1, 0, line},
    };
    for (const Case &c : cases) {
        line_input::reset_line_forming();
        term_cols = 400;
        line_input::use_charset(c.set);
        options.pass_colours = c.R;
        options.caret_controls = c.r;
        Formed f = form(line);
        std::string where =
            std::string(c.set) + " -R " + std::to_string(c.R) + " -r " + std::to_string(c.r);
        EXPECT_EQ(f.text, c.text) << where;
        EXPECT_EQ(f.taken, static_cast<int>(line.size())) << where;
        if (c.R && c.r) {
            // Colours and links take no column: "ESC" forms do.
            std::size_t colour_at = f.text.find(COLOUR);
            ASSERT_NE(colour_at, std::string::npos) << where;
            EXPECT_EQ(f.attrs.substr(colour_at, COLOUR.size()), run(7, 'c')) << where;
            EXPECT_EQ(f.attrs.substr(colour_at + COLOUR.size() + 3, LINK.size()),
                      run(static_cast<int>(LINK.size()), 'l'))
                << where;
            EXPECT_EQ(f.attrs.substr(0, 3), "sss") << where;
        }
    }
}

TEST_F(EscapeForm, SequencesThatAreNotColours) {
    // Shown as text under the default set, with and without -R.
    const std::string texts[] = {
        "\x1b[?1049h",        // alternate screen
        "\x1b[>4;2m",         // a private sequence ending in m (key modes)
        "\x1b[=5m",           // another
        "\x1b[31;",           // cut short by the line end
        "\x1b",               // alone at the line end
        "\x1b\x1b[2J",        // two ESCs
        "\x1b]8;;a\x1b[2J",   // a link whose end is no string terminator
        "\x1b]8;x",           // no second separator
        "\x1b]8;\x1b\\",      // a terminator before the address
        "\x1b]8;;\x01\x1b\\", // a control byte in the address
        "\x1b]8;;x\a\x1b[H",  // a link, then a cursor home
    };
    for (int R = 0; R <= 1; R++) {
        for (const std::string &t : texts) {
            line_input::reset_line_forming();
            options.pass_colours = R;
            Formed f = form(t + "z");
            for (std::size_t i = 0; i < f.text.size(); i++) {
                if (f.text[i] == '\x1b') {
                    EXPECT_TRUE(f.attrs[i] == 'l' && R == 1)
                        << "-R " << R << " " << as_text(t) << ": " << as_text(f.text);
                }
            }
            EXPECT_EQ(f.text.back(), 'z') << as_text(t);
        }
    }
    // The link of the last case is passed on, the cursor home is text.
    options.pass_colours = 1;
    EXPECT_EQ(form("\x1b]8;;x\a\x1b[H").text, "\x1b]8;;x\aESC[H");
    // Longer than a hyperlink is held: text.
    term_cols = 400;
    std::string long_link = "\x1b]8;;" + run(ESC_HOLD_BYTES, 'u') + "\x1b\\";
    EXPECT_EQ(form(long_link).text, as_text(long_link));
}

TEST_F(EscapeForm, AfterABackspaceOrALeadByte) {
    // An ESC that overstrikes, or comes between the bytes of a pair, is text
    // too.
    options.pass_colours = 1;
    EXPECT_EQ(form("a\b\x1b[2J").text, "ESC[2J");
    // Nor where it would underline, and a backspace does not take the end
    // off a colour sequence, whose rest would make another with the next
    // byte.
    EXPECT_EQ(form("_\b\x1b[2J").text, "ESC[2J");
    EXPECT_EQ(form("_\b\a").text, "^G");
    EXPECT_EQ(form("\x1b[2m\bJ").text, "\x1b[2mJ");
    options.pass_colours = 0;
    EXPECT_EQ(form("a\b\x1b[2J").text, "ESC[2J");
    // The pair waiting for its second byte does not take the ESC either.
    EXPECT_EQ(form("\xb0\x1b[2J\xa1").text, "<B0>ESC[2J<A1>");
}

TEST_F(EscapeForm, AtTheEndOfTheRow) {
    // Without -R a colour takes columns: it goes to the next row whole.
    term_cols = 10;
    Formed f = form("abcdefg" + COLOUR + "x");
    EXPECT_EQ(f.text, "abcdefg");
    EXPECT_EQ(f.next, 7);
    // One wider than a whole row is shown as text rather than cut, and the
    // rest of it begins the next row.
    term_cols = 5;
    f = form(COLOUR + "x");
    EXPECT_EQ(f.text, "ESC[1");
    EXPECT_EQ(f.next, 3);
    // An ESC form does not fit: the row ends before it, nothing is lost.
    term_cols = 10;
    f = form("abcdefgh" + CLEAR);
    EXPECT_EQ(f.text, "abcdefgh");
    EXPECT_EQ(f.next, 8);
    // The text after an ESC form fills the row; the next row begins where
    // it stopped.
    f = form("abcde" + TITLE);
    EXPECT_EQ(f.text, "abcdeESC]2");
    EXPECT_EQ(f.next, 8);
}

TEST(EscapeScan, Kinds) {
    struct Case {
        std::string seq;
        int links;
        EscapeKind kind;
    } cases[] = {
        {"\x1b", 0, EscapeKind::partial},
        {"\x1b[", 0, EscapeKind::partial},
        {"\x1b[m", 0, EscapeKind::colour},
        {"\x1b[38:5:208m", 0, EscapeKind::colour},
        {"\x1b[1;3", 0, EscapeKind::partial},
        {"\x1b[K", 0, EscapeKind::erase_line},
        {"\x1b[0K", 0, EscapeKind::erase_line},
        {"\x1b[1K", 0, EscapeKind::other},
        {"\x1b[?", 0, EscapeKind::other},
        {"\x1b[2J", 0, EscapeKind::other},
        {"\x1b]", 0, EscapeKind::other},
        {"\x1b]", 1, EscapeKind::partial},
        {"\x1b]8;id=1;http://x", 1, EscapeKind::partial},
        {"\x1b]8;id=1;http://x\x1b", 1, EscapeKind::partial},
        {"\x1b]8;id=1;http://x\x1b\\", 1, EscapeKind::hyperlink},
        {"\x1b]8;;\a", 1, EscapeKind::hyperlink},
        {"\x1b]8;\a", 1, EscapeKind::other},
        {"\x1b]2", 1, EscapeKind::other},
        {"\x1b]8;;x\x1bX", 1, EscapeKind::other},
        {"\x1bP", 1, EscapeKind::other},
        {"\x1b" + run(COLOUR_MAX_BYTES, '['), 0, EscapeKind::other},
        {"\x1b[" + run(COLOUR_MAX_BYTES - 3, '1') + "m", 0, EscapeKind::colour},
        {"\x1b[" + run(COLOUR_MAX_BYTES - 2, '1'), 0, EscapeKind::other},
        {"x", 0, EscapeKind::other},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(scan_escape(reinterpret_cast<const unsigned char *>(c.seq.data()),
                              static_cast<int>(c.seq.size()), c.links),
                  c.kind)
            << as_text(c.seq) << " links " << c.links;
    }
}

} // namespace
