// Screen tests of searching: the real pager in a pseudo-terminal, patterns
// typed at the "/" and "?" prompts, the found line on the row of -j, the
// matches in standout, repeated and reversed searches, the modifiers,
// searches across files, and the filter module loaded by the first search.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

// 200 numbered lines; lines 30, 40 and 45 also hold "word" twice.
std::string word_file_text() {
    std::string s;
    for (int i = 1; i <= 200; i++) {
        s += "line " + std::to_string(i);
        if (i == 30 || i == 40 || i == 45)
            s += " word word";
        s += "\n";
    }
    return s;
}

// The attribute marks of "line N word word": the two words in standout.
const char WORD_MARKS[] = "        ssss ssss";

class SearchScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string word_file;

    void SetUp() override { word_file = dir.write("words.txt", word_file_text()); }

    std::unique_ptr<Screen> start(std::vector<std::string> args, int rows = 24, int cols = 80) {
        return pager_screen::start_pager(args, "", rows, cols);
    }
};

TEST_F(SearchScreen, ForwardSearchShowsTheLineOnTheTargetRowWithEveryMatchHighlighted) {
    auto s = start({word_file});
    s->type("/word");
    EXPECT_EQ(s->row(23), "/word");
    s->type("\r");
    EXPECT_EQ(top_line(*s), 30) << s->dump();
    // Every match on the screen, not only those of the line found.
    EXPECT_EQ(s->attr_row(0), WORD_MARKS) << s->dump();
    EXPECT_EQ(s->attr_row(10), WORD_MARKS) << s->dump();
    EXPECT_EQ(s->attr_row(15), WORD_MARKS) << s->dump();
    EXPECT_EQ(s->attr_row(1), "");
    s->type("n");
    EXPECT_EQ(top_line(*s), 40) << s->dump();
    EXPECT_EQ(s->attr_row(0), WORD_MARKS);
    EXPECT_EQ(s->attr_row(5), WORD_MARKS);
    s->type("N");
    EXPECT_EQ(top_line(*s), 30) << s->dump();
    EXPECT_EQ(s->attr_row(0), WORD_MARKS);
    // A backward search: from line 30 on top, the previous match is none.
    s->type("?word\r");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(top_line(*s), 30);
}

TEST_F(SearchScreen, TheTargetRowOfOptionJ) {
    auto s = start({"-j5", word_file});
    s->type("/word\r");
    EXPECT_EQ(s->row(4), "line 30 word word") << s->dump();
    EXPECT_EQ(s->attr_row(4), WORD_MARKS);
}

TEST_F(SearchScreen, WhereASearchStarts) {
    // Without -a the lines shown below the top one are searched, with -a the
    // search starts after the screen.
    auto s = start({word_file});
    s->type("10g/word\r");
    EXPECT_EQ(top_line(*s), 30) << s->dump();
    s = start({"-a", word_file});
    s->type("10g/word\r");
    EXPECT_EQ(top_line(*s), 40) << s->dump();
    s->type("G?word\r");
    EXPECT_EQ(top_line(*s), 45) << s->dump();
    // With the end of a short input on the screen, -a has nowhere to start.
    std::string short_file = dir.write("short.txt", numbered_lines(5));
    s = start({"-a", short_file});
    s->type("/line\r");
    EXPECT_EQ(s->row(23), "Nothing to search  (press RETURN)") << s->dump();
    // A row of -j past the end of a short input stands for the last line
    // shown above it.
    s = start({"-j-1", short_file});
    s->type("?line 2\r");
    EXPECT_TRUE(s->contains("line 2")) << s->dump();
    EXPECT_EQ(s->row(23).find("Nothing to search"), std::string::npos) << s->dump();
}

TEST_F(SearchScreen, ACountBeyondTheMatchesSaysPatternNotFoundAndStays) {
    auto s = start({word_file});
    s->type("3/word\r");
    EXPECT_EQ(top_line(*s), 45) << s->dump();
    s->type("g");
    s->type("4/word\r");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
}

TEST_F(SearchScreen, RepeatingWithoutAPatternAndAnInvalidPattern) {
    auto s = start({word_file});
    s->type("n");
    EXPECT_EQ(s->row(23), "No previous regular expression  (press RETURN)") << s->dump();
    s->type("\r\x1bu");
    EXPECT_EQ(s->row(23), "No previous regular expression  (press RETURN)") << s->dump();
    s->type("\r/word\r");
    EXPECT_EQ(top_line(*s), 30);
    // An unmatched bracket: the previous pattern and its highlights stay.
    s->type("/wo[rd\r");
    EXPECT_EQ(s->row(23), "Invalid pattern  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->attr_row(0), WORD_MARKS) << s->dump();
    s->type("n");
    EXPECT_EQ(top_line(*s), 40) << s->dump();
    // RETURN on an empty pattern searches for the previous one again.
    s->type("/\r");
    EXPECT_EQ(top_line(*s), 45) << s->dump();
    // A pattern the system's compiler would take minutes over is refused at
    // once, the previous one kept likewise.
    s->type("/w*\\?\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\r");
    EXPECT_EQ(s->row(23), "Pattern too complex  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->attr_row(0), WORD_MARKS) << s->dump();
    s->type("g/word\r");
    EXPECT_EQ(top_line(*s), 30) << s->dump();
}

TEST_F(SearchScreen, ThePromptFollowsTheModifiersAndAnInvertedSearchFindsALineWithout) {
    // Every line holds an "e" but line 25.
    std::string text;
    for (int i = 1; i <= 60; i++)
        text += i == 25 ? std::string("six\n") : "line " + std::to_string(i) + " e\n";
    std::string file = dir.write("e.txt", text);
    auto s = start({file});
    s->type("/");
    EXPECT_EQ(s->row(23), "/");
    s->type("*");
    EXPECT_EQ(s->row(23), "*/");
    s->type("!");
    EXPECT_EQ(s->row(23), "*!/");
    s->type("*");
    EXPECT_EQ(s->row(23), "!/");
    s->type("e\r");
    EXPECT_EQ(s->row(0), "six") << s->dump();
    EXPECT_EQ(s->attr_row(0), "");
    // The pattern's matches are what is highlighted.
    EXPECT_EQ(s->attr_row(1), "   s    s") << s->dump();
    // n keeps the modifier: no other line lacks an "e".
    s->type("n");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
    // A new "/" clears it.
    s->type("\r/e\r");
    EXPECT_EQ(s->row(0), "line 26 e") << s->dump();
}

TEST_F(SearchScreen, UndoHiliteHidesAndShowsTheHighlights) {
    auto s = start({word_file});
    s->type("/word\r");
    EXPECT_EQ(s->attr_row(0), WORD_MARKS);
    s->type("\x1bu");
    EXPECT_EQ(s->attr_row(0), "") << s->dump();
    EXPECT_EQ(s->attr_row(10), "");
    s->type("\x1bu");
    EXPECT_EQ(s->attr_row(0), WORD_MARKS) << s->dump();
    EXPECT_EQ(s->attr_row(10), WORD_MARKS);
    // A search shows them again after hiding.
    s->type("\x1bun");
    EXPECT_EQ(top_line(*s), 40);
    EXPECT_EQ(s->attr_row(0), WORD_MARKS) << s->dump();
}

TEST_F(SearchScreen, CaseFoldingOfOptionI) {
    std::string file = dir.write("case.txt", "top\nWord here\nword here\nWORD here\nend\n");
    struct Case {
        const char *option;
        const char *keys;
        const char *row0; // the line found, on the top row
        const char *marks;
    };
    const Case cases[] = {
        {"-i", "/word\r", "Word here", "ssss"},
        {"-i", "/Word\rn", "Pattern not found  (press RETURN)", nullptr},
        {"-I", "/Word\rn", "word here", "ssss"},
        {"-I", "/WORD\r", "Word here", "ssss"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.keys);
        auto s = start({c.option, file});
        s->type(c.keys);
        if (c.marks == nullptr) {
            EXPECT_EQ(s->row(23), c.row0) << s->dump();
        } else {
            EXPECT_EQ(s->row(0), c.row0) << s->dump();
            EXPECT_EQ(s->attr_row(0), c.marks) << s->dump();
        }
    }
}

TEST_F(SearchScreen, TheHistoryKeepsThePatternAsTypedWhenItIsFolded) {
    std::string file = dir.write("case.txt", "top\nWord here\n");
    auto s = start({"-I", file});
    s->type("/WORD\r");
    EXPECT_EQ(s->row(0), "Word here") << s->dump();
    s->type("/");
    s->press(harness::Key::up);
    EXPECT_EQ(s->row(23), "/WORD") << s->dump();
}

TEST_F(SearchScreen, ChangingOptionIForgetsAPatternWithCapitals) {
    std::string file = dir.write("case.txt", "top\nWord\nword\nWord\n");
    auto s = start({file});
    s->type("/Word\r");
    EXPECT_EQ(s->row(0), "Word");
    s->type("-i\r");
    s->type("n");
    EXPECT_EQ(s->row(23), "No previous regular expression  (press RETURN)") << s->dump();
    // An all-lower-case pattern stays; only its folding follows -i.
    s->type("\rg/word\r");
    EXPECT_EQ(s->row(0), "Word") << s->dump(); // -i is 1 now
    s->type("-i\r");
    EXPECT_EQ(s->row(0), "Word");
    s->type("gn");
    EXPECT_EQ(s->row(0), "word") << s->dump();
}

TEST_F(SearchScreen, OptionGZeroOneAndTwo) {
    // -G: nothing highlighted; -g: only the line found; default: all.
    struct Case {
        const char *option;
        const char *row0_marks;
        const char *row10_marks;
    };
    const Case cases[] = {
        {"-G", "", ""},
        {"-g", WORD_MARKS, ""},
        {"-+g", WORD_MARKS, WORD_MARKS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        auto s = start({c.option, word_file});
        s->type("/word\r");
        EXPECT_EQ(top_line(*s), 30) << s->dump();
        EXPECT_EQ(s->attr_row(0), c.row0_marks) << s->dump();
        EXPECT_EQ(s->attr_row(10), c.row10_marks) << s->dump();
    }
    // Changing -g at run time repaints what the screen shows.
    auto s = start({word_file});
    s->type("/word\r");
    s->type("-G\r");
    EXPECT_EQ(s->attr_row(0), "") << s->dump();
    s->type("-G\r");
    EXPECT_EQ(s->attr_row(0), WORD_MARKS) << s->dump();
    EXPECT_EQ(s->attr_row(10), WORD_MARKS) << s->dump();
}

TEST_F(SearchScreen, AnUnderlinedWordIsFoundWithItsRawBytesHighlighted) {
    std::string file = dir.write("u.txt", "top\nan _\bo_\bk word\n");
    auto s = start({file});
    s->type("/ok\r");
    EXPECT_EQ(s->row(0), "an ok word") << s->dump();
    // Both letters in standout (the highlight replaces the underline).
    EXPECT_EQ(s->attr_row(0), "   ss") << s->dump();
}

TEST_F(SearchScreen, DoubleBytePatternIsMatchedByteForByte) {
    std::string file = dir.write("h.txt", "top\n\xb0\xa1\xb0\xa2\n\xb0\xa2\xb0\xa1\n");
    auto s = start({file});
    s->type("/\xb0\xa2\xb0\r");
    // Not the line holding the same characters in the other order.
    EXPECT_EQ(s->row(0), "\xb0\xa2\xb0\xa1") << s->dump();
    // A character is highlighted when its second byte is: the first pair.
    EXPECT_EQ(s->attr_row(0), "ss") << s->dump();
}

// A 3000-byte line of "a" (rows of 80 bytes on the screen) between two short
// lines, with words across bytes 1023 and 2047 of the line, and a screen of
// lines after them.
std::string long_line_file_text() {
    std::string line(3000, 'a');
    line.replace(1022, 3, "XYZ");
    line.replace(2046, 3, "XYZ");
    return "top\n" + line + "\nend XYZ\n" + numbered_lines(30, "filler");
}

// The row of the long line that holds byte b of it: its text (rows of 80
// bytes cut from the line's start) and the marks of the word there.
std::string long_row_at(int b) {
    int col = b % 80;
    std::string row(80, 'a');
    for (int at : {1022, 2046})
        for (int k = 0; k < 3; k++)
            if (at + k >= b - col && at + k < b - col + 80)
                row[static_cast<std::size_t>(at + k - (b - col))] = "XYZ"[k];
    return row;
}

TEST_F(SearchScreen, AMatchInALongLineIsShownOnItsRowWithTheLinesRowsInPlace) {
    std::string file = dir.write("long.txt", long_line_file_text());
    // Forward from the top: the line's first match, on its row 12 (bytes 960
    // to 1039). Backward from the end: the short line first, then (n goes on
    // backward) the long line's last match, on its row 25 (2000 to 2079).
    struct Case {
        const char *keys;
        int byte;
    };
    for (Case c : {Case{"/XYZ\r", 1022}, Case{"G?XYZ\rn", 2046}}) {
        SCOPED_TRACE(c.keys);
        auto s = start({file});
        s->type(c.keys);
        // That row is on top, cut where reading the line from its start cuts
        // it, and the word is in standout.
        int col = c.byte % 80;
        EXPECT_EQ(s->row(0), long_row_at(c.byte)) << s->dump();
        EXPECT_EQ(s->attr_row(0), std::string(static_cast<std::size_t>(col), ' ') + "sss")
            << s->dump();
        // One row back shows the row before it, the rest moved down whole.
        s->type("k");
        EXPECT_EQ(s->row(0), long_row_at(c.byte - 80)) << s->dump();
        EXPECT_EQ(s->row(1), long_row_at(c.byte)) << s->dump();
        EXPECT_EQ(s->attr_row(1), std::string(static_cast<std::size_t>(col), ' ') + "sss")
            << s->dump();
    }
    // The first screen of the file holds the line's first rows: a search
    // goes on from the row after the target row, inside the line.
    auto s = start({file});
    s->type("/XYZ\r");
    EXPECT_EQ(s->row(0), long_row_at(1022)) << s->dump();
    // Both words highlighted: the second is 13 rows further.
    EXPECT_EQ(s->attr_row(13), std::string(46, ' ') + "sss") << s->dump();
}

// A file of one long line (a minified file): the first screen shows its
// first rows, and a search finds the word further in it.
TEST_F(SearchScreen, AFileOfOneLongLineIsSearched) {
    std::string line(20000, 'm');
    line.replace(10005, 6, "needle");
    std::string file = dir.write("one.txt", line + "\n");
    auto s = start({file});
    s->type("/needle\r");
    // Byte 10005 is on the row of bytes 10000 to 10079.
    EXPECT_EQ(s->row(0), "mmmmm"
                         "needle" +
                             std::string(69, 'm'))
        << s->dump();
    EXPECT_EQ(s->attr_row(0), "     ssssss") << s->dump();
    s->type("?needle\r");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
}

TEST_F(SearchScreen, RepeatedSearchesGoThroughTheMatchesOfALongLine) {
    std::string file = dir.write("long.txt", long_line_file_text());
    auto s = start({file});
    s->type("/XYZ\r");
    EXPECT_EQ(s->row(0), long_row_at(1022)) << s->dump();
    // n: on from the row after it, to the long line's second match, then to
    // the next line holding the word.
    s->type("n");
    EXPECT_EQ(s->row(0), long_row_at(2046)) << s->dump();
    EXPECT_EQ(s->attr_row(0), std::string(46, ' ') + "sss") << s->dump();
    s->type("n");
    EXPECT_EQ(s->row(0), "end XYZ") << s->dump();
    EXPECT_EQ(s->attr_row(0), "    sss") << s->dump();
    // N: back through them the other way.
    s->type("N");
    EXPECT_EQ(s->row(0), long_row_at(2046)) << s->dump();
    s->type("N");
    EXPECT_EQ(s->row(0), long_row_at(1022)) << s->dump();
    s->type("N");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
}

TEST_F(SearchScreen, AFirstSearchShowsTheScreenFoundWithoutAKey) {
    for (const char *how : {"+/word", "-pword"}) {
        SCOPED_TRACE(how);
        auto s = start({how, word_file});
        EXPECT_EQ(top_line(*s), 30) << s->dump();
        EXPECT_EQ(s->attr_row(0), WORD_MARKS) << s->dump();
        EXPECT_EQ(s->attr_row(10), WORD_MARKS) << s->dump();
        s->type("n");
        EXPECT_EQ(top_line(*s), 40) << s->dump();
    }
}

TEST_F(SearchScreen, SearchingAcrossFilesAndBack) {
    std::string a = dir.write("a.txt", numbered_lines(30, "alpha"));
    std::string b = dir.write("b.txt", numbered_lines(30, "beta") + "target\n");
    std::string c = dir.write("c.txt", numbered_lines(30, "gamma"));
    auto s = start({a, b, c});
    // Not in this file: Pattern not found, nothing moves.
    s->type("/target\r");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
    s->type("\r");
    // "*" goes on into the next file.
    s->type("/*target\r");
    EXPECT_EQ(s->row(0), "target") << s->dump();
    EXPECT_EQ(s->attr_row(0), "ssssss");
    // n goes on through c and fails: back to b, where it began.
    s->type("n");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(0), "target") << s->dump();
    // In c, "@*" begins in the first file and finds it in b.
    s->type(":n/@*target\r");
    EXPECT_EQ(s->row(0), "target") << s->dump();
    // "@" alone searches the first file only, and comes back.
    s->type(":n/@target\r");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(0), "gamma 1") << s->dump();
}

// The key that dismisses "Pattern not found" acts on the start file shown at
// its place again, exactly as after RETURN; it must not run on the blank
// screen of the reopened file, where a search begins at its first line.
TEST_F(SearchScreen, AKeyDismissingAFailedSearchAcrossFilesActsOnTheStartFile) {
    std::vector<std::string> files;
    for (int n = 1; n <= 3; n++) {
        std::string word = "f" + std::to_string(n) + " line";
        files.push_back(dir.write("f" + std::to_string(n) + ".txt", numbered_lines(50, word)));
    }
    struct Case {
        const char *keys; // a place in the start file, then a failing search
        const char *dismiss;
        const char *top;
    };
    // Forward from line 30 of the first file; backward from the last line
    // of the last file, then N forward from there.
    const Case cases[] = {
        {"29j/*f1 line 4$\r", "n", "f1 line 30"},
        {":n:n50g?*f3 line 50$\r", "N", "f3 line 50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        auto s = start(files, 12);
        s->type(c.keys);
        EXPECT_EQ(s->row(11), "Pattern not found  (press RETURN)") << s->dump();
        s->type(c.dismiss);
        EXPECT_EQ(s->row(0), c.top) << s->dump();
        EXPECT_EQ(s->row(11), "Pattern not found  (press RETURN)") << s->dump();
        s->type("\r");
        EXPECT_EQ(s->row(0), c.top) << s->dump();
    }
}

// A first screen shorter than the terminal sits at the bottom until the next
// move; highlighting a match paints it on the row the terminal shows it on.
TEST_F(SearchScreen, HighlightsOnAShortFirstScreenGoOnTheRowsItShows) {
    std::string short_file = dir.write("short.txt", "a\nb\nc\n");
    auto s = start({short_file}, 12);
    ASSERT_EQ(s->row(8), "a") << s->dump();
    s->type("/a\r");
    EXPECT_EQ(s->row(11), "Pattern not found  (press RETURN)") << s->dump();
    EXPECT_EQ(s->row(0), "") << s->dump();
    EXPECT_EQ(s->row(8), "a") << s->dump();
    EXPECT_EQ(s->attr_row(8), "s") << s->dump();
    EXPECT_EQ(s->row(9), "b") << s->dump();
    EXPECT_EQ(s->row(10), "c") << s->dump();
    s->type("\r");
    // Hiding the highlights repaints the same row.
    s->type("\x1bu");
    EXPECT_EQ(s->row(8), "a") << s->dump();
    EXPECT_EQ(s->attr_row(8), "") << s->dump();
    int shown = 0;
    for (int r = 0; r < 11; r++)
        shown += s->row(r) == "a";
    EXPECT_EQ(shown, 1) << s->dump();
}

TEST_F(SearchScreen, SearchingAPipe) {
    harness::ScreenOptions o = pager_screen::pager_options({}, "");
    o.input = harness::stdin_bytes(numbered_lines(5000) + "needle\n" + numbered_lines(10, "more"));
    auto s = pager_screen::start_screen(o);
    s->type("/needle\r");
    EXPECT_EQ(s->row(0), "needle") << s->dump();
    EXPECT_EQ(s->attr_row(0), "ssssss");
    s->type("?line 4990$\r");
    EXPECT_EQ(s->row(0), "line 4990") << s->dump();
}

// Matches are collected only as far as a pipe has delivered, so that
// collecting never waits; rows whose bytes arrive later are read for the
// first time as they are shown, and show their matches all the same.
TEST_F(SearchScreen, RowsOfAPipeThatArriveLaterShowTheirMatches) {
    harness::ScreenOptions o = pager_screen::pager_options({}, "");
    o.input = harness::stdin_pipe(numbered_lines(30));
    auto s = pager_screen::start_screen(o);
    s->type("/line\r");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
    s->write_stdin(pager_screen::numbered_range(31, 80));
    s->type(" ");
    EXPECT_EQ(top_line(*s), 25) << s->dump();
    for (int r = 0; r < 23; r++)
        EXPECT_EQ(s->attr_row(r), "ssss") << r << "\n" << s->dump();
}

TEST_F(SearchScreen, AnInterruptStopsASearchThatWaitsForMoreInput) {
    harness::ScreenOptions o = pager_screen::pager_options({}, "");
    o.input = harness::stdin_pipe(numbered_lines(100));
    auto s = pager_screen::start_screen(o);
    EXPECT_EQ(top_line(*s), 1);
    std::string typed = s->raw_output();
    s->type_nowait("/never\r");
    // The search has begun once the cursor went to the lower-left corner
    // after the pattern was echoed.
    ASSERT_TRUE(s->wait_until(
        [&](const Screen &t) {
            std::string raw = t.raw_output().substr(typed.size());
            std::size_t at = raw.find("never");
            return at != std::string::npos && raw.find("\x1b[24;1H", at) != std::string::npos;
        },
        "the search to begin"));
    std::string before = s->raw_output();
    // The search reads on while the pipe stays open; the interrupt key ends it.
    s->type_nowait("\x03");
    ASSERT_TRUE(s->wait_until(
        [&](const Screen &t) {
            std::string raw = t.raw_output().substr(before.size());
            return raw.find('\a') != std::string::npos && t.row(23) == ":";
        },
        "the bell and the prompt after the interrupt"));
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    // The pager goes on: a search for what it holds works.
    s->type("/line 50$\r");
    EXPECT_EQ(top_line(*s), 50) << s->dump();
}

// The pager starts without RE2 and without the shared C++ library (the
// sanitizers' run-times need the latter), and its first search prompt loads
// the filter module of this build tree, while the pattern is typed: the
// files mapped into the process, as /proc shows them, before and after.
TEST_F(SearchScreen, TheFirstSearchLoadsTheFilterModuleOfTheBuildTree) {
    auto s = start({word_file});
    ASSERT_EQ(top_line(*s), 1) << s->dump();
    const std::string maps = "/proc/" + std::to_string(s->pid()) + "/maps";
    std::string before = harness::read_file(maps).value_or("");
    ASSERT_NE(before.find("/zvorn"), std::string::npos) << "no mappings read from " << maps;
    EXPECT_EQ(before.find("zvorn-re2"), std::string::npos) << before;
    EXPECT_EQ(before.find("libre2"), std::string::npos) << before;
#ifndef ZVORN_SANITIZED
    EXPECT_EQ(before.find("libstdc++"), std::string::npos) << before;
#endif
    s->type("/");
    std::string prompted = harness::read_file(maps).value_or("");
    EXPECT_NE(prompted.find(std::string(" ") + FILTER_MODULE + "\n"), std::string::npos)
        << FILTER_MODULE << " is not mapped once the prompt shows:\n"
        << prompted;
    s->type("word\r");
    EXPECT_EQ(top_line(*s), 30) << s->dump();
    std::string after = harness::read_file(maps).value_or("");
    EXPECT_NE(after.find(std::string(" ") + FILTER_MODULE + "\n"), std::string::npos)
        << FILTER_MODULE << " is not mapped:\n"
        << after;
}

} // namespace

// A read of a pipe that an interrupt broke off ends only the command that
// waited: the writer is still there, so the end of the input is not known
// yet, and what it writes later is found, shown and gone to by G.
TEST_F(SearchScreen, AnInterruptedReadLeavesTheEndOfAPipeUnknown) {
    harness::ScreenOptions o = pager_screen::pager_options({}, "", 12, 80);
    o.input = harness::stdin_pipe(numbered_lines(100));
    auto s = pager_screen::start_screen(o);
    ASSERT_EQ(top_line(*s), 1) << s->dump();
    std::string typed = s->raw_output();
    s->type_nowait("/zzz\r");
    // The search waits for the pipe once the cursor went to the lower-left
    // corner after the pattern was echoed.
    ASSERT_TRUE(s->wait_until(
        [&](const Screen &t) {
            std::size_t at = t.raw_output().find("zzz", typed.size());
            return at != std::string::npos &&
                   t.raw_output().find("\x1b[12;1H", at) != std::string::npos;
        },
        "the search to wait for the pipe"));
    s->type_nowait("\x03");
    ASSERT_TRUE(s->wait_until([](const Screen &t) { return t.row(11) == ":"; },
                              "the prompt after the interrupt"));
    ASSERT_TRUE(s->wait_idle());
    s->write_stdin("zzz\n" + pager_screen::numbered_range(101, 200));
    s->type("/zzz\r");
    EXPECT_EQ(s->row(0), "zzz") << s->dump();
    EXPECT_EQ(s->row(1), "line 101") << s->dump();
    // G reads to the end, which comes when the writer closes the pipe.
    s->close_stdin();
    s->type("G");
    EXPECT_EQ(s->row(10), "line 200") << s->dump();
    s->type("=");
    EXPECT_EQ(s->row(11).rfind("line 191/201 ", 0), 0u) << s->dump();
}
