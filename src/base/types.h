// Types, constants and state shared by every module of the pager.
// Each variable declared here is defined in the module named beside it;
// this header only gathers the declarations so that there is one place to
// look them up.
#pragma once

#include <csignal>
#include <cstdint>

// A byte offset in the current input.
using FilePos = std::int64_t;
constexpr FilePos NO_POS = -1;

// A file position and the 1-based screen line on which it is to appear
// (negative lines count from the bottom, as option -j does).
struct ScreenAnchor {
    FilePos pos = NO_POS;
    int line = 0;
};

struct FileEntry;  // input/file_list.h
struct InputCache; // input/cache.h

// Result of the cache's byte reads at either end of the data, or after a
// read was broken off.
constexpr int END_OF_INPUT = -1;

// One argument of a message format: "%s" takes text, "%d" takes number.
union MsgArg {
    const char *text;
    std::int32_t number;
};

// Attribute codes of a formed screen line.
constexpr int ATTR_NORMAL = 0;
constexpr int ATTR_UNDERLINE = 1;
constexpr int ATTR_BOLD = 2;
constexpr int ATTR_BLINK = 3;
constexpr int ATTR_INVISIBLE = 4;
constexpr int ATTR_STANDOUT = 5;
// A byte of a colour sequence (option -R): sent to the terminal as it is,
// takes no column; only line formation stores it.
constexpr int ATTR_SGR = 6;

// A formed screen row as line formation hands it to the painter: length
// bytes, each with its ATTR_ code; a backspace byte moves the cursor back one
// column. Borrowed: valid until the next line is formed.
struct FormedRow {
    const unsigned char *chars;
    const unsigned char *attrs;
    int length;
};

// Results of interruptible reads.
constexpr int READ_FAILED = -1;
constexpr int READ_INTERRUPTED = -2;

// Results of the command-line editor.
constexpr int CMDLINE_OK = 0;
constexpr int CMDLINE_QUIT = 1;
constexpr int CMDLINE_ERROR = 2;

// Bits of pending_signals.
constexpr int PENDING_INTERRUPT = 1;
constexpr int PENDING_STOP = 2;
constexpr int PENDING_RESIZE = 4;

// Search flags, built by the command loop and read by search.
constexpr int FIND_FORWARD = 0x01;
constexpr int FIND_BACKWARD = 0x02;
constexpr int FIND_COLLECT = 0x08;
constexpr int FIND_INVERTED = 0x40;
constexpr int FIND_ACROSS_FILES = 0x80;
constexpr int FIND_FROM_END_FILE = 0x100;

// Row selectors of the screen position table.
constexpr int SLOT_FIRST_ROW = 0;
constexpr int SLOT_LAST_ROW = -1;
constexpr int SLOT_AFTER_LAST_ROW = -2;
constexpr int SLOT_MID_ROW = -3;

// Shared state.
extern int term_rows;    // terminal/screen.cpp: rows of the screen, at least 1
extern int term_cols;    // terminal/screen.cpp: columns of the screen, at least 1
extern int screen_dirty; // terminal/out_buffer.cpp: repaint the whole screen before the next prompt
extern int output_started; // terminal/out_buffer.cpp: output goes to the screen, not standard error
extern volatile std::sig_atomic_t pending_signals; // terminal/keyboard.cpp: PENDING_ bits
extern int follow_mode; // input/cache.cpp: wait for more data at the end of the input
extern const char
    *program_name; // app/program.cpp: argv[0], for starting the pager on the help file
extern const char *editor_program; // app/program.cpp: VISUAL, else EDITOR, else "vi" ("%E" of
                                   // the prompt language)
extern const char *edit_template;  // app/program.cpp: VORNEDIT, else the default editor template
extern int output_is_terminal;     // app/program.cpp: 1 when standard output is a terminal
extern int exit_status; // app/program.cpp: the status last given to exit_program with a value >= 0
extern int quitting;    // app/program.cpp: 1 once an orderly exit has begun
// app/program.cpp: the private, writable copy of VORN that the option
// parser works in; it lives for the whole run because string values may
// point into it.
extern char *vorn_text;
