// The shell's share of names: "%" and "#" expansion, expansion and
// completion through the user's shell, commands whose output the pager
// reads, and the templates of the input preprocessor.
#pragma once

#include <cstdio>

// Every string returned here is a fresh allocation owned by the caller.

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

// Starts the command template format through the shell with first and
// second put in place of its first and second "%s", each quoted for where it
// stands (bare, in single quotes, in double quotes, in a command
// substitution) so that the command receives it as exactly one word. The
// stream of its output, or none; the caller closes it with pclose.
FILE *start_name_template(const char *format, const char *first, const char *second);
