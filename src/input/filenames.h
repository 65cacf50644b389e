// Turning names into files: home files, the help file, "%" and "#"
// expansion, expansion and completion through the user's shell, commands
// whose output the pager reads, the input preprocessor (VORNOPEN and
// VORNCLOSE), the test of whether a name may be opened, and the binary test.
#pragma once

#include <cstdio>

// Every string returned here is a fresh allocation owned by the caller.

// HOME + "/" + name when that file can be opened for reading; none when HOME
// is unset or empty, when the file cannot be opened, or when memory runs out.
char *home_file_path(const char *name);

// The help file to show: the one VORNHELP names when it is set; else the one
// installed under the prefix the program was configured with; else, when the
// program runs from its build tree, the one in the source tree. None when the
// file chosen does not exist or cannot be read (VORNHELP naming no readable
// file gives none: the variable is not passed over).
char *help_file_path();

// The choice of help_file_path from its candidates: vornhelp (none when
// VORNHELP is unset), the installed file, and the source tree's file, which
// counts only when from_build_tree is 1. Any candidate may be none.
char *help_file_pick(const char *vornhelp, const char *installed, const char *source,
                     int from_build_tree);

// A copy of text with every "%" replaced by the current file's name and every
// "#" by the previous file's name. When a symbol names a file that does not
// exist, the whole text comes back unchanged.
char *expand_file_symbols(const char *text);

// As expand_file_symbols, for text that goes to a shell: each name put in
// place of a symbol is quoted for where it stands (bare, in single or double
// quotes, in a command substitution) as one literal word.
char *expand_file_symbols_for_shell(const char *text);

// text as one literal word of the shell: enclosed in single quotes, with each
// single quote written as '\''.
char *shell_quote(const char *text);

// text with "%" and "#" expanded and then expanded by the user's shell
// (wildcards, "~", variables); several results come back separated by
// blanks. Falls back to the symbol expansion alone when the shell cannot be
// started or prints nothing.
char *glob(const char *text);

// The names expanded from text as glob does, as a word list: each name ended
// by a NUL, the list by an extra NUL. The shell splits the words, so quoting
// in text keeps a name with blanks whole; without the shell, blanks separate.
char *glob_names(const char *text);

// The names that start with word, or none when the shell found no match. In
// word only the wildcards "*", "?", "[" and "]" act, a backslash makes the
// byte after it literal, and "%" and "#" are expanded. Each name comes back
// quoted as the command line holds it (bytes the shell acts on after a
// backslash, so that a name never holds a bare blank), and the names are
// separated by blanks. The shell's messages are kept off the screen.
char *complete_file_name(const char *word);

// Starts a shell command and returns the stream of its standard output, or
// none when it cannot be started. The command is format with its first "%s"
// replaced by first and its second by second (an absent argument, and any
// further "%s", count as empty); every other byte of format is kept as it is.
// When SHELL is set and not empty the command is handed to that shell as one
// word ("$SHELL -c 'command'"). The caller closes the stream with pclose.
FILE *shell_read_pipe(const char *format, const char *first, const char *second);

// The first line of stream's output, without its newline (possibly empty).
char *read_pipe_line(FILE *stream);

// The names go into the VORNOPEN and VORNCLOSE templates quoted for where
// their "%s" stands (bare, in single quotes, in double quotes, in a command
// substitution), so that the command receives each as exactly one word.

// Runs VORNOPEN for name. Returns the replacement name, or none when there is
// no preprocessor, it failed, or it named no replacement. In pipe mode ("|"
// in front of VORNOPEN) a command that wrote something gives "-", its stream
// in *pipe_ref and the stream's descriptor in *fd_ref; its first byte has been
// pushed back into the cache. Otherwise *pipe_ref is none and *fd_ref -1.
char *preprocess_open(const char *name, int *fd_ref, FILE **pipe_ref);

// Closes a pipe-mode stream (waiting for its command) and runs VORNCLOSE with
// name and the replacement name; reports nothing.
void preprocess_close(const char *replacement, const char *name, FILE *pipe);

// Why name cannot be opened ("name: system text", " is a directory",
// " is not a regular file"), or none when it may be opened.
char *bad_file_message(const char *name);

// 1 when the first bytes (at most 64) of a seekable descriptor hold a binary
// character of the current character set; 0 for pipes and empty files. The
// descriptor is left after the bytes read.
int looks_binary(int fd);

constexpr int BINARY_TEST_BYTES = 64;
