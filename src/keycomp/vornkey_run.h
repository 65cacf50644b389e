// The vornkey program as a whole: its arguments, the default paths in the
// home directory, reading the text and writing the key file, exit statuses.
#pragma once

// The release number shown by "vornkey -V".
constexpr const char *VORNKEY_VERSION = "290";

// Default names, in the home directory.
constexpr const char *VORNKEY_DEFAULT_INPUT = ".zvornkey";
constexpr const char *VORNKEY_DEFAULT_OUTPUT = ".zvorn";

// Runs vornkey with the program's arguments, reading standard input for "-"
// and writing messages to standard error; returns the exit status (0 or 1).
int vornkey_main(int argc, char **argv);
