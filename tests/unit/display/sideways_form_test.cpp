// Chopped lines seen shifted sideways: the columns passed over at the left
// edge (whole units only, a unit reaching into view leaving blanks), tab
// stops counted from the line's own first column, overstrike next to the
// edge, colour sequences of the passed-over part kept in force, the markers
// of rows cut at either edge, and the measuring of a byte's column.
#include "display/line_form.h"
#include "display/line_read.h"

#include "charset/charset.h"
#include "options/option_values.h"
#include "terminal/tty.h"

#include "unit/line_input.h"

#include <gtest/gtest.h>
#include <string>

using line_input::TempInput;

namespace {

// The formed row read back: its text and one letter per byte (n normal, b
// bold, s standout, c a byte of a colour sequence).
struct Row {
    std::string text;
    std::string attrs;
};

// Forms bytes as the line reader does for a chopped line shifted by shift
// columns: until one is refused, then the row ends at the right edge.
Row chopped(const std::string &bytes, int shift) {
    set_horizontal_shift(shift);
    start_formed_line(0);
    std::size_t i = 0;
    while (i < bytes.size() &&
           offer_byte(static_cast<unsigned char>(bytes[i]), static_cast<FilePos>(i)) == 0)
        i++;
    end_formed_line(i < bytes.size() ? RowEnd::line_chopped : RowEnd::line_complete);
    Row r;
    for (int k = 0;; k++) {
        int attr = 0;
        int b = formed_char_at(k, &attr);
        if (b == 0)
            break;
        r.text += static_cast<char>(b);
        r.attrs += attr == ATTR_SGR ? 'c' : "nubkis"[attr];
    }
    return r;
}

class SidewaysForm : public testing::Test {
  protected:
    void SetUp() override {
        line_input::reset_line_forming();
        options.chop_long_lines = 1;
        term_cols = 10;
    }
    void TearDown() override { set_horizontal_shift(0); }
};

TEST_F(SidewaysForm, ColumnsPassedOverAndMarkers) {
    const std::string pair = "\xb0\xa1";
    struct Case {
        const char *what;
        std::string in;
        int shift;
        std::string text, attrs;
    } cases[] = {
        {"cut at the right edge only", "abcdefghijklmn", 0, "abcdefghi>\n", "nnnnnnnnnsn"},
        {"fits the row", "abcdefghi", 0, "abcdefghi\n", "nnnnnnnnnn"},
        {"the rest fits exactly", "abcdefghijklmn", 4, "<fghijklmn\n", "snnnnnnnnnn"},
        {"cut at both edges", "abcdefghijklmnop", 4, "<fghijklm>\n", "snnnnnnnnsn"},
        {"all of it left of the view", "abc", 20, "<\n", "sn"},
        {"an empty line", "", 5, "\n", "n"},
        // The tab reaches from column 2 to 8; its last three blanks are in
        // view, the first of them under the marker.
        {"a tab across the edge", "ab\tcdefgh", 5, "<  cdefgh\n", "snnnnnnnnn"},
        // Tab stops count from the line's first column, not the view's.
        {"a tab in view", "abcdefg\tx", 6, "< x\n", "snnn"},
        // Half of a pair left of the view: its other half is a blank.
        {"a pair across the edge", "ab" + pair + "cdefgh", 3, "<cdefgh\n", "snnnnnnn"},
        {"a pair under the marker", "ab" + pair + "cdefgh", 2, "< cdefgh\n", "snnnnnnnn"},
        {"a pair in view", "abc" + pair + "d", 2, "<" + pair + "d\n", "snnnn"},
        // Overstruck characters take one column, whichever side they are.
        {"bold before the edge", "a\babcd", 1, "<cd\n", "snnn"},
        {"bold after the edge", "xya\bab", 1, "<ab\n", "sbnn"},
        {"bold under the marker", "xa\babc", 1, "<bc\n", "snnn"},
    };
    for (const Case &c : cases) {
        Row r = chopped(c.in, c.shift);
        EXPECT_EQ(r.text, c.text) << c.what;
        EXPECT_EQ(r.attrs, c.attrs) << c.what;
    }
}

TEST_F(SidewaysForm, FoldedLinesAreNeverShifted) {
    options.chop_long_lines = 0;
    EXPECT_EQ(chopped("abcdef", 4).text, "abcdef\n");
}

// Under -R the colour of the passed-over part stays in force in view: its
// sequences are kept in front, after the marker; so many that they would
// fill the row give way, the oldest first.
TEST_F(SidewaysForm, ColourSequencesOfThePassedOverPartAreKept) {
    options.pass_colours = 1;
    Row r = chopped("\x1b[31mabc\x1b[1mdef", 4);
    EXPECT_EQ(r.text, "<\x1b[31m\x1b[1mf\n");
    EXPECT_EQ(r.attrs, "scccccccccnn");

    std::string many;
    for (int i = 0; i < 200; i++)
        many += "\x1b[3" + std::to_string(i % 8) + "mx";
    many += "tail";
    r = chopped(many, 200);
    EXPECT_LE(r.text.size(), 300u);
    EXPECT_EQ(r.text.substr(r.text.size() - 4), "ail\n");
    // The last colour set before the edge is the last one kept.
    EXPECT_NE(r.text.find("\x1b[37mail"), std::string::npos) << r.text;
}

// A row of a chopped line is wider than the screen only by what the view
// passes over: a unit wider than what is left of the row after the marker
// is still cut at the right edge.
TEST_F(SidewaysForm, RightMarkerReplacesAWideUnit) {
    const std::string pair = "\xb0\xa1";
    Row r = chopped("abcdefgh" + pair + "ij", 0);
    EXPECT_EQ(r.text, "abcdefgh >\n");
    r = chopped("abcdefg" + pair + "ij", 0);
    EXPECT_EQ(r.text, "abcdefg" + pair + ">\n");
    EXPECT_EQ(r.attrs, "nnnnnnnnnsn");
}

TEST_F(SidewaysForm, ColumnOfAByte) {
    TempInput input("ab\tc\xb0\xa1"
                    "d\nnext\n");
    options.tab_stops = 8;
    struct Case {
        FilePos pos;
        long long column;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 8}, {4, 9}, {6, 11}, {7, 12}, {100, 12}};
    for (const Case &c : cases)
        EXPECT_EQ(line_column_at(0, c.pos), c.column) << c.pos;
    EXPECT_EQ(line_column_at(8, 10), 2);
    // Measuring passes over every column, whatever the view's shift.
    set_horizontal_shift(3);
    EXPECT_EQ(line_column_at(0, 4), 9);
}

} // namespace
