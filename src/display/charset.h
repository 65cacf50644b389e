// Character classes of the pager: which byte values are ordinary, control or
// binary, the built-in named character sets, the VORNCHARSET / VORNCHARDEF /
// VORNBINFMT environment settings, and the printable form of a byte.
#pragma once

constexpr int CLASS_NORMAL = 0;
constexpr int CLASS_CONTROL = 2; // shown in a printable form
constexpr int CLASS_BINARY = 3;  // shown in a printable form, and counts as binary
constexpr int CLASS_PRINTABLE_BIT = 2;
constexpr int CLASS_BINARY_BIT = 1;

constexpr int CHARSET_COUNT = 6;
constexpr int PRINTABLE_BUFFER_SIZE = 16;
constexpr const char *CHARSET_DEFAULT_NAME = "hanzi";
constexpr const char *BINFMT_DEFAULT = "<%X>";

// Results of chardef_to_classes.
constexpr int CHARDEF_OK = 0;
constexpr int CHARDEF_BAD_LETTER = 1; // "invalid chardef"
constexpr int CHARDEF_TOO_LONG = 2;   // "chardef longer than 256"

struct CharsetEntry {
    const char *name;
    const char *definition;
};

// The named sets, searched in this order.
extern const CharsetEntry charset_table[CHARSET_COUNT];

// One class per byte value; filled once at start-up.
extern unsigned char char_class[256];

// The attribute of every printable form in a formed line (ATTR_ code).
extern int binary_attr;

// Reads VORNBINFMT, then VORNCHARSET or VORNCHARDEF, and fills char_class.
// A bad charset name or definition ends the program with status 1.
void init_charset();

// Fills char_class from a definition; on a bad definition shows
// "invalid chardef" or "chardef longer than 256" and ends the program.
void parse_chardef(const char *definition);

// Fills classes from a definition without reporting; returns a CHARDEF_ code
// (classes is left partly filled on an error).
int chardef_to_classes(const char *definition, unsigned char *classes);

// Takes a VORNBINFMT value (none or empty: the default "*s<%X>"): sets
// binary_attr from a "*" prefix and the binary format from the rest, which
// must pass binary_format_is_safe or is replaced by "<%X>".
void set_binary_format(const char *text);

// 1 when format holds only literal text, doubled percent signs and at most
// one integer conversion (flags from "-+ #0", a width of at most three digits, one of
// d i o u x X c; no precision, no length modifier); else 0.
int binary_format_is_safe(const char *format);

// The binary format in use (the part of VORNBINFMT after its prefix).
const char *binary_format_text();

// Non-zero for CLASS_BINARY (low 8 bits of c used).
inline int is_binary_char(int c) {
    return char_class[c & 0xff] == CLASS_BINARY;
}

// Non-zero for CLASS_CONTROL and CLASS_BINARY.
inline int is_control_char(int c) {
    return char_class[c & 0xff] & CLASS_PRINTABLE_BIT;
}

// The form in which byte c is shown: the character itself, "ESC", "^X" or the
// binary format. The text stays valid until the next call.
const char *printable_form(int c);
