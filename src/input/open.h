// Making a file of the list the current file, the moves over the list,
// standard input, the copy of the input to standard output and the log file
// of piped input.
#pragma once

#include "base/types.h"

#include <cstdio>

extern char *preprocessor_name;     // VORNOPEN's replacement name for the current file, or none
extern ScreenAnchor initial_anchor; // where the command loop shows a newly opened file
extern int file_just_opened;        // set at each opening; the prompt reads and clears it

// Makes entry the current file: 0 done, 1 failed (the entry is then removed
// from the list and the file current before is current again). None closes
// the current file and leaves none current.
int open_file_entry(FileEntry *entry);

// Opens the current file again by its name, so that what a command changed
// in it is shown. When the name no longer opens (the file was deleted
// meanwhile) the reason is shown and the file stays as it is: what was read
// of it and its descriptor still serve. 0 when the current file is shown
// (again or still); 1 when it could not be opened again and another file of
// the list is shown instead.
int reopen_current_file();

// Opens the entry of that name, adding it after the current file when it is
// not in the list yet; none closes the current file.
int open_file_by_name(const char *name);

// The command "examine": the names of text, expanded and split into words
// by the shell (glob_names), each joined to the list and opened; the first that opened is shown. 0
// done, 1 nothing could be opened.
int examine_names(const char *text);

// 0 when an entry could be opened, 1 when none could (the entries that failed
// are removed from the list).
int open_first_file();
int open_last_file();

// The n-th entry (n >= 1) after or before the current one, going on past
// entries that fail; 0 done, 1 no such file.
int open_next_file(int n);
int open_prev_file(int n);

// The entry whose index is n; 1 when there is none or it failed.
int open_file_at_index(int n);

// Opens "-"; ends the program with "Missing filename ..." and status 0 when
// standard input is a terminal.
int open_standard_input();

// Copies the current input, unchanged and whole, to standard output (when standard
// output is not a terminal). Returns 0, or 1 after a
// read error (reported on standard error); the caller ends with status 1 then.
// A write error is reported and ends the program with status 1; a reader that
// closed the pipe downstream ends it quietly, as the broken-pipe signal does.
int copy_input_to_output();

// Called by the command loop before it reads a key: true once when a file
// was opened while paging since the last call, so that the loop queues
// the every-file command (queue_every_file_command) to run on the file now
// shown.
bool open_take_file_shown();
