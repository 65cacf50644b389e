// Program entry, the orderly exit and the small utilities every module uses.
#pragma once

#include <cstddef>

extern const char *program_name;   // argv[0], for starting the pager on the help file
extern const char *editor_program; // VISUAL, else EDITOR, else "vi" ("%E" of the prompt language)
extern const char *edit_template;  // VORNEDIT, else the default editor template
extern int output_is_terminal;     // 1 when standard output is a terminal
extern int exit_status;            // the status last given to exit_program with a value >= 0
extern int quitting;               // 1 once an orderly exit has begun
// The private, writable copy of VORN that the option parser works in; it
// lives for the whole run because string values may point into it.
extern char *vorn_text;

// The pager's start-up sequence; never returns.
[[noreturn]] int zvorn_main(int argc, char **argv);

// Ends the program in order: closes the current file, restores the terminal,
// flushes the output. A negative status reuses the one saved before.
[[noreturn]] void exit_program(int status);

// Zeroed storage for count elements of size bytes; never returns none (ends
// the program with "Cannot allocate memory" instead, also for a negative
// count).
void *xcalloc(int count, unsigned size);

// A fresh copy of text, from xcalloc.
char *xstrdup(const char *text);

// Copies at most size bytes of src into dst and always terminates dst[size-1].
void copy_bounded(char *dst, const char *src, std::size_t size);

// The first character of text that is neither a blank nor a tab.
char *skip_blanks(char *text);
const char *skip_blanks(const char *text);
