// Character classes of the pager: which byte values are ordinary, control or
// binary, the built-in named character sets, the VORNCHARSET / VORNCHARDEF /
// VORNBINFMT environment settings, the printable form of a byte, and the
// UTF-8 sequences and character widths of the "utf-8" set.
#pragma once

constexpr int CLASS_NORMAL = 0;
constexpr int CLASS_CONTROL = 2; // shown in a printable form
constexpr int CLASS_BINARY = 3;  // shown in a printable form, and counts as binary
constexpr int CLASS_PRINTABLE_BIT = 2;
constexpr int CLASS_BINARY_BIT = 1;

constexpr int CHARSET_COUNT = 9;
constexpr const char *CHARSET_UTF8_NAME = "utf-8";
constexpr const char *CHARSET_GBK_NAME = "gbk";
constexpr const char *CHARSET_GB18030_NAME = "gb18030";
constexpr int UTF8_MAX_BYTES = 4;
constexpr int PRINTABLE_BUFFER_SIZE = 16;
constexpr const char *CHARSET_DEFAULT_NAME = "hanzi";
constexpr const char *BINFMT_DEFAULT = "<%X>";

// The GB sets (charset_gb).
constexpr int GB_NONE = 0;    // not a GB set
constexpr int GB_GBK = 1;     // two-byte characters
constexpr int GB_GB18030 = 2; // two- and four-byte characters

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

// 1 when the character set is "utf-8": a valid UTF-8 sequence is one
// character, as wide as the Unicode width table says; set by init_charset.
extern int charset_is_utf8;

// The GB set in use (GB_GBK or GB_GB18030), GB_NONE in the other sets; set
// by charset_select.
extern int charset_gb;

// 1 when each file is shown in a set of its own, recognised from its first
// bytes or chosen at run time: on a UTF-8 terminal with neither VORNCHARSET
// nor VORNCHARDEF set.
extern int charset_per_file;

// 1 when the terminal's encoding is UTF-8: the pager then writes UTF-8.
extern int terminal_utf8;

// Takes the character-type locale from the environment and the terminal's
// encoding from it. In the C and POSIX locales, and in any other encoding
// than UTF-8, bytes reach the terminal as they are. A locale whose name
// says UTF-8 (C.UTF-8, zh_CN.utf8) is one: the C library reads it only
// when charset_locale_ready is first called, which spares the first screen
// the reading of the locale's files.
void init_terminal_encoding();

// Puts the character-type locale of the environment in force, if that was
// left for later; called before anything of the C library that depends on
// it (compiling a regular expression).
void charset_locale_ready();

// The set (charset_table index) each file is shown in when charset_per_file
// is on and the file has none yet, chosen at start-up with an option; -1 to
// recognise each file's set from its bytes.
extern int charset_file_default;

// Reads VORNBINFMT, then VORNCHARSET or VORNCHARDEF, and fills char_class.
// A bad charset name or definition ends the program with status 1. With
// neither on a UTF-8 terminal (init_terminal_encoding comes first), the
// sets are chosen per file (charset_per_file).
void init_charset();

// The index in charset_table of the named set (case matters), or -1.
int charset_index(const char *name);

// Puts the named set of charset_table at index in use: its classes, and
// whether it groups UTF-8 or GB characters.
void charset_select(int index);

// The name of the set in use; none for a definition from VORNCHARDEF.
const char *charset_name();

// 1 when typed text, names and messages are UTF-8 on the screen: on a UTF-8
// terminal, or in the "utf-8" set.
int text_is_utf8();

// 1 in the sets whose characters take several bytes ("utf-8", "gbk",
// "gb18030"), as opposed to the pairs of the double-byte rule.
int charset_multibyte();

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

// The form in which a byte of a file name or of typed text is shown: as
// printable_form, except that a control byte is always "^X", never itself
// (as ESC is in sets that let files carry escape sequences) nor "ESC". Valid
// until the next call of this or printable_form.
const char *name_form(int c);

// Byte c formatted with the binary format, whatever its class (a byte that
// is no part of a valid UTF-8 sequence). Valid until the next call of this
// or printable_form.
const char *binary_form(int c);

// The number of bytes of the UTF-8 sequence that lead begins (2 to 4), or 0
// when lead begins none (an ASCII byte, a continuation byte, 0xC0, 0xC1,
// 0xF5 and above).
int utf8_sequence_bytes(int lead);

// 1 when byte c may follow the len bytes of seq (a lead byte and the
// continuation bytes that followed it) in a valid sequence. Overlong forms,
// surrogates, code points above U+10FFFF and the C1 controls (U+0080 to
// U+009F, which terminals take as commands) are not valid.
int utf8_continues(const unsigned char *seq, int len, int c);

// The length of the valid sequence at the start of bytes (n bytes given),
// with its code point in *code (may be none); 0 when the bytes do not begin
// a complete valid sequence.
int utf8_decode(const unsigned char *bytes, int n, int *code);

// Screen columns of a code point from the Unicode width table: 2 for wide
// and full-width characters, 0 for combining marks, the conjoining vowels
// and final consonants of Hangul and other characters of no width, else 1.
int utf8_width(int code);

// The most bytes utf8_fold writes for one character.
constexpr int UTF8_FOLD_MAX = 16;

// Writes the UTF-8 form of the Unicode case folding of code point code to
// out (UTF8_FOLD_MAX bytes of room): "ß" and "SS" both fold to "ss", "Å" to
// "å". Returns its length; 0 when code has none.
int utf8_fold(int code, unsigned char *out);

// 1 for an upper-case or title-case letter.
int utf8_is_upper(int code);

// The columns of text up to its NUL as the character set shows it on the
// command line and in prompts: in the "utf-8" set a valid sequence counts as
// one character of its width, every other byte (and every byte in the other
// sets) as one column.
int text_columns(const char *text);
