// Line formation: turns the bytes of one segment of a file line into the
// bytes and attributes painted on one screen row, counting columns so that
// the line reader knows where the next row begins. Painting belongs to
// put_formed_line; the highlighted ranges are the highlight list's. In the
// "utf-8" set a UTF-8 sequence is one unit of its Unicode width, in the GB
// sets a GB character one unit in the form the terminal shows it; with -R a
// colour sequence (ESC [ parameters m) is kept whole and takes no column, a
// hyperlink (ESC ] 8 ; params ; URI ST) too, and an erase-in-line sequence
// (ESC [ K, ESC [ 0 K) is dropped. No other escape sequence of a file
// reaches the terminal unless control bytes are sent as they are (-r): its
// ESC is shown as "ESC" and the bytes after it as text. A chopped line may
// be seen shifted sideways: its first columns are passed over, and markers
// show the rows cut at either edge.
#include "display/line_form.h"

#include "base/util.h"
#include "charset/charset.h"
#include "charset/gb_text.h"
#include "display/escape_seq.h"
#include "options/option_values.h"
#include "search/highlight.h"
#include "search/line_numbers.h"
#include "terminal/tty.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int ATTR_CODES = 8;
constexpr int PAIR_WIDTH = 2; // columns (and bytes) of a double-byte character
constexpr int NUMBER_ROOM = 16;
constexpr int HIGH_BIT = 0x80;

unsigned char line_buf[LINE_BUF_SIZE];
unsigned char attr_buf[LINE_BUF_SIZE];
// The change of line_column that storing each byte made, so that a backspace
// (or the undoing of a refused unit) can take it back exactly.
int width_buf[LINE_BUF_SIZE];
// 1 when storing the byte turned the blank before it invisible.
unsigned char hid_blank_buf[LINE_BUF_SIZE];
// 1 for a byte that goes on the character of the bytes before it (the rest
// of a UTF-8 or GB character), so that a backspace takes the whole off.
unsigned char cont_buf[LINE_BUF_SIZE];
// The columns the character of each byte was stored as, without cookies.
unsigned char unit_columns_buf[LINE_BUF_SIZE];
// 1 where a unit begins: a character, a pair, a printable form, a tab's
// blanks. A unit is passed over at the left edge whole, never in part.
unsigned char unit_start_buf[LINE_BUF_SIZE];
// The next byte stored begins a unit.
int unit_opening = 0;

int line_len = 0;
int line_column = 0;
int number_len = 0; // bytes of the line-number column at the front
int overstrike_pending = 0;
int pending_lead_byte = 0;
FilePos lead_position = NO_POS;
int cr_pending = 0;
FilePos cr_position = NO_POS;
int past_eof_line = 0;
// A UTF-8 sequence (or in the GB sets a GB character) not yet complete, and
// the position of its first byte.
unsigned char utf8_seq[UTF8_MAX_BYTES];
int utf8_len = 0;
FilePos utf8_position = NO_POS;
// The unit a backspace took off the line in the sets of several-byte
// characters, as stored, and its columns, for overstrike.
unsigned char struck_unit[GB_SHOWN_MAX];
int struck_len = 0;
int struck_columns = 0;
// An escape sequence being collected, and the position of its ESC.
unsigned char sgr_seq[ESC_HOLD_BYTES];
int sgr_len = 0;
FilePos sgr_position = NO_POS;
// The first position offered since the line was started, and where the next
// row begins after a refusal.
FilePos row_first_position = NO_POS;
FilePos resume_position = NO_POS;

// Cookie widths of the terminal, copied once per line.
int on_width[ATTR_CODES];
int off_width[ATTR_CODES];

// The sideways view of chopped lines: the columns of each file line that
// lie left of the screen (set_horizontal_shift), and for the line being
// formed the columns still to pass over, the columns passed over so far,
// whether anything of it was passed over, and the colour sequences met
// there, kept at the front of the line so that the colours in force at the
// edge stay in force.
int shift_columns = 0;
int skip_left = 0;
int passed_columns = 0;
int left_cut = 0;
int kept_sgr_len = 0;
// Measuring (line_column_at): every column is passed over.
int measuring = 0;
constexpr int MEASURE_SKIP = 1 << 30;
// The most bytes of colour sequences kept from the passed-over columns; the
// oldest give way.
constexpr int KEPT_SGR_LIMIT = 256;
constexpr char LEFT_MARK = '<';
constexpr char RIGHT_MARK = '>';
constexpr int MARK_ATTR = ATTR_STANDOUT;

int position_is_highlighted(FilePos pos) {
    return is_highlighted(pos, pos + 1, HighlightScope::shown_only);
}

int is_emphasis(int attr) {
    return attr == ATTR_UNDERLINE || attr == ATTR_BOLD || attr == ATTR_BLINK ||
           attr == ATTR_STANDOUT;
}

// The attribute of the last stored byte that the terminal shows (colour
// sequences are passed over); -1 when there is none.
int last_shown_attr() {
    for (int i = line_len - 1; i >= 0; i--) {
        if (attr_buf[i] != ATTR_SGR && attr_buf[i] != ATTR_LINK)
            return attr_buf[i];
    }
    return -1;
}

// Stores c with attribute a at the end of the line as a character of
// columns screen columns (the continuation bytes of a UTF-8 character take
// none), unless the row (col_limit columns) or the buffer (len_limit bytes)
// has no room: 0 stored, 1 refused. pos is looked up in the highlighted
// ranges; NO_POS when the caller has done so.
int store_columns(int c, int a, FilePos pos, int columns, int col_limit, int len_limit) {
    if (pos != NO_POS && position_is_highlighted(pos))
        a = ATTR_STANDOUT;
    int w;
    if (c == BS) {
        w = -1;
    } else if (is_control_char(c) || columns == 0) {
        w = 0;
    } else {
        w = columns;
        int q = last_shown_attr();
        if (q >= 0 && q != a)
            w += off_width[q];
        if (a != ATTR_NORMAL && q != a)
            w += on_width[a];
    }
    if (options.caret_controls != 0 && line_column + w + off_width[a] > col_limit)
        return 1;
    if (line_len >= len_limit)
        return 1;
    int delta = w;
    int hid = 0;
    if (line_len > 0) {
        int prev = line_len - 1;
        if (is_emphasis(a) && on_width[a] > 0 && line_buf[prev] == ' ' &&
            attr_buf[prev] == ATTR_NORMAL) {
            // The terminal's cookie takes the blank's column.
            attr_buf[prev] = ATTR_INVISIBLE;
            delta--;
            hid = 1;
        } else if (a == ATTR_NORMAL && c == ' ' && is_emphasis(attr_buf[prev]) &&
                   off_width[attr_buf[prev]] > 0) {
            a = ATTR_INVISIBLE;
            delta--;
        }
    }
    line_buf[line_len] = static_cast<unsigned char>(c);
    attr_buf[line_len] = static_cast<unsigned char>(a);
    width_buf[line_len] = delta;
    hid_blank_buf[line_len] = static_cast<unsigned char>(hid);
    cont_buf[line_len] = 0;
    unit_columns_buf[line_len] = static_cast<unsigned char>(columns);
    unit_start_buf[line_len] = static_cast<unsigned char>(unit_opening);
    unit_opening = 0;
    line_len++;
    line_column += delta;
    return 0;
}

int store_char(int c, int a, FilePos pos, int col_limit, int len_limit) {
    return store_columns(c, a, pos, 1, col_limit, len_limit);
}

// Takes the last stored byte off the line with the columns it was counted with.
void remove_last() {
    int i = --line_len;
    line_column -= width_buf[i];
    if (hid_blank_buf[i])
        attr_buf[i - 1] = ATTR_NORMAL;
}

void undo_to(int saved_len) {
    while (line_len > saved_len)
        remove_last();
}

// A one-byte unit; when clip is set it is taken even if it cannot be stored.
int store_unit(int c, int a, FilePos pos, int col_limit, int len_limit, int clip) {
    int refused = store_char(c, a, pos, col_limit, len_limit);
    return clip ? 0 : refused;
}

// A printable form in binary_attr, never split across rows.
int store_form(const char *form, FilePos pos, int col_limit, int len_limit, int clip) {
    int n = static_cast<int>(std::strlen(form));
    int a = binary_attr;
    unit_opening = 1;
    if (!clip &&
        (line_column + n + on_width[a] + off_width[a] > col_limit || line_len + n > len_limit))
        return 1;
    int saved = line_len;
    for (int i = 0; i < n; i++) {
        if (store_char(static_cast<unsigned char>(form[i]), a, pos, col_limit, len_limit)) {
            if (clip)
                return 0;
            undo_to(saved);
            return 1;
        }
    }
    return 0;
}

// A control or binary byte: as it is with option -r at 0, else its printable
// form.
int form_printable(int c, FilePos pos, int col_limit, int len_limit, int clip) {
    if (options.caret_controls == 0)
        return store_unit(c, ATTR_NORMAL, pos, col_limit, len_limit, clip);
    return store_form(c == ESC ? "ESC" : printable_form(c), pos, col_limit, len_limit, clip);
}

// 1 when c is shown in a printable form: a control or binary byte, and ESC
// in every set, so that no escape sequence of the file drives the terminal
// (the sequences that may pass are held and stored apart).
int shows_printable(int c) {
    return is_control_char(c) || (c == ESC && options.caret_controls != 0);
}

// A byte that is no part of a valid UTF-8 sequence, in binary form.
int form_binary(int c, FilePos pos, int col_limit, int len_limit, int clip) {
    return store_form(binary_form(c), pos, col_limit, len_limit, clip);
}

// Stores the n bytes of the shown form of a character whose file_len bytes
// were found at pos as one character of columns columns with attribute a,
// all or none: 0 stored, 1 refused.
int store_unit_bytes(const unsigned char *bytes, int n, int columns, int a, FilePos pos,
                     int file_len) {
    // A character is highlighted whole when a match covers any of its bytes.
    if (is_highlighted(pos, pos + file_len, HighlightScope::shown_only))
        a = ATTR_STANDOUT;
    unit_opening = columns > 0;
    int saved = line_len;
    for (int i = 0; i < n; i++) {
        if (store_columns(bytes[i], a, NO_POS, i == 0 ? columns : 0, term_cols, LINE_STORE_LIMIT)) {
            undo_to(saved);
            return 1;
        }
        cont_buf[line_len - 1] = static_cast<unsigned char>(i > 0);
    }
    return 0;
}

// Takes the last character off the line for a backspace to overstrike, and
// keeps its bytes: all the bytes of a character of several.
void strike_last() {
    int start = line_len - 1;
    while (start > number_len && line_len - start < GB_SHOWN_MAX && cont_buf[start])
        start--;
    struck_len = line_len - start;
    struck_columns = unit_columns_buf[start];
    std::memcpy(struck_unit, line_buf + start, static_cast<std::size_t>(struck_len));
    while (line_len > start)
        remove_last();
}

// Forms a complete character of several bytes, shown as the n bytes at
// bytes, of columns columns, its file_len bytes found at pos; overstruck when
// a backspace went before it: 0 taken, 1 refused. With clip set it begins
// the row; a character wider than the whole row is then passed over.
int form_multibyte(const unsigned char *bytes, int n, int columns, FilePos pos, int file_len,
                   int clip) {
    int a = ATTR_NORMAL;
    if (overstrike_pending) {
        overstrike_pending = 0;
        if (struck_len == n && std::memcmp(struck_unit, bytes, static_cast<std::size_t>(n)) == 0)
            a = ATTR_BOLD;
        else if (struck_len == 1 && struck_unit[0] == '_')
            a = ATTR_UNDERLINE;
    }
    if (store_unit_bytes(bytes, n, columns, a, pos, file_len) == 0)
        return 0;
    return clip ? 0 : 1;
}

// Forms the complete UTF-8 character collected in utf8_seq: 0 taken, 1
// refused.
int form_utf8_char(int clip) {
    int code = 0;
    int n = utf8_decode(utf8_seq, utf8_len, &code);
    utf8_len = 0;
    return form_multibyte(utf8_seq, n, utf8_width(code), utf8_position, n, clip);
}

// Shows the bytes of a UTF-8 sequence that was cut short in binary form,
// all on this row or none: 0 taken, 1 refused.
int flush_utf8(int clip) {
    int n = utf8_len;
    utf8_len = 0;
    overstrike_pending = 0;
    int saved = line_len;
    for (int i = 0; i < n; i++) {
        if (form_binary(utf8_seq[i], utf8_position + i, term_cols, LINE_STORE_LIMIT, clip)) {
            undo_to(saved);
            return 1;
        }
    }
    return 0;
}

// Stores the pair of the waiting lead byte and c (found at pos): as they are,
// or on a UTF-8 terminal as the UTF-8 form of their GB character, whose
// bytes are shown in binary form when they form none. 0 stored; 1 refused,
// with some of it perhaps stored.
int store_pair(int c, FilePos pos) {
    if (!terminal_utf8)
        return store_char(pending_lead_byte, ATTR_NORMAL, pos, term_cols, LINE_STORE_LIMIT) ||
               store_char(c, ATTR_NORMAL, pos, term_cols, LINE_STORE_LIMIT);
    unsigned char pair[PAIR_WIDTH] = {static_cast<unsigned char>(pending_lead_byte),
                                      static_cast<unsigned char>(c)};
    unsigned char shown[GB_SHOWN_MAX];
    int columns = 0;
    int n = gb_shown_form(pair, PAIR_WIDTH, shown, &columns);
    if (n > 0)
        return store_unit_bytes(shown, n, columns, ATTR_NORMAL, lead_position, PAIR_WIDTH);
    return form_binary(pair[0], lead_position, term_cols, LINE_STORE_LIMIT, 0) ||
           form_binary(pair[1], pos, term_cols, LINE_STORE_LIMIT, 0);
}

// 1 when the bytes stored last are a colour sequence stored as ordinary
// bytes (without -R): a backspace must not take its final byte off, or the
// byte after it could make another sequence of the rest.
int ends_with_colour_as_text() {
    if (line_len == 0 || line_buf[line_len - 1] != 'm')
        return 0;
    for (int i = line_len - 2; i >= number_len && line_len - i <= COLOUR_MAX_BYTES; i--) {
        if (line_buf[i] == ESC)
            return attr_buf[i] != ATTR_SGR &&
                   scan_escape(line_buf + i, line_len - i, 0) == EscapeKind::colour;
    }
    return 0;
}

// Forms one byte: 0 taken, 1 refused. With clip set the byte begins the row
// (a refusal would start the next row at the same place), so whatever of it
// fits is stored and it is taken.
int form_char(int c, FilePos pos, int clip) {
    unit_opening = 1;
    int col_limit = term_cols;
    int len_limit = LINE_STORE_LIMIT;

    if (overstrike_pending && charset_multibyte() && !shows_printable(c) &&
        (c >= HIGH_BIT || struck_len > 1)) {
        // Characters of several bytes overstrike as wholes: a lead byte
        // waits for the rest of its character.
        if (c < HIGH_BIT) {
            overstrike_pending = 0;
            if (c == '_') {
                if (store_unit_bytes(struck_unit, struck_len, struck_columns, ATTR_UNDERLINE, pos,
                                     1) == 0)
                    return 0;
                return clip ? 0 : 1;
            }
            return store_unit(c, ATTR_NORMAL, pos, col_limit, len_limit, clip);
        }
    } else if (overstrike_pending) {
        overstrike_pending = 0;
        int p = line_buf[line_len];
        if (c == p)
            return store_unit(c, ATTR_BOLD, pos, col_limit, len_limit, clip);
        if (c == '_')
            return store_unit(p, ATTR_UNDERLINE, pos, col_limit, len_limit, clip);
        // A control byte or ESC is shown in its printable form even where it
        // would underline: stored as it is, it would drive the terminal.
        if (shows_printable(c))
            return form_printable(c, pos, col_limit, len_limit, clip);
        if (p == '_')
            return store_unit(c, ATTR_UNDERLINE, pos, col_limit, len_limit, clip);
        return store_unit(c, ATTR_NORMAL, pos, col_limit, len_limit, clip);
    }

    if (c == TAB) {
        if (options.tab_stops <= 0)
            options.tab_stops = 1;
        int saved = line_len;
        do {
            if (store_char(' ', ATTR_NORMAL, pos, col_limit, len_limit)) {
                if (clip)
                    return 0;
                undo_to(saved);
                return 1;
            }
        } while ((line_column + passed_columns) % options.tab_stops != 0);
        return 0;
    }

    if (c == BS) {
        switch (options.backspace_mode) {
        case 0:
            // Nothing of the file line to overstrike (the number column is
            // not part of it).
            if (line_len <= number_len)
                return 0;
            // A colour sequence or hyperlink is no character to overstrike.
            if (attr_buf[line_len - 1] == ATTR_SGR || attr_buf[line_len - 1] == ATTR_LINK ||
                ends_with_colour_as_text())
                return 0;
            strike_last();
            overstrike_pending = 1;
            return 0;
        case 1:
            return store_unit(c, ATTR_NORMAL, pos, col_limit, len_limit, clip);
        case 2:
            return form_printable(c, pos, col_limit, len_limit, clip);
        default:
            return 0;
        }
    }

    if (shows_printable(c))
        return form_printable(c, pos, col_limit, len_limit, clip);

    if (charset_is_utf8 && c >= HIGH_BIT) {
        if (utf8_sequence_bytes(c) == 0) {
            overstrike_pending = 0;
            return form_binary(c, pos, col_limit, len_limit, clip);
        }
        // The width is known once the character is complete.
        utf8_seq[0] = static_cast<unsigned char>(c);
        utf8_len = 1;
        utf8_position = pos;
        return 0;
    }

    if (charset_gb != GB_NONE && c >= HIGH_BIT) {
        // A lead byte (the others are binary): its character is complete
        // after two bytes or four.
        utf8_seq[0] = static_cast<unsigned char>(c);
        utf8_len = 1;
        utf8_position = pos;
        return 0;
    }

    if (pending_lead_byte != 0) {
        // Both bytes of the pair or neither.
        int saved = line_len;
        if (store_pair(c, pos) == 0) {
            pending_lead_byte = 0;
            return 0;
        }
        undo_to(saved);
        if (!clip)
            return 1;
        // Not even an empty row holds the pair: it is passed over.
        pending_lead_byte = 0;
        return 0;
    }
    if (c >= HIGH_BIT) {
        if (!clip && line_column + PAIR_WIDTH > term_cols)
            return 1;
        pending_lead_byte = c;
        lead_position = pos;
        return 0;
    }
    return store_unit(c, ATTR_NORMAL, pos, col_limit, len_limit, clip);
}

// Where the next row must begin if the byte at pos is refused now: an
// earlier byte that is taken but not yet shown comes first.
FilePos restart_for(FilePos pos) {
    return pending_lead_byte != 0 ? lead_position : pos;
}

int refuse_at(FilePos pos) {
    resume_position = pos;
    return 1;
}

// 1 when c can be the second byte of a double-byte pair: an ordinary byte
// that is no escape, tab, backspace or carriage return.
int pairs_with_lead(int c) {
    return char_class[c] == CLASS_NORMAL && c != ESC && c != TAB && c != BS && c != CR;
}

// Shows the waiting lead byte, which the next byte cannot follow, in binary
// form at its own place: 0 taken, 1 refused (the next row begins at it).
int show_lone_lead() {
    int lead = pending_lead_byte;
    pending_lead_byte = 0;
    if (form_binary(lead, lead_position, term_cols, LINE_STORE_LIMIT,
                    lead_position == row_first_position))
        return refuse_at(lead_position);
    return 0;
}

// 1 when an ESC is held to see whether a sequence that is passed on begins
// there: with -R (colours without columns, hyperlinks), and wherever an
// ESC would otherwise reach the terminal as it is (an ordinary ESC, with
// control bytes shown in printable form), so that only colours do.
int holds_escapes() {
    return options.pass_colours || (options.caret_controls != 0 && char_class[ESC] == CLASS_NORMAL);
}

// Forms the held-back carriage return: 0 taken, 1 refused.
int form_held_cr() {
    FilePos restart = restart_for(cr_position);
    int refused = form_char(CR, cr_position, restart == row_first_position);
    cr_pending = 0;
    return refused ? refuse_at(restart) : 0;
}

// Stores the escape sequence held in sgr_seq, whole, as bytes of attribute
// a that take no column, so only a full buffer refuses it: 0 taken, 1
// refused.
int store_held_sequence(int a) {
    int n = sgr_len;
    sgr_len = 0;
    if (line_len + n > LINE_STORE_LIMIT)
        return sgr_position == row_first_position ? 0 : refuse_at(sgr_position);
    for (int i = 0; i < n; i++) {
        line_buf[line_len] = sgr_seq[i];
        attr_buf[line_len] = static_cast<unsigned char>(a);
        width_buf[line_len] = 0;
        hid_blank_buf[line_len] = 0;
        cont_buf[line_len] = 0;
        unit_columns_buf[line_len] = 0;
        unit_start_buf[line_len] = 0;
        line_len++;
    }
    return 0;
}

int replay_held_sequence();

// Stores a held colour sequence as ordinary bytes of one column each (as
// without -R a set with an ordinary ESC has always shown it), all on this
// row or none: 0 taken, 1 refused. A sequence wider than a whole row is
// shown as text rather than cut, since a cut one would swallow the bytes
// painted after it.
int store_colour_as_text() {
    int n = sgr_len;
    int saved = line_len;
    for (int i = 0; i < n; i++) {
        if (store_char(sgr_seq[i], ATTR_NORMAL, sgr_position + i, term_cols, LINE_STORE_LIMIT)) {
            undo_to(saved);
            if (sgr_position != row_first_position) {
                sgr_len = 0;
                return refuse_at(sgr_position);
            }
            return replay_held_sequence();
        }
    }
    sgr_len = 0;
    return 0;
}

// Forms a held ESC that begins no sequence passed on: the ESC in its
// printable form, then the bytes after it offered again, since one of them
// may begin a sequence of its own. 0 taken, 1 refused (the next row begins
// at the first byte that did not fit).
int replay_held_sequence() {
    unsigned char rest[ESC_HOLD_BYTES];
    int n = sgr_len - 1;
    FilePos start = sgr_position;
    std::memcpy(rest, sgr_seq + 1, static_cast<std::size_t>(n));
    sgr_len = 0;
    if (form_char(ESC, start, start == row_first_position))
        return refuse_at(start);
    for (int i = 0; i < n; i++)
        if (offer_byte(rest[i], start + 1 + i))
            return 1;
    return 0;
}

// Shows the lead byte of the GB character collected so far, which forms
// none, in binary form, and offers the bytes that followed it again, since
// they may be characters of their own or begin one: 0 taken, 1 refused (the
// next row begins at the first byte that did not fit).
int flush_gb() {
    unsigned char seq[GB_MAX_BYTES];
    int n = utf8_len;
    FilePos start = utf8_position;
    std::memcpy(seq, utf8_seq, static_cast<std::size_t>(n));
    utf8_len = 0;
    overstrike_pending = 0;
    if (form_binary(seq[0], start, term_cols, LINE_STORE_LIMIT, start == row_first_position))
        return refuse_at(start);
    for (int i = 1; i < n; i++) {
        if (offer_byte(seq[i], start + i))
            return 1;
    }
    return 0;
}

// Forms the complete GB character collected in utf8_seq in the form the
// terminal shows it; one that stands for no character is flushed. 0 taken,
// 1 refused.
int form_gb_char() {
    FilePos start = utf8_position;
    int n = utf8_len;
    unsigned char shown[GB_SHOWN_MAX];
    int columns = 0;
    int shown_len = gb_shown_form(utf8_seq, n, shown, &columns);
    if (shown_len == 0)
        return flush_gb();
    utf8_len = 0;
    if (form_multibyte(shown, shown_len, columns, start, n, start == row_first_position))
        return refuse_at(start);
    return 0;
}

// Settles what an earlier byte left waiting before c is formed: a colour
// sequence that c does not go on, a UTF-8 sequence that c does not
// continue. 0 when c is still to be formed, 1 when c completed a unit (it is
// taken), -1 when the row is full (refused; the next row begins at the
// waiting bytes).
int settle_waiting(int c) {
    if (sgr_len > 0) {
        sgr_seq[sgr_len] = static_cast<unsigned char>(c);
        switch (scan_escape(sgr_seq, sgr_len + 1, options.pass_colours)) {
        case EscapeKind::partial:
            sgr_len++;
            return 1;
        case EscapeKind::colour:
            sgr_len++;
            if (options.pass_colours)
                return store_held_sequence(ATTR_SGR) ? -1 : 1;
            return store_colour_as_text() ? -1 : 1;
        case EscapeKind::hyperlink:
            sgr_len++;
            return store_held_sequence(ATTR_LINK) ? -1 : 1;
        case EscapeKind::erase_line:
            if (options.pass_colours) {
                // The pager clears and paints its rows itself, so the erase
                // tools write after each colour change takes no column and
                // is not sent: it would erase cells of the row.
                sgr_len = 0;
                return 1;
            }
            break;
        case EscapeKind::other:
            break;
        }
        if (replay_held_sequence())
            return -1;
    }
    if (utf8_len > 0 && charset_gb != GB_NONE) {
        if (gb_continues(utf8_seq, utf8_len, c, charset_gb)) {
            utf8_seq[utf8_len++] = static_cast<unsigned char>(c);
            if (!gb_complete(utf8_seq, utf8_len))
                return 1;
            return form_gb_char() ? -1 : 1;
        }
        // c cannot go on: the lead byte stands alone, and the bytes after it
        // are formed anew before c.
        if (flush_gb())
            return -1;
        return utf8_len > 0 ? settle_waiting(c) : 0;
    }
    if (utf8_len > 0) {
        FilePos start = utf8_position;
        int clip = start == row_first_position;
        if (utf8_continues(utf8_seq, utf8_len, c)) {
            utf8_seq[utf8_len++] = static_cast<unsigned char>(c);
            if (utf8_len < utf8_sequence_bytes(utf8_seq[0]))
                return 1;
            if (form_utf8_char(clip) == 0)
                return 1;
            refuse_at(start);
            return -1;
        }
        if (flush_utf8(clip)) {
            refuse_at(start);
            return -1;
        }
    }
    return 0;
}

// Puts byte c with attribute a at index at, moving the bytes from there one
// place on; 0 done, 1 when the buffer has no room.
int insert_byte(int at, int c, int a) {
    if (line_len >= LINE_STORE_LIMIT)
        return 1;
    auto move = [at](auto &buf) {
        std::memmove(&buf[at + 1], &buf[at],
                     static_cast<std::size_t>(line_len - at) * sizeof buf[0]);
    };
    move(line_buf);
    move(attr_buf);
    move(width_buf);
    move(hid_blank_buf);
    move(unit_start_buf);
    line_buf[at] = static_cast<unsigned char>(c);
    attr_buf[at] = static_cast<unsigned char>(a);
    width_buf[at] = 1;
    hid_blank_buf[at] = 0;
    unit_start_buf[at] = 1;
    line_len++;
    line_column++;
    return 0;
}

// Takes the bytes from .. to off the line, the columns they took with them.
void cut_bytes(int from, int to) {
    for (int i = from; i < to; i++)
        line_column -= width_buf[i];
    auto move = [from, to](auto &buf) {
        std::memmove(&buf[from], &buf[to], static_cast<std::size_t>(line_len - to) * sizeof buf[0]);
    };
    move(line_buf);
    move(attr_buf);
    move(width_buf);
    move(hid_blank_buf);
    move(unit_start_buf);
    line_len -= to - from;
    // A blank made invisible for the cookie of a byte now gone stays so; the
    // byte after the cut no longer owns the blank before it.
    if (from < line_len)
        hid_blank_buf[from] = 0;
}

// Where the unit that begins at i ends: at the next unit or colour sequence.
int unit_end(int i) {
    int k = i + 1;
    while (k < line_len && !unit_start_buf[k] && attr_buf[k] != ATTR_SGR)
        k++;
    return k;
}

// Adds the n bytes of colour sequences that follow the ones kept at the
// front to them; beyond KEPT_SGR_LIMIT the oldest sequences give way.
// Returns the number of bytes that gave way.
int keep_sgr(int n) {
    kept_sgr_len += n;
    int front = number_len;
    int dropped = 0;
    while (kept_sgr_len > KEPT_SGR_LIMIT) {
        int k = front + 1;
        while (k < front + kept_sgr_len && line_buf[k] != ESC)
            k++;
        cut_bytes(front, k);
        kept_sgr_len -= k - front;
        dropped += k - front;
    }
    return dropped;
}

// Passes over the columns of the line that lie left of the view: the units
// stored after the line-number column (and the colour sequences kept) go
// while they lie wholly within the columns still to pass over, and a unit
// that reaches past them leaves blanks for its part in view. With keep_last
// the last unit stays, for a backspace may still strike it over.
void pass_over_left(int keep_last) {
    int first = number_len + kept_sgr_len;
    int limit = line_len;
    if (keep_last) {
        while (limit > first && !(unit_start_buf[limit - 1] && attr_buf[limit - 1] != ATTR_SGR))
            limit--;
        if (limit > first)
            limit--;
    }
    // Each unit passed over is cut at j, so whatever follows the kept colour
    // sequences is next at j.
    int j = first;
    while (j < limit && skip_left > 0) {
        if (attr_buf[j] == ATTR_SGR) {
            int k = j;
            while (k < limit && attr_buf[k] == ATTR_SGR)
                k++;
            int dropped = keep_sgr(k - j);
            limit -= dropped;
            j = k - dropped;
            continue;
        }
        int k = unit_end(j);
        int w = 0;
        for (int i = j; i < k; i++)
            w += width_buf[i];
        left_cut = 1;
        int blanks = 0;
        if (w <= skip_left) {
            skip_left -= w;
            passed_columns += w;
        } else {
            blanks = w - skip_left;
            passed_columns += skip_left;
            skip_left = 0;
        }
        cut_bytes(j, k);
        limit -= k - j;
        for (int b = 0; b < blanks; b++)
            if (insert_byte(j + b, ' ', ATTR_NORMAL))
                break;
        j += blanks;
    }
}

// Shows the left marker in the first column after the line-number column,
// in place of what stood there.
void put_left_mark() {
    skip_left = 1;
    int saved_passed = passed_columns;
    pass_over_left(0);
    passed_columns = saved_passed;
    skip_left = 0;
    insert_byte(number_len, LEFT_MARK, MARK_ATTR);
}

// Shows the right marker in the last column of the row, in place of the
// units that reach into it.
void put_right_mark() {
    int first = number_len;
    while (line_len > first && line_column > term_cols - 1) {
        int i = line_len - 1;
        while (i > first && !unit_start_buf[i])
            i--;
        cut_bytes(i, line_len);
    }
    while (line_column < term_cols - 1 && line_len < LINE_STORE_LIMIT)
        insert_byte(line_len, ' ', ATTR_NORMAL);
    if (line_column == term_cols - 1)
        insert_byte(line_len, RIGHT_MARK, MARK_ATTR);
}

} // namespace

void set_horizontal_shift(int columns) {
    shift_columns =
        columns < 0 ? 0 : (columns > HORIZONTAL_SHIFT_LIMIT ? HORIZONTAL_SHIFT_LIMIT : columns);
}

int horizontal_shift() {
    return shift_columns;
}

void start_measuring_line(FilePos pos) {
    measuring = 1;
    start_formed_line(pos);
    measuring = 0;
}

int line_number_columns() {
    return number_len;
}

long long formed_line_column() {
    return static_cast<long long>(line_column) - number_len + passed_columns;
}

void start_formed_line(FilePos pos) {
    line_len = 0;
    line_column = 0;
    number_len = 0;
    overstrike_pending = 0;
    past_eof_line = 0;
    cr_pending = 0;
    pending_lead_byte = 0;
    utf8_len = 0;
    struck_len = 0;
    sgr_len = 0;
    row_first_position = NO_POS;
    resume_position = NO_POS;
    unit_opening = 0;
    skip_left = measuring ? MEASURE_SKIP : (options.chop_long_lines ? shift_columns : 0);
    passed_columns = 0;
    left_cut = 0;
    kept_sgr_len = 0;
    for (int a = 0; a < ATTR_CODES; a++) {
        on_width[a] = attr_cookie_width(a, AttrSwitch::on);
        off_width[a] = attr_cookie_width(a, AttrSwitch::off);
    }
    if (options.line_numbers != 2)
        return;
    char number[NUMBER_ROOM];
    int n = std::snprintf(number, sizeof number, "%6d", line_number_at(pos));
    for (int i = 0; i < n; i++) {
        line_buf[i] = static_cast<unsigned char>(number[i]);
        attr_buf[i] = ATTR_NORMAL;
        width_buf[i] = 1;
        hid_blank_buf[i] = 0;
        cont_buf[i] = 0;
        unit_columns_buf[i] = 1;
        unit_start_buf[i] = 1;
    }
    line_len = n;
    line_column = n;
    if (options.tab_stops <= 0)
        options.tab_stops = 1;
    // At least one blank up to the next tab stop, but never past the row
    // or the buffer (a huge -x would fill both).
    do {
        if (line_column >= term_cols || line_len >= LINE_STORE_LIMIT)
            break;
        line_buf[line_len] = ' ';
        attr_buf[line_len] = ATTR_NORMAL;
        width_buf[line_len] = 1;
        hid_blank_buf[line_len] = 0;
        cont_buf[line_len] = 0;
        unit_columns_buf[line_len] = 1;
        unit_start_buf[line_len] = 1;
        line_len++;
        line_column++;
    } while (line_column % options.tab_stops != 0);
    number_len = line_len;
}

int offer_byte(int c, FilePos pos) {
    c &= 0xff;
    if (row_first_position == NO_POS)
        row_first_position = pos;
    // Left of the view each unit goes before the next is formed, so that
    // it takes none of the row; only a backspace finds the last one still
    // there, to strike it over.
    if (skip_left > 0)
        pass_over_left(c == BS ? 1 : 0);
    // The common case, an ordinary one-column byte after a plain one with
    // nothing held back, is stored here; it forms exactly as form_char would.
    if ((cr_pending | pending_lead_byte | overstrike_pending | utf8_len | sgr_len) == 0 &&
        c < HIGH_BIT && char_class[c] == CLASS_NORMAL && c != TAB && c != BS && c != CR &&
        c != ESC && line_len < LINE_STORE_LIMIT &&
        (line_len == 0 || attr_buf[line_len - 1] == ATTR_NORMAL) && !position_is_highlighted(pos)) {
        if (options.caret_controls != 0 && line_column >= term_cols)
            return pos == row_first_position ? 0 : refuse_at(pos);
        line_buf[line_len] = static_cast<unsigned char>(c);
        attr_buf[line_len] = ATTR_NORMAL;
        width_buf[line_len] = 1;
        hid_blank_buf[line_len] = 0;
        cont_buf[line_len] = 0;
        unit_columns_buf[line_len] = 1;
        unit_start_buf[line_len] = 1;
        line_len++;
        line_column++;
        return 0;
    }
    if (utf8_len > 0 || sgr_len > 0) {
        int settled = settle_waiting(c);
        if (settled != 0)
            return settled < 0 ? 1 : 0;
    }
    if (cr_pending && form_held_cr())
        return 1;
    if (pending_lead_byte != 0 && !pairs_with_lead(c) && show_lone_lead())
        return 1;
    if (c == ESC && holds_escapes() && !overstrike_pending && pending_lead_byte == 0) {
        // Perhaps a sequence that is passed on: held until it is complete or
        // is not one.
        sgr_seq[0] = ESC;
        sgr_len = 1;
        sgr_position = pos;
        return 0;
    }
    if (c == CR && options.backspace_mode == 0) {
        cr_pending = 1;
        cr_position = pos;
        return 0;
    }
    FilePos restart = restart_for(pos);
    if (form_char(c, pos, restart == row_first_position))
        return refuse_at(restart);
    return 0;
}

FilePos next_row_position() {
    return resume_position;
}

int end_formed_line(RowEnd row_end) {
    bool line_complete = row_end != RowEnd::line_continues;
    int refused = 0;
    // Bytes still waiting at the end are shown as they are: a colour
    // sequence cut short, a UTF-8 sequence cut short in binary form.
    // (The bytes of a held sequence offered again may hold one of their own.)
    while (!refused && sgr_len > 0)
        refused = replay_held_sequence();
    while (!refused && utf8_len > 0 && charset_gb != GB_NONE)
        refused = flush_gb();
    if (!refused && utf8_len > 0) {
        FilePos start = utf8_position;
        if (flush_utf8(start == row_first_position))
            refused = refuse_at(start);
    }
    if (!refused && pending_lead_byte != 0 && line_complete) {
        // The file line ended before the partner of a lead byte came: the
        // byte is shown alone in binary form, never dropped.
        refused = show_lone_lead();
    }
    if (refused)
        cr_pending = 0;
    if (cr_pending) {
        if (line_complete)
            cr_pending = 0; // the CR of a CR-LF line end shows nothing
        else
            refused = form_held_cr();
    }
    if (skip_left > 0 || left_cut) {
        pass_over_left(0);
        if (left_cut && !measuring)
            put_left_mark();
    }
    // A chopped line goes on past the right edge; so does one whose last
    // bytes did not fit.
    if (row_end == RowEnd::line_chopped || (refused && options.chop_long_lines))
        put_right_mark();
    int end = line_len;
    // With automatic margins (and no newline glitch) a full row wraps by
    // itself; a newline would leave an empty row behind.
    if (!(line_column >= term_cols && auto_margin && !newline_glitch &&
          options.caret_controls != 0)) {
        line_buf[end] = '\n';
        attr_buf[end] = ATTR_NORMAL;
        end++;
    }
    line_buf[end] = '\0';
    attr_buf[end] = ATTR_NORMAL;
    return refused;
}

void mark_past_eof() {
    past_eof_line = 1;
}

int formed_char_at(int i, int *attr_out) {
    *attr_out = ATTR_NORMAL;
    if (past_eof_line) {
        const char *form = options.tilde_after_eof != 0 ? "~\n" : "\n";
        int n = static_cast<int>(std::strlen(form));
        return (i >= 0 && i < n) ? static_cast<unsigned char>(form[i]) : 0;
    }
    if (i < 0 || i >= LINE_BUF_SIZE)
        return 0;
    *attr_out = attr_buf[i];
    return line_buf[i];
}

FormedRow formed_row() {
    static const unsigned char no_attrs[LINE_BUF_SIZE] = {};
    FormedRow row;
    if (past_eof_line) {
        const char *form = options.tilde_after_eof != 0 ? "~\n" : "\n";
        row.chars = reinterpret_cast<const unsigned char *>(form);
        row.attrs = no_attrs;
        row.length = static_cast<int>(std::strlen(form));
        return row;
    }
    const void *end = std::memchr(line_buf, 0, LINE_BUF_SIZE);
    row.chars = line_buf;
    row.attrs = attr_buf;
    row.length = end == nullptr
                     ? LINE_BUF_SIZE
                     : static_cast<int>(static_cast<const unsigned char *>(end) - line_buf);
    return row;
}

int is_plain_byte(int c) {
    c &= 0xff;
    return c < HIGH_BIT && char_class[c] == CLASS_NORMAL && c != TAB && c != BS && c != CR &&
           c != ESC;
}

// A row of plain bytes ends where offer_byte's common case refuses: at
// term_cols columns or at the buffer limit, whichever comes first; its first
// byte is always taken. Highlighting changes only attributes, which take no
// columns when the terminal has no cookie widths.
int plain_row_bytes() {
    if (options.line_numbers == 2 || options.caret_controls == 0)
        return 0;
    for (int a = 0; a < ATTR_CODES; a++)
        if (attr_cookie_width(a, AttrSwitch::off) != 0 || attr_cookie_width(a, AttrSwitch::on) != 0)
            return 0;
    if (term_cols < 1)
        return 1;
    return term_cols < LINE_STORE_LIMIT ? term_cols : LINE_STORE_LIMIT;
}

int formed_line_columns() {
    return line_column;
}
