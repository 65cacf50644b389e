// fuzz-links: zvorn_core
// Forms arbitrary file bytes into screen rows the way the line reader does,
// with the "utf-8" or the "hanzi" set, -R, the backspace modes and a tab
// stop chosen by the first byte and the row width by the second, which also
// chooses chopping with a sideways shift (the rest of a chopped line is
// passed over): every row must begin after the one before it (no reading
// that stands still), fit its columns (with -r on, markers included) and
// stay inside the line buffer; when the text is plain printable ASCII in
// lines, every row must hold exactly the bytes of its line, cut at the row's
// width (or, chopped, the columns in view with the edge markers); and with
// -r on, no ESC reaches the terminal but one of a colour sequence or a
// hyperlink.
#include "charset/charset.h"
#include "commands/option_commands.h"
#include "display/escape_seq.h"
#include "display/line_form.h"
#include "terminal/tty.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int MAX_COLS = 40;
constexpr int MAX_ROWS = 100000;

void use_set(const char *name) {
    for (const CharsetEntry &e : charset_table)
        if (std::strcmp(e.name, name) == 0)
            parse_chardef(e.definition);
    charset_is_utf8 = std::strcmp(name, CHARSET_UTF8_NAME) == 0;
}

// The row formed from the plain text bytes[start..] holds k bytes and was
// followed by a row at next: it must be the line's next width bytes (or all
// that is left of the line), with a newline after them unless the row is full
// (a terminal with automatic margins wraps by itself), and the next row must
// begin right after them, or after the newline where the line ended.
void check_plain_row(const std::uint8_t *bytes, FilePos n, FilePos start, FilePos next,
                     FilePos width, int k) {
    FilePos line_end = start;
    while (line_end < n && bytes[line_end] != '\n')
        line_end++;
    FilePos len = std::min(width, line_end - start);
    int attr = 0;
    for (FilePos i = 0; i < len; i++)
        if (formed_char_at(static_cast<int>(i), &attr) != bytes[start + i] || attr != ATTR_NORMAL)
            std::abort();
    bool newline = k == len + 1 && formed_char_at(static_cast<int>(len), &attr) == '\n';
    if (!(newline || (k == len && len == width)))
        std::abort();
    if (next != (start + len < line_end ? start + len : line_end + 1))
        std::abort();
}

// The chopped row formed from the plain text bytes[start..] with shift
// columns passed over: the columns in view, "<" in the first when text lies
// left of them, ">" in the last when text lies right of them.
void check_chopped_row(const std::uint8_t *bytes, FilePos n, FilePos start, FilePos shift,
                       FilePos width) {
    FilePos line_end = start;
    while (line_end < n && bytes[line_end] != '\n')
        line_end++;
    FilePos len = line_end - start;
    std::string want;
    if (shift < len) {
        want.assign(reinterpret_cast<const char *>(bytes + start + shift),
                    static_cast<std::size_t>(std::min(width, len - shift)));
        if (shift > 0)
            want[0] = '<';
        if (len > shift + width)
            want.back() = '>';
    } else if (shift > 0 && len > 0) {
        want = "<";
    }
    int attr = 0;
    for (std::size_t i = 0; i < want.size(); i++)
        if (formed_char_at(static_cast<int>(i), &attr) != static_cast<unsigned char>(want[i]))
            std::abort();
    int after = formed_char_at(static_cast<int>(want.size()), &attr);
    if (after != '\n' && !(after == 0 && static_cast<FilePos>(want.size()) == width))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    set_option_defaults();
    set_binary_format(nullptr);
    int config = data[0];
    term_cols = 1 + data[1] % MAX_COLS;
    int chop_choice = data[1] / MAX_COLS; // 0 .. 6
    options.chop_long_lines = chop_choice >= 3;
    set_horizontal_shift(options.chop_long_lines ? (chop_choice - 3) * 7 : 0);
    use_set((config & 1) ? CHARSET_UTF8_NAME : "hanzi");
    options.pass_colours = (config >> 1) & 1;
    options.backspace_mode = ((config >> 2) & 3) % 3;
    options.tab_stops = 1 + ((config >> 4) & 7);
    options.caret_controls = (config >> 7) & 1 ? 0 : 1;
    const std::uint8_t *bytes = data + 2;
    FilePos n = static_cast<FilePos>(size - 2);
    // Printable ASCII forms one column a byte in both sets, so its rows are
    // the line's bytes themselves: term_cols of them a row, or up to the
    // buffer's limit under -r, which does not cut rows at the screen's width.
    bool plain = std::all_of(bytes, bytes + n,
                             [](std::uint8_t b) { return b == '\n' || (b >= 0x20 && b < 0x7F); });
    FilePos width = options.caret_controls != 0 ? term_cols : LINE_STORE_LIMIT;
    FilePos start = 0;
    for (int rows = 0; start < n && rows < MAX_ROWS; rows++) {
        start_formed_line(start);
        FilePos next = NO_POS;
        FilePos i = start;
        for (; i < n && bytes[i] != '\n'; i++) {
            if (offer_byte(bytes[i], i)) {
                next = next_row_position();
                break;
            }
        }
        if (next == NO_POS) {
            next = end_formed_line(RowEnd::line_complete) ? next_row_position() : i + 1;
            if (options.chop_long_lines)
                next = i + 1;
        } else if (options.chop_long_lines) {
            while (i < n && bytes[i] != '\n')
                i++;
            end_formed_line(RowEnd::line_chopped);
            next = i + 1;
        } else {
            end_formed_line(RowEnd::line_continues);
        }
        if (options.caret_controls != 0 && formed_line_columns() > term_cols)
            std::abort();
        if (next <= start || next > n + 1)
            std::abort();
        int attr = 0;
        int k = 0;
        unsigned char row[LINE_BUF_SIZE];
        unsigned char attrs[LINE_BUF_SIZE];
        while (k < LINE_BUF_SIZE &&
               (row[k] = static_cast<unsigned char>(formed_char_at(k, &attr))) != 0)
            attrs[k++] = static_cast<unsigned char>(attr);
        if (k >= LINE_BUF_SIZE)
            std::abort();
        if (plain && !options.chop_long_lines)
            check_plain_row(bytes, n, start, next, width, k);
        if (plain && options.chop_long_lines && options.caret_controls != 0)
            check_chopped_row(bytes, n, start, horizontal_shift(), width);
        for (int e = 0; options.caret_controls != 0 && e < k; e++) {
            if (row[e] != 0x1b || attrs[e] == ATTR_SGR || attrs[e] == ATTR_LINK)
                continue;
            // An ESC sent as a column of text must begin a whole colour
            // sequence, all of whose bytes are on the row.
            int len = 1;
            EscapeKind kind = EscapeKind::partial;
            while (kind == EscapeKind::partial && e + len < k) {
                len++;
                kind = scan_escape(row + e, len, 0);
            }
            if (kind != EscapeKind::colour)
                std::abort();
        }
        start = next;
    }
    use_set("hanzi");
    set_horizontal_shift(0);
    return 0;
}
