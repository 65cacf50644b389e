// Recognises the escape sequences a file may send to the terminal: colour
// sequences with decimal parameters only (private markers such as "?" or
// ">" make sequences that change terminal modes), the erase to the end of
// the line, and hyperlinks whose parameters and address are printable ASCII.
#include "display/escape_seq.h"

#include "base/control_chars.h"

namespace {

int is_colour_parameter(int b) {
    return (b >= '0' && b <= '9') || b == ';' || b == ':';
}

int is_printable_ascii(int b) {
    return b >= 0x20 && b < 0x7f;
}

EscapeKind scan_csi(const unsigned char *seq, int len) {
    // seq[0] is ESC, seq[1] is "[".
    if (len == 2)
        return EscapeKind::partial;
    for (int i = 2; i < len - 1; i++)
        if (!is_colour_parameter(seq[i]))
            return EscapeKind::other;
    int last = seq[len - 1];
    if (last == 'm')
        return EscapeKind::colour;
    if (last == 'K' && (len == 3 || (len == 4 && seq[2] == '0')))
        return EscapeKind::erase_line;
    if (is_colour_parameter(last) && len < COLOUR_MAX_BYTES)
        return EscapeKind::partial;
    return EscapeKind::other;
}

EscapeKind scan_hyperlink(const unsigned char *seq, int len) {
    // ESC ] 8 ; params ; URI, then ESC \ or BEL.
    static const unsigned char head[] = {ESC, ']', '8', ';'};
    constexpr int head_len = sizeof head;
    for (int i = 1; i < len && i < head_len; i++)
        if (seq[i] != head[i])
            return EscapeKind::other;
    int address = 0; // the ";" after the parameters was seen
    for (int i = head_len; i < len; i++) {
        int b = seq[i];
        int last = i == len - 1;
        if (b == ';' && !address) {
            address = 1;
        } else if (b == ESC) {
            if (!address)
                return EscapeKind::other;
            if (last)
                return len < ESC_HOLD_BYTES ? EscapeKind::partial : EscapeKind::other;
            return i == len - 2 && seq[len - 1] == '\\' ? EscapeKind::hyperlink : EscapeKind::other;
        } else if (b == BEL) {
            return address && last ? EscapeKind::hyperlink : EscapeKind::other;
        } else if (!is_printable_ascii(b)) {
            return EscapeKind::other;
        }
    }
    // Room is left for the two bytes of the terminator.
    return len < ESC_HOLD_BYTES - 1 ? EscapeKind::partial : EscapeKind::other;
}

} // namespace

EscapeKind scan_escape(const unsigned char *seq, int len, int links) {
    if (len < 1 || seq[0] != ESC)
        return EscapeKind::other;
    if (len == 1)
        return EscapeKind::partial;
    if (seq[1] == '[')
        return scan_csi(seq, len);
    if (links && seq[1] == ']')
        return scan_hyperlink(seq, len);
    return EscapeKind::other;
}
