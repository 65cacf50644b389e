// The automaton that decides which lines may match a pattern: the basic
// regular expression rewritten for RE2 (POSIX syntax, longest match, byte
// text) so that every line the system's regexec would match is matched by
// it. Where the rewriting cannot be exact it is wider (a line it accepts may
// still not match), never narrower; patterns it cannot take (back
// references, collating elements, unknown escapes, bytes of multibyte
// characters in a multibyte locale) get no filter. The text it is run on is
// prepared as regexec's is (folded for a search that ignores case), and may
// hold many lines separated by newlines: a match never spans a newline.
//
// RE2 itself is in the filter module (search/re2_filter.h), loaded on the
// first compile from the path the build fixed (input/paths.h). Without the
// module no pattern gets a filter, and searches read every line with
// regexec: slower, with the same matches.
#pragma once

#include <cstddef>

struct LineFilter;
struct Re2FilterTable;

// A filter for pattern, or none (nullptr) when the pattern cannot be taken
// or the module is missing.
LineFilter *line_filter_compile(const char *pattern);
void line_filter_free(LineFilter *filter);

// The offset in text[0 .. n) of the start of its first match, or -1.
long line_filter_find(const LineFilter *filter, const char *text, std::size_t n);

// Loads the module now, if it was not looked for yet: the search prompt does
// it while the pattern is typed, so that the search does not wait for it.
void line_filter_prepare();

// The table of the module at path, loaded (and kept for the rest of the
// run); none when it cannot be loaded or is of another version.
const Re2FilterTable *line_filter_load(const char *path);

// The table filters are compiled with from now on, in place of the module
// (a program that links the RE2 side in hands its table here; none gives no
// filters). Every filter compiled before must be freed first.
void line_filter_register(const Re2FilterTable *table);
