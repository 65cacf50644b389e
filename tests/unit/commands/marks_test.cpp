// Marks without a screen: which symbols give which places, the messages of
// the failures, a mark set on a blank screen, the previous-position mark,
// and marks of a file entry the list removed.
#include "commands/marks.h"

#include "display/positions.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "terminal/output.h"

#include "unit/line_input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int ROWS = 6;
const std::string CONTENT = "one\ntwo\nthree\nfour\nfive\nsix\nseven\n";

// The table shows rows starting at the given positions from the top.
void show_rows(std::initializer_list<FilePos> from_top) {
    forget_positions();
    for (FilePos p : from_top)
        push_position_bottom(p);
    for (int i = static_cast<int>(from_top.size()); i < ROWS; i++)
        push_position_bottom(NO_POS);
}

class Marks : public ::testing::Test {
  protected:
    void SetUp() override {
        term_rows = ROWS;
        size_position_table();
        forget_positions();
        output_started = 0;
        set_plain_messages(true);
        marks_init();
        input = std::make_unique<line_input::TempInput>(CONTENT);
    }
    void TearDown() override {
        input.reset();
        forget_positions();
    }
    // The position mark_position gives and the message it wrote ("" for none).
    std::pair<FilePos, std::string> position_of(int letter) {
        testing::internal::CaptureStderr();
        FilePos p = mark_position(letter);
        std::string err = testing::internal::GetCapturedStderr();
        if (!err.empty() && err.back() == '\n')
            err.pop_back();
        return {p, err};
    }
    std::string message_of_set(int letter) {
        testing::internal::CaptureStderr();
        mark_set(letter);
        std::string err = testing::internal::GetCapturedStderr();
        if (!err.empty() && err.back() == '\n')
            err.pop_back();
        return err;
    }
    std::unique_ptr<line_input::TempInput> input;
};

TEST_F(Marks, LettersAndSymbols) {
    show_rows({8, 12, 18});
    EXPECT_EQ(message_of_set('a'), "");
    show_rows({4, 8});
    EXPECT_EQ(message_of_set('Z'), "");
    ASSERT_EQ(cache_seek(12), 0);

    struct Case {
        int letter;
        FilePos pos;
        const char *message;
    };
    const Case cases[] = {
        {'a', 8, ""},
        {'Z', 4, ""},
        {'A', NO_POS, "Mark not set"}, // "a" and "A" are distinct
        {'z', NO_POS, "Mark not set"},
        {'.', 4, ""}, // the top row shown, wherever the cache stands
        {'^', 0, ""},
        {'$', static_cast<FilePos>(CONTENT.size()), ""},
        {'\'', NO_POS, "Mark not set"}, // never set: nothing to pipe from
        {'1', NO_POS, "Invalid mark letter"},
        {'[', NO_POS, "Invalid mark letter"},
        {'`', NO_POS, "Invalid mark letter"},
        {0, NO_POS, "Invalid mark letter"},
        {0xe1, NO_POS, "Invalid mark letter"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letter);
        auto [pos, message] = position_of(c.letter);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(message_of_set('\''), "Invalid mark letter");
    EXPECT_EQ(message_of_set('.'), "Invalid mark letter");

    // The scratch symbols and "'" are never rejected; unset letters are.
    testing::internal::CaptureStderr();
    EXPECT_EQ(mark_letter_rejected('\''), 0);
    EXPECT_EQ(mark_letter_rejected('^'), 0);
    EXPECT_EQ(mark_letter_rejected('a'), 0);
    EXPECT_EQ(mark_letter_rejected('b'), 1);
    EXPECT_EQ(mark_letter_rejected('#'), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Mark not set\nInvalid mark letter\n");
}

TEST_F(Marks, TheAnchorKeepsTheScreenLine) {
    show_rows({NO_POS, NO_POS, 14});
    mark_set('q');
    const Mark *m = mark_lookup('q');
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->file, current_file);
    EXPECT_EQ(m->anchor.pos, 14);
    EXPECT_EQ(m->anchor.line, 3);
    ASSERT_EQ(mark_lookup('$'), mark_lookup('^')); // one scratch record
    EXPECT_EQ(mark_lookup('$')->anchor.line, ROWS - 1);
    EXPECT_EQ(mark_lookup('^')->anchor.line, 0);
}

TEST_F(Marks, BlankScreenLeavesTheLetterNotSet) {
    show_rows({8});
    mark_set('m');
    ASSERT_EQ(position_of('m').first, 8);
    show_rows({});
    mark_set('m');
    EXPECT_EQ(position_of('m'), std::make_pair(NO_POS, std::string("Mark not set")));
}

TEST_F(Marks, PreviousPositionFollowsTheLeftPlace) {
    show_rows({18, 24});
    note_place_left(); // what the display calls before it paints elsewhere
    EXPECT_EQ(position_of('\'').first, 18);
    show_rows({});
    mark_remember_last(); // a blank screen changes nothing
    EXPECT_EQ(position_of('\'').first, 18);
    show_rows({4});
    mark_remember_last();
    EXPECT_EQ(position_of('\'').first, 4);
}

TEST_F(Marks, OtherFilesAndRemovedEntries) {
    show_rows({8});
    mark_set('a');
    mark_remember_last();
    FileEntry *mine = current_file;
    FileEntry *other = file_list_find_or_add("other", nullptr);
    current_file = other;
    EXPECT_EQ(position_of('a'), std::make_pair(NO_POS, std::string("Mark not in current file")));
    EXPECT_EQ(position_of('\''), std::make_pair(NO_POS, std::string("Mark not in current file")));
    mark_set('b'); // the screen still shows row 8, now taken as "other"'s
    current_file = mine;

    file_list_remove(other);
    EXPECT_EQ(position_of('b'), std::make_pair(NO_POS, std::string("Mark not set")));
    EXPECT_EQ(position_of('a').first, 8); // marks of other entries stay

    // "'" in a removed entry counts as never set.
    FileEntry *gone = file_list_find_or_add("gone", nullptr);
    current_file = gone;
    mark_remember_last();
    current_file = mine;
    file_list_remove(gone);
    const Mark *last = mark_lookup('\'');
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->file, nullptr);
    EXPECT_EQ(last->anchor.pos, NO_POS);
}

} // namespace
