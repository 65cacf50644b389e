// Leaving the terminal to other programs for a while: shell commands, the
// editor and pipes that send part of the current file to a command (the help
// runs through here too). While one runs the terminal is in the
// user's modes and the pager's signal handling is off; afterwards the pager
// takes the terminal again and repaints. The command loop decides when.
#pragma once

#include "base/types.h"

// Runs command through the user's shell: "$SHELL -c command", the shell
// alone (an interactive shell) for an empty command, /bin/sh when SHELL is
// unset or empty. A leading "-" is dropped and the command is then not
// echoed on the bottom line. Standard input is "/dev/tty". The current file
// is closed while the command runs and opened again afterwards; when it
// cannot be, the program ends with status 1. done, when not none, is shown
// (and waits for a key) on the user's screen once the command ended, before
// the pager's screen comes back, so that the command's output can be read.
// Returns 0 when the command ran, 1 when it could not be started (a message
// was shown instead of done).
int run_shell_command(const char *command, const char *done);

// The "!" command with its typed text: text beginning with "!" runs the last
// command again unchanged; other text, with "%" and "#" replaced by the file
// names (each quoted as one literal word), becomes the last command. Runs it
// (an interactive shell when there never was one) and shows "!done".
void shell_command_typed(const char *typed);

// The "visual" command: starts the editor (the editor template expanded) on
// the current file at its line, and shows the file again afterwards.
// Refuses standard input and files shown through VORNOPEN, with a message.
void edit_current_file();

// Sends the text between the mark letter ("." for the screen) and the screen
// to command: "." the lines on the screen; a mark at or above the top line
// from its line through the top line; a mark below it from the top line
// through the mark's line. Returns 0 done, -1 refused (mark not set, or in
// another file: the message was shown, nothing ran) or failed. done as for
// run_shell_command, shown only when the command ran.
int pipe_to_mark(int letter, const char *command, const char *done);

// Sends the current input from start through the whole line that begins at
// end (NO_POS: to the end of the input) to command's standard input, through
// /bin/sh; its output is the terminal. The current file stays open. While
// it runs the pager ignores the interrupt, quit and broken-pipe signals (the
// command still gets the first two). Returns 0 done, -1 when start cannot be
// reached ("Cannot seek to start position") or the command cannot be started
// ("Cannot create pipe").
int pipe_section(const char *command, FilePos start, FilePos end, const char *done);
