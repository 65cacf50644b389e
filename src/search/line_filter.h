// The automaton that decides which lines may match a pattern: the basic
// regular expression rewritten for RE2 (POSIX syntax, longest match, byte
// text) so that every line the system's regexec would match is matched by
// it. Where the rewriting cannot be exact it is wider (a line it accepts may
// still not match), never narrower; patterns it cannot take (back
// references, collating elements, unknown escapes, bytes of multibyte
// characters in a multibyte locale) get no filter. The text it is run on is
// prepared as regexec's is (folded for a search that ignores case), and may
// hold many lines separated by newlines: a match never spans a newline.
#pragma once

#include <cstddef>
#include <string>

struct LineFilter;

// The RE2 form of pattern, for the current locale; false when it has none.
bool line_filter_syntax(const char *pattern, std::string *out);

// A filter for pattern, or none (nullptr) when the pattern cannot be taken.
LineFilter *line_filter_compile(const char *pattern);
void line_filter_free(LineFilter *filter);

// The offset in text[0 .. n) of the start of its first match, or -1.
long line_filter_find(const LineFilter *filter, const char *text, std::size_t n);
