// Screen tests of the prompt line: the short, medium and long prompts, the
// templates of option -P (also changed at run time), "%t", the cut that keeps
// the end of a long prompt, the default prompt when nothing is produced, and
// a file name in the double-byte character set.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;

namespace {

// Bytes before line n of numbered_lines (its position in the file).
long offset_of_line(int n) {
    return static_cast<long>(numbered_lines(n - 1).size());
}

class PromptScreen : public ::testing::Test {
  protected:
    TempDir dir;
    const long length = offset_of_line(201); // of long.txt

    void SetUp() override {
        dir.write("long.txt", numbered_lines(200));
        dir.write("a", "a\n");
        dir.write("b", "b\n");
        dir.write("c", "c\n");
    }

    std::unique_ptr<Screen> start(std::vector<std::string> args, int rows = 24, int cols = 80) {
        return pager_screen::start_pager(args, dir.path(), rows, cols);
    }

    std::string percent(long pos) const { return std::to_string(pos * 100 / length) + "%"; }
};

// The three built-in prompts on a long file, at the first prompt and after
// moves; the prompt is in standout, the default ":" is not.
TEST_F(PromptScreen, ShortMediumAndLongPrompts) {
    struct Step {
        const char *keys;
        std::string expect;
    };
    {
        auto s = start({"long.txt"});
        EXPECT_EQ(s->row(23), "long.txt") << s->dump();
        EXPECT_EQ(s->attr_row(23), "ssssssss");
        s->type("j");
        EXPECT_EQ(s->row(23), ":") << s->dump();
        EXPECT_EQ(s->attr_row(23), "");
        s->type("G");
        EXPECT_EQ(s->row(23), "(END)") << s->dump();
        EXPECT_EQ(s->attr_row(23), "sssss");
    }
    {
        // Medium: the percentage of the position after the last row.
        auto s = start({"-m", "long.txt"});
        EXPECT_EQ(s->row(23), "long.txt " + percent(offset_of_line(24))) << s->dump();
        s->type("j");
        EXPECT_EQ(s->row(23), percent(offset_of_line(25))) << s->dump();
        s->type("G");
        EXPECT_EQ(s->row(23), "(END)") << s->dump();
    }
    {
        // Long: always the name, and the line numbers.
        auto s = start({"-M", "long.txt"});
        EXPECT_EQ(s->row(23), "long.txt line 1/200 " + percent(offset_of_line(24))) << s->dump();
        s->type("30j");
        EXPECT_EQ(s->row(23), "long.txt line 31/200 " + percent(offset_of_line(54))) << s->dump();
        s->type("G");
        EXPECT_EQ(s->row(23), "long.txt line 178/200 (END)") << s->dump();
        // Line numbers off: byte offsets instead.
        s->type("-n");
        s->type("\rg");
        EXPECT_EQ(s->row(23), "long.txt byte " + std::to_string(offset_of_line(24)) + "/" +
                                  std::to_string(length) + " " + percent(offset_of_line(24)))
            << s->dump();
    }
}

// Several files: the place in the list on the first prompt for a file, and
// at its end the next file's name.
TEST_F(PromptScreen, FileListInThePrompt) {
    auto s = start({"a", "b", "c"});
    EXPECT_EQ(s->row(23), "a (file 1 of 3) (END) - Next: b") << s->dump();
    s->type(":n");
    EXPECT_EQ(s->row(23), "b (file 2 of 3) (END) - Next: c") << s->dump();
    s->type("r");
    EXPECT_EQ(s->row(23), "(END) - Next: c") << s->dump();
    s->type(":n");
    EXPECT_EQ(s->row(23), "c (file 3 of 3) (END)") << s->dump();
    auto m = start({"-M", "a", "b", "c"});
    EXPECT_EQ(m->row(23), "a (file 1 of 3) line 1/1 (END) - Next: b") << m->dump();
    m->type("r");
    EXPECT_EQ(m->row(23), "a line 1/1 (END) - Next: b") << m->dump();
}

// Standard input has no name to show.
TEST_F(PromptScreen, StandardInputShowsNoName) {
    for (const char *option : {"-M", "-m"}) {
        SCOPED_TRACE(option);
        ScreenOptions o;
        o.argv = {ZVORN_BIN, option};
        o.input = harness::stdin_bytes(numbered_lines(200));
        o.cwd = dir.path();
        Screen s(o);
        ASSERT_TRUE(s.wait_idle());
        EXPECT_EQ(s.row(23).find('-'), std::string::npos) << s.dump();
        EXPECT_NE(s.row(23), "") << s.dump();
        if (std::string(option) == "-M") {
            EXPECT_EQ(s.row(23).rfind("line 1", 0), 0u) << s.dump();
        }
    }
}

// Templates of option -P: the first letter chooses the template, "%t" takes
// the blanks off the end, "?a" tests whether anything was produced.
TEST_F(PromptScreen, TemplatesOfOptionP) {
    struct Case {
        std::vector<std::string> args;
        std::string expect;
        std::string attrs;
    };
    const std::vector<Case> cases = {
        {{"-m", "-PmPage %pb\\%"}, "Page " + percent(offset_of_line(23)), ""},
        {{"-PMlong %lt"}, "long.txt", ""}, // not chosen: the short prompt shows
        {{"-M", "-PMlong %lt"}, "long 1", "ssssss"},
        {{"-Pabc   %t"}, "abc", "sss"},
        {{"-Pabc   "}, "abc", "ssssss"},
        {{"-P?aX:Y."}, "Y", "s"},
        {{"-PZ?aX:Y."}, "ZX", "ss"},
        {{"-P%i/%m %x %E"}, "1/1 ? vi", "ssssssss"},
        {{"-P?x."}, ":", ""},  // nothing produced: the default prompt
        {{"-P", ""}, ":", ""}, // an empty template: the same
        {{"-Pline %lb of %L, top at byte %bt, bottom %bb"},
         "line 23 of 200, top at byte 0, bottom " + std::to_string(offset_of_line(23)),
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back() + " (" + std::to_string(c.args.size()) + " arguments)");
        std::vector<std::string> args = c.args;
        args.push_back("long.txt");
        auto s = start(args);
        EXPECT_EQ(s->row(23), c.expect) << s->dump();
        if (!c.attrs.empty()) {
            EXPECT_EQ(s->attr_row(23), c.attrs) << s->dump();
        }
    }
}

// A prompt longer than its room keeps its end.
TEST_F(PromptScreen, LongPromptKeepsItsEnd) {
    std::string text;
    for (int i = 0; i < 10; i++)
        text += "0123456789";
    text += "(END)";
    for (int cols : {80, 30}) {
        SCOPED_TRACE(cols);
        auto s = start({"-P" + text, "long.txt"}, 24, cols);
        EXPECT_EQ(s->row(23), text.substr(text.size() - static_cast<size_t>(cols - 2)))
            << s->dump();
    }
}

// The status template of -P=, and the status text when the template
// produces nothing; "_P" shows the prompt template in use.
TEST_F(PromptScreen, StatusTemplateAndTheTemplateShown) {
    {
        auto s = start({"-P=at %lt of %L", "long.txt"});
        s->type("=");
        EXPECT_EQ(s->row(23), "at 1 of 200  (press RETURN)") << s->dump();
        s->type("\r_P");
        EXPECT_EQ(s->row(23),
                  "?n?f%f .?m(file %i of %m) ..?e(END) ?x- Next\\: %x..%t  (press RETURN)")
            << s->dump();
    }
    {
        auto s = start({"-P=?x.", "long.txt"});
        s->type("=");
        EXPECT_EQ(s->row(23), "  (press RETURN)") << s->dump();
        s->type("\r");
        EXPECT_EQ(s->row(0), "line 1") << s->dump();
    }
}

// The "-P" command at run time: the value prompt, then the new template.
TEST_F(PromptScreen, PromptChangedAtRunTime) {
    auto s = start({"long.txt"});
    s->type("-P");
    EXPECT_EQ(s->row(23), "prompt:") << s->dump();
    s->type("top %lt\r");
    EXPECT_EQ(s->row(23), "top 1") << s->dump();
    s->type("5j");
    EXPECT_EQ(s->row(23), "top 6") << s->dump();
    s->type("-PM%f!\r-M");
    EXPECT_EQ(s->row(23), "Long prompt  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(23), "long.txt!") << s->dump();
    s->type("_P");
    EXPECT_EQ(s->row(23), "%f!  (press RETURN)") << s->dump();
}

// A name in the double-byte set reaches the prompt and the status line with
// its pairs intact.
TEST_F(PromptScreen, DoubleByteFileName) {
    const std::string name = "\xd6\xd0\xce\xc4.txt";
    dir.write(name, numbered_lines(200));
    auto s = start({name});
    EXPECT_EQ(s->row(23), name) << s->dump();
    s->type("=");
    EXPECT_EQ(s->row(23).rfind(name + " line 1/200 ", 0), 0u) << s->dump();
}

} // namespace
