// The option table, the parser of option strings (VORN and the command line)
// and the run-time change and display of options.
#pragma once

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

// Phases handed to an option routine.
constexpr int OPT_AT_START = 0;
constexpr int OPT_SHOW = 1;
constexpr int OPT_CHANGED = 2;

// Requests of the run-time option commands.
constexpr int OPT_REQ_SHOW = 0;
constexpr int OPT_REQ_FLIP = 1;
constexpr int OPT_REQ_DEFAULT = 2;
constexpr int OPT_REQ_OPPOSITE = 3;

using OptionRoutine = void (*)(int phase, char *text);

struct OptionSpec {
    char letter;
    int kind;
    int default_value;
    int *value;
    OptionRoutine routine;
    const char *texts[3];
};

// The option variables, one per letter (three-state options share the
// variable of their lower-case letter with the upper-case form).
extern int opt_a, opt_b, opt_B, opt_c, opt_d, opt_e, opt_f, opt_g, opt_h, opt_H;
extern int opt_i, opt_j, opt_m, opt_n, opt_q, opt_r, opt_s, opt_S, opt_u, opt_w;
extern int opt_x, opt_X, opt_y, opt_z;

// Set when an option string gave a first command ("+cmd", -l, -p).
extern int initial_command_given;
// The owned copy of the "++" command, or none.
extern char *every_file_command;

// Stores every default in its variable.
void set_option_defaults();

// Parses one option string; the text is modified in place and string values
// handed to routines point into it. Nothing happens for none.
void parse_option_text(char *text);

// 1 when a string option still waits for its value.
int option_awaiting_value();

// Shows "String is required after %s" for the waiting option.
void report_option_awaiting_value();

// The entry of letter c (upper case also selects a three-state option), or none.
const OptionSpec *lookup_option(int c);

// Reads a number at *text_ref and advances past it. With error_ref, a missing
// number sets *error_ref to 1 and returns -1; without, it ends the program.
int parse_option_number(char **text_ref, int letter, int *error_ref);

// Sets the variable of option letter c to value, for the places outside the
// option commands that change a setting (a count typed with a command).
// Nothing happens for a letter without a variable.
void set_option_value(int c, int value);

// The run-time change or display of an option (request is an OPT_REQ_ code).
void change_option(int c, char *text, int request);

// Called by change_option for an option flagged OPTF_REHIGHLIGHT that is
// changed at run time, with the option's table letter: with after 0 before
// the change (the highlighting is taken off the screen), with 1 after it and
// after the option's routine (the highlighting is recomputed).
using RehighlightHook = void (*)(int letter, int after);
void set_rehighlight_hook(RehighlightHook hook);

// 1 when the command loop must not collect a value after the letter c.
int option_needs_no_value(int c);

// The value prompt of a number or string option, or none.
const char *option_value_prompt(int c);

// 1 when a first command of length bytes can still be queued at start-up:
// it and the first commands queued before it stay in the pushback buffer
// until the first file is opened, when the every-file command goes on top.
int first_command_fits(unsigned length);

// Replaces the every-file command with an owned copy of text (none clears it).
void set_every_file_command(const char *text);
