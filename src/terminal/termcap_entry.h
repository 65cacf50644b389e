// The termcap description in use: the library's entry for the terminal when
// it has one, else the built-in entry "dumb:hc:" answered by this layer (the
// library ignores the caller's entry buffer, so the built-in entry cannot be
// handed to it). Only the screen module reads descriptions through here.
#pragma once

// The entry used for a terminal the library has no description of: a
// hardcopy terminal named dumb with no other capability.
constexpr char TERMCAP_BUILTIN_ENTRY[] = "dumb:hc:";

// Loads the description of the terminal called name (entry_buffer is handed
// to the library as its entry buffer). Returns 1 when the library's entry is
// used, 0 when the built-in entry answers from now on.
int termcap_load(const char *name, char *entry_buffer);

// The flag id: 1 when set, else 0.
int termcap_flag(const char *id);

// The number id, or -1 when the description has none.
int termcap_number(const char *id);

// The string id as the library holds it (padding included), or none when the
// description has none. The text is borrowed: it stays valid until the next
// termcap_load and must be copied to be kept.
const char *termcap_string(const char *id);
