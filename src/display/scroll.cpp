// Scrolling and jumping: decides for every move whether the terminal can
// scroll (lines written at the bottom or inserted at the top) or the screen
// is painted again, following the repaint style of -c and the limits of -h
// and -y, and keeps the screen position table in step with the terminal.
// Reading and forming lines is line_read's; painting a formed line is output's.
#include "display/scroll.h"

#include "base/exit.h"
#include "base/util.h"
#include "display/line_form.h"
#include "display/line_read.h"
#include "display/positions.h"
#include "input/cache.h"
#include "input/open.h"
#include "options/option_values.h"
#include "search/line_numbers.h"
#include "search/tags.h"
#include "terminal/first_commands.h"
#include "terminal/output.h"
#include "terminal/tty.h"

int end_reached_count = 0;

namespace {

// The position table and the terminal disagree (a short first screen was
// scrolled in at the bottom); the next scroll repaints first.
int repaint_owed = 0;

// Set after the first forward paint; never cleared.
int screen_painted_once = 0;

// While a repaint is owed: the rows past the end that the short first screen
// left unpainted below its text, by which the terminal shows the table's
// rows lower than the table holds them.
int owed_row_shift = 0;

// Repaint styles of option -c.
constexpr int REPAINT_SCROLL = 0;
constexpr int REPAINT_CLEAR_LINES = 1;
constexpr int REPAINT_FROM_TOP = 2;

// While at or above 0, the repainting style (a REPAINT_ value) of the paint
// under way in place of option -c: a repaint that clears each row asks for
// it without touching the option.
int paint_style_override = -1;

int paint_style() {
    return paint_style_override >= 0 ? paint_style_override : options.repaint_mode;
}

// Set when the rows on the screen were cut under options that have since
// changed; the next repaint then moves its anchor to a row of the new cut.
int rows_stale = 0;

// The screen width the rows on the screen were cut for (0 before the first
// paint); a repaint at another width moves its anchor to a row of the new
// cut too.
int rows_cut_cols = 0;

// The start of the row, as rows are cut now, that holds the byte at pos;
// pos itself when it begins a file line (a row start in any cut) or when the
// row cannot be read.
FilePos recut_row_start(FilePos pos) {
    if (pos <= 0 || cache_seek(pos) != 0 || cache_prev_char() == LF)
        return pos;
    // pos is inside a file line. The row that reaches pos + 1 is the one
    // holding pos, unless pos is the line's newline: then pos + 1 begins the
    // next line, and the row holding the byte before pos is taken.
    if (cache_seek(pos) != 0)
        return pos;
    FilePos end = cache_next_char() == LF ? pos : pos + 1;
    FilePos start = read_line_backward(end);
    return start == NO_POS ? pos : start;
}

// Backward scroll limit of -c 0 when -h gives none.
constexpr int BACK_LIMIT_SCROLLING = 10000;

// Rung when a move cannot show a single new line.
void boundary_signal() {
    if (options.quiet == 0)
        ring_bell();
    else
        visual_bell();
}

// A read broken off by a signal that ends the move: an interrupt or a stop,
// and while following also a new window size, which the follower handles.
int move_broken_off() {
    return interrupt_or_stop_pending() || (follow_mode && (pending_signals & PENDING_RESIZE));
}

// 1 when a row below the top one shows a line of the input: its slot and
// the one after it (where its line ends) are known. A row past the end of
// the input may hold the end position, but the slot after it is empty.
int text_row_below_top() {
    for (int r = 1; r <= term_rows - 2; r++) {
        if (row_position(r) != NO_POS && row_position(r + 1) != NO_POS)
            return 1;
    }
    return 0;
}

// The prompt-row slot holds the position after the last line shown; NO_POS
// or the input's length means the end of the input is on the screen.
int end_on_screen() {
    FilePos after = row_position(SLOT_AFTER_LAST_ROW);
    return after == NO_POS || after == cache_length();
}

// Keeps the line-number cache next to the screen: the number of the last
// text row is what the prompt asks for after every move.
void touch_last_line_number() {
    (void)row_line_number(SLOT_LAST_ROW);
}

// Set while an owed repaint is paid: the screen is painted in place, from
// the top, not scrolled in under "...skipping..." (which would push a whole
// screen into the terminal's scrollback for what may be a move of a line).
int paint_in_place = 0;

// The repaint that a short first screen left owed, before any other move.
void pay_repaint_owed() {
    if (repaint_owed) {
        repaint_owed = 0;
        paint_in_place = 1;
        repaint_screen();
        paint_in_place = 0;
    }
}

// Paints the screen from the table once a move has filled it; with an
// interrupt pending the reads would fail, so the command loop does it later.
void repaint_or_defer() {
    if (interrupt_or_stop_pending())
        screen_dirty = 1;
    else
        repaint_screen();
}

// Moves the cache to the beginning of the line holding the current position:
// back to just after a newline, or to the first byte still held.
void align_to_line_start() {
    move_to_line_start();
}

} // namespace

void scroll_forward(int n, FilePos pos, int flags, int blank_rows) {
    bool force = (flags & MOVE_FORCE) != 0;
    // With rows past the end in front, pos is the first line after them.
    FilePos first_line = pos;
    if (blank_rows > 0)
        pos = NO_POS;
    const bool only_last = (flags & MOVE_ONLY_LAST) != 0;
    pay_repaint_owed();
    owed_row_shift = 0;

    // Collect-only: positions are pushed, nothing is painted, and the screen
    // is painted once at the end.
    int collect_only = 1;
    int cleared = 0;
    if (!only_last || n < term_rows) {
        if (!(options.forward_scroll_limit >= 0 && n > options.forward_scroll_limit &&
              n != term_rows - 1)) {
            collect_only = 0;
            if (paint_style() == REPAINT_SCROLL || n < term_rows - 1 || pos == cache_length()) {
                // The new lines go over the prompt row: what the prompt left
                // there would otherwise stay behind the first of them.
                cursor_lower_left();
                clear_to_eol();
            } else {
                // A whole screen in style 1 or 2 is painted from the top.
                if (paint_style() == REPAINT_FROM_TOP || !screen_painted_once) {
                    clear();
                    cleared = 1;
                }
                cursor_home();
                force = true;
            }
        }
    }
    // The new lines continue the screen only when they begin where it ends;
    // past-the-end rows in front of the input always start a new view.
    int continues =
        row_position(SLOT_AFTER_LAST_ROW) == pos && !screen_is_blank() && blank_rows <= 0;
    if (!continues) {
        forget_positions();
        push_position_bottom(pos);
        if (!collect_only) {
            if (paint_style() == REPAINT_SCROLL && !paint_in_place) {
                force = true;
                if (screen_painted_once)
                    out_str("...skipping...\n");
            } else {
                if ((paint_style() == REPAINT_FROM_TOP || paint_in_place) && !cleared)
                    clear();
                cursor_home();
                force = true;
            }
        }
    }

    int end_seen = 0;
    int shown = 0;
    for (int k = 0; k < n; k++) {
        int past_end;
        if (blank_rows > 0) {
            // A past-the-end row above the first line of the input.
            past_end = 1;
            read_line_forward(NO_POS);
            pos = --blank_rows == 0 ? first_line : NO_POS;
        } else {
            FilePos next = read_line_forward(pos);
            past_end = next == NO_POS;
            if (past_end) {
                // A read broken off by an interrupt is no end: the move
                // stops where it is.
                if (move_broken_off())
                    break;
                end_seen = 1;
                if (!force && row_position(SLOT_FIRST_ROW) != NO_POS)
                    break;
                // A forced move that continues the screen keeps the last
                // line on it, as single steps do.
                if (continues && !text_row_below_top())
                    break;
            }
            pos = next;
        }
        // The row just formed shows the line whose position is now in the
        // prompt-row slot; the following position takes that slot.
        push_position_bottom(pos);
        shown++;
        if (collect_only)
            continue;
        if (past_end && !screen_painted_once && paint_style() == REPAINT_SCROLL &&
            !paint_in_place && !initial_command_given && initial_tag == nullptr) {
            // The file is shorter than the screen: the rows above its text keep
            // what the terminal showed, until the next move repaints.
            // Only the rows below the last one painted shift the text: the
            // terminal did not scroll for them.
            repaint_owed = 1;
            owed_row_shift++;
            continue;
        }
        owed_row_shift = 0;
        if (paint_style() == REPAINT_CLEAR_LINES)
            clear_to_eol();
        put_formed_line(formed_row());
    }

    if (follow_mode)
        end_reached_count = 0;
    else if (!interrupt_or_stop_pending() && (end_seen || end_on_screen()))
        end_reached_count++;

    // A move broken off by an interrupt met no boundary.
    if (shown == 0 && !move_broken_off())
        boundary_signal();
    else if (shown != 0 && collect_only)
        repaint_or_defer();

    screen_painted_once = 1;
    touch_last_line_number();
}

void scroll_backward(int n, FilePos pos, int flags) {
    const bool force = (flags & MOVE_FORCE) != 0;
    const bool only_last = (flags & MOVE_ONLY_LAST) != 0;
    pay_repaint_owed();

    int limit;
    if (options.back_scroll_limit >= 0)
        limit = options.back_scroll_limit;
    else if (paint_style() == REPAINT_CLEAR_LINES || paint_style() == REPAINT_FROM_TOP)
        limit = term_rows - 2;
    else
        limit = BACK_LIMIT_SCROLLING;
    int line_by_line = !(n > limit || (only_last && n >= term_rows));

    end_reached_count = 0;
    int shown = 0;
    for (int k = 0; k < n; k++) {
        pos = read_line_backward(pos);
        if (pos == NO_POS) {
            if (!force || interrupt_or_stop_pending())
                break;
            // Rows past the beginning go in only while some row above the
            // last text row still shows something: the screen never loses
            // its last known row.
            if (rows_are_blank(0, term_rows - 3))
                break;
        }
        push_position_top(pos);
        shown++;
        if (line_by_line) {
            cursor_home();
            add_line_at_top();
            put_formed_line(formed_row());
        }
    }

    if (!follow_mode && !interrupt_or_stop_pending() && end_on_screen())
        end_reached_count = 1;

    if (shown == 0 && !interrupt_or_stop_pending())
        boundary_signal();
    else if (shown != 0 && !line_by_line)
        repaint_or_defer();

    touch_last_line_number();
}

void move_forward(int n, int flags) {
    const bool force = (flags & MOVE_FORCE) != 0;
    if (options.quit_at_eof != 0 && end_reached_count != 0) {
        if (open_next_file(1) != 0)
            exit_program(0);
        return;
    }
    // A short first screen left the terminal and the table apart: the
    // boundary signal below must not leave them so.
    pay_repaint_owed();

    FilePos start = row_position(SLOT_AFTER_LAST_ROW);
    if (start == NO_POS) {
        if (force && text_row_below_top()) {
            // Past-the-end rows go in while a text row below the top one
            // holds something; a larger count stops where single steps would.
            int lowest = term_rows - 2;
            while (lowest > 1 && row_position(lowest) == NO_POS)
                lowest--;
            if (n > lowest)
                n = lowest;
        } else if (follow_mode) {
            if (screen_is_blank()) {
                start = 0;
            } else {
                // The end of the input on the bottom text row, past-the-end
                // rows above it (an input that started empty): that row shows
                // no text, so the table can drop it, and the next line goes
                // there, as soon as the input has one.
                if (rows_are_blank(0, term_rows - 3) && row_position(term_rows - 2) != NO_POS)
                    push_position_top(NO_POS);
                // Back until the rows past the end are gone, so that the
                // lines the input grows by go below the last one. Each step
                // moves the table down a row, so a screen's worth is enough.
                for (int k = 0; k < term_rows && row_position(SLOT_AFTER_LAST_ROW) == NO_POS; k++) {
                    if (interrupt_or_stop_pending())
                        return;
                    scroll_backward(1, row_position(SLOT_FIRST_ROW), MOVE_FORCE);
                }
                start = row_position(SLOT_AFTER_LAST_ROW);
                if (start == NO_POS)
                    return;
            }
        } else {
            boundary_signal();
            end_reached_count++;
            return;
        }
    }
    scroll_forward(n, start, flags, 0);
}

void move_backward(int n, int flags) {
    const bool force = (flags & MOVE_FORCE) != 0;
    pay_repaint_owed();

    FilePos top = row_position(SLOT_FIRST_ROW);
    if (top != NO_POS)
        scroll_backward(n, top, flags);
    else if (force && row_position(SLOT_LAST_ROW) != 0)
        scroll_backward(n, NO_POS, flags);
    else
        boundary_signal();
}

void jump_to_position(FilePos pos, int screen_line) {
    int i = target_row(screen_line);
    rows_cut_cols = term_cols;

    int r = row_holding(pos);
    if (r >= 0) {
        // Already on the screen: a short scroll puts it on its row, or as
        // near as the lines above the screen allow: no row before the
        // beginning of the input is shown above the first line.
        if (r > i) {
            scroll_forward(r - i, row_position(SLOT_AFTER_LAST_ROW), MOVE_FORCE, 0);
            return;
        }
        FilePos top = row_position(SLOT_FIRST_ROW);
        int above = 0;
        for (FilePos at = top; above < i - r; above++) {
            at = read_line_backward(at);
            if (at == NO_POS)
                break;
        }
        if (above == 0 && i > r)
            pay_repaint_owed(); // the screen begins with the first line already
        else
            scroll_backward(above, top, MOVE_FORCE);
        return;
    }

    if (cache_seek(pos) != 0) {
        show_error("Cannot seek to that file position", nullptr);
        return;
    }

    FilePos top = row_position(SLOT_FIRST_ROW);
    if (top != NO_POS && pos < top) {
        // Above the screen: when the lines from pos reach the top row within
        // the screen, they are inserted at the top.
        FilePos at = pos;
        while (i < term_rows - 1) {
            at = read_line_forward(at);
            if (at == NO_POS) {
                // Broken off by an interrupt (or the input changed under
                // us): the move stops where it is.
                return;
            }
            i++;
            if (at >= top) {
                scroll_backward(i, top, MOVE_FORCE);
                return;
            }
        }
        // Too far: the screen is painted from the line below the last one
        // read, and the place being left becomes the previous position.
        note_place_left();
        clear();
        screen_dirty = 0;
        push_position_top(at);
        scroll_backward(term_rows - 1, at, MOVE_FORCE);
        return;
    }

    // Below the screen, or a blank screen.
    FilePos at = pos;
    int j = 0;
    while (j < i) {
        FilePos after = row_position(SLOT_AFTER_LAST_ROW);
        if (after != NO_POS && at <= after) {
            // The screen can scroll on to bring pos to its row.
            scroll_forward(term_rows - 1 - i + j, after, MOVE_FORCE, 0);
            return;
        }
        // The line above: none at the beginning of the input, or where the
        // bytes before it are gone (a pipe with few buffers); the screen
        // then begins at the first line found, never at byte 0.
        FilePos above = read_line_backward(at);
        if (above == NO_POS) {
            if (interrupt_or_stop_pending())
                return;
            break;
        }
        at = above;
        j++;
    }
    // Painted afresh; a target near the beginning keeps its row by showing
    // past-the-end rows above the first line. The place being left (none on
    // a blank screen) becomes the previous position.
    note_place_left();
    end_reached_count = 0;
    repaint_owed = 0;
    screen_dirty = 0;
    scroll_forward(term_rows - 1, at, MOVE_FORCE, i - j);
}

int terminal_row(int row) {
    return repaint_owed ? row + owed_row_shift : row;
}

void show_initial_anchor() {
    FilePos pos = initial_anchor.pos;
    FilePos length = cache_length();
    if (pos == NO_POS)
        jump_to_position(0, 1);
    else if (length != NO_POS && pos > 0 && pos >= length)
        jump_to_end(); // the file became shorter than the place it was left at
    else
        jump_to_position(pos, initial_anchor.line);
}

void jump_to_offset(FilePos pos, int screen_line) {
    if (cache_seek(pos) == 0) {
        align_to_line_start();
        pos = cache_tell();
    }
    jump_to_position(pos, screen_line);
}

namespace {

// Shows the line that ends at the cache's position on the last text row.
void show_line_ending_here() {
    FilePos start = read_line_backward(cache_tell());
    if (start == NO_POS) {
        if (interrupt_or_stop_pending())
            return;
        start = 0;
    }
    jump_to_position(start, term_rows - 1);
}

} // namespace

void jump_to_end() {
    if (cache_seek_end() != 0) {
        show_error("Cannot seek to end of file", nullptr);
        return;
    }
    show_line_ending_here();
}

void jump_to_ready_end() {
    if (cache_end_unread()) {
        cache_read_ready();
        if (interrupt_or_stop_pending())
            return;
    }
    if (cache_end_unread())
        show_line_ending_here();
    else
        jump_to_end();
}

void jump_to_line_number(int n) {
    FilePos pos = line_position(n);
    if (pos != NO_POS && cache_seek(pos) == 0) {
        jump_to_position(pos, options.target_line);
        return;
    }
    if (n <= 1 && cache_seek_begin() == 0) {
        // The real beginning of a pipe is gone: show what is still held.
        jump_to_position(cache_tell(), options.target_line);
        show_error("Cannot seek to beginning of file", nullptr);
        return;
    }
    MsgArg arg;
    arg.number = n;
    show_error("Cannot seek to line number %d", &arg);
}

void jump_to_percent(int p) {
    FilePos length = cache_length();
    if (length == NO_POS) {
        show_progress("Determining length of file", nullptr);
        cache_seek_end();
        length = cache_length();
    }
    if (length == NO_POS) {
        show_error("Don't know length of file", nullptr);
        return;
    }
    FilePos target = length * p / 100;
    if (target >= length)
        target = length - 1;
    // An empty input has no last byte: its only position is 0.
    if (target < 0)
        target = 0;
    if (cache_seek(target) == 0) {
        align_to_line_start();
        target = cache_tell();
    }
    jump_to_position(target, options.target_line);
}

void repaint_screen() {
    ScreenAnchor anchor;
    anchor.pos = NO_POS;
    anchor.line = 1;
    current_anchor(&anchor);
    if ((rows_stale || (rows_cut_cols != 0 && rows_cut_cols != term_cols)) && anchor.pos != NO_POS)
        anchor.pos = recut_row_start(anchor.pos);
    rows_stale = 0;
    forget_positions();
    // A table with no known row is rebuilt from the beginning, as a newly
    // opened file is.
    if (anchor.pos == NO_POS) {
        anchor.pos = 0;
        anchor.line = 1;
    }
    jump_to_position(anchor.pos, anchor.line);
}

bool print_input_if_it_fits() {
    const int text_rows = term_rows - 1;
    int rows = 0;
    for (FilePos pos = 0;;) {
        FilePos next = read_line_forward(pos);
        if (next == NO_POS) {
            if (interrupt_or_stop_pending())
                return false;
            break;
        }
        if (++rows > text_rows)
            return false;
        pos = next;
    }
    // The rows are formed again from the start, now each to be written.
    FilePos pos = 0;
    for (int k = 0; k < rows && pos != NO_POS; k++) {
        pos = read_line_forward(pos);
        put_formed_line(formed_row());
    }
    out_flush();
    return true;
}

void rows_cut_anew() {
    rows_stale = 1;
}

void repaint_screen_cleared() {
    paint_style_override = REPAINT_CLEAR_LINES;
    repaint_screen();
    paint_style_override = -1;
}

int shift_view(int columns) {
    if (columns < 0)
        columns = 0;
    if (columns > HORIZONTAL_SHIFT_LIMIT)
        columns = HORIZONTAL_SHIFT_LIMIT;
    if (columns == horizontal_shift()) {
        boundary_signal();
        return 1;
    }
    set_horizontal_shift(columns);
    repaint_screen_cleared();
    return 0;
}

int scroll_window_lines() {
    return options.window_size > 0 ? options.window_size : term_rows + options.window_size;
}
