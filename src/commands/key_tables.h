// The binding tables: the two lists of tables searched for commands and for
// line-editing keys, the built-in tables, the search rules, the decoding of
// line-editing keys, and the reader of the binary key file that vornkey
// writes. The codes and the file's format constants are in key_codes.h.
#pragma once

// One table of a list: the bytes from start up to (not including) end, a run
// of entries "key NUL action [extra NUL]". The bytes are borrowed and must
// stay alive for the whole run; the table added last is searched first.
struct KeyTable {
    KeyTable *next;
    const unsigned char *start;
    const unsigned char *end;
};

// Sizes of the built-in tables.
constexpr int DEFAULT_COMMAND_TABLE_SIZE = 409;
constexpr int DEFAULT_EDIT_TABLE_SIZE = 72;

// The longest key sequence decode_edit_key collects (the buffer holds one
// byte more for the NUL). A table key that is longer never matches there.
constexpr int KEY_SEQUENCE_LIMIT = 31;

// Flags of decode_edit_key.
constexpr int EDIT_PEEK = 1;          // only look: every key read is pushed back
constexpr int EDIT_NO_HISTORY = 2;    // up and down are not editing keys
constexpr int EDIT_NO_COMPLETION = 4; // expand and the completions are not editing keys
// The cursor motions right, left, home and end are not editing keys when
// the command tables bind the same keys (the arrow, Home and End keys).
constexpr int EDIT_COMMAND_MOTIONS = 8;

// Result of decode_edit_key when a signal broke off the read of a further
// key of a multi-key sequence: the caller abandons its command quietly. The
// keys of the unfinished sequence are dropped (also with EDIT_PEEK). It is
// distinct from every action code.
constexpr int DECODE_INTERRUPTED = -2;

// Sets up both lists at start-up, once: the built-in tables, the terminal's
// special keys, then ".zvorn" in the home directory ("Cannot use vornkey file
// \"%s\"" when it exists but is unusable; a missing file is silent).
void init_key_tables();

// Puts the built-in command and line-edit tables on their lists; the first
// step of init_key_tables.
void add_default_key_tables();

// Puts the terminal's keypad-key tables (terminal_key_tables of the screen
// module) on the lists; the second step of init_key_tables. Only the first
// call adds them.
void add_terminal_key_tables();

// Put a table at the head of the command or the edit list; the bytes are not
// copied. A length of 0 (or less) does nothing. When no node can be
// allocated, "Warning: some commands disabled" (or "... edit commands
// disabled") is shown and the table is left out.
void add_command_table(const unsigned char *bytes, int length);
void add_edit_table(const unsigned char *bytes, int length);

// Reads a binary key file (either form) and adds its tables: 0 when it was
// read and its tables were added, 1 when it cannot be opened (nothing shown),
// -1 when it is unusable (nothing of it is added; nothing shown). The file's
// buffer stays allocated for the rest of the run.
int load_key_file(const char *path);

// The same for a key file's contents already in memory (size bytes, copied):
// 0 when its tables were added, -1 when it is unusable.
int load_key_bytes(const unsigned char *bytes, int size);

// The action code bound to the NUL-terminated key sequence in the command
// tables: CMD_PREFIX when the sequence begins a longer key, CMD_INVALID at a
// stop mark, CMD_UNBOUND when no table binds it. On an exact match with an
// extra string, *extra_ref points at that NUL-terminated string inside the
// table (valid for the whole run); otherwise it is set to none. extra_ref may
// be none.
int lookup_command(const unsigned char *sequence, const unsigned char **extra_ref);

// The same search in the edit tables.
int lookup_edit_key(const unsigned char *sequence, const unsigned char **extra_ref);

// One mouse report of the SGR form: after ESC [ <, the button code, the
// column and the row (1-based) in decimal, separated by ";", then M for a
// press or m for a release. The button's low two bits and 64 give the
// button (64 and 65 the wheel up and down), 4, 8 and 16 the shift, meta and
// control keys held.
struct MouseReport {
    bool complete = false; // all of it came, in that form
    bool press = false;
    int button = 0;
    int column = 0;
    int row = 0;
};
constexpr int MOUSE_REPORT_FIELDS = 3;
// The most bytes of a report read after ESC [ <; a longer one is no report.
constexpr int MOUSE_REPORT_LIMIT = 24;
// Numbers stop growing here; a report never holds more.
constexpr int MOUSE_VALUE_LIMIT = 100000;
constexpr int MOUSE_WHEEL_UP = 64;
constexpr int MOUSE_WHEEL_DOWN = 65;
constexpr int MOUSE_MODIFIERS = 4 | 8 | 16;

// Reads the rest of a mouse report with next_key, up to its final byte, or
// up to the first byte that does not belong there (which is dropped), or an
// interrupted read.
MouseReport read_mouse_report();

// Decides whether the key c, with the keys that follow it (read by
// next_key), is a line-editing key: an EDIT_ code, CMD_INVALID at a stop
// mark, CMD_UNBOUND when it is none (and then every key read after c is
// pushed back), or DECODE_INTERRUPTED. The terminal's erase and kill keys give
// EDIT_BACKSPACE and EDIT_KILL_LINE before any table is searched. Unless
// EDIT_PEEK is given, a binding's extra string is pushed back as typed input;
// when the pushback buffer has no room for it the result is CMD_INVALID.
int decode_edit_key(int c, int flags);

// Empties both lists and frees the key-file buffers read so far. The pager
// never calls it (its tables live for the whole run); tests start afresh
// with it.
void forget_key_tables();
