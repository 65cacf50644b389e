// The command line on the bottom row: typed text with a cursor, the
// line-edit actions, file-name completion, and three histories of earlier
// command lines.
#pragma once

constexpr int CMDLINE_SIZE = 120; // bytes of the buffer, NUL included
constexpr int CMDLINE_MAX = 118;  // characters the line holds at most

struct HistoryEntry {
    HistoryEntry *next;
    HistoryEntry *prev;
    char *text; // owned
};

// A circular list whose head is the entry `head` (text none): the entry
// after it is the oldest, the one before it the newest; current is where the
// next up/down step starts, the head standing for an empty line.
struct HistoryList {
    HistoryEntry head;
    HistoryEntry *current;
    // Fills the list when it is first chosen (the search history is read
    // from its file only once a command uses it), then cleared.
    void (*fill)();
};

extern HistoryList search_history;
extern HistoryList examine_history;
extern HistoryList shell_history;

// Empty line, cursor and column at 0, literal-next off, completion ended.
void cmdline_reset();

// Writes the prompt and adds its length to the cursor column.
void cmdline_prompt(const char *text);

// Chooses the history (none for commands without one).
void cmdline_set_history(HistoryList *list);

// Whether the line-edit keys apply to a typed character: they do while a
// command that takes text is entered, not while the keys of a multi-key
// sequence are collected. The command loop, which knows, says so.
enum class EditKeys { apply, ignored };

// Feeds one typed character: CMDLINE_OK, CMDLINE_QUIT (abandon the command)
// or CMDLINE_ERROR (refused, bell rung).
int cmdline_char(int c, EditKeys keys);

int cmdline_insert(int c);
int cmdline_erase_left();
int cmdline_length();

// The line; valid until the next change of the line.
const char *cmdline_text();

// The line as a decimal number (leading blanks and a sign allowed), 0 when none.
int cmdline_number();

// Draws the bottom row again: the prompt, the line and the cursor where it
// was (after the screen above was painted over it).
void cmdline_redraw();

// Files the line into the chosen history.
void cmdline_remember();

// True when the literal-next key was typed: the next key goes onto the line as
// it is, RETURN and newline included.
bool cmdline_literal_pending();

// Results of the command-line editor.
constexpr int CMDLINE_OK = 0;
constexpr int CMDLINE_QUIT = 1;
constexpr int CMDLINE_ERROR = 2;
