// fuzz-links: zvorn_core
// Forms arbitrary bytes as the lines of a file in the "gbk" or "gb18030" set
// (first byte, bit 0) for a UTF-8 terminal or one that takes the bytes as
// they are (bit 1), on a row as wide as the second byte says, the way the
// line reader does, and checks the rows against a decoder of its own that
// reads each line greedily (a four-byte character, else a two-byte one,
// else ASCII, else one byte of no character) and converts with iconv:
// every row holds whole characters only, and the rows of a line, one after
// the other, send exactly the characters of the line, each in its UTF-8 form
// on a UTF-8 terminal (its own bytes otherwise), and each byte of no
// character once, in binary form, in file order; so valid text converted
// back gives the line. The columns counted for a row are those that the
// UTF-8 width table gives for the bytes sent (on the other terminal: two for
// a two-byte character, its Unicode width for a four-byte one). Control
// bytes, whose forms other targets check, become ".".
#include "charset/charset.h"
#include "charset/gb_text.h"
#include "commands/option_commands.h"
#include "display/line_form.h"
#include "terminal/tty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

constexpr int MIN_COLS = 4; // the widest unit: a byte in binary form
constexpr int MAX_COLS = 80;
constexpr int PAIR_COLUMNS = 2;

struct Unit {
    std::string file; // its bytes in the file
    std::string sent; // what the terminal must get for it
    int columns;      // what it must count
    bool valid;       // a character, not a byte of none
};

iconv_t to_utf8 = reinterpret_cast<iconv_t>(-1);
iconv_t to_gb = reinterpret_cast<iconv_t>(-1);

std::string convert(iconv_t cd, const std::string &in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 4 + 8, '\0');
    char *src = const_cast<char *>(in.data());
    std::size_t left = in.size();
    char *dst = out.data();
    std::size_t room = out.size();
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) || left != 0)
        return "";
    out.resize(out.size() - room);
    return out;
}

// The code point of a GB18030 form by iconv; 0 for none or a control.
int code_of(const std::string &form, std::string *utf8) {
    *utf8 = convert(to_utf8, form);
    int code = 0;
    int n = utf8_decode(reinterpret_cast<const unsigned char *>(utf8->data()),
                        static_cast<int>(utf8->size()), &code);
    if (n == 0 || n != static_cast<int>(utf8->size()) || code <= 0x9F)
        return 0;
    return code;
}

bool is_lead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool is_second(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// The units of one line (without its newline).
std::vector<Unit> decode(const std::string &line, bool four_byte, bool utf8_terminal) {
    std::vector<Unit> units;
    std::size_t n = line.size();
    for (std::size_t i = 0; i < n;) {
        auto b = static_cast<unsigned char>(line[i]);
        if (b < 0x80) {
            units.push_back({line.substr(i, 1), line.substr(i, 1), 1, true});
            i++;
            continue;
        }
        std::size_t len = 0;
        std::string utf8;
        int code = 0;
        if (is_lead(b) && four_byte && i + 3 < n && is_digit(line[i + 1]) && is_lead(line[i + 2]) &&
            is_digit(line[i + 3]) && (code = code_of(line.substr(i, 4), &utf8)) != 0)
            len = 4;
        else if (is_lead(b) && i + 1 < n && is_second(line[i + 1]) &&
                 (code = code_of(line.substr(i, 2), &utf8)) != 0)
            len = 2;
        if (len == 0) {
            char form[8];
            std::snprintf(form, sizeof form, "<%X>", b);
            units.push_back({line.substr(i, 1), form, static_cast<int>(std::strlen(form)), false});
            i++;
            continue;
        }
        int width = utf8_width(code);
        Unit u{line.substr(i, len), line.substr(i, len), len == 2 ? PAIR_COLUMNS : width, true};
        if (utf8_terminal) {
            u.sent = utf8;
            for (int w = width; len == 2 && w < PAIR_COLUMNS; w++)
                u.sent += ' ';
        }
        units.push_back(u);
        i += len;
    }
    return units;
}

// The columns a UTF-8 width table gives for the bytes sent.
int utf8_columns(const std::string &sent) {
    const auto *s = reinterpret_cast<const unsigned char *>(sent.data());
    int n = static_cast<int>(sent.size());
    int columns = 0;
    for (int i = 0; i < n;) {
        int code = 0;
        int len = utf8_decode(s + i, n - i, &code);
        if (len == 0) {
            if (s[i] >= 0x80)
                std::abort(); // no UTF-8 character reaches a UTF-8 terminal
            columns++;
            i++;
            continue;
        }
        columns += utf8_width(code);
        i += len;
    }
    return columns;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
        to_utf8 = iconv_open("UTF-8", "GB18030");
        to_gb = iconv_open("GB18030", "UTF-8");
        if (to_utf8 == reinterpret_cast<iconv_t>(-1) || to_gb == reinterpret_cast<iconv_t>(-1))
            std::abort();
    }
    set_option_defaults();
    set_binary_format(nullptr);
    bool four_byte = (data[0] & 1) != 0;
    bool utf8_terminal = (data[0] & 2) != 0;
    charset_select(charset_index(four_byte ? CHARSET_GB18030_NAME : CHARSET_GBK_NAME));
    terminal_utf8 = utf8_terminal ? 1 : 0;
    term_cols = MIN_COLS + data[1] % (MAX_COLS - MIN_COLS + 1);
    auto_margin = 0;
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    for (char &c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            c = '.';
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    auto n = static_cast<FilePos>(text.size());

    FilePos line_start = 0;
    while (line_start < n) {
        FilePos line_end = line_start;
        while (line_end < n && bytes[line_end] != '\n')
            line_end++;
        std::string line = text.substr(static_cast<std::size_t>(line_start),
                                       static_cast<std::size_t>(line_end - line_start));
        std::vector<Unit> units = decode(line, four_byte, utf8_terminal);
        std::size_t next_unit = 0;
        FilePos unit_pos = line_start; // where units[next_unit] begins
        std::string sent_line;
        FilePos start = line_start;
        for (;;) {
            start_formed_line(start);
            FilePos next = NO_POS;
            FilePos i = start;
            for (; i < line_end; i++) {
                if (offer_byte(bytes[i], i)) {
                    next = next_row_position();
                    break;
                }
            }
            if (next == NO_POS)
                next = end_formed_line(RowEnd::line_complete) ? next_row_position() : line_end;
            else
                end_formed_line(RowEnd::line_continues);
            bool ended = next == line_end;
            if (next <= start && !(start == line_end))
                std::abort(); // a row that stands still
            if (formed_line_columns() > term_cols)
                std::abort();
            std::string row;
            int attr = 0;
            for (int k = 0; k < LINE_BUF_SIZE; k++) {
                int b = formed_char_at(k, &attr);
                if (b == 0)
                    break;
                row += static_cast<char>(b);
            }
            if (!row.empty() && row.back() == '\n')
                row.pop_back();
            // The row holds whole units, those from where it began.
            if (unit_pos != start)
                std::abort();
            std::size_t at = 0;
            int columns = 0;
            while (at < row.size()) {
                if (next_unit >= units.size())
                    std::abort();
                const Unit &u = units[next_unit];
                if (row.compare(at, u.sent.size(), u.sent) != 0)
                    std::abort();
                at += u.sent.size();
                columns += u.columns;
                unit_pos += static_cast<FilePos>(u.file.size());
                next_unit++;
            }
            if (unit_pos != (ended ? line_end : next))
                std::abort();
            int counted = utf8_terminal ? utf8_columns(row) : columns;
            if (counted != formed_line_columns())
                std::abort();
            sent_line += row;
            if (ended)
                break;
            start = next;
        }
        if (next_unit != units.size())
            std::abort();
        // Valid text, sent in UTF-8, converts back to the line itself (the
        // blanks after narrow two-byte characters aside).
        bool valid = true;
        std::string unpadded;
        for (const Unit &u : units) {
            valid = valid && u.valid;
            unpadded += utf8_terminal && u.file.size() == 2
                            ? u.sent.substr(0, u.sent.find_last_not_of(' ') + 1)
                            : u.sent;
        }
        if (valid && utf8_terminal && !line.empty() && convert(to_gb, unpadded) != line)
            std::abort();
        line_start = line_end + 1;
    }
    terminal_utf8 = 0;
    charset_select(charset_index("hanzi"));
    return 0;
}
