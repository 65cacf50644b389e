// The parser of option strings (VORN and the command line), the run-time
// change and display of options, and the option names of messages. The
// option table and values are options/option_values.h, the first commands
// terminal/first_commands.h and the number reader options/option_number.h;
// this header brings all three.
#pragma once

#include "options/option_number.h"
#include "options/option_values.h"
#include "terminal/first_commands.h"

// Requests of the run-time option commands.
constexpr int OPT_REQ_SHOW = 0;
constexpr int OPT_REQ_FLIP = 1;
constexpr int OPT_REQ_DEFAULT = 2;
constexpr int OPT_REQ_OPPOSITE = 3;

// Parses one option string; the text is modified in place and string values
// handed to routines point into it. Nothing happens for none. A word of "--"
// and a name of two or more characters is a long option (--tabs=4; the
// table is options/long_options.h). A fault (an unknown letter or long name,
// a missing or too large number, a "+" without its command or with one too
// long) is shown and ends the program with status 1.
void parse_option_text(char *text);

// The same parse, but a fault ends only the parse: 1 after its message, 0
// when the whole text was taken. What came before the fault stays set.
int parse_option_string(char *text);

// True when a string option still waits for its value.
bool option_awaiting_value();

// Shows "String is required after %s" for the waiting option, or "Number is
// required after %s" for a number option left waiting by its long name; the
// exit status start-up ends with: 0 for a string, 1 for a number.
int report_option_awaiting_value();

// The run-time change or display of an option (request is an OPT_REQ_ code).
void change_option(int c, char *text, int request);

// change_option emits Event::option_changing before a run-time change of an
// option flagged OPTF_REHIGHLIGHT (the highlighting is taken off the screen)
// and Event::option_changed after it and after the option's routine (the
// highlighting is recomputed), with the option's table letter as number.

// True when the command loop must not collect a value after the letter c.
bool option_needs_no_value(int c);

// The value prompt of a number or string option, or none.
const char *option_value_prompt(int c);

// "-" followed by the printable form of option letter c, for messages; valid
// until the next call.
const char *option_name(int c);

// Shows the error format with the option name of c as its "%s".
void show_with_option_name(const char *format, int c);

// Shows the message of a fault of parse_option_number for the letter.
void report_option_number_error(int letter, int error);

// Shows "zvorn  version 290".
void show_version();
