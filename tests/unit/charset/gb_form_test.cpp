// The GB sets: their classes, which bytes form a character, the Unicode
// character and shown form of one, and line formation of GB text on a
// terminal that takes the bytes as they are and on a UTF-8 terminal: the
// columns, characters never split across rows, bytes that form no character
// in binary form in file order, overstrike, and typed UTF-8 text converted
// to GB18030, and the set recognised from a file's first bytes.
#include "charset/charset.h"
#include "charset/gb_text.h"
#include "charset/recognise.h"
#include "display/line_form.h"

#include "harness/encodings.h"
#include "unit/line_input.h"

#include <gtest/gtest.h>
#include <string>

using harness::encode;
using line_input::run;

namespace {

struct Formed {
    std::string text;
    std::string attrs; // n normal, u underline, b bold, s standout, ? other
    int taken = 0;
    FilePos next = NO_POS;
    int columns = 0;
};

// Forms bytes from position 0 until one is refused.
Formed form(const std::string &bytes) {
    start_formed_line(0);
    int n = static_cast<int>(bytes.size());
    int i = 0;
    while (i < n &&
           offer_byte(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]), i) == 0)
        i++;
    Formed f;
    f.next = i < n ? next_row_position() : NO_POS;
    f.columns = formed_line_columns();
    f.taken = i;
    end_formed_line(i < n ? RowEnd::line_continues : RowEnd::line_complete);
    static const char letters[] = "nubkis";
    for (int k = 0;; k++) {
        int attr = 0;
        int b = formed_char_at(k, &attr);
        if (b == 0)
            break;
        f.text += static_cast<char>(b);
        f.attrs += (attr >= 0 && attr <= ATTR_STANDOUT) ? letters[attr] : '?';
    }
    return f;
}

class GbForm : public testing::Test {
  protected:
    void SetUp() override {
        line_input::reset_line_forming();
        terminal_utf8 = 0;
        line_input::use_charset("gb18030");
    }
    void TearDown() override { terminal_utf8 = 0; }
};

const std::string SAMPLE = "丂镕〇€中"; // two second bytes in the ASCII range
const std::string FOUR_BYTE = "😀";      // 0x94 0x39 0xFC 0x36
const std::string NARROW_FOUR = "À";    // a four-byte character of one column

} // namespace

TEST_F(GbForm, NamedSetsAndTheirClasses) {
    for (const char *name : {"gbk", "gb18030"}) {
        int index = charset_index(name);
        ASSERT_GE(index, 0) << name;
        charset_select(index);
        EXPECT_STREQ(charset_name(), name);
        EXPECT_EQ(charset_is_utf8, 0);
        EXPECT_EQ(char_class[0x81], CLASS_NORMAL) << name;
        EXPECT_EQ(char_class[0xFE], CLASS_NORMAL) << name;
        EXPECT_EQ(char_class[0x80], CLASS_BINARY) << name;
        EXPECT_EQ(char_class[0xFF], CLASS_BINARY) << name;
        EXPECT_EQ(char_class[0x1B], CLASS_NORMAL) << name;
        EXPECT_EQ(char_class[0x01], CLASS_BINARY) << name;
    }
    charset_select(charset_index("gbk"));
    EXPECT_EQ(charset_gb, GB_GBK);
    charset_select(charset_index("gb18030"));
    EXPECT_EQ(charset_gb, GB_GB18030);
    charset_select(charset_index("hanzi"));
    EXPECT_EQ(charset_gb, GB_NONE);
    EXPECT_EQ(charset_index("GBK"), -1);
}

TEST_F(GbForm, WhichBytesFormACharacter) {
    const std::string gb = encode(SAMPLE + FOUR_BYTE, "GB18030");
    const auto *b = reinterpret_cast<const unsigned char *>(gb.data());
    // 丂 is 0x81 0x40: the second byte may be a letter of ASCII.
    EXPECT_TRUE(gb_continues(b, 1, b[1], GB_GBK));
    EXPECT_TRUE(gb_complete(b, 2));
    EXPECT_EQ(gb_code_point(b, 2), 0x4E02);
    const auto *four = b + gb.size() - 4;
    EXPECT_FALSE(gb_continues(four, 1, four[1], GB_GBK)); // a digit ends nothing in GBK
    EXPECT_TRUE(gb_continues(four, 1, four[1], GB_GB18030));
    EXPECT_FALSE(gb_complete(four, 2));
    EXPECT_TRUE(gb_continues(four, 2, four[2], GB_GB18030));
    EXPECT_TRUE(gb_continues(four, 3, four[3], GB_GB18030));
    EXPECT_EQ(gb_code_point(four, 4), 0x1F600);
    const unsigned char not_second[] = {0x81, 0x7F};
    EXPECT_FALSE(gb_continues(not_second, 1, 0x7F, GB_GB18030));
    // A four-byte form beyond the last character of Unicode stands for none.
    const unsigned char beyond[] = {0xFE, 0x39, 0xFE, 0x39};
    EXPECT_EQ(gb_code_point(beyond, 4), 0);

    unsigned char shown[GB_SHOWN_MAX];
    int columns = 0;
    EXPECT_EQ(gb_shown_form(four, 4, shown, &columns), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(shown), 4), gb.substr(gb.size() - 4));
    EXPECT_EQ(columns, 2);
    terminal_utf8 = 1;
    EXPECT_EQ(gb_shown_form(four, 4, shown, &columns), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(shown), 4), FOUR_BYTE);
    // A two-byte character of one Unicode column is made up to two.
    const std::string e_acute = encode("é", "GB18030");
    ASSERT_EQ(e_acute.size(), 2u);
    int n =
        gb_shown_form(reinterpret_cast<const unsigned char *>(e_acute.data()), 2, shown, &columns);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(shown), static_cast<std::size_t>(n)), "é ");
    EXPECT_EQ(columns, 2);
}

// On a terminal that takes the bytes as they are, each character is sent in
// its own bytes; on a UTF-8 terminal in UTF-8, the columns being the same.
TEST_F(GbForm, CharactersInBothTerminalEncodings) {
    struct Case {
        const char *set;
        const char *encoding;
        std::string text;
        int columns;
        std::string shown; // on a UTF-8 terminal, when not the text itself
    } cases[] = {
        {"gbk", "GB2312", "中文世界", 8, ""},
        {"gbk", "GBK", SAMPLE.substr(0, SAMPLE.size() - std::string("€中").size()), 6, ""},
        // The euro sign is one column in Unicode: a blank makes it two.
        {"gb18030", "GB18030", "a" + SAMPLE + FOUR_BYTE + NARROW_FOUR + "z", 1 + 10 + 2 + 1 + 1,
         "a丂镕〇€ 中" + FOUR_BYTE + NARROW_FOUR + "z"},
    };
    for (const Case &c : cases) {
        line_input::use_charset(c.set);
        const std::string file = encode(c.text, c.encoding);
        terminal_utf8 = 0;
        Formed f = form(file);
        EXPECT_EQ(f.text, file + "\n") << c.encoding;
        EXPECT_EQ(f.columns, c.columns) << c.encoding;
        terminal_utf8 = 1;
        f = form(file);
        EXPECT_EQ(f.text, (c.shown.empty() ? c.text : c.shown) + "\n") << c.encoding;
        EXPECT_EQ(f.columns, c.columns) << c.encoding;
    }
}

// 39 characters of two columns and a letter fill 79 columns: the 40th
// character begins the next row, on either terminal.
TEST_F(GbForm, CharactersNeverSplitAcrossRows) {
    std::string utf8;
    for (int i = 0; i < 39; i++)
        utf8 += "中";
    utf8 += "x文y";
    const std::string file = encode(utf8, "GB18030");
    for (int utf8_terminal : {0, 1}) {
        terminal_utf8 = utf8_terminal;
        Formed f = form(file);
        EXPECT_EQ(f.next, 79) << utf8_terminal;
        EXPECT_EQ(f.columns, 79) << utf8_terminal;
    }
    // The same with a four-byte character at the end of the row.
    utf8 = run(79, 'a') + FOUR_BYTE;
    Formed f = form(encode(utf8, "GB18030"));
    EXPECT_EQ(f.next, 79);
    EXPECT_EQ(f.text, run(79, 'a') + "\n");
}

// Bytes that form no character are shown in binary form, each once, where
// they stand; the bytes after a lone lead byte are formed anew.
TEST_F(GbForm, BytesOfNoCharacterInBinaryFormInFileOrder) {
    const std::string zhong = encode("中", "GB18030");
    struct Case {
        const char *set;
        std::string in;
        std::string shown;
    } cases[] = {
        {"gb18030", "\x81", "<81>"},
        {"gb18030", "a\x81", "a<81>"},
        {"gb18030", "\x81\x7F" + zhong, "<81>^?" + zhong},
        {"gb18030", "\x81\x30z", "<81>0z"},
        {"gb18030", "\x81\x30" + zhong, "<81>0" + zhong},
        {"gb18030", "\x81\x30\x81 ", "<81>0<81> "},
        {"gb18030", "\x81\x30\x81z", "<81>0\x81z"}, // 0x81 "z" is a character
        {"gb18030", "\x81\x30\x81\x30", "<81>0<81>0"},
        {"gb18030", "\xFE\x39\xFE\x39", "<FE>9<FE>9"},
        {"gb18030", "\x80\xFF" + zhong, "<80><FF>" + zhong},
        {"gb18030", "\x81\t", "<81>    "},
        {"gbk", encode(FOUR_BYTE, "GB18030"), "<94>9<FC>6"},
    };
    for (const Case &c : cases) {
        line_input::use_charset(c.set);
        EXPECT_EQ(form(c.in).text, c.shown + "\n") << c.set << " " << c.in;
    }
    // On a UTF-8 terminal the same, with the characters in UTF-8.
    terminal_utf8 = 1;
    line_input::use_charset("gb18030");
    EXPECT_EQ(form("\x81\x30" + zhong + "\x81").text, "<81>0中<81>\n");
}

TEST_F(GbForm, OverstrikeOfWholeCharacters) {
    const std::string zhong = encode("中", "GB18030");
    for (int utf8_terminal : {0, 1}) {
        terminal_utf8 = utf8_terminal;
        const std::string shown = utf8_terminal ? "中" : zhong;
        const std::string bold(shown.size(), 'b');
        const std::string under(shown.size(), 'u');
        Formed f = form("a" + zhong + "\b" + zhong);
        EXPECT_EQ(f.text, "a" + shown + "\n");
        EXPECT_EQ(f.attrs, "n" + bold + "n");
        EXPECT_EQ(f.columns, 3);
        f = form("_\b" + zhong);
        EXPECT_EQ(f.attrs, under + "n");
        f = form(zhong + "\b_");
        EXPECT_EQ(f.attrs, under + "n");
        EXPECT_EQ(f.columns, 2);
    }
}

// The pairs of "hanzi" reach a UTF-8 terminal as the UTF-8 form of their GB
// character; a pair that forms none is shown in binary form.
TEST_F(GbForm, HanziPairsOnAUtf8Terminal) {
    line_input::use_charset("hanzi");
    terminal_utf8 = 1;
    const std::string text = "中文";
    Formed f = form(encode(text, "GB2312"));
    EXPECT_EQ(f.text, text + "\n");
    EXPECT_EQ(f.columns, 4);
    EXPECT_EQ(form("\xA1\x30").text, "<A1><30>\n");
}

TEST_F(GbForm, TypedTextConvertedForAGbFile) {
    char out[64];
    const std::string text = "a世界" + FOUR_BYTE;
    int n = utf8_to_gb(text.data(), static_cast<int>(text.size()), out, sizeof out, GB_GB18030);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n > 0 ? n : 0)), encode(text, "GB18030"));
    // A byte of no UTF-8 character, or too little room, gives none.
    EXPECT_EQ(utf8_to_gb("a\xff", 2, out, sizeof out, GB_GB18030), -1);
    EXPECT_EQ(utf8_to_gb(text.data(), static_cast<int>(text.size()), out, 4, GB_GB18030), -1);
    // GBK has no four-byte characters.
    EXPECT_EQ(
        utf8_to_gb(FOUR_BYTE.data(), static_cast<int>(FOUR_BYTE.size()), out, sizeof out, GB_GBK),
        -1);
    EXPECT_EQ(utf8_to_gb("\xe4\xb8\x82", 3, out, sizeof out, GB_GBK), 2);
}

TEST_F(GbForm, RecognitionFromTheFirstBytes) {
    const int utf8 = charset_index("utf-8");
    const int gb18030 = charset_index("gb18030");
    struct Case {
        std::string bytes;
        bool cut; // the file goes on after them
        int set;
        bool text;
    } cases[] = {
        {"UTF-8 \xe6\x96\x87\xe6\x9c\xac\n", false, utf8, true},
        {"plain ASCII\n", false, gb18030, true},
        {"", false, gb18030, true},
        {encode("中文世界\n", "GB2312"), false, gb18030, true},
        {encode("丂镕〇\n", "GBK"), false, gb18030, true},
        {encode("€😀\n", "GB18030"), false, gb18030, true},
        // A character cut by the end of the sample is no fault; at the end
        // of the file it is.
        {"\xe6\x96\x87\xe6\x9c", true, utf8, true},
        {encode("中文", "GB18030").substr(0, 3), true, gb18030, true},
        {encode("中文", "GB18030").substr(0, 3), false, gb18030, false},
        // Coloured UTF-8 text is text; binary bytes are not.
        {"\x1b[31m\xe6\x96\x87\x1b[m\n", false, utf8, true},
        {std::string("\xe6\x96\x87\x00", 4), false, utf8, false},
        {std::string("\x89PNG\r\n\x1a\n\x00\x00", 10), false, gb18030, false},
        {"\x80\x81", false, gb18030, false},
        // A four-byte GB18030 character, and forms that only look like one.
        {encode("x😀y", "GB18030"), false, gb18030, true},
        {"\x81\x30\x20\x30", false, gb18030, false},
        {"\x81\x30\x81\x20", false, gb18030, false},
        {"\xe6\x96\x87\xe6\x96\x28", true, gb18030, false},
    };
    for (const Case &c : cases) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(c.bytes.data());
        const int n = static_cast<int>(c.bytes.size());
        Recognition r = charset_recognise(bytes, n, c.cut);
        EXPECT_EQ(r.set, c.set) << c.bytes;
        EXPECT_EQ(r.text, c.text) << c.bytes;
        // The same bytes in pieces, cut anywhere (inside a character too),
        // and one byte at a time.
        for (int at = 0; at <= n; at++) {
            RecognitionScan scan;
            recognise_start(&scan);
            recognise_feed(&scan, bytes, at);
            recognise_feed(&scan, bytes + at, n - at);
            Recognition split = recognise_finish(&scan, c.cut);
            EXPECT_EQ(split.set, c.set) << c.bytes << " cut at " << at;
            EXPECT_EQ(split.text, c.text) << c.bytes << " cut at " << at;
        }
        RecognitionScan scan;
        recognise_start(&scan);
        for (int i = 0; i < n; i++)
            recognise_feed(&scan, bytes + i, 1);
        Recognition single = recognise_finish(&scan, c.cut);
        EXPECT_EQ(single.set, c.set) << c.bytes << " byte by byte";
        EXPECT_EQ(single.text, c.text) << c.bytes << " byte by byte";
    }
}

// Runs of printable ASCII and line ends are passed over sixteen bytes at a
// time: a byte that decides the answer must count wherever it falls in a
// run, in any lane of the first or a later group.
TEST_F(GbForm, RecognitionSeesEveryByteOfALongRun) {
    const int utf8 = charset_index("utf-8");
    const int gb18030 = charset_index("gb18030");
    struct Case {
        std::string planted;
        int set;
        bool text;
    } cases[] = {
        {std::string(1, '\0'), gb18030, false},
        {"\x01", gb18030, false},
        {"\x80", gb18030, false},
        {"\xe6\x96\x87", utf8, true},
        {encode("中", "GB18030"), gb18030, true},
        {"\t\r\n", gb18030, true},
        {"\x1b[1m", gb18030, true},
        {"\x7f", gb18030, false},
        {"\x1f", gb18030, false},
    };
    for (const Case &c : cases) {
        for (std::size_t at = 0; at < 40; at++) {
            std::string bytes(at, 'a');
            if (at > 2)
                bytes[at / 2] = '\n';
            bytes += c.planted;
            bytes += std::string(39 - at, 'z');
            Recognition r = charset_recognise(reinterpret_cast<const unsigned char *>(bytes.data()),
                                              static_cast<int>(bytes.size()), false);
            EXPECT_EQ(r.set, c.set) << "at " << at;
            EXPECT_EQ(r.text, c.text) << "at " << at;
        }
    }
}
