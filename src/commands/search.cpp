// Search as the commands use it: choosing where a search starts from what
// the screen shows (options -a and -j), moving the view to the line found,
// and keeping the highlighting on the screen in step with the list (new
// patterns, undo-hilite, changes of options -g and -i).
#include "commands/search.h"

#include "base/events.h"
#include "base/util.h"
#include "charset/charset.h"
#include "display/line_form.h"
#include "display/line_read.h"
#include "display/positions.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "options/option_values.h"
#include "search/highlight.h"
#include "search/match.h"
#include "search/whole_lines.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <cstdlib>

namespace {

// Collects the matches of what the screen shows and paints them; nothing
// while the screen is blank (the rows painted later collect their own).
void highlight_screen() {
    if (screen_is_blank())
        return;
    ScreenAnchor anchor;
    current_anchor(&anchor);
    collect_matches(anchor.pos, row_position(SLOT_AFTER_LAST_ROW));
    repaint_highlighted_rows(HighlightView::shown);
}

// The first match at or after found, in the row of the screen that shows
// found; false when there is none (the rows show no such match).
bool first_match_in_row(FilePos found, FilePos *start_ref, FilePos *end_ref) {
    int row = row_holding(found);
    if (row < 0)
        return false;
    FilePos next = row_position(row + 1);
    for (const HighlightRange *r = highlight_first(); r != nullptr; r = r->next) {
        if (next != NO_POS && r->start >= next)
            break;
        if (r->start >= found) {
            *start_ref = r->start;
            *end_ref = r->end;
            return true;
        }
    }
    return false;
}

// With chopped lines, a match found beyond either edge of the view brings
// the view sideways to it: back to the first column when the match fits
// there, else so that it begins in the middle of the screen. Without
// highlighting the list holds no match of the line; it is collected for
// this alone (it is not shown).
void bring_match_into_view(FilePos found, int flags) {
    if (!options.chop_long_lines || (flags & FIND_INVERTED))
        return;
    int row = row_holding(found);
    if (row < 0)
        return;
    FilePos line = row_position(row);
    FilePos start = NO_POS;
    FilePos end = NO_POS;
    if (!first_match_in_row(found, &start, &end)) {
        if (options.highlight_mode != 0)
            return;
        clear_highlights();
        search_lines(found, row_position(row + 1), FIND_FORWARD | FIND_COLLECT, 0, nullptr,
                     nullptr);
        if (!first_match_in_row(found, &start, &end))
            return;
    }
    long long first = line_column_at(line, start);
    long long last = line_column_at(line, end);
    if (first < 0 || last < 0)
        return;
    long long width = term_cols - line_number_columns();
    long long shift = horizontal_shift();
    // The markers take the first column of a shifted row and the last of a
    // cut one.
    bool in_view = first >= (shift > 0 ? shift + 1 : 0) && last <= shift + width - 1;
    if (in_view || width < 2)
        return;
    long long to = last <= width - 1 ? 0 : first - width / 2;
    shift_view(
        to < 0 ? 0 : (to > HORIZONTAL_SHIFT_LIMIT ? HORIZONTAL_SHIFT_LIMIT : static_cast<int>(to)));
}

// The topmost row at or above row that shows a line, or NO_POS.
FilePos shown_row_at_or_above(int row) {
    for (; row >= 0; row--) {
        FilePos pos = row_position(row);
        if (pos != NO_POS)
            return pos;
    }
    return NO_POS;
}

// Where the screen row after the one that begins at pos begins, the row
// formed without collecting its matches; NO_POS at the end.
FilePos next_row_start(FilePos pos) {
    int saved_mode = options.highlight_mode;
    options.highlight_mode = 0;
    FilePos next = read_line_forward(pos);
    options.highlight_mode = saved_mode;
    return next;
}

// Where a search in the direction of flags starts.
FilePos search_start(int flags) {
    bool forward = (flags & FIND_FORWARD) != 0;
    if (screen_is_blank()) {
        if (forward)
            return 0;
        FilePos length = cache_length();
        if (length == NO_POS && cache_seek_end() == 0)
            length = cache_length();
        return length;
    }
    if (options.search_skips_screen != 0)
        return row_position(forward ? SLOT_AFTER_LAST_ROW : SLOT_FIRST_ROW);
    // A row of -j past the end of a short input stands for the last line
    // shown above it. That row is not searched: forward from the row after
    // it, backward from its start. When the row is a part of a long line,
    // the rest of the line after it (or before it) is searched as a line of
    // its own that the row's line does not begin (or end).
    FilePos pos = shown_row_at_or_above(target_row(options.target_line));
    if (pos == NO_POS || !forward)
        return pos;
    FilePos line_end = whole_line_end(pos);
    FilePos next = next_row_start(pos);
    return next != NO_POS && next > pos && line_end != NO_POS && next < line_end ? next : line_end;
}

// The start of the screen row, of the file line that begins at line_start,
// that holds the byte at match: the rows cut as reading the line forward
// from its start cuts them. The rows are formed without collecting their
// matches on the way (the view collects those of the rows it shows).
FilePos row_holding(FilePos line_start, FilePos match) {
    if (match <= line_start)
        return line_start;
    int saved_mode = options.highlight_mode;
    options.highlight_mode = 0;
    FilePos row = line_start;
    for (;;) {
        if (interrupt_or_stop_pending())
            break;
        FilePos next = read_line_forward(row);
        if (next == NO_POS || next <= row || next > match)
            break;
        row = next;
    }
    options.highlight_mode = saved_mode;
    return row;
}

// Options -g and -i govern highlighting; a change of -i also changes how
// the previous pattern matches.
void hide_highlights_for_option(const EventArgs &) {
    repaint_highlighted_rows(HighlightView::hidden);
}

void rehighlight_after_option(const EventArgs &args) {
    if (args.number == 'i')
        forget_pattern();
    highlight_option_changed();
}

// The previous pattern as typed (none without one), so that a search given
// up while it was being typed can put it back.
char *previous_pattern = nullptr;

void remember_pattern(const char *text) {
    std::free(previous_pattern);
    previous_pattern = text != nullptr ? xstrdup(text) : nullptr;
}

// Where the next search starts instead of at the screen: the start of a
// search that moved the view while its pattern was typed (NO_POS: none).
FilePos start_override = NO_POS;

// The search that follows its pattern as it is typed (option -A): where it
// started, the view it started from, and whether it has changed the view or
// the previous pattern since.
struct TypedSearch {
    bool active = false;
    FilePos start = NO_POS;
    ScreenAnchor anchor{};
    int shift = 0;
    FileEntry *file = nullptr;
    bool moved = false;
    bool pattern_changed = false;
};
TypedSearch typed;

// The highlights of the pattern being typed taken off the screen.
void drop_typed_highlights() {
    if (options.highlight_mode != 0) {
        repaint_highlighted_rows(HighlightView::hidden);
        clear_highlights();
    }
}

// Shows the view the search started from again.
void back_to_start() {
    if (!typed.moved)
        return;
    typed.moved = false;
    bool shift_changed = horizontal_shift() != typed.shift;
    set_horizontal_shift(typed.shift);
    if (typed.anchor.pos != NO_POS &&
        row_position(target_row(typed.anchor.line)) != typed.anchor.pos)
        jump_to_position(typed.anchor.pos, typed.anchor.line);
    if (shift_changed)
        repaint_screen_cleared();
}

// The previous pattern from before the search was typed, with its highlights.
void restore_previous_pattern() {
    if (!typed.pattern_changed)
        return;
    typed.pattern_changed = false;
    drop_typed_highlights();
    if (previous_pattern == nullptr || match_compile(previous_pattern) != 0)
        match_release();
    highlights_hidden = 0;
    if (options.highlight_mode == 2)
        highlight_screen();
}

} // namespace

void typed_search_begin(int flags) {
    typed = TypedSearch{};
    if (!options.incremental_search || screen_is_blank())
        return;
    typed.active = true;
    typed.start = search_start(flags);
    current_anchor(&typed.anchor);
    typed.shift = horizontal_shift();
    typed.file = current_file;
}

bool typed_search_active() {
    return typed.active;
}

void typed_search_update(const char *text, int flags) {
    if (!typed.active)
        return;
    if (text == nullptr || *text == '\0' || typed.start == NO_POS || current_file != typed.file) {
        drop_typed_highlights();
        back_to_start();
        return;
    }
    // Quietly: a pattern being typed may not compile yet.
    if (match_compile(text) != 0) {
        drop_typed_highlights();
        back_to_start();
        return;
    }
    typed.pattern_changed = true;
    drop_typed_highlights();
    highlights_hidden = 0;
    FilePos found = NO_POS;
    int r =
        search_lines(typed.start, NO_POS, flags & (FIND_FORWARD | FIND_BACKWARD | FIND_INVERTED), 1,
                     &found, nullptr);
    if (r != 0) {
        back_to_start();
        if (options.highlight_mode == 2)
            highlight_screen();
        return;
    }
    if (options.highlight_mode == 2)
        highlight_screen();
    FilePos row = row_holding(found, search_found_match());
    if (row_position(target_row(options.target_line)) != row)
        jump_to_position(row, options.target_line);
    typed.moved = true;
    if (options.highlight_mode == 1)
        repaint_highlighted_rows(HighlightView::shown);
    int shift = horizontal_shift();
    bring_match_into_view(found, flags);
    typed.moved = typed.moved || shift != horizontal_shift();
}

void typed_search_abandon() {
    if (!typed.active)
        return;
    typed.active = false;
    back_to_start();
    restore_previous_pattern();
}

void typed_search_finish(const char *text, int flags) {
    if (!typed.active)
        return;
    typed.active = false;
    // RETURN on the empty line searches for the previous pattern; a search
    // from the first or the last file, or one whose file was left, starts
    // afresh from the view it was typed in.
    if (text == nullptr || *text == '\0' || (flags & FIND_FROM_END_FILE) != 0 ||
        current_file != typed.file || !typed.moved) {
        back_to_start();
        if (text == nullptr || *text == '\0')
            restore_previous_pattern();
        return;
    }
    start_override = typed.start;
}

int search_pattern(int flags, const char *pattern, int count) {
    // A start given by the search typed before is used once.
    FilePos override = start_override;
    start_override = NO_POS;
    if (pattern != nullptr && *pattern != '\0') {
        int compiled = match_compile(pattern);
        if (compiled == 3) {
            MsgArg arg;
            arg.text = charset_name() != nullptr ? charset_name() : "this";
            show_error("Pattern has characters that the %s set lacks", &arg);
            return -1;
        }
        if (compiled != 0) {
            show_error(compiled == 2 ? "Pattern too complex" : "Invalid pattern", nullptr);
            return -1;
        }
        remember_pattern(pattern);
        if (options.highlight_mode != 0) {
            repaint_highlighted_rows(HighlightView::hidden);
            highlights_hidden = 0;
            clear_highlights();
            if (options.highlight_mode == 2)
                highlight_screen();
        }
    } else {
        if (!match_has_pattern()) {
            show_error("No previous regular expression", nullptr);
            return -1;
        }
        if (options.highlight_mode == 1)
            repaint_highlighted_rows(HighlightView::hidden);
        bool was_hidden = highlights_hidden != 0;
        highlights_hidden = 0;
        if (options.highlight_mode == 2 && was_hidden)
            highlight_screen();
    }

    FilePos start = override != NO_POS ? override : search_start(flags);
    if (start == NO_POS) {
        if (flags & FIND_ACROSS_FILES)
            return count;
        show_error("Nothing to search", nullptr);
        return -1;
    }
    FilePos found = NO_POS;
    int r = search_lines(start, NO_POS, flags, count, &found, nullptr);
    if (r == 0) {
        // The search typed before may show the line on its row already.
        FilePos row = row_holding(found, search_found_match());
        if (override == NO_POS || row_position(target_row(options.target_line)) != row)
            jump_to_position(row, options.target_line);
        if (options.highlight_mode == 1)
            repaint_highlighted_rows(HighlightView::shown);
        bring_match_into_view(found, flags);
        return 0;
    }
    if (r > 0 && options.highlight_mode == 1)
        repaint_highlighted_rows(HighlightView::shown);
    return r;
}

void toggle_highlights() {
    if (!match_has_pattern()) {
        show_error("No previous regular expression", nullptr);
        return;
    }
    highlights_hidden = !highlights_hidden;
    repaint_highlighted_rows(HighlightView::shown);
}

void repaint_highlighted_rows(HighlightView view) {
    bool show = view == HighlightView::shown;
    int saved = highlights_hidden;
    if (!show) {
        if (highlights_hidden)
            return;
        highlights_hidden = 1;
    }
    if (!can_move_cursor) {
        repaint_screen();
    } else if (options.highlight_mode != 0) {
        for (int row = 0; row <= term_rows - 2; row++) {
            FilePos pos = row_position(row);
            int shown_at = terminal_row(row);
            if (pos == NO_POS || shown_at > term_rows - 2 ||
                !is_highlighted(pos, row_position(row + 1), HighlightScope::even_hidden))
                continue;
            read_line_forward(pos);
            cursor_to_row(shown_at);
            put_formed_line(formed_row());
        }
    }
    highlights_hidden = saved;
}

void forget_pattern() {
    if (match_pattern_has_upper()) {
        match_release();
        remember_pattern(nullptr);
    } else
        match_set_fold_mode(options.ignore_case);
}

void highlight_option_changed() {
    clear_highlights();
    highlights_hidden = 0;
    if (options.highlight_mode == 2)
        highlight_screen();
}

void search_install_hooks() {
    event_on(Event::option_changing, hide_highlights_for_option);
    event_on(Event::option_changed, rehighlight_after_option);
}
