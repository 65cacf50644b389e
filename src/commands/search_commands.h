// The search commands' part of the command loop: the search prompt built
// from the search flags, the modifier keys typed before a pattern, and the
// search over several files that returns to the file it began in when it
// fails.
#pragma once

// Room for the longest search prompt ("@*!/" and its NUL).
constexpr int SEARCH_PROMPT_ROOM = 5;

// The prompt of a search with flags (FIND_ bits): "@" for FIND_FROM_END_FILE,
// "*" for FIND_ACROSS_FILES, "!" for FIND_INVERTED, then "/" forward or "?"
// backward.
void search_prompt_text(int flags, char prompt[SEARCH_PROMPT_ROOM]);

// The flag that the modifier key c toggles when typed before a pattern ("!",
// "*", "@"), or 0.
int search_modifier_flag(int c);

// Searches for the count-th match of pattern (none or empty: the previous
// pattern) under *flags_ref, going on into the following or preceding files
// with FIND_ACROSS_FILES and beginning in the first or last file with
// FIND_FROM_END_FILE (which it clears). Shows "Pattern not found" when the
// inputs end first; a search that fails after leaving its file, or that
// began elsewhere because of FIND_FROM_END_FILE, reopens the file it began
// in (the program ends with status 1 when that fails).
void run_search(const char *pattern, int count, int *flags_ref);
