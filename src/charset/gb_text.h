// The characters of the GB sets ("gbk", "gb18030", and the pairs of "hanzi"
// on a UTF-8 terminal): which bytes form one, its Unicode character (through
// the C library's iconv), and the form in which it is sent to the terminal.
// File text is converted only here, on its way to the screen; typed text the
// other way, to be looked for in a file.
#pragma once

#include "charset/charset.h"

constexpr int GB_MAX_BYTES = 4;
// The most bytes a character's shown form takes: a UTF-8 character and the
// blanks that make a two-byte character two columns wide.
constexpr int GB_SHOWN_MAX = 8;

// 1 when byte c may follow the len bytes of seq (a lead byte 0x81-0xFE and
// what followed it) in a character of the kind (GB_GBK or GB_GB18030).
int gb_continues(const unsigned char *seq, int len, int c, int kind);

// 1 when the len bytes of seq are a whole character in form: two bytes
// whose second is no digit, or four.
int gb_complete(const unsigned char *seq, int len);

// The Unicode character of the complete GB18030 form seq (2 or 4 bytes), or
// 0 when it stands for none that can be shown (no mapping, or a control).
int gb_code_point(const unsigned char *seq, int len);

// The form in which the complete GB character seq (2 or 4 bytes) reaches the
// terminal, written to out (GB_SHOWN_MAX bytes): its UTF-8 form on a UTF-8
// terminal, its own bytes otherwise. Returns the number of bytes and sets
// *columns: two for a two-byte character (blanks follow a narrower one on a
// UTF-8 terminal), the Unicode width for a four-byte one. 0 when seq forms
// no character; then out and *columns are not set.
int gb_shown_form(const unsigned char *seq, int len, unsigned char *out, int *columns);

// The form in which the character at text (NUL-terminated) of a file name,
// typed text or a message quoting file text is shown, with its length in
// *consumed: name_form of its byte, except on a UTF-8 terminal, where a
// valid UTF-8 character stays as it is and a GB18030 character is converted
// to UTF-8 (a byte of neither takes the binary format). Valid until the next
// call of this, name_form or printable_form.
const char *shown_text_unit(const unsigned char *text, int *consumed);

// Writes the UTF-8 form of code point code to out (4 bytes of room);
// returns its length, 0 for a value that has none.
int utf8_encode(int code, unsigned char *out);

// The GB18030 form of the UTF-8 text in of n bytes, for a pattern typed on a
// UTF-8 terminal: written to out (room bytes), NUL-terminated, and its length
// returned. -1 when some character of in has no form of the kind (GB_GBK:
// two bytes; GB_GB18030: two or four), or the result does not fit; ASCII
// bytes stay as they are.
int utf8_to_gb(const char *in, int n, char *out, int room, int kind);
