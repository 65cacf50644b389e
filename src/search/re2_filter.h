// The RE2 side of the line filter (search/line_filter.h), built as a
// loadable module of its own (zvorn-re2.so) so that the pager starts without
// RE2 and the C++ library it needs: the module is loaded on the first search.
// The boundary is plain C: the module's one exported function gives a table
// of function pointers; only plain data crosses it, what RE2 allocates RE2
// frees, and no exception leaves the module (a failure is a null pattern or
// "no match found"). The test programs link the same code in and hand its
// table to the filter themselves.
#pragma once

#include <cstddef>

extern "C" {

// The table's layout; a module of another version is not used.
constexpr unsigned RE2_FILTER_VERSION = 1;

struct Re2FilterPattern;

struct Re2FilterTable {
    unsigned version; // RE2_FILTER_VERSION
    // The automaton for the basic regular expression pattern in the current
    // locale, with at most max_memory bytes for its automata; null when the
    // pattern cannot be taken (see search/line_filter.h) or memory runs out.
    Re2FilterPattern *(*compile)(const char *pattern, long long max_memory);
    void (*release)(Re2FilterPattern *pattern);
    // The offset in text[0 .. n) of the start of the pattern's first match,
    // or -1. May run in several threads at once on one pattern.
    long (*find)(const Re2FilterPattern *pattern, const char *text, std::size_t n);
};

// The module's one exported function, by the name RE2_FILTER_ENTRY: the
// table when version is the module's, else null.
const Re2FilterTable *zvorn_re2_filter_table(unsigned version);
using Re2FilterEntry = const Re2FilterTable *(*)(unsigned version);
}

constexpr char RE2_FILTER_ENTRY[] = "zvorn_re2_filter_table";
