// Reading the number of a number option, for the option parser, the option
// routines and the tags reader, and the name of an option in messages.
#pragma once

// Reads a number at *text_ref and advances past it. With error_ref, a missing
// number sets *error_ref to 1 and returns -1; without, it shows "Number is
// required after -<letter>" and ends the program.
int parse_option_number(char **text_ref, int letter, int *error_ref);

// "-" followed by the printable form of option letter c, for messages; valid
// until the next call.
const char *option_name(int c);

// Shows the error format with the option name of c as its "%s".
void show_with_option_name(const char *format, int c);
