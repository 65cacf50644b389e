// Forming one screen line: bytes offered one at a time become the bytes and
// attributes painted on one row (line numbers, tabs, overstrike, printable
// forms, double-byte pairs, cookie columns). The raw line readers are in
// input/raw_lines.h.
#pragma once

#include "base/types.h"

constexpr int LINE_BUF_SIZE = 1024;
constexpr int LINE_STORE_LIMIT = LINE_BUF_SIZE - 2; // room for the newline and the NUL

// Empties the line and its flags; with option -N puts the line number of pos
// in front. The input cache may be moved (line counting).
void start_formed_line(FilePos pos);

// Offers byte c (0..255) found at pos. 0: taken (stored, held back, or
// waiting for its partner); 1: refused, the row is full. After a refusal the
// next row begins at next_row_position(), which may lie before pos.
int offer_byte(int c, FilePos pos);

// Where the next screen row begins after the last refusal of offer_byte: the
// refused byte, or an earlier byte that was taken but could not be shown on
// this row (a held-back carriage return, the lead byte of a double-byte
// pair). NO_POS when nothing was refused since start_formed_line.
FilePos next_row_position();

// Where a formed row ends: at the end of its file line, where the line goes
// on in the next row, or at the right edge of a chopped line whose rest is
// not shown (the row gets the right marker).
enum class RowEnd { line_continues, line_complete, line_chopped };

// Finishes the line: RowEnd::line_complete when the file line ended here,
// line_continues when it goes on in the next screen row. A carriage return
// still held back is dropped (complete) or formed (continues); bytes still
// waiting for the rest of a unit (a lead byte without its partner, a UTF-8
// sequence or colour sequence cut short) are shown as they are. Returns 1
// when such a byte did not fit: the row then ends before it and the next row
// begins at next_row_position(); else 0.
int end_formed_line(RowEnd row_end);

// The sideways view of chopped lines (option -S): the columns of each file
// line, after the line-number column, that lie left of the screen. A row
// with text passed over shows the left marker in its first column, a
// chopped row the right marker in its last; both are in standout. Lines
// that are folded are never shifted.
constexpr int HORIZONTAL_SHIFT_LIMIT = 1 << 24;
void set_horizontal_shift(int columns);
int horizontal_shift();

// Measuring where a byte of a file line lies: start_measuring_line begins
// the line at pos as start_formed_line does, with every column passed over
// so that no byte is ever refused; formed_line_column gives the column of
// the file line (0 the first after the line-number column) at which the
// next byte offered would begin.
void start_measuring_line(FilePos pos);
long long formed_line_column();

// The columns of the line-number column of the line last started (option
// -N), 0 without one.
int line_number_columns();

// The line lies past the end of the input and is shown as "~" or nothing.
void mark_past_eof();

// The byte at index i of the finished line (0 at its end) and its attribute.
int formed_char_at(int i, int *attr_out);

// The finished line as a row for the painter (put_formed_line): what
// formed_char_at gives for each index, up to the first 0. Valid until the
// next start_formed_line.
FormedRow formed_row();

// 1 for a plain byte: an ordinary 7-bit byte of one column that is formed
// on its own (no tab, backspace or carriage return, no control byte, no ESC
// that may begin a colour sequence under -R).
int is_plain_byte(int c);

// The number of bytes a screen row holds when they and the byte after them
// are plain: such a row is exactly that long, as offer_byte forms it, so
// rows of plain text can be measured without forming them. 0 when they
// cannot be measured so (a line-number column in front, control bytes sent
// as they are, or attribute switches that take columns).
int plain_row_bytes();

// The screen columns the line under construction takes so far.
int formed_line_columns();
