// A bound on what compiling a pattern may cost. The system's regcomp builds
// a copy of a subexpression for every repetition an interval or "\+" asks
// for, and its time grows exponentially with the number of repetition
// operators nested over one subexpression ("a*\?\+\+\+\+\+\+\+\+" takes
// seconds, each further "\+" five times as long); it cannot be interrupted.
// Patterns beyond the bound are refused before they reach it.
#pragma once

// Repetition operators ("*", "\+", "\?", intervals) that may apply, chained
// or nested, over one atom of a pattern.
constexpr int PATTERN_MAX_REPEAT_DEPTH = 6;

// Copies of atoms the compiled pattern may hold once intervals and "\+" are
// expanded ("a\{1,10000\}" compiles in about a quarter of a second).
constexpr long PATTERN_MAX_EXPANSION = 10000;

// True when the basic regular expression would cost more to compile than
// the bounds above allow. Reads the NUL-terminated pattern only.
bool pattern_too_costly(const char *pattern);
