// The option table, the parser of option strings (VORN and the command line)
// and the run-time change and display of options. The option variables are
// declared in options/option_values.h, the first commands in
// terminal/first_commands.h and the number reader in options/option_number.h;
// this header brings all three.
#pragma once

#include "options/option_number.h"
#include "options/option_values.h"
#include "terminal/first_commands.h"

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

// Stores every default in its variable.
void set_option_defaults();

// Parses one option string; the text is modified in place and string values
// handed to routines point into it. Nothing happens for none. A fault (an
// unknown letter, a missing or too large number, a "+" without its command
// or with one too long) is shown and ends the program with status 1.
void parse_option_text(char *text);

// The same parse, but a fault ends only the parse: 1 after its message, 0
// when the whole text was taken. What came before the fault stays set.
int parse_option_string(char *text);

// True when a string option still waits for its value.
bool option_awaiting_value();

// Shows "String is required after %s" for the waiting option.
void report_option_awaiting_value();

// The entry of letter c (upper case also selects a three-state option), or none.
const OptionSpec *lookup_option(int c);

// The run-time change or display of an option (request is an OPT_REQ_ code).
void change_option(int c, char *text, int request);

// Called by change_option for an option flagged OPTF_REHIGHLIGHT that is
// changed at run time, with the option's table letter: OptionChange::before
// the change (the highlighting is taken off the screen), and ::after it and
// after the option's routine (the highlighting is recomputed).
enum class OptionChange { before, after };
using RehighlightHook = void (*)(int letter, OptionChange when);
void set_rehighlight_hook(RehighlightHook hook);

// True when the command loop must not collect a value after the letter c.
bool option_needs_no_value(int c);

// The value prompt of a number or string option, or none.
const char *option_value_prompt(int c);
