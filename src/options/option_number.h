// Reading the number of a number option, for the option parser, the option
// routines and the tags reader.
#pragma once

// Results stored in the error reference of parse_option_number.
constexpr int OPTNUM_OK = 0;
constexpr int OPTNUM_MISSING = 1;   // no digit where the number should begin
constexpr int OPTNUM_TOO_LARGE = 2; // the digits give a value outside an int

// Reads a number at *text_ref and advances past it. With error_ref, a missing
// number sets *error_ref to OPTNUM_MISSING and returns -1 without moving the
// position; a number outside an int sets OPTNUM_TOO_LARGE, returns the int
// nearest to it (INT_MAX or INT_MIN) and moves past its digits. The caller
// reports a fault.
int parse_option_number(char **text_ref, int *error_ref);
