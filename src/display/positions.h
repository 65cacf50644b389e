// The screen position table: for every screen row the file position of the
// first byte of the line shown there (NO_POS for a row showing nothing); the
// prompt row's slot holds the position after the last line shown.
#pragma once

#include "base/events.h"
#include "base/types.h"

// Makes room for term_rows slots. Keeps the first known position at its row
// when the table grows. Every other function of the table calls it first,
// so a new screen size needs no call from outside.
void size_position_table();

// The position of a row (0 .. term_rows-1) or of a SLOT_ selector; NO_POS
// for a row outside the table.
FilePos row_position(int slot);

// Moves every slot up one row and puts pos into the prompt-row slot.
void push_position_bottom(FilePos pos);

// Moves every slot down one row and puts pos into the top slot.
void push_position_top(FilePos pos);

// Empties every slot.
void forget_positions();

// The text row (0 .. term_rows-2) whose line contains pos, or -1.
int row_holding(FilePos pos);

// True when every slot is empty (also for a screen of no rows).
bool screen_is_blank();

// True when every slot from first to last inclusive is empty, or last < first.
bool rows_are_blank(int first, int last);

// The first non-empty slot from the top and its 1-based line; with every
// slot empty the position becomes NO_POS and the line is left as it was.
void current_anchor(ScreenAnchor *anchor_ref);

// A 1-based screen line (negative counts from the bottom) as a 0-based text
// row between 0 and term_rows-2.
int target_row(int screen_line);

// Emits Event::place_left while the table still holds the place being left:
// the view is about to leave what the screen shows (a change of file, or a
// jump that paints the screen afresh at another place).
void note_place_left();

// The handler of Event::file_leaving: keeps in the file's entry (the
// subject) the place the screen shows, and notes the place as left.
void positions_leave_file(const EventArgs &args);

// The handler of Event::file_opened: forgets the rows of the last file.
void positions_file_opened(const EventArgs &args);

// Row selectors of the screen position table.
constexpr int SLOT_FIRST_ROW = 0;
constexpr int SLOT_LAST_ROW = -1;
constexpr int SLOT_AFTER_LAST_ROW = -2;
constexpr int SLOT_MID_ROW = -3;

// The position that stands for a screen row (a row number or a SLOT_
// selector): a row given by number that is empty falls back to the rows
// below it down to the prompt-row slot; when nothing is found the input
// length (NO_POS when unknown).
FilePos row_position_or_length(int row);

// The line number shown for a screen row: line_number_at of the row's
// position (as row_position_or_length finds it), less 1 when that position
// is the input length; 0 when no number could be found.
int row_line_number(int row);
