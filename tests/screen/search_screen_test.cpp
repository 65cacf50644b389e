// Screen tests of searching: the real pager in a pseudo-terminal, patterns
// typed at the "/" and "?" prompts, the found line on the row of -j, the
// matches in standout, repeated and reversed searches, the modifiers, and
// searches across files.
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
}

} // namespace
