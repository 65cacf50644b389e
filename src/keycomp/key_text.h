// vornkey's reader of key-binding text: splits the input into lines, decodes
// keys and extra strings with their escapes, looks action names up and fills
// the command and line-edit sections with binding entries in the key file's
// format. Writing the file is left to key_writer.h, the run to vornkey_run.h.
#pragma once

#include <cstddef>
#include <cstdio>

// Bytes one section can hold; storing one more ends the run.
constexpr int SECTION_CAPACITY = 500;
// Bytes a key may have; every further character is an error.
constexpr int KEYTEXT_MAX_KEY_BYTES = 16;
// The line buffer: a line longer than KEYTEXT_LINE_BUFFER - 1 bytes (newline
// included) is read in parts, each treated and counted as a line.
constexpr int KEYTEXT_LINE_BUFFER = 200;

// Error texts, reported as "line %d: %s".
constexpr const char *KEYTEXT_ERR_TOO_LONG = "command too long";
constexpr const char *KEYTEXT_ERR_NO_ACTION = "missing action";
constexpr const char *KEYTEXT_ERR_UNKNOWN = "unknown action";
constexpr const char *KEYTEXT_ERR_FULL = "too many commands";
// A NUL byte ends a key or an extra string in the key file, so one produced
// by an escape would cut it short and misalign the rest of the section (a
// NUL key first of all is the stop mark, which leaves no key bound at all).
constexpr const char *KEYTEXT_ERR_NUL = "NUL byte not allowed";

// One action name of the key language and its action code.
struct KeyName {
    const char *name;
    int code;
};

// The name tables of the two sections, searched in order; each ends with an
// entry whose name is none. The names come from the pager's command and
// line-editing rows (base/command_rows.h).
extern const KeyName *const KEYTEXT_COMMAND_NAMES;
extern const KeyName *const KEYTEXT_EDIT_NAMES;

// Indexes of KeyCompiler::sections.
constexpr int KEYTEXT_COMMAND = 0;
constexpr int KEYTEXT_EDIT = 1;

// One section being filled: its name table and the entries stored so far.
struct KeySection {
    const KeyName *names;
    int fill;
    unsigned char bytes[SECTION_CAPACITY];
};

// The whole state of one compilation.
struct KeyCompiler {
    KeySection sections[2];
    int current;     // KEYTEXT_COMMAND or KEYTEXT_EDIT
    int line_number; // lines read so far; the line being treated
    int error_count; // errors reported
    FILE *messages;  // where errors are reported; none: counted only
};

// Results of treating and reading text.
constexpr int KEYTEXT_OK = 0;   // go on (errors may have been counted)
constexpr int KEYTEXT_FULL = 1; // a section was full: the run ends at once

// Sets up an empty compilation in the command section; errors go to messages
// (none: they are only counted).
void keytext_init(KeyCompiler &kc, FILE *messages);

// Treats one line as read (at most KEYTEXT_LINE_BUFFER - 1 bytes, with its
// newline when it has one); the text ends at length or at its first NUL byte.
// The caller has counted the line in kc.line_number.
int keytext_treat_line(KeyCompiler &kc, const char *line, std::size_t length);

// Reads a whole text from memory, line by line, counting and treating each.
int keytext_read_buffer(KeyCompiler &kc, const char *data, std::size_t size);

// Reads a stream to its end in the same way; the caller checks ferror(in).
int keytext_read_stream(KeyCompiler &kc, FILE *in);
