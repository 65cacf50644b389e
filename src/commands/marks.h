// Marks: 52 letter marks across files, the previous-position mark "'", and
// the symbols "^", "$" and "." that name places that are not stored. Marks
// also delimit the text the pipe command sends to a shell command.
#pragma once

#include "base/types.h"

// Letter marks: "a" to "z" are slots 0 to 25, "A" to "Z" slots 26 to 51.
constexpr int MARK_LETTER_COUNT = 52;

// A place in a file. Not set while anchor.pos is NO_POS; file is none then.
struct Mark {
    FileEntry *file;
    ScreenAnchor anchor;
};

// Every mark not set; takes the hooks by which the file list reports removed
// entries and the display reports places being left. Called once before the
// first file is opened.
void marks_init();

// The command set-mark: the letter's slot gets the current file and the
// current screen anchor. Shows "Invalid mark letter" for anything but a-z
// and A-Z. While the screen shows nothing the letter becomes not set.
void mark_set(int letter);

// The command goto-mark: shows the mark's place on the screen line it was
// set on, opening the mark's file first when it is not the current file.
// "'" never set is taken as the start of the current file on the row of -j.
void mark_goto(int letter);

// The mark a symbol names, or none after showing why ("Invalid mark letter",
// "Mark not set", "Cannot seek to end of file"). "'" is given whether it is
// set or not. The result stays valid until the next lookup ("$", "^" and "."
// share one scratch record) or mark command.
const Mark *mark_lookup(int letter);

// 1 when mark_lookup gives none for the letter (its message was shown),
// else 0.
int mark_letter_rejected(int letter);

// The position of the mark when it is set and in the current file; else
// NO_POS after a message ("Mark not in current file", or a message of
// mark_lookup).
FilePos mark_position(int letter);

// Keeps the first place the screen shows as the mark "'"; nothing when the
// screen shows nothing.
void mark_remember_last();
