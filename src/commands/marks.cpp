// Marks: the letter slots, the previous-position mark and the scratch record
// of the symbols "$", "^" and ".". Opening files is open's work and showing
// a place is scroll's; this module only keeps places and hands them out.
// Removed file entries are forgotten through the file list's hook.
#include "commands/marks.h"

#include "base/events.h"
#include "display/positions.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/open.h"
#include "options/option_values.h"
#include "terminal/output.h"
#include "terminal/tty.h"

namespace {

Mark letter_marks[MARK_LETTER_COUNT];
Mark last_position_mark;
Mark scratch_mark;

void clear_mark(Mark *m) {
    m->file = nullptr;
    m->anchor.pos = NO_POS;
    m->anchor.line = 0;
}

// The slot of a letter mark, or -1 for anything but a-z and A-Z.
int letter_slot(int letter) {
    if (letter >= 'a' && letter <= 'z')
        return letter - 'a';
    if (letter >= 'A' && letter <= 'Z')
        return letter - 'A' + ('z' - 'a' + 1);
    return -1;
}

Mark *fill_scratch(FilePos pos, int line) {
    scratch_mark.file = current_file;
    scratch_mark.anchor.pos = pos;
    scratch_mark.anchor.line = line;
    return &scratch_mark;
}

void remember_last_place(const EventArgs &) {
    mark_remember_last();
}

// The file list frees an entry whose opening failed: marks in it are no
// longer set, and "'" pointing there counts as never set.
void forget_file(const EventArgs &args) {
    const FileEntry *entry = static_cast<const FileEntry *>(args.subject);
    for (Mark &m : letter_marks)
        if (m.file == entry)
            clear_mark(&m);
    if (last_position_mark.file == entry)
        clear_mark(&last_position_mark);
    if (scratch_mark.file == entry)
        clear_mark(&scratch_mark);
}

Mark *lookup(int letter) {
    switch (letter) {
    case '$':
        if (cache_seek_end() != 0) {
            show_error("Cannot seek to end of file", nullptr);
            return nullptr;
        }
        return fill_scratch(cache_tell(), term_rows - 1);
    case '\'':
        return &last_position_mark;
    case '.': {
        // The place the view shows; the reading position only when the
        // screen shows nothing (it may lie anywhere, at the end after "'$").
        ScreenAnchor shown;
        current_anchor(&shown);
        if (shown.pos != NO_POS)
            return fill_scratch(shown.pos, shown.line);
        return fill_scratch(cache_tell(), 0);
    }
    case '^':
        return fill_scratch(0, 0);
    default:
        break;
    }
    int slot = letter_slot(letter);
    if (slot < 0) {
        show_error("Invalid mark letter", nullptr);
        return nullptr;
    }
    if (letter_marks[slot].anchor.pos == NO_POS) {
        show_error("Mark not set", nullptr);
        return nullptr;
    }
    return &letter_marks[slot];
}

} // namespace

void marks_init() {
    for (Mark &m : letter_marks)
        clear_mark(&m);
    clear_mark(&last_position_mark);
    clear_mark(&scratch_mark);
    event_on(Event::file_forgotten, forget_file);
    event_on(Event::place_left, remember_last_place);
}

void mark_set(int letter) {
    int slot = letter_slot(letter);
    if (slot < 0) {
        show_error("Invalid mark letter", nullptr);
        return;
    }
    Mark *m = &letter_marks[slot];
    ScreenAnchor anchor;
    current_anchor(&anchor);
    if (anchor.pos == NO_POS) {
        // Nothing on the screen: no place to keep, and no older one survives.
        clear_mark(m);
        return;
    }
    m->file = current_file;
    m->anchor = anchor;
}

void mark_goto(int letter) {
    Mark *m = lookup(letter);
    if (m == nullptr)
        return;
    if (m == &last_position_mark && m->anchor.pos == NO_POS) {
        m->file = current_file;
        m->anchor.pos = 0;
        m->anchor.line = options.target_line;
    }
    // Opening another file changes "'": take the place out first.
    FileEntry *file = m->file;
    ScreenAnchor anchor = m->anchor;
    if (file == nullptr)
        return;
    if (file != current_file && open_file_entry(file) != 0)
        return;
    jump_to_position(anchor.pos, anchor.line);
}

const Mark *mark_lookup(int letter) {
    return lookup(letter);
}

int mark_letter_rejected(int letter) {
    return lookup(letter) == nullptr ? 1 : 0;
}

FilePos mark_position(int letter) {
    const Mark *m = lookup(letter);
    if (m == nullptr)
        return NO_POS;
    if (m->anchor.pos == NO_POS) {
        // Only "'" comes back unset: there is no place to pipe from.
        show_error("Mark not set", nullptr);
        return NO_POS;
    }
    if (m->file != current_file) {
        show_error("Mark not in current file", nullptr);
        return NO_POS;
    }
    return m->anchor.pos;
}

void mark_remember_last() {
    ScreenAnchor anchor;
    current_anchor(&anchor);
    if (anchor.pos == NO_POS)
        return;
    last_position_mark.file = current_file;
    last_position_mark.anchor = anchor;
}
