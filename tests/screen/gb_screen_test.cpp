// Screen tests of Chinese text on a UTF-8 terminal in a UTF-8 locale with
// nothing configured: GB2312, GBK, GB18030 and UTF-8 files in one list, each
// recognised and shown in UTF-8, the set named by = and changed with -L,
// characters of two columns never split across rows, a pipe recognised from
// what it delivered, patterns typed in UTF-8 found and highlighted (never
// inside a character), the command line over whole characters, names in GB
// bytes; and the C locale, where the bytes of the file reach the terminal as
// they are and a lone lead byte is shown where it stands.
#include "harness/encodings.h"
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using harness::encode;
using harness::Screen;
using harness::TempDir;

namespace {

const std::string UTF8_LOCALE = "C.UTF-8";

class GbScreen : public ::testing::Test {
  protected:
    TempDir dir;

    std::unique_ptr<Screen> start(std::vector<std::string> args, int rows = 10, int cols = 80,
                                  harness::Stdin input = harness::stdin_terminal()) {
        harness::ScreenOptions o = pager_screen::pager_options(args, dir.path(), rows, cols);
        o.utf8 = true;
        o.env.push_back({"LC_ALL", UTF8_LOCALE});
        o.input = std::move(input);
        return pager_screen::start_screen(o);
    }
};

// The last row, where messages are shown.
std::string message_row(const Screen &s) {
    return s.row(s.rows() - 1);
}

// The first row, with the file's first line once the screen is painted from
// the top (a file shorter than the screen is first shown at its bottom).
std::string first_line(Screen &s) {
    s.type("g");
    return s.row(0);
}

} // namespace

TEST_F(GbScreen, AMixedFileListIsReadableWithNothingConfigured) {
    struct Case {
        const char *encoding;
        std::string text;
        const char *set;
    } cases[] = {
        {"GB2312", "中文世界 GB2312", "gb18030"},
        {"GBK", "丂镕〇 GBK", "gb18030"},
        {"GB18030", "€😀中 GB18030", "gb18030"},
        {"UTF-8", "ångström — 文本", "utf-8"},
    };
    std::vector<std::string> files;
    for (const Case &c : cases)
        files.push_back(std::string(c.encoding) + ".txt");
    for (std::size_t i = 0; i < files.size(); i++)
        dir.write(files[i], encode(cases[i].text, cases[i].encoding));
    auto s = start(files);
    for (std::size_t i = 0; i < files.size(); i++) {
        const Case &c = cases[i];
        std::string shown = c.text;
        // The euro sign is one column in Unicode, two in GB18030.
        if (std::string(c.encoding) == "GB18030")
            shown = "€ 😀中 GB18030";
        EXPECT_EQ(first_line(*s), shown) << c.encoding << "\n" << s->dump();
        s->type("=");
        EXPECT_TRUE(s->contains(std::string("(END) ") + c.set)) << c.encoding << "\n" << s->dump();
        s->type("\r");
        if (i + 1 < files.size())
            s->type(":n");
    }
    // Shown as another set at run time: the GB18030 bytes of a UTF-8 file
    // are no UTF-8, and each is shown in binary form where it stands.
    s->type(":x");
    s->type("-Lutf-8\r");
    EXPECT_EQ(first_line(*s).rfind("<D6><D0><CE><C4>", 0), 0u) << s->dump();
    s->type("-Lgb18030\r");
    EXPECT_EQ(first_line(*s), "中文世界 GB2312") << s->dump();
    // The file keeps the set it was given when it is shown again.
    s->type("-Lutf-8\r");
    s->type(":n");
    s->type(":p");
    EXPECT_EQ(first_line(*s).rfind("<D6><D0><CE><C4>", 0), 0u) << s->dump();
    s->type("-Lbig5\r");
    EXPECT_EQ(message_row(*s), "invalid charset name  (press RETURN)") << s->dump();
}

// A letter and 40 characters of two columns: the row holds the letter and
// 39 of them (79 columns), and the 40th begins the next row whole.
TEST_F(GbScreen, CharactersOfTwoColumnsAreNeverSplit) {
    std::string line = "a";
    for (int i = 0; i < 40; i++)
        line += "中";
    dir.write("wide.gb", encode(line + "\nend\n", "GB18030"));
    auto s = start({"wide.gb"});
    s->type("g");
    std::string first = "a";
    for (int i = 0; i < 39; i++)
        first += "中";
    EXPECT_EQ(s->row(0), first) << s->dump();
    EXPECT_EQ(s->row(1), "中") << s->dump();
    EXPECT_EQ(s->row(2), "end") << s->dump();
}

// Standard input is recognised from what it has delivered: UTF-8 text is
// shown as such, not paired as double-byte characters.
TEST_F(GbScreen, APipeIsRecognisedFromWhatItDelivered) {
    auto s = start({}, 10, 80, harness::stdin_bytes("UTF-8 文本 — dash\n"));
    EXPECT_EQ(first_line(*s), "UTF-8 文本 — dash") << s->dump();
    s->type("=");
    EXPECT_TRUE(s->contains("utf-8  (press RETURN)")) << s->dump();
}

// In the C locale nothing changes: the default set sends the bytes of a
// GB2312 file to the terminal as they are, and = names no set.
TEST_F(GbScreen, TheCLocaleSendsTheFileBytesAsTheyAre) {
    const std::string bytes = encode("中文世界", "GB2312");
    std::string file = dir.write("c.gb", bytes + "\n");
    harness::ScreenOptions o = pager_screen::pager_options({file}, "", 10, 80);
    o.env.push_back({"LC_ALL", "C"});
    auto s = pager_screen::start_screen(o);
    EXPECT_NE(s->raw_output().find(bytes), std::string::npos) << s->dump();
    s->type("=");
    EXPECT_EQ(s->text().find("hanzi"), std::string::npos) << s->dump();
    EXPECT_TRUE(s->contains("byte 9/9 (END)  (press RETURN)")) << s->dump();
}

// A pattern typed in UTF-8 is looked for in the bytes of the file's set:
// found and highlighted in GB18030 and GBK text, and in UTF-8 text with
// case folded by -I but not by -i after a capital; one with no form in the
// set says so.
TEST_F(GbScreen, PatternsTypedInUtf8FindGbAndUtf8Text) {
    dir.write("gb.txt", encode("first\n你好 世界 again\nlast\n", "GB18030"));
    dir.write("gbk.txt", encode("top\n丂镕 here\n", "GBK"));
    dir.write("utf8.txt", "alpha\nthe ÅNGSTRÖM unit\n");
    auto s = start({"-I", "gb.txt", "gbk.txt", "utf8.txt"});
    s->type("/世界\r");
    EXPECT_EQ(s->row(0), "你好 世界 again") << s->dump();
    EXPECT_EQ(s->attr_row(0), "     ssss") << s->dump();
    // The bytes of 镕 end in "F", which -I folds in the line and in the
    // pattern alike.
    s->type(":n");
    s->type("/镕\r");
    EXPECT_EQ(s->row(0), "丂镕 here") << s->dump();
    EXPECT_EQ(s->attr_row(0), "  ss") << s->dump();
    // GBK has no four-byte characters.
    s->type("-Lgbk\r");
    s->type("/😀\r");
    EXPECT_TRUE(s->contains("Pattern has characters that the gbk set lacks")) << s->dump();
    s->type("\r:n");
    s->type("/ångström\r");
    EXPECT_EQ(s->row(0), "the ÅNGSTRÖM unit") << s->dump();
    EXPECT_EQ(s->attr_row(0), "    ssssssss") << s->dump();
    // With -i a capital letter typed makes case count.
    s->type("-i\r/Ångström\r");
    EXPECT_TRUE(s->contains("Pattern not found")) << s->dump();
}

// The command line takes whole UTF-8 characters: one erase takes back a
// character of three bytes, and the pattern left is found.
TEST_F(GbScreen, TheCommandLineErasesWholeCharacters) {
    dir.write("gb.txt", encode("one\n中文 two\n", "GB18030"));
    auto s = start({"gb.txt"});
    s->type("/中文字");
    EXPECT_EQ(message_row(*s), "/中文字") << s->dump();
    s->type(pager_screen::ERASE);
    EXPECT_EQ(message_row(*s), "/中文") << s->dump();
    EXPECT_EQ(s->cursor().col, 5) << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(0), "中文 two") << s->dump();
    EXPECT_EQ(s->attr_row(0), "ssss") << s->dump();
}

// File names are converted as text is: a name in GB18030 bytes shows in
// UTF-8 in the prompt and in the question about a binary file.
TEST_F(GbScreen, NamesInGbBytesAreShownInUtf8) {
    const std::string text_name = encode("文件.txt", "GB18030");
    const std::string binary_name = encode("数据.bin", "GB18030");
    dir.write(text_name, "hello\n");
    dir.write(binary_name, std::string("\x00\x01\x02zz\n", 6));
    auto s = start({text_name, binary_name});
    EXPECT_EQ(message_row(*s), "文件.txt (file 1 of 2) (END) - Next: 数据.bin") << s->dump();
    s->type(":n");
    EXPECT_EQ(message_row(*s), "\"数据.bin\" may be a binary file.  See it anyway?") << s->dump();
}

// A GB character whose second byte is an ASCII letter holds no match of
// it: "/A" finds only an "A" of its own, not the 0x41 of 丄 (0x81 0x41), and
// a line where that is the only one is not found.
TEST_F(GbScreen, MatchesNeverBeginInsideACharacter) {
    dir.write("gbk.txt", encode("top\n丄 only\n丄xAy\n", "GBK"));
    auto s = start({"gbk.txt"});
    s->type("g/A\r");
    EXPECT_EQ(s->row(0), "丄xAy") << s->dump();
    EXPECT_EQ(s->attr_row(0), "   s") << s->dump();
}

// The hyphen of a UTF-8 manual page (0xE2 0x80 0x90) in the default set of
// the C locale: the lead byte cannot pair with the binary byte after it and
// is shown first, where it stands.
TEST_F(GbScreen, ALoneLeadByteIsShownAtItsPlace) {
    dir.write("man.txt", "top\nsee \xe2\x80\x90 here\n");
    harness::ScreenOptions o = pager_screen::pager_options({"-f", "man.txt"}, dir.path(), 10, 80);
    o.env.push_back({"LC_ALL", "C"});
    auto s = pager_screen::start_screen(o);
    s->type("g");
    EXPECT_EQ(s->row(1), "see <E2><80><90> here") << s->dump();
    EXPECT_EQ(s->attr_row(1), "    ssssssssssss") << s->dump();
}
