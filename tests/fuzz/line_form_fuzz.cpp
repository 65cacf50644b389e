// fuzz-links: zvorn_core
// Forms arbitrary file bytes into screen rows the way the line reader does,
// with the "utf-8" or the "hanzi" set, -R, the backspace modes and a tab
// stop chosen by the first byte and the row width by the second: every row
// must begin after the one before it (no reading that stands still), fit
// its columns (with -r on) and stay inside the line buffer.
#include "charset/charset.h"
#include "commands/option_commands.h"
#include "display/line_form.h"
#include "terminal/screen.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_COLS = 40;
constexpr int MAX_ROWS = 100000;

void use_set(const char *name) {
    for (const CharsetEntry &e : charset_table)
        if (std::strcmp(e.name, name) == 0)
            parse_chardef(e.definition);
    charset_is_utf8 = std::strcmp(name, CHARSET_UTF8_NAME) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    set_option_defaults();
    set_binary_format(nullptr);
    int config = data[0];
    term_cols = 1 + data[1] % MAX_COLS;
    use_set((config & 1) ? CHARSET_UTF8_NAME : "hanzi");
    options.pass_colours = (config >> 1) & 1;
    options.backspace_mode = ((config >> 2) & 3) % 3;
    options.tab_stops = 1 + ((config >> 4) & 7);
    options.caret_controls = (config >> 7) & 1 ? 0 : 1;
    const std::uint8_t *bytes = data + 2;
    FilePos n = static_cast<FilePos>(size - 2);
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
        } else {
            end_formed_line(RowEnd::line_continues);
        }
        if (options.caret_controls != 0 && formed_line_columns() > term_cols)
            std::abort();
        if (next <= start || next > n + 1)
            std::abort();
        int attr = 0;
        int k = 0;
        while (k < LINE_BUF_SIZE && formed_char_at(k, &attr) != 0)
            k++;
        if (k >= LINE_BUF_SIZE)
            std::abort();
        start = next;
    }
    use_set("hanzi");
    return 0;
}
