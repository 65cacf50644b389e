// Reading the number of a number option, for the option parser, the option
// routines and the tags reader, and the name of an option in messages.
#pragma once

// Results stored in the error reference of parse_option_number.
constexpr int OPTNUM_OK = 0;
constexpr int OPTNUM_MISSING = 1;   // no digit where the number should begin
constexpr int OPTNUM_TOO_LARGE = 2; // the digits give a value outside an int

// Reads a number at *text_ref and advances past it. With error_ref, a missing
// number sets *error_ref to OPTNUM_MISSING and returns -1 without moving the
// position; a number outside an int sets OPTNUM_TOO_LARGE, returns the int
// nearest to it (INT_MAX or INT_MIN) and moves past its digits. Without
// error_ref, either fault is shown ("Number is required after -<letter>",
// "Number is too large after -<letter>") and ends the program.
int parse_option_number(char **text_ref, int letter, int *error_ref);

// Shows the message of a fault of parse_option_number for the letter.
void report_option_number_error(int letter, int error);

// "-" followed by the printable form of option letter c, for messages; valid
// until the next call.
const char *option_name(int c);

// Shows the error format with the option name of c as its "%s".
void show_with_option_name(const char *format, int c);
