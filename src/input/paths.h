// Paths of the pager's own files: home files, the help file and the filter
// module; and the test of whether a name may be opened.
#pragma once

// Every string returned here but filter_module_path's is a fresh allocation
// owned by the caller.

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

// The filter module to load (search/line_filter.h), a constant string: the
// one built beside the program when it runs from its build tree, else the one
// installed under the configured prefix. No variable of the environment
// chooses it: it is code the pager runs.
const char *filter_module_path();

// Why name cannot be opened ("name: system text", " is a directory",
// " is not a regular file"), or none when it may be opened.
char *bad_file_message(const char *name);
