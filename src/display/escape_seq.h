// Escape sequences that line formation lets a file send to the terminal:
// colour sequences (ESC [ parameters m), the erase to the end of the line
// that tools write after them, and hyperlinks (ESC ] 8 ; params ; URI ST).
// Every other escape sequence would drive the terminal (retitle it, write
// the clipboard, clear the screen, move the cursor, make it answer into the
// pager's input), so line formation shows its ESC in printable form.
#pragma once

// The longest colour sequence passed on; a longer one is shown as text.
constexpr int COLOUR_MAX_BYTES = 32;
// The longest sequence held while it may still become one that is passed on
// (a hyperlink with its address); a longer one is shown as text.
constexpr int ESC_HOLD_BYTES = 256;

enum class EscapeKind {
    partial,    // the bytes so far begin a sequence that is passed on
    colour,     // a complete colour sequence
    erase_line, // ESC [ K or ESC [ 0 K
    hyperlink,  // a complete hyperlink (only when links are asked for)
    other,      // no sequence that is passed on begins so
};

// What the len bytes of seq (an ESC and the bytes after it) are. links: 1 to
// recognise hyperlinks. A prefix of a sequence that may be passed on is
// partial as long as it is shorter than ESC_HOLD_BYTES (COLOUR_MAX_BYTES for
// a colour sequence).
EscapeKind scan_escape(const unsigned char *seq, int len, int links);
