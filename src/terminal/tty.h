// The terminal the pager draws on: its modes (the pager's raw mode and the
// user's saved modes), the screen size, the termcap description with the
// fallback chosen for every missing capability, the terminal's special keys
// as two binding tables, and the small screen operations every drawing
// module calls. Every string goes through the output buffer (out_char).
#pragma once

// Fixed storage of the termcap layer.
constexpr int TERMCAP_ENTRY_SIZE = 2048; // the entry buffer handed to tgetent
constexpr int CAP_AREA_SIZE = 1024;      // capability strings and the strings built from "cm"
constexpr int KEY_TABLE_ROOM = 400;      // bytes of each terminal-key table

// Number of cookie_width entries: one off and one on for each of underline,
// bold, blink and standout, in that order (index slot * 2 + on). Use
// attr_cookie_width rather than indexing by hand.
constexpr int COOKIE_WIDTH_COUNT = 8;

// Termcap globals read by libtinfo's tputs; defined by this module.
extern "C" {
extern char PC;
extern short ospeed;
}

// Flags of the description (0 or 1).
extern int auto_margin;     // "am": the cursor wraps after the last column
extern int newline_glitch;  // "xn": a newline right after the last column is ignored
extern int retained_above;  // "da": lines scrolled off the top may be kept
extern int retained_below;  // "db": lines scrolled off the bottom may be kept
extern int can_move_cursor; // a usable "cm" exists

// Columns taken by switching an attribute on or off: all hold "sg" when it is
// above 0, else 0. Indexed as attr_cookie_width does it.
extern int cookie_width[COOKIE_WIDTH_COUNT];

// The terminal's erase, line-kill and word-erase characters (0..255; 0 until
// captured, and 0 also when the terminal has the character disabled).
extern int erase_key;
extern int kill_key;
extern int word_erase_key;

// 1 while the pager's raw mode is in force.
extern int raw_mode_on;
// 1 after send_init_strings sent the initialisation strings and until
// send_deinit_strings undoes them.
extern int init_strings_sent;

// Which way an attribute is switched.
enum class AttrSwitch { off, on };

// Columns taken on the screen by switching attribute attr (an ATTR_ code) on
// or off; 0 for ATTR_NORMAL, ATTR_INVISIBLE and any other code.
int attr_cookie_width(int attr, AttrSwitch way);

// Reads the description named by TERM (or "unknown"), the screen size and
// every string and flag, and holds the warnings for missing capabilities.
// May be called again at any time.
void load_terminal_caps();

// Gives the warnings held from the latest reading as terminal_warning
// events, in the order they arose, unless option -d is on. Paging calls it
// once, when the options are known; nothing else gives them, so copying to
// standard output and later readings (a new size, a return from suspension) show none.
void give_terminal_warnings();

// Sets term_rows and term_cols from the window size, LINES/COLUMNS, or the
// description ("li"/"co"); never fewer than 2 rows and 1 column.
void measure_screen();

// Puts the terminal's limits back over the option defaults once the options
// are parsed: -h 0 when no line can be added at the top, -g 0 when "sg" > 0.
void apply_terminal_limits();

// The pager's raw mode, or the user's modes.
enum class RawMode { off, on };

// RawMode::on enters the pager's raw mode (saving the user's modes first),
// RawMode::off gives the saved modes back; nothing when the mode is already
// the one asked for.
void set_raw_mode(RawMode mode);

// Sets erase_key, kill_key and word_erase_key from the terminal's settings.
void capture_control_keys();

// The terminal-key tables (entries of key, NUL, action, as the binding
// tables hold them) for the keypad keys of the description and the erase
// characters: built on the first call, the same on every later one; the
// bytes live for the whole run. A length of 0 means a table without entries.
void terminal_key_tables(const unsigned char **command_ref, int *command_length_ref,
                         const unsigned char **edit_ref, int *edit_length_ref);

// The initialisation and keypad-on strings (not with option -X), and the
// matching keypad-off and de-initialisation strings.
void send_init_strings();
void send_deinit_strings();

// SGR mouse reporting (buttons and the wheel reported as ESC [ < ...): on
// with the initialisation strings when option -W asks (also with -X), off
// with the de-initialisation strings, which every exit, suspension, shell
// command and editor sends, and by a fatal signal's handler.
constexpr char MOUSE_REPORTING_ON[] = "\x1b[?1000h\x1b[?1006h";
constexpr char MOUSE_REPORTING_OFF[] = "\x1b[?1006l\x1b[?1000l";
// 1 while mouse reporting is on.
extern int mouse_reporting;

// After option -W changed at run time: reporting turned on or off to match.
void follow_mouse_option();
// The exit leaves the terminal's text as it is, the bottom line not cleared:
// option -F wrote the input out as a program's output.
void leave_screen_at_exit();

// Screen operations; each sends its string through the output buffer.
void cursor_home();
void cursor_lower_left();
void cursor_to_row(int row); // only when can_move_cursor is 1
void add_line_at_top();
void clear();
void clear_to_eol();
void clear_bottom_line();
void standout_on();
void standout_off();
void underline_on();
void underline_off();
void bold_on();
void bold_off();
void blink_on();
void blink_off();
void ring_bell();   // BEL, or the visual bell with option -q at 2
void visual_bell(); // nothing when the terminal has none
void cursor_backspace();

// Characters tputs would send for s at the current speed, pad characters included.
int string_cost(const char *s);

// The descriptor whose modes and window size are used: standard error when
// it is a terminal, else the controlling terminal opened for the purpose,
// else standard error all the same.
int terminal_mode_fd();

// Writes the de-initialisation strings and the saved modes back using only
// async-signal-safe calls; for the handlers of fatal signals.
void restore_terminal_from_signal();

// Rows and columns of the screen, at least 1 each; written only here (at
// start-up and on a new window size).
extern int term_rows;
extern int term_cols;
