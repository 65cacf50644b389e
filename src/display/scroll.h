// Moving the view: scrolling forward and backward by lines, jumping to a
// file position, a line number, a percentage or the end, and repainting.
// Keeps the screen position table in step with what the terminal shows and
// counts how often a forward move ended at the end of the input.
#pragma once

#include "base/types.h"

// How many times in a row a forward move ended with the end of the input
// on the screen; reset by backward scrolls, repainting jumps and follow mode.
extern int end_reached_count;

// The terminal row that shows the table's text row: while a repaint is owed
// the short first screen's rows sit lower, at the bottom of the terminal.
// May be below the last text row for a row the terminal does not show.
int terminal_row(int row);

// Flags of the moves, ORed together.
constexpr int MOVE_PLAIN = 0;
// Show rows past the end (or the beginning) instead of stopping there.
constexpr int MOVE_FORCE = 0x1;
// With n >= term_rows, paint the screen once at the end instead of line by
// line.
constexpr int MOVE_ONLY_LAST = 0x2;

// Shows n lines starting at pos (for a plain scroll, the position after the
// last line on the screen), as the MOVE_ flags say; blank_rows: past-the-end
// rows shown before pos, which is then the first line still held (the
// beginning of the input, or of what a pipe's buffers keep).
void scroll_forward(int n, FilePos pos, int flags, int blank_rows);

// Shows n lines above pos (normally the top row's position), each inserted
// at the top.
void scroll_backward(int n, FilePos pos, int flags);

// The forward command: starts after the last line shown and handles the
// end of the input (option -e, follow mode, the boundary signal).
void move_forward(int n, int flags);

// The backward command: starts above the top row.
void move_backward(int n, int flags);

// Shows the line that begins at pos on the 1-based screen line (negative
// lines count from the bottom).
void jump_to_position(FilePos pos, int screen_line);

// Shows the current file at initial_anchor, the place where a newly opened
// file is shown (its first line when the anchor is unknown, its end when the
// file has become shorter than that place); for a blank screen.
void show_initial_anchor();

// Like jump_to_position, but pos may be any byte: the line holding it is shown.
void jump_to_offset(FilePos pos, int screen_line);

// Shows the last line of the input on the last text row.
void jump_to_end();

// Like jump_to_end, but an input still arriving through a pipe is shown up
// to the last of what has arrived, without waiting for its end.
void jump_to_ready_end();

// Shows line n on the row of option -j.
void jump_to_line_number(int n);

// Shows the line holding byte length * p / 100 on the row of option -j.
void jump_to_percent(int p);

// Before the first screen of the input is painted: when the whole input
// fits on the text rows of one screen, writes its rows at the cursor as they
// would be shown, one after another as a program's output, and returns true.
// Otherwise (more rows, or an interrupt while a pipe was awaited) writes
// nothing and returns false. On a pipe it waits until a row more than the
// screen holds has arrived, or the pipe has ended.
bool print_input_if_it_fits();

// Paints the whole screen again, keeping the first known row where it is.
void repaint_screen();

// Tells that an option which cuts file lines into rows changed (chopping,
// tab stops, backspaces, control characters, colour sequences, the number
// column): the rows on the screen no longer begin where the new ones do, so
// the next repaint begins at the row of the new cut that holds the top row's
// first byte (when chopping, the file line's start).
void rows_cut_anew();

// Paints the whole screen again from the first known row, each row cleared
// before it is painted, whatever option -c says.
void repaint_screen_cleared();

// Shifts the view of chopped lines sideways so that columns of each file
// line lie left of the screen (clamped to 0 .. HORIZONTAL_SHIFT_LIMIT), and
// repaints every row: 0 done, 1 when the view is there already (the
// boundary signal is given).
int shift_view(int columns);

// Lines of the screen-forward and screen-backward commands: option -z when
// above 0, otherwise term_rows plus option -z.
int scroll_window_lines();
