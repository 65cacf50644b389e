// Compile-time constants of the key bindings and of the binary key file:
// the action codes stored in binding tables, the file's magic, section
// letters, stop mark and trailer, and the limits of its length fields.
// Shared by the pager's key tables and by vornkey; it holds no code.
#pragma once

// Command action codes, as stored in the action byte of a command binding.
constexpr int CMD_BACK_LINE = 2;
constexpr int CMD_BACK_SCREEN = 3;
constexpr int CMD_BACK_SCROLL = 4;
constexpr int CMD_BACK_SEARCH = 5;
constexpr int CMD_DIGIT = 6;
constexpr int CMD_DISPLAY_OPTION = 7;
constexpr int CMD_DEBUG = 8;
constexpr int CMD_EXAMINE = 9;
constexpr int CMD_FIRST_CMD = 10;
constexpr int CMD_FLUSH_REPAINT = 11;
constexpr int CMD_FORW_LINE = 12;
constexpr int CMD_FORW_SCREEN = 13;
constexpr int CMD_FORW_SCROLL = 14;
constexpr int CMD_FORW_SEARCH = 15;
constexpr int CMD_GOTO_END = 16;
constexpr int CMD_GOTO_LINE = 17;
constexpr int CMD_GOTO_MARK = 18;
constexpr int CMD_HELP = 19;
constexpr int CMD_NEXT_FILE = 20;
constexpr int CMD_PERCENT = 21;
constexpr int CMD_PREFIX = 22; // lookup result only: the sequence begins a longer key
constexpr int CMD_PREV_FILE = 23;
constexpr int CMD_QUIT = 24;
constexpr int CMD_REPAINT = 25;
constexpr int CMD_SET_MARK = 26;
constexpr int CMD_SHELL = 27;
constexpr int CMD_STATUS = 28;
constexpr int CMD_FORW_LINE_FORCE = 29;
constexpr int CMD_BACK_LINE_FORCE = 30;
constexpr int CMD_VERSION = 31;
constexpr int CMD_VISUAL = 32;
constexpr int CMD_FORW_WINDOW = 33;
constexpr int CMD_BACK_WINDOW = 34;
constexpr int CMD_FORW_BRACKET = 35;
constexpr int CMD_BACK_BRACKET = 36;
constexpr int CMD_PIPE = 37;
constexpr int CMD_INDEX_FILE = 38;
constexpr int CMD_UNDO_HILITE = 39;
constexpr int CMD_REPEAT_SEARCH = 43;
constexpr int CMD_REPEAT_SEARCH_ALL = 44;
constexpr int CMD_REVERSE_SEARCH = 45;
constexpr int CMD_REVERSE_SEARCH_ALL = 46;
constexpr int CMD_TOGGLE_OPTION = 47;
constexpr int CMD_FORW_FOREVER = 50;
constexpr int CMD_GOTO_BYTE = 51;
constexpr int CMD_RIGHT_SCROLL = 52;
constexpr int CMD_LEFT_SCROLL = 53;
// A mouse report (ESC [ < button ; column ; row, then M or m) whose first
// bytes are bound: the action reads the rest.
constexpr int CMD_MOUSE = 54;
// No table binds the sequence. Stored by vornkey for an unknown action name;
// an entry with this code lets a lookup go on with the next table.
constexpr int CMD_UNBOUND = 100;
constexpr int CMD_NOACTION = 101;
constexpr int CMD_INVALID = 102;

// Line-editing action codes, as stored in the action byte of an edit binding.
// A line-edit lookup also yields CMD_UNBOUND and CMD_INVALID.
// EDIT_WORD_RIGHT (named word-right) moves the cursor left and EDIT_WORD_LEFT
// (named word-left) moves it right.
constexpr int EDIT_BACKSPACE = 1;
constexpr int EDIT_KILL_LINE = 2;
constexpr int EDIT_RIGHT = 3;
constexpr int EDIT_LEFT = 4;
constexpr int EDIT_WORD_RIGHT = 5;
constexpr int EDIT_WORD_LEFT = 6;
constexpr int EDIT_INSERT = 7;
constexpr int EDIT_DELETE = 8;
constexpr int EDIT_HOME = 9;
constexpr int EDIT_END = 10;
constexpr int EDIT_WORD_BACKSPACE = 11;
constexpr int EDIT_WORD_DELETE = 12;
constexpr int EDIT_UP = 13;
constexpr int EDIT_DOWN = 14;
constexpr int EDIT_EXPAND = 15;
constexpr int EDIT_FORW_COMPLETE = 17;
constexpr int EDIT_BACK_COMPLETE = 18;
constexpr int EDIT_LITERAL = 19;
// A mouse report while a command line is typed: its bytes are passed over.
constexpr int EDIT_MOUSE = 20;

// One binding entry: the key bytes (none NUL), a NUL, the action byte, and,
// when the action byte has ACTION_EXTRA, the extra string and its NUL. The
// extra string is pushed back as typed input when the binding is used.
constexpr unsigned char KEY_TERMINATOR = 0x00;
constexpr unsigned char ACTION_EXTRA = 0x80;
constexpr unsigned char ACTION_CODE_MASK = 0x7F;

// The stop mark is an entry with an empty key: KEY_TERMINATOR then this byte
// ("g"). No action byte, with or without ACTION_EXTRA, equals it.
constexpr unsigned char KEY_STOP_MARK = 0x67;

// The binary key file: the magic, then sections each made of a letter, the
// body length as two base-64 digits (low digit first) and the body; then
// KEY_SECTION_END, and the trailer as the last three bytes of the file.
// A file that does not begin with the magic is one command table as a whole.
constexpr unsigned char KEY_FILE_MAGIC[] = {0x00, 0x4D, 0x2B, 0x47}; // NUL "M+G"
constexpr int KEY_FILE_MAGIC_SIZE = 4;
constexpr unsigned char KEY_SECTION_COMMAND = 0x63;              // "c": command bindings
constexpr unsigned char KEY_SECTION_EDIT = 0x65;                 // "e": line-editing bindings
constexpr unsigned char KEY_SECTION_END = 0x78;                  // "x": no more sections
constexpr unsigned char KEY_FILE_TRAILER[] = {0x45, 0x6E, 0x64}; // "End"
constexpr int KEY_FILE_TRAILER_SIZE = 3;

// A section length is stored as (length & KEY_LENGTH_DIGIT_MASK), then
// (length >> KEY_LENGTH_DIGIT_BITS); every length is below KEY_LENGTH_LIMIT.
constexpr int KEY_LENGTH_DIGIT_BITS = 6;
constexpr int KEY_LENGTH_DIGIT_MASK = 0x3F;
constexpr int KEY_LENGTH_LIMIT = 4096;
// Bytes of a section header: the letter and the two length digits.
constexpr int KEY_SECTION_HEADER_SIZE = 3;

// A file holding only the magic, two empty sections, the end letter and the
// trailer: the smallest file vornkey writes.
constexpr int KEY_FILE_EMPTY_SIZE =
    KEY_FILE_MAGIC_SIZE + 2 * KEY_SECTION_HEADER_SIZE + 1 + KEY_FILE_TRAILER_SIZE;
static_assert(KEY_FILE_EMPTY_SIZE == 14);
static_assert(KEY_LENGTH_LIMIT == 1 << (2 * KEY_LENGTH_DIGIT_BITS));
