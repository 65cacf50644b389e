// The screen position table: selectors, shifting, growing with the screen,
// looking positions up and turning screen lines into rows.
#include "display/positions.h"
#include "terminal/tty.h"

#include <gtest/gtest.h>

namespace {

// A screen of rows rows whose table holds the given positions from the top.
void fill_screen(int rows, std::initializer_list<FilePos> from_top) {
    term_rows = rows;
    size_position_table();
    forget_positions();
    // Pushing at the bottom shifts everything up, so push top row first and
    // then pad with empty rows until the first value reaches slot 0.
    for (FilePos p : from_top)
        push_position_bottom(p);
    for (int i = static_cast<int>(from_top.size()); i < rows; i++)
        push_position_bottom(NO_POS);
}

TEST(Positions, SelectorsOnA24RowScreen) {
    fill_screen(24, {});
    for (int r = 23; r >= 0; r--)
        push_position_top(100 * r);
    EXPECT_EQ(row_position(SLOT_FIRST_ROW), 0);
    EXPECT_EQ(row_position(SLOT_MID_ROW), 1100);
    EXPECT_EQ(row_position(SLOT_LAST_ROW), 2200);
    EXPECT_EQ(row_position(SLOT_AFTER_LAST_ROW), 2300);
    EXPECT_EQ(row_position(5), 500);
    EXPECT_EQ(row_position(24), NO_POS);
    EXPECT_EQ(row_position(-4), NO_POS);
}

TEST(Positions, PushingShiftsTheRows) {
    fill_screen(5, {10, 20, 30, 40, 50});
    push_position_bottom(60);
    EXPECT_EQ(row_position(0), 20);
    EXPECT_EQ(row_position(SLOT_AFTER_LAST_ROW), 60);
    push_position_top(5);
    push_position_top(1);
    EXPECT_EQ(row_position(0), 1);
    EXPECT_EQ(row_position(1), 5);
    EXPECT_EQ(row_position(2), 20);
    EXPECT_EQ(row_position(4), 40);
    EXPECT_FALSE(screen_is_blank());
    forget_positions();
    EXPECT_TRUE(screen_is_blank());
}

TEST(Positions, TargetRowOnA24RowScreen) {
    term_rows = 24;
    size_position_table();
    struct Case {
        int line, row;
    } cases[] = {{1, 0},   {0, 0},   {-1, 22}, {12, 11}, {30, 22},
                 {-24, 0}, {23, 22}, {24, 22}, {2, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(target_row(c.line), c.row) << c.line;
}

TEST(Positions, GrowingKeepsTheFirstKnownRow) {
    fill_screen(24, {500, 600, 700});
    term_rows = 40;
    size_position_table();
    EXPECT_EQ(row_position(0), 500);
    for (int r = 1; r < 40; r++)
        EXPECT_EQ(row_position(r), NO_POS) << r;

    // A first known row further down stays on its row.
    forget_positions();
    push_position_top(900);
    push_position_top(NO_POS);
    push_position_top(NO_POS);
    term_rows = 60;
    size_position_table();
    EXPECT_EQ(row_position(2), 900);
    EXPECT_TRUE(rows_are_blank(0, 1));
    EXPECT_TRUE(rows_are_blank(3, 59));

    // Shrinking keeps the table; only term_rows slots are consulted.
    term_rows = 10;
    size_position_table();
    EXPECT_EQ(row_position(2), 900);
    EXPECT_EQ(row_position(SLOT_AFTER_LAST_ROW), NO_POS);
    EXPECT_EQ(row_position(10), NO_POS);
}

TEST(Positions, RowHolding) {
    // Three empty rows above, then lines at 0, 10, 20 and 30.
    fill_screen(8, {NO_POS, NO_POS, NO_POS, 0, 10, 20, 30, NO_POS});
    struct Case {
        FilePos pos;
        int row;
    } cases[] = {{0, 3}, {9, 3}, {10, 4}, {25, 5}, {30, -1}, {1000, -1}, {-5, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(row_holding(c.pos), c.row) << c.pos;

    fill_screen(6, {100, 200, 300, 400, 500, 600});
    EXPECT_EQ(row_holding(99), -1);
    EXPECT_EQ(row_holding(100), 0);
    EXPECT_EQ(row_holding(599), 4);
    EXPECT_EQ(row_holding(600), -1);
}

TEST(Positions, AnchorAndBlankRows) {
    fill_screen(10, {NO_POS, NO_POS, NO_POS, 0, 40, 80});
    ScreenAnchor anchor;
    anchor.line = 99;
    current_anchor(&anchor);
    EXPECT_EQ(anchor.pos, 0);
    EXPECT_EQ(anchor.line, 4);
    EXPECT_TRUE(rows_are_blank(0, 2));
    EXPECT_FALSE(rows_are_blank(0, 3));
    EXPECT_TRUE(rows_are_blank(6, 9));
    EXPECT_TRUE(rows_are_blank(5, 4));

    forget_positions();
    anchor.line = 7;
    current_anchor(&anchor);
    EXPECT_EQ(anchor.pos, NO_POS);
    EXPECT_EQ(anchor.line, 7);
}

} // namespace
