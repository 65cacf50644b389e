// Screen tests of the "utf-8" character set on a UTF-8 terminal and of
// colour sequences under -R: wide characters at the row's end in both
// directions, combining marks, bytes of no valid sequence, searching and
// highlighting whole characters, the command line over whole characters,
// coloured tool output folding and chopping at the right column, and colours
// ended before the prompt and around a highlighted match.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using harness::Key;
using harness::Screen;
using harness::TempDir;
using pager_screen::ERASE;

namespace {

const std::string WIDE = "\xe4\xb8\xad";        // U+4E2D, two columns
const std::string WIDE2 = "\xe6\x96\x87";       // U+6587, two columns
const std::string COMBINING_ACUTE = "\xcc\x81"; // U+0301
const std::string ESC = "\x1b";
const int RED = 1;
const int YELLOW = 3;

class Utf8Screen : public ::testing::Test {
  protected:
    TempDir dir;

    // The pager on a UTF-8 terminal with VORNCHARSET=utf-8 (charset "" keeps
    // the default set).
    std::unique_ptr<Screen> start(std::vector<std::string> args, int rows = 24, int cols = 80,
                                  const std::string &charset = "utf-8") {
        harness::ScreenOptions o = pager_screen::pager_options(args, "", rows, cols);
        o.utf8 = true;
        if (!charset.empty())
            o.env.push_back({"VORNCHARSET", charset});
        return pager_screen::start_screen(o);
    }
};

// Lines "NN" and 17 x's (19 columns) followed by a wide character: it does
// not fit in the 20th column and begins the next row, going forward and
// going backward alike.
TEST_F(Utf8Screen, WideCharactersAtTheRowEndBeginTheNextRowInBothDirections) {
    std::string text;
    for (int i = 1; i <= 30; i++) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i);
        text += number + std::string(17, 'x') + WIDE + "yz\n";
    }
    std::string file = dir.write("wide.txt", text);
    auto s = start({file}, 10, 20);
    auto first_half = [](int line) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", line);
        return number + std::string(17, 'x');
    };
    const std::string second_half = WIDE + "yz";
    EXPECT_EQ(s->row(0), first_half(1)) << s->dump();
    EXPECT_EQ(s->row(1), second_half) << s->dump();
    EXPECT_EQ(s->row(8), first_half(5)) << s->dump();
    // The end, read backward: nine rows of text end with line 30, so the
    // top row is the second half of line 26.
    s->type("G");
    EXPECT_EQ(s->row(7), first_half(30)) << s->dump();
    EXPECT_EQ(s->row(8), second_half) << s->dump();
    EXPECT_EQ(s->row(0), second_half) << s->dump();
    EXPECT_EQ(s->row(1), first_half(27)) << s->dump();
    // One row back at a time.
    s->type("k");
    EXPECT_EQ(s->row(0), first_half(26)) << s->dump();
    s->type("k");
    EXPECT_EQ(s->row(0), second_half) << s->dump();
    EXPECT_EQ(s->row(1), first_half(26)) << s->dump();
}

TEST_F(Utf8Screen, CombiningMarksAndBytesOfNoSequence) {
    std::string file =
        dir.write("marks.txt", "cafe" + COMBINING_ACUTE + " ok\n" + std::string(39, 'a') + "e" +
                                   COMBINING_ACUTE + "next\n" + "bad \xff \xe4\xb8 end\n" + WIDE +
                                   WIDE2 + "\n" + std::string(20, '\n'));
    auto s = start({file}, 10, 40);
    EXPECT_EQ(s->row(0), "cafe" + COMBINING_ACUTE + " ok") << s->dump();
    // The mark stays on the full row with its letter.
    EXPECT_EQ(s->row(1), std::string(39, 'a') + "e" + COMBINING_ACUTE) << s->dump();
    EXPECT_EQ(s->row(2), "next") << s->dump();
    EXPECT_EQ(s->row(3), "bad <FF> <E4><B8> end") << s->dump();
    EXPECT_EQ(s->attr_row(3), "    ssss ssssssss") << s->dump();
    EXPECT_EQ(s->row(4), WIDE + WIDE2) << s->dump();

    // The default set still takes each pair of high bytes for one character
    // of two columns.
    auto d = start({file}, 10, 40, "");
    EXPECT_NE(d->row(4), WIDE + WIDE2) << d->dump();
}

// Hangul syllables written as jamo (as in decomposed text): the vowel and
// the final consonant take no column and stay with the leading consonant, so
// a syllable of two columns is never split across rows, going forward and
// going backward alike.
TEST_F(Utf8Screen, DecomposedHangulSyllablesStayWhole) {
    std::string syllable = "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8"; // U+1100 U+1161 U+11A8
    auto syllables = [&syllable](int n) {
        std::string text;
        for (int i = 0; i < n; i++)
            text += syllable;
        return text;
    };
    std::string text;
    for (int i = 0; i < 12; i++)
        text += "H" + syllables(30) + "\n";
    std::string file = dir.write("hangul.txt", text);
    auto s = start({file}, 8, 40);
    EXPECT_EQ(s->row(0), "H" + syllables(19)) << s->dump();
    EXPECT_EQ(s->row(1), syllables(11)) << s->dump();
    EXPECT_EQ(s->row(2), "H" + syllables(19)) << s->dump();

    // From the end, read backward: seven rows end with the last line, so the
    // top row is the second half of a line.
    s->type("G");
    EXPECT_EQ(s->row(6), syllables(11)) << s->dump();
    EXPECT_EQ(s->row(5), "H" + syllables(19)) << s->dump();
    EXPECT_EQ(s->row(0), syllables(11)) << s->dump();
    s->type("k");
    EXPECT_EQ(s->row(0), "H" + syllables(19)) << s->dump();
    EXPECT_EQ(s->row(1), syllables(11)) << s->dump();
}

// Changing an option that cuts lines into rows while the top row is the
// middle of a folded line: the screen begins again at the row of the new
// cut holding the top row's first byte (when chopping, the line's start), so
// a chopped line is never followed by a row of its own continuation.
TEST_F(Utf8Screen, RowsAreCutAnewWhenTheirOptionsChange) {
    std::string lines;
    for (int i = 2; i <= 30; i++)
        lines += "line " + std::to_string(i) + "\n";
    const std::string first = std::string(80, 'A') + std::string(40, 'B');
    std::string file = dir.write("fold.txt", first + "\n" + lines);
    auto s = start({file}, 12, 80);
    s->type("j");
    EXPECT_EQ(s->row(0), std::string(40, 'B')) << s->dump();
    s->type("-S");
    s->type("\r");
    EXPECT_EQ(s->row(0), std::string(79, 'A') + ">") << s->dump();
    EXPECT_EQ(s->row(1), "line 2") << s->dump();
    s->type("k");
    EXPECT_EQ(s->row(0), std::string(79, 'A') + ">") << s->dump();
    EXPECT_EQ(s->row(1), "line 2") << s->dump();
    // Folding again: line 1 is still at the top, in two rows.
    s->type("-S");
    s->type("\r");
    EXPECT_EQ(s->row(0), std::string(80, 'A')) << s->dump();
    EXPECT_EQ(s->row(1), std::string(40, 'B')) << s->dump();

    // New tab stops while folding: the top row, the second of a line of tabs
    // at 8, is in the line's only row at 4.
    std::string tabs;
    for (int i = 0; i < 20; i++)
        tabs += "a\t";
    std::string tabfile = dir.write("tabs.txt", tabs + "\n" + lines);
    auto t = start({tabfile}, 12, 80);
    t->type("j");
    EXPECT_EQ(t->row(1), "line 2") << t->dump();
    t->type("-x4\r");
    t->type("\r");
    std::string at4;
    for (int i = 0; i < 20; i++)
        at4 += "a   ";
    EXPECT_EQ(t->row(0), at4.substr(0, at4.size() - 3)) << t->dump();
    EXPECT_EQ(t->row(1), "line 2") << t->dump();
}

// A search for a UTF-8 word highlights its characters; a pattern of one
// byte in the middle of a character highlights that character whole.
TEST_F(Utf8Screen, SearchesHighlightWholeCharacters) {
    std::string file =
        dir.write("search.txt", "abc " + WIDE + WIDE2 + " def\n" + std::string(20, '\n'));
    auto s = start({file}, 10, 40);
    s->type("/" + WIDE2);
    EXPECT_EQ(s->row(9), "/" + WIDE2) << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(0), "abc " + WIDE + WIDE2 + " def") << s->dump();
    EXPECT_EQ(s->attr_row(0), "      ss") << s->dump();
    // The last byte of WIDE alone (0xAD): shown in binary form on the
    // command line, and its whole character highlighted.
    s->type("/\xad");
    EXPECT_EQ(s->row(9), "/<AD>") << s->dump();
    s->type("\rg");
    EXPECT_EQ(s->attr_row(0), "    ss") << s->dump();
    // A character cut short by RETURN is searched for as the bytes typed.
    s->type("/" + WIDE2.substr(0, 2) + "\rg");
    EXPECT_EQ(s->attr_row(0), "      ss") << s->dump();
}

// In a UTF-8 locale "." stands for a whole character, in the C locale for a
// byte: the locale is read when the first pattern is compiled, not before
// the first screen, and is in force by then.
TEST_F(Utf8Screen, PatternsAreCompiledInTheLocale) {
    std::string file = dir.write("dot.txt", "first\nabc " + WIDE + WIDE2 + " def\n");
    for (const char *lang : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(lang);
        harness::ScreenOptions o = pager_screen::pager_options({file}, "", 10, 40);
        o.utf8 = true;
        o.env.push_back({"LANG", lang});
        o.env.push_back({"VORNCHARSET", "utf-8"});
        auto s = pager_screen::start_screen(o);
        s->type("/^abc ." + WIDE2 + "\r");
        if (std::string(lang) == "C") {
            EXPECT_EQ(s->row(9), "Pattern not found  (press RETURN)") << s->dump();
            continue;
        }
        EXPECT_EQ(s->row(0), "abc " + WIDE + WIDE2 + " def") << s->dump();
        EXPECT_EQ(s->attr_row(0), "ssssssss") << s->dump();
    }
}

TEST_F(Utf8Screen, CommandLineMovesOverAndErasesWholeCharacters) {
    std::string file = dir.write("plain.txt", std::string(20, '\n'));
    auto s = start({file}, 10, 40);
    s->type("/a" + WIDE + "b");
    EXPECT_EQ(s->row(9), "/a" + WIDE + "b") << s->dump();
    EXPECT_EQ(s->cursor(), (harness::Cursor{9, 5})) << s->dump();
    s->press(Key::left);
    s->press(Key::left);
    EXPECT_EQ(s->cursor(), (harness::Cursor{9, 2})) << s->dump();
    s->type("x");
    EXPECT_EQ(s->row(9), "/ax" + WIDE + "b") << s->dump();
    s->press(Key::end);
    s->type(ERASE);
    s->type(ERASE);
    EXPECT_EQ(s->row(9), "/ax") << s->dump();
    EXPECT_EQ(s->cursor(), (harness::Cursor{9, 3})) << s->dump();
    // A character with a combining mark is erased whole.
    s->type("e" + COMBINING_ACUTE);
    EXPECT_EQ(s->cursor(), (harness::Cursor{9, 4})) << s->dump();
    s->type(ERASE);
    EXPECT_EQ(s->row(9), "/ax") << s->dump();
    EXPECT_EQ(s->cursor(), (harness::Cursor{9, 3})) << s->dump();
}

// git-style coloured output: under -R the colour sequences take no column,
// so a coloured line folds and chops where a plain one does, and its colours
// end with the row.
TEST_F(Utf8Screen, ColouredLinesFoldAndChopAtTheRightColumn) {
    const std::string hash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab";
    std::string commit = ESC + "[33mcommit " + hash + ESC + "[m\n";
    std::string diff = ESC + "[32m+" + WIDE + "ok" + ESC + "[m\n";
    std::string file = dir.write("log.txt", commit + diff + "plain\n" + std::string(20, '\n'));
    auto s = start({"-R", file}, 10, 60);
    EXPECT_EQ(s->row(0), "commit " + hash.substr(0, 53)) << s->dump();
    EXPECT_EQ(s->row(1), hash.substr(53)) << s->dump();
    EXPECT_EQ(s->attr(0, 0).fg, YELLOW) << s->dump();
    EXPECT_EQ(s->attr(0, 59).fg, YELLOW) << s->dump();
    EXPECT_EQ(s->attr(1, 0).fg, -1) << s->dump(); // ended with its row
    EXPECT_EQ(s->row(2), "+" + WIDE + "ok") << s->dump();
    EXPECT_EQ(s->attr(2, 1).fg, 2) << s->dump();
    EXPECT_EQ(s->row(3), "plain") << s->dump();
    EXPECT_EQ(s->attr(3, 0).fg, -1) << s->dump();

    // Chopped: one row per line, cut at the last column, which shows the
    // marker.
    s->type("-S");
    EXPECT_EQ(s->row(9), "Chop long lines  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(0), pager_screen::chopped_row("commit " + hash.substr(0, 53))) << s->dump();
    EXPECT_TRUE(s->attr(0, 59).standout) << s->dump();
    EXPECT_EQ(s->row(1), "+" + WIDE + "ok") << s->dump();

    // Off at run time: the bytes of the sequences are columns again.
    s->type("-R");
    EXPECT_EQ(s->row(9), "Treat colour sequences as other text  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_NE(s->row(0), "commit " + hash.substr(0, 53)) << s->dump();
    s->type("-R");
    EXPECT_EQ(s->row(9), "Pass colour sequences to the terminal  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(0), pager_screen::chopped_row("commit " + hash.substr(0, 53))) << s->dump();
}

// grep-style output writes an erase to the end of the line (ESC [ K, ESC [
// 0 K) after each colour change: under -R it takes no column either, so the
// rows fill the whole width, folded and chopped.
TEST_F(Utf8Screen, EraseToLineEndTakesNoColumnUnderColours) {
    auto grep_line = [](const std::string &name, int number, const std::string &text) {
        return ESC + "[35m" + ESC + "[K" + name + ESC + "[m" + ESC + "[K" + ESC + "[36m" + ESC +
               "[K:" + ESC + "[m" + ESC + "[K" + ESC + "[32m" + ESC + "[0K" +
               std::to_string(number) + ESC + "[m" + ESC + "[K" + ESC + "[36m" + ESC + "[K:" + ESC +
               "[m" + ESC + "[K" + text + ESC + "[01;31m" + ESC + "[Ksearch" + ESC + "[m" + ESC +
               "[K" + text + "\n";
    };
    const std::string text(30, 't');
    auto shown = [&text](int number) {
        return "src/search/search.cpp:" + std::to_string(number) + ":" + text + "search" + text;
    };
    std::string file = dir.write("grep.txt", grep_line("src/search/search.cpp", 12, text) +
                                                 grep_line("src/search/search.cpp", 13, text) +
                                                 std::string(20, '\n'));
    auto s = start({"-R", file}, 14, 60);
    EXPECT_EQ(s->row(0), shown(12).substr(0, 60)) << s->dump();
    EXPECT_EQ(s->row(1), shown(12).substr(60)) << s->dump();
    EXPECT_EQ(s->attr(0, 0).fg, 5) << s->dump();
    EXPECT_EQ(s->attr(0, 22).fg, 2) << s->dump();
    EXPECT_EQ(s->attr(0, 55).fg, RED) << s->dump();
    EXPECT_EQ(s->row(2), shown(13).substr(0, 60)) << s->dump();

    s->type("-S");
    s->type("\r");
    EXPECT_EQ(s->row(0), pager_screen::chopped_row(shown(12).substr(0, 60))) << s->dump();
    EXPECT_EQ(s->row(1), pager_screen::chopped_row(shown(13).substr(0, 60))) << s->dump();
}

TEST_F(Utf8Screen, ColoursEndBeforeThePromptAndAroundAMatch) {
    // The last line sets red and never resets it.
    std::string file = dir.write("red.txt", ESC + "[31mred match red" + ESC + "[m\n" + ESC +
                                                "[31mstill red\n" + std::string(20, '\n'));
    auto s = start({file}, 10, 40);
    s->type("-R\r");
    EXPECT_EQ(s->row(0), "red match red") << s->dump();
    EXPECT_EQ(s->attr(1, 0).fg, RED) << s->dump();
    for (int c = 0; c < 10; c++)
        EXPECT_EQ(s->attr(9, c).fg, -1) << "prompt column " << c << "\n" << s->dump();
    s->type("/match\r");
    EXPECT_EQ(s->attr_row(0), "    sssss") << s->dump();
    EXPECT_EQ(s->attr(0, 0).fg, RED) << s->dump();
    for (int c = 4; c < 9; c++)
        EXPECT_EQ(s->attr(0, c).fg, -1) << "match column " << c << "\n" << s->dump();
    EXPECT_EQ(s->attr(0, 10).fg, RED) << s->dump(); // its colour back after the match
    EXPECT_EQ(s->attr(9, 0).fg, -1) << s->dump();
}

} // namespace
