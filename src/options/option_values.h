// The option values, read by every module by name (options.chop_long_lines),
// and the option table that gives each its letter, kind, default and
// messages. This header includes nothing of the pager's. The routines of the
// options that do more than set a value live in the layers above, which
// register them here (option_register_routine); the parser and the run-time
// option commands are commands/option_commands.
#pragma once

// The value of every option that has one. Three-state options share the
// field of their lower-case letter with the upper-case form.
struct OptionValues {
    int search_skips_screen;  // -a
    int incremental_search;   // -A: the view follows the pattern as it is typed
    int buffer_count;         // -b: buffers of the input cache
    int auto_buffers;         // -B: allocate buffers when needed
    int repaint_mode;         // -c: 0 scroll, 1 clear each line, 2 paint from the top
    int dumb_terminal;        // -d
    int quit_at_eof;          // -e/-E: 1 at the second end-of-file, 2 at the first
    int open_any_file;        // -f: open even non-regular files
    int quit_if_one_screen;   // -F: an input that fits on the first screen is written out
    int highlight_mode;       // -g/-G: 0 none, 1 the last match only, 2 all matches
    int back_scroll_limit;    // -h: lines scrolled backward before repainting (-1: the screen)
    int no_help;              // -H: the help command is refused
    int ignore_case;          // -i/-I: 1 ignore case, 2 also in patterns with capitals
    int target_line;          // -j: the screen line a target is shown on
    int prompt_length;        // -m/-M: 0 short, 1 medium, 2 long
    int line_numbers;         // -n/-N: 0 none, 1 counted, 2 shown on each row
    int quiet;                // -q/-Q: 1 no bell at the ends, 2 never the bell
    int caret_controls;       // -r: 1 control characters as ^X, 0 sent directly
    int pass_colours;         // -R: colour sequences reach the terminal
    int squeeze_blank_lines;  // -s
    int chop_long_lines;      // -S
    int backspace_mode;       // -u/-U: 0 overstrike forms, 1 backspaces raw, 2 shown as ^H
    int tilde_after_eof;      // -w: ~ on the rows after the end
    int tab_stops;            // -x
    int mouse_wheel;          // -W: mouse reporting on, the wheel scrolls
    int no_init;              // -X: no initialisation strings
    int forward_scroll_limit; // -y (-1: the screen)
    int window_size;          // -z (-1: the screen)
};

// Owned here; written by the option commands and, for the few settings a
// module must correct (a terminal that cannot do what -g asks, a count typed
// with a command, line numbers turned off by an interrupt), by that module.
extern OptionValues options;

// Kinds (kind & OPTK_MASK) and flags of an option.
constexpr int OPTK_SWITCH = 0x01;
constexpr int OPTK_TRISTATE = 0x02;
constexpr int OPTK_INTEGER = 0x04;
constexpr int OPTK_TEXT = 0x08;
constexpr int OPTK_ACTION = 0x10;
constexpr int OPTK_MASK = 0x1f;
constexpr int OPTF_REDRAW = 0x20;
constexpr int OPTF_FIXED = 0x40;
constexpr int OPTF_REHIGHLIGHT = 0x80;
constexpr int OPTF_UNQUERYABLE = 0x100;
// A run-time change cuts file lines into rows anew (chopping, tab stops and
// the forms of characters): the screen begins again at a row of the new cut.
constexpr int OPTF_RECUT = 0x200;

// Phases handed to an option routine.
constexpr int OPT_AT_START = 0;
constexpr int OPT_SHOW = 1;
constexpr int OPT_CHANGED = 2;

using OptionRoutine = void (*)(int phase, char *text);

// One row of the option table. value is none for the options that only run
// a routine; texts are the value prompt (numbers and strings) and the
// messages shown for each value.
struct OptionSpec {
    char letter = '\0';
    int kind = 0;
    int default_value = 0;
    int *value = nullptr;
    const char *texts[3] = {nullptr, nullptr, nullptr};
};

// Stores every default in its value.
void set_option_defaults();

// The entry of letter c (upper case also selects a three-state option), or none.
const OptionSpec *lookup_option(int c);

// The rows of the table in order, ending with a row whose letter is '\0'.
const OptionSpec *option_table_rows();

// Registers the routine of the option with the table letter; the option
// commands run it after setting the value. Nothing happens for a letter not
// in the table.
void option_register_routine(int letter, OptionRoutine routine);

// The routine registered for the option, or none.
OptionRoutine option_routine(const OptionSpec *o);
