// The screen position table: one file position per screen row, the only
// memory of what the screen shows. Scrolling fills it as it paints; the
// prompt, search, marks and file switching read it. Grows to term_rows
// whenever it is used after the screen grew; never shrunk.
#include "display/positions.h"

#include "base/events.h"
#include "base/util.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "search/line_numbers.h"
#include "terminal/tty.h"

#include <cstdlib>

namespace {

FilePos *line_positions = nullptr;
int line_positions_room = 0;

// Slots in use: term_rows. The table grows to the screen size the terminal
// module last measured the first time it is used after the measure, so the
// terminal never has to call up into the display layer.
int rows_in_use() {
    if (line_positions_room < term_rows)
        size_position_table();
    if (term_rows <= 0 || line_positions == nullptr)
        return 0;
    return term_rows < line_positions_room ? term_rows : line_positions_room;
}

// The slot index a row number or selector stands for, or -1.
int slot_index(int slot) {
    int rows = rows_in_use();
    switch (slot) {
    case SLOT_LAST_ROW:
        slot = rows - 2;
        break;
    case SLOT_AFTER_LAST_ROW:
        slot = rows - 1;
        break;
    case SLOT_MID_ROW:
        slot = (rows - 1) / 2;
        break;
    default:
        break;
    }
    return (slot >= 0 && slot < rows) ? slot : -1;
}

} // namespace

// Grows the table to term_rows slots, keeping the first known row in place.
void size_position_table() {
    if (line_positions_room >= term_rows)
        return;
    FilePos kept = NO_POS;
    int kept_row = 0;
    for (int r = 0; r < line_positions_room; r++) {
        if (line_positions[r] != NO_POS) {
            kept = line_positions[r];
            kept_row = r;
            break;
        }
    }
    std::free(line_positions);
    line_positions = static_cast<FilePos *>(xcalloc(term_rows, sizeof(FilePos)));
    line_positions_room = term_rows;
    for (int r = 0; r < line_positions_room; r++)
        line_positions[r] = NO_POS;
    line_positions[kept_row] = kept;
}

FilePos row_position(int slot) {
    int r = slot_index(slot);
    return r < 0 ? NO_POS : line_positions[r];
}

void push_position_bottom(FilePos pos) {
    int rows = rows_in_use();
    if (rows == 0)
        return;
    for (int r = 0; r + 1 < rows; r++)
        line_positions[r] = line_positions[r + 1];
    line_positions[rows - 1] = pos;
}

void push_position_top(FilePos pos) {
    int rows = rows_in_use();
    if (rows == 0)
        return;
    for (int r = rows - 1; r > 0; r--)
        line_positions[r] = line_positions[r - 1];
    line_positions[0] = pos;
}

void forget_positions() {
    for (int r = 0; r < line_positions_room; r++)
        line_positions[r] = NO_POS;
}

// Positions increase down the screen, so the first filled row past pos
// ends the search.
int row_holding(FilePos pos) {
    int rows = rows_in_use();
    for (int r = 0; r + 1 < rows; r++) {
        FilePos here = line_positions[r];
        if (here == NO_POS)
            continue;
        if (here > pos)
            return -1;
        FilePos below = line_positions[r + 1];
        if (below != NO_POS && below > pos)
            return r;
    }
    return -1;
}

bool screen_is_blank() {
    return rows_are_blank(0, rows_in_use() - 1);
}

bool rows_are_blank(int first, int last) {
    int rows = rows_in_use();
    if (first < 0)
        first = 0;
    if (last >= rows)
        last = rows - 1;
    for (int r = first; r <= last; r++)
        if (line_positions[r] != NO_POS)
            return false;
    return true;
}

void current_anchor(ScreenAnchor *anchor_ref) {
    int rows = rows_in_use();
    for (int r = 0; r < rows; r++) {
        if (line_positions[r] != NO_POS) {
            anchor_ref->pos = line_positions[r];
            anchor_ref->line = r + 1;
            return;
        }
    }
    anchor_ref->pos = NO_POS;
}

int target_row(int screen_line) {
    if (screen_line < 0)
        screen_line += term_rows;
    if (screen_line < 2)
        screen_line = 1;
    if (screen_line >= term_rows)
        screen_line = term_rows - 1;
    return screen_line > 1 ? screen_line - 1 : 0;
}

void note_place_left() {
    event_emit(Event::place_left);
}

void positions_leave_file(const EventArgs &args) {
    ScreenAnchor anchor;
    anchor.pos = NO_POS;
    anchor.line = 1;
    current_anchor(&anchor);
    if (anchor.pos != NO_POS) {
        file_entry_store_anchor(static_cast<FileEntry *>(const_cast<void *>(args.subject)), anchor);
        // The previous-position mark keeps the place being left.
        note_place_left();
    }
}

void positions_file_opened(const EventArgs &) {
    forget_positions();
}

FilePos row_position_or_length(int row) {
    if (row >= 0) {
        for (int r = row; r < term_rows; r++) {
            FilePos p = row_position(r);
            if (p != NO_POS)
                return p;
        }
    } else {
        FilePos p = row_position(row);
        if (p != NO_POS)
            return p;
    }
    return cache_length();
}

int row_line_number(int row) {
    FilePos pos = row_position_or_length(row);
    if (pos == NO_POS)
        return 0;
    int n = line_number_at(pos);
    // The position after the last line belongs to no line: the last line is meant.
    if (n > 0 && pos == cache_length())
        n--;
    return n;
}
