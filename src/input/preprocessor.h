// The input preprocessor: VORNOPEN and VORNCLOSE, and the decompressors of
// compressed files when VORNOPEN is unset.
#pragma once

#include <cstdio>

// Every string returned here is a fresh allocation owned by the caller.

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
