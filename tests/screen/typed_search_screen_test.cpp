// Screen tests of the search that follows its pattern as it is typed (option
// -A, --incsearch): each edit shows the first line from the search's start
// with its match highlighted, a pattern that does not compile yet or finds
// nothing shows the view the search started from, ESC, the interrupt key and
// erasing past the start give the search up there with the previous pattern
// back, and RETURN finishes as a plain search does.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

class TypedSearchScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string file;

    void SetUp() override { file = dir.write("long.txt", numbered_lines(200)); }

    std::unique_ptr<Screen> start(const std::vector<std::string> &args) {
        return pager_screen::start_pager(args, dir.path());
    }

    // A lone ESC is told apart by the key that does not follow it: the
    // pager waits a moment, so the test waits for what comes after.
    static void type_lone_esc(Screen &s, int top) {
        s.type("\x1b");
        EXPECT_TRUE(s.wait_until([top](const Screen &x) { return top_line(x) == top; },
                                 "the view of the search's start"))
            << s.dump();
        EXPECT_TRUE(s.wait_until([](const Screen &x) { return x.row(23) == ":"; }, "the prompt"))
            << s.dump();
    }
};

TEST_F(TypedSearchScreen, EachEditMovesTheViewAndMarksTheMatch) {
    auto s = start({"--incsearch", file});
    struct Step {
        const char *keys;
        int top;
        const char *bottom;
    } steps[] = {
        {"/line 5", 5, "/line 5"},   {"0", 50, "/line 50"},
        {"x", 1, "/line 50x"},    // nothing found: the view it started from
        {"\x7f", 50, "/line 50"}, // erased again
        {"[", 1, "/line 50["},    // not a pattern yet: the same
        {"\x7f\x7f", 5, "/line 5"},  {"\x7f\x7f\x7f\x7f\x7f\x7f", 1, "/"}, // empty: the start again
        {"line 19", 19, "/line 19"},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(::testing::PrintToString(std::string(st.keys)));
        s->type(st.keys);
        EXPECT_EQ(top_line(*s), st.top) << s->dump();
        EXPECT_EQ(s->row(23), st.bottom) << s->dump();
        // The cursor stays at the end of the pattern.
        EXPECT_EQ(s->cursor().row, 23);
        EXPECT_EQ(s->cursor().col, static_cast<int>(std::string(st.bottom).size()));
    }
    // The match on the top row is highlighted, and no message was shown.
    EXPECT_EQ(s->attr_row(0), "sssssss") << s->dump();
    EXPECT_EQ(s->bell_count(), 0);
    // RETURN finishes the search where it is shown: no move, no bell.
    s->type("\r");
    EXPECT_EQ(top_line(*s), 19) << s->dump();
    EXPECT_EQ(s->row(23), ":") << s->dump();
    EXPECT_EQ(s->bell_count(), 0);
    s->type("n");
    EXPECT_EQ(top_line(*s), 190) << s->dump();
}

// Given up by ESC, the interrupt key or erasing past the start: the view
// the search started from, and the previous pattern as it was.
TEST_F(TypedSearchScreen, GivingUpReturnsToTheStart) {
    auto s = start({"-A", file});
    s->type("/line 7\r");
    ASSERT_EQ(top_line(*s), 7) << s->dump();

    s->type("/line 9");
    EXPECT_EQ(top_line(*s), 9) << s->dump();
    type_lone_esc(*s, 7);
    EXPECT_EQ(s->attr_row(0), "ssssss") << s->dump(); // line 7's match again

    s->type("/line 12");
    EXPECT_EQ(top_line(*s), 12) << s->dump();
    s->signal(SIGINT);
    EXPECT_TRUE(s->wait_until([](const Screen &x) { return top_line(x) == 7; }, "the start"))
        << s->dump();

    s->type("/l");
    EXPECT_EQ(top_line(*s), 8) << s->dump();
    s->type("\x7f\x7f");
    EXPECT_EQ(top_line(*s), 7) << s->dump();
    EXPECT_EQ(s->row(23), ":") << s->dump();

    // The previous pattern is still "line 7".
    s->type("n");
    EXPECT_EQ(top_line(*s), 70) << s->dump();
    // An ESC that begins a key's sequence edits the line as before.
    s->type("/line 3\x1bh");
    EXPECT_EQ(s->row(23), "/line 3") << s->dump();
    EXPECT_EQ(s->cursor().col, 6) << s->dump();
    type_lone_esc(*s, 70);
}

// A count still finds the N-th line when RETURN is typed; a search that
// finds nothing from its start says so as before.
TEST_F(TypedSearchScreen, ReturnFinishesAsAPlainSearch) {
    auto s = start({"-A", file});
    s->type("2/line 1");
    EXPECT_EQ(top_line(*s), 10) << s->dump();
    s->type("\r");
    EXPECT_EQ(top_line(*s), 11) << s->dump();
    s->type("/nothing like it");
    EXPECT_EQ(top_line(*s), 11) << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
    s->type("\r");
    // RETURN on an empty pattern searches for the previous one.
    s->type("g?");
    s->type("\r");
    EXPECT_EQ(s->row(23), "Pattern not found  (press RETURN)") << s->dump();
}

// Off by default, and changed while running.
TEST_F(TypedSearchScreen, OnlyWithTheOption) {
    auto s = start({file});
    s->type("/line 5");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    s->type("\x15\x15"); // the kill key gives the search up
    s->type("-A");
    EXPECT_EQ(s->row(23), "Search as the pattern is typed  (press RETURN)") << s->dump();
    s->type("\r/line 5");
    EXPECT_EQ(top_line(*s), 5) << s->dump();
}

} // namespace
