// The "utf-8" character set and colour sequences (option -R) in line
// formation: UTF-8 sequences and their widths, characters that do not fit
// at the row's end, combining marks, bytes of no valid sequence, overstrike
// of whole characters, and colour sequences that take no column.
#include "charset/charset.h"
#include "display/line_form.h"

#include "commands/option_commands.h"
#include "terminal/tty.h"

#include "unit/line_input.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using line_input::run;

namespace {

const std::string WIDE = "\xe4\xb8\xad";        // U+4E2D, two columns
const std::string EMOJI = "\xf0\x9f\x98\x80";   // U+1F600, two columns
const std::string E_ACUTE = "\xc3\xa9";         // U+00E9, one column
const std::string COMBINING_ACUTE = "\xcc\x81"; // U+0301, no column
const std::string RED = "\x1b[31m";
const std::string RESET = "\x1b[m";

using line_input::form;
using line_input::Formed;

class Utf8Form : public testing::Test {
  protected:
    void SetUp() override {
        line_input::reset_line_forming();
        line_input::use_charset(CHARSET_UTF8_NAME);
    }
    void TearDown() override { line_input::reset_line_forming(); }
};

TEST(Utf8Charset, SequencesAndWidths) {
    struct Case {
        std::string bytes;
        int length; // of the valid sequence at the start, 0 for none
        int code;
        int width;
    } cases[] = {
        {"a", 0, 0, 0},
        {E_ACUTE, 2, 0xE9, 1},
        {WIDE, 3, 0x4E2D, 2},
        {EMOJI, 4, 0x1F600, 2},
        {COMBINING_ACUTE, 2, 0x301, 0},
        {"\xef\xbc\xa1", 3, 0xFF21, 2}, // full-width A
        {"\xc0\xaf", 0, 0, 0},          // overlong
        {"\xe0\x80\xaf", 0, 0, 0},      // overlong
        {"\xed\xa0\x80", 0, 0, 0},      // surrogate
        {"\xf4\x90\x80\x80", 0, 0, 0},  // above U+10FFFF
        {"\xc2\x9b", 0, 0, 0},          // C1 control (CSI)
        {"\xc2\xa0", 2, 0xA0, 1},       // the first character after the C1 controls
        {"\xe4\xb8", 0, 0, 0},          // cut short
        {"\x80", 0, 0, 0},
    };
    for (const Case &c : cases) {
        int code = -1;
        int n = utf8_decode(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                            static_cast<int>(c.bytes.size()), &code);
        EXPECT_EQ(n, c.length) << c.bytes;
        if (n > 0) {
            EXPECT_EQ(code, c.code) << c.bytes;
            EXPECT_EQ(utf8_width(code), c.width) << c.bytes;
        }
    }
}

TEST(Utf8Charset, ChosenByNameAfterTheOthers) {
    EXPECT_STREQ(charset_table[CHARSET_COUNT - 1].name, "utf-8");
    setenv("VORNCHARSET", "utf-8", 1);
    init_charset();
    EXPECT_EQ(charset_is_utf8, 1);
    EXPECT_EQ(char_class[0x1b], CLASS_NORMAL); // coloured text is no binary file
    EXPECT_EQ(char_class[0x85], CLASS_NORMAL);
    EXPECT_EQ(char_class[0x7f], CLASS_BINARY);
    EXPECT_EQ(char_class[0x01], CLASS_BINARY);
    EXPECT_STREQ(binary_form(0xe9), "<E9>");
    EXPECT_EQ(text_columns(("a" + WIDE + "e" + COMBINING_ACUTE + "\xff").c_str()), 5);
    setenv("VORNCHARSET", "UTF-8", 1); // names are exact
    EXPECT_EXIT(init_charset(), testing::ExitedWithCode(1), "invalid charset name");
    unsetenv("VORNCHARSET");
    init_charset();
    EXPECT_EQ(charset_is_utf8, 0);
    EXPECT_EQ(text_columns(WIDE.c_str()), 3); // bytes in the other sets
}

TEST_F(Utf8Form, CharactersAreUnitsOfTheirWidth) {
    struct Case {
        std::string in, text, attrs;
        int columns;
    } cases[] = {
        {"a" + WIDE + "b", "a" + WIDE + "b", "nnnnn", 4},
        {EMOJI, EMOJI, "nnnn", 2},
        {"e" + COMBINING_ACUTE + "x", "e" + COMBINING_ACUTE + "x", "nnnn", 2},
        {E_ACUTE, E_ACUTE, "nn", 1},
        // Bytes of no valid sequence, and sequences cut short, in binary form.
        {"a\xff"
         "b",
         "a<FF>b", "nssssn", 6},
        {"\xe4\xb8x", "<E4><B8>x", "ssssssssn", 9},
        {"\xe4\xb8", "<E4><B8>", "ssssssss", 8}, // at the end of the line
        {"\xc2\x9b", "<C2><9B>", "ssssssss", 8}, // a C1 control
        {"\xe0\x80", "<E0><80>", "ssssssss", 8}, // overlong: both bytes alone
        // Control characters as in the other sets, also inside a sequence.
        {"\xe4\x01", "<E4>^A", "ssssss", 6},
    };
    for (const Case &c : cases) {
        Formed f = form(c.in);
        EXPECT_EQ(f.text, c.text) << c.in;
        EXPECT_EQ(f.attrs, c.attrs) << c.in;
        EXPECT_EQ(f.columns, c.columns) << c.in;
    }
}

TEST_F(Utf8Form, RowEndsNeverSplitACharacter) {
    // 79 + 2 exceeds 80: the wide character begins the next row at its
    // first byte.
    Formed f = form(run(79, 'a') + WIDE + "b");
    EXPECT_EQ(f.text, run(79, 'a'));
    EXPECT_EQ(f.next, 79);
    EXPECT_EQ(f.taken, 81); // refused at its last byte
    // 78 + 2 fits exactly.
    f = form(run(78, 'a') + WIDE + "b");
    EXPECT_EQ(f.text, run(78, 'a') + WIDE);
    EXPECT_EQ(f.next, 81);
    // A combining mark stays with the character before it on a full row.
    f = form(run(80, 'a') + COMBINING_ACUTE + "b");
    EXPECT_EQ(f.text, run(80, 'a') + COMBINING_ACUTE);
    EXPECT_EQ(f.next, 82);
    // The binary forms of a sequence cut short go to the next row whole.
    f = form(run(75, 'a') + "\xe4\xb8" + "b");
    EXPECT_EQ(f.text, run(75, 'a'));
    EXPECT_EQ(f.next, 75);
    // Also when the file line ends after them.
    f = form(run(75, 'a') + "\xe4\xb8");
    EXPECT_EQ(f.text, run(75, 'a'));
    EXPECT_EQ(f.next, 75);
    // A character wider than a whole row is passed over, never refused
    // at the start of a row.
    term_cols = 1;
    f = form(WIDE + "b");
    EXPECT_EQ(f.text, "b");
    EXPECT_EQ(f.taken, 4);
}

TEST_F(Utf8Form, OverstrikeOfWholeCharacters) {
    struct Case {
        std::string in, text, attrs;
    } cases[] = {
        {E_ACUTE + "\b" + E_ACUTE, E_ACUTE, "bb"},
        {"_\b" + WIDE, WIDE, "uuu"},
        {WIDE + "\b_", WIDE, "uuu"},
        {WIDE + "\bx", "x", "n"},
        {"x\b" + WIDE, WIDE, "nnn"},
        {WIDE + "\b" + EMOJI, EMOJI, "nnnn"},
    };
    for (const Case &c : cases) {
        Formed f = form(c.in);
        EXPECT_EQ(f.text, c.text) << c.in;
        EXPECT_EQ(f.attrs, c.attrs) << c.in;
    }
}

TEST_F(Utf8Form, ColourSequencesTakeNoColumn) {
    options.pass_colours = 1;
    struct Case {
        std::string in, text, attrs;
        int columns;
    } cases[] = {
        {RED + "ab" + RESET, RED + "ab" + RESET,
         "ccccc"
         "nn"
         "ccc",
         2},
        {"\x1b[1;38;5;208mx", "\x1b[1;38;5;208mx", std::string(13, 'c') + "n", 1},
        {RED + "a\bab", RED + "ab", "cccccbn", 2}, // overstrike in colour
        {RED + "\bx", RED + "x", "cccccn", 1},     // no overstrike of a colour
        {"\x1b[2Jx", "ESC[2Jx", "sssnnnn", 7},     // another sequence: as text
        // An erase to the line's end is dropped; one of another extent is text.
        {RED + "\x1b[Ka\x1b[0Kb", RED + "ab", "cccccnn", 2},
        {"a\x1b[1K", "aESC[1K", "nsssnnn", 7},
        {"\x1b[31", "ESC[31", "sssnnn", 6}, // cut short by the line end
        {"\x1b(B", "ESC(B", "sssnn", 5},
        {E_ACUTE + RED + WIDE, E_ACUTE + RED + WIDE,
         "nnccccc"
         "nnn",
         3},
    };
    for (const Case &c : cases) {
        Formed f = form(c.in);
        EXPECT_EQ(f.text, c.text) << c.in;
        EXPECT_EQ(f.attrs, c.attrs) << c.in;
        EXPECT_EQ(f.columns, c.columns) << c.in;
    }
    // A sequence too long to be a colour is text.
    std::string longer = "\x1b[" + run(40, '1') + "m";
    EXPECT_EQ(form(longer).columns, 45);

    // A colour sequence after a full row is still on it, so a coloured line
    // of exactly the row's width takes one row.
    Formed f = form(RED + run(80, 'a') + RESET);
    EXPECT_EQ(f.text, RED + run(80, 'a') + RESET);
    // Text that is not a colour sequence goes to the next row whole.
    f = form(run(78, 'a') + "\x1b[2J");
    EXPECT_EQ(f.text, run(78, 'a'));
    EXPECT_EQ(f.next, 78);

    // In the ascii set ESC of another sequence takes its printable form.
    line_input::use_charset("ascii");
    f = form(RED + "a\x1b[2Kb");
    EXPECT_EQ(f.text, RED + "aESC[2Kb");
    EXPECT_EQ(f.columns, 8);
}

TEST_F(Utf8Form, WithoutTheOptionsNothingChanges) {
    // -R off: every byte of a colour sequence is a column, as before.
    EXPECT_EQ(form(RED + "a").columns, 6);
    // The hanzi set: a byte with the high bit set begins a pair of two bytes;
    // the third byte, left without a partner at the line's end, shows in
    // binary form.
    line_input::use_charset("hanzi");
    Formed f = form(WIDE);
    EXPECT_EQ(f.columns, 6);
    EXPECT_EQ(f.text, "\xe4\xb8<AD>");
}

} // namespace
