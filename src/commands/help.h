// The help: the pager itself run on its help file, and option -? at start-up.
#pragma once

// The help: runs the pager itself on the help file with the help prompt, the
// help command disabled and options e and s at their defaults; afterwards
// shows "End of help". Returns 0 when the help ran, 1 when there is no help
// file ("Cannot find help file") or it could not be run.
int run_help();

// Option -? (and "--help") at start-up: with standard output a terminal it
// sets the terminal up and shows the help; otherwise it copies the help file
// to standard output. Ends the program: status 0, or 1 when there is no help
// file or it could not be shown.
[[noreturn]] void show_help_at_start();

// argv[0], for starting the pager on the help file; set at start-up.
extern const char *program_name;
