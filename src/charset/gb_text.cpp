// The characters of the GB sets. GB18030 holds
// GB2312 and GBK, so one converter of the C library serves every GB set; the
// Unicode characters of the two-byte forms are kept once looked up, so a
// screen of them costs one conversion per distinct character.
#include "charset/gb_text.h"

#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace {

constexpr int GB_LEAD_LOW = 0x81;
constexpr int GB_LEAD_HIGH = 0xFE;
constexpr int GB_SECOND_LOW = 0x40;
constexpr int GB_SECOND_HIGH = 0xFE;
constexpr int GB_NOT_SECOND = 0x7F;
constexpr int GB_DIGIT_LOW = 0x30;
constexpr int GB_DIGIT_HIGH = 0x39;
constexpr int LEADS = GB_LEAD_HIGH - GB_LEAD_LOW + 1;
constexpr int DIGITS = GB_DIGIT_HIGH - GB_DIGIT_LOW + 1;
constexpr int GB_PLANES_LEAD = 0x90; // the first lead byte of the forms beyond the BMP
constexpr int SUPPLEMENTARY_FIRST = 0x10000;
constexpr int SECONDS = GB_SECOND_HIGH - GB_SECOND_LOW + 1;
constexpr int PAIR_COLUMNS = 2;
constexpr int C1_LOW = 0x80;
constexpr int C1_HIGH = 0x9F;
constexpr int UNICODE_LAST = 0x10FFFF;
constexpr int SURROGATE_LOW = 0xD800;
constexpr int SURROGATE_HIGH = 0xDFFF;
constexpr std::int32_t CODE_UNKNOWN = 0;
constexpr std::int32_t CODE_NONE = -1;
constexpr const char *GB_ENCODING = "GB18030";
constexpr const char *UTF8_ENCODING = "UTF-8";

const auto NO_CONVERTER = reinterpret_cast<iconv_t>(-1);
iconv_t to_unicode = NO_CONVERTER;
iconv_t to_gb = NO_CONVERTER;
bool to_unicode_tried = false;
bool to_gb_tried = false;

// The Unicode characters of the two-byte forms, CODE_UNKNOWN until looked up.
std::int32_t pair_codes[LEADS][SECONDS];
// The blanks that make up the two columns of each two-byte form on a UTF-8
// terminal (0 to 2), PADDING_UNKNOWN until worked out.
constexpr unsigned char PADDING_UNKNOWN = 0xFF;
unsigned char pair_padding[LEADS][SECONDS];
bool padding_cleared = false;

int is_lead(int c) {
    return c >= GB_LEAD_LOW && c <= GB_LEAD_HIGH;
}

int is_digit(int c) {
    return c >= GB_DIGIT_LOW && c <= GB_DIGIT_HIGH;
}

// Converts n bytes of in with cd into out (room bytes); the number of bytes
// written, or -1 when some input could not be converted whole.
int convert(iconv_t cd, const char *in, std::size_t n, char *out, std::size_t room) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in);
    char *dst = out;
    std::size_t left = n;
    std::size_t space = room;
    if (iconv(cd, &src, &left, &dst, &space) == static_cast<std::size_t>(-1) || left != 0)
        return -1;
    return static_cast<int>(room - space);
}

// Asks the converter for the character of seq: its code point, or CODE_NONE.
std::int32_t look_up(const unsigned char *seq, int len) {
    if (!to_unicode_tried) {
        to_unicode_tried = true;
        to_unicode = iconv_open(UTF8_ENCODING, GB_ENCODING);
    }
    if (to_unicode == NO_CONVERTER)
        return CODE_NONE;
    char out[UTF8_MAX_BYTES * 2];
    int n = convert(to_unicode, reinterpret_cast<const char *>(seq), static_cast<std::size_t>(len),
                    out, sizeof out);
    int code = 0;
    if (n <= 0 || utf8_decode(reinterpret_cast<const unsigned char *>(out), n, &code) != n)
        return CODE_NONE;
    if (code < C1_LOW || (code >= C1_LOW && code <= C1_HIGH))
        return CODE_NONE;
    return code;
}

} // namespace

int gb_continues(const unsigned char *seq, int len, int c, int kind) {
    if (len <= 0 || !is_lead(seq[0]))
        return 0;
    switch (len) {
    case 1:
        if (kind == GB_GB18030 && is_digit(c))
            return 1;
        return c >= GB_SECOND_LOW && c <= GB_SECOND_HIGH && c != GB_NOT_SECOND;
    case 2:
        return kind == GB_GB18030 && is_digit(seq[1]) && is_lead(c);
    case 3:
        return is_digit(c);
    default:
        return 0;
    }
}

int gb_complete(const unsigned char *seq, int len) {
    return (len == 2 && !is_digit(seq[1])) || len == GB_MAX_BYTES;
}

int gb_code_point(const unsigned char *seq, int len) {
    if (len == 2) {
        if (!is_lead(seq[0]) || seq[1] < GB_SECOND_LOW || seq[1] > GB_SECOND_HIGH)
            return 0;
        std::int32_t &code = pair_codes[seq[0] - GB_LEAD_LOW][seq[1] - GB_SECOND_LOW];
        if (code == CODE_UNKNOWN)
            code = look_up(seq, len);
        return code == CODE_NONE ? 0 : code;
    }
    if (len != GB_MAX_BYTES)
        return 0;
    if (seq[0] >= GB_PLANES_LEAD) {
        // Beyond the BMP the four-byte forms follow the code points in
        // order, from U+10000 at 0x90 0x30 0x81 0x30; no converter is needed.
        int index = (((seq[0] - GB_PLANES_LEAD) * DIGITS + (seq[1] - GB_DIGIT_LOW)) * LEADS +
                     (seq[2] - GB_LEAD_LOW)) *
                        DIGITS +
                    (seq[3] - GB_DIGIT_LOW);
        int code = SUPPLEMENTARY_FIRST + index;
        return code <= UNICODE_LAST ? code : 0;
    }
    std::int32_t code = look_up(seq, len);
    return code == CODE_NONE ? 0 : code;
}

int gb_shown_form(const unsigned char *seq, int len, unsigned char *out, int *columns) {
    if (!terminal_utf8 && len == 2 && seq[1] >= GB_SECOND_LOW && seq[1] != GB_NOT_SECOND &&
        seq[1] <= GB_SECOND_HIGH) {
        // Every two-byte form is a character of two columns: sent as it is,
        // it needs no conversion.
        std::memcpy(out, seq, 2);
        *columns = PAIR_COLUMNS;
        return 2;
    }
    int code = gb_code_point(seq, len);
    if (code == 0)
        return 0;
    int width = len == 2 ? PAIR_COLUMNS : utf8_width(code);

    if (!terminal_utf8) {
        std::memcpy(out, seq, static_cast<std::size_t>(len));
        *columns = width;
        return len;
    }
    int n = utf8_encode(code, out);
    if (n == 0)
        return 0;
    if (len == 2) {
        // A two-byte character is two columns on every terminal; the few
        // that a UTF-8 terminal shows narrower are made up with blanks.
        if (!padding_cleared) {
            std::memset(pair_padding, PADDING_UNKNOWN, sizeof pair_padding);
            padding_cleared = true;
        }
        unsigned char &pad = pair_padding[seq[0] - GB_LEAD_LOW][seq[1] - GB_SECOND_LOW];
        if (pad == PADDING_UNKNOWN) {
            int w = utf8_width(code);
            pad = static_cast<unsigned char>(w < PAIR_COLUMNS ? PAIR_COLUMNS - w : 0);
        }
        for (int k = 0; k < pad; k++)
            out[n++] = ' ';
    }
    *columns = width;
    return n;
}

const char *shown_text_unit(const unsigned char *text, int *consumed) {
    static char form[GB_SHOWN_MAX + 1];
    *consumed = 1;
    if (!terminal_utf8 || text[0] < 0x80)
        return name_form(text[0]);
    int n = static_cast<int>(strnlen(reinterpret_cast<const char *>(text), GB_MAX_BYTES));
    int len = utf8_decode(text, n, nullptr);
    if (len == 0) {
        // A GB18030 character: two bytes, or four.
        unsigned char shown[GB_SHOWN_MAX];
        int columns = 0;
        int gb_len = n >= 2 && gb_continues(text, 1, text[1], GB_GB18030) ? 2 : 0;
        if (gb_len == 2 && !gb_complete(text, 2))
            gb_len = n == GB_MAX_BYTES && gb_continues(text, 2, text[2], GB_GB18030) &&
                             gb_continues(text, 3, text[3], GB_GB18030)
                         ? GB_MAX_BYTES
                         : 0;
        int shown_len = gb_len > 0 ? gb_shown_form(text, gb_len, shown, &columns) : 0;
        if (shown_len == 0)
            return binary_form(text[0]);
        std::memcpy(form, shown, static_cast<std::size_t>(shown_len));
        form[shown_len] = '\0';
        *consumed = gb_len;
        return form;
    }
    std::memcpy(form, text, static_cast<std::size_t>(len));
    form[len] = '\0';
    *consumed = len;
    return form;
}

int utf8_encode(int code, unsigned char *out) {
    if (code < 0 || code > UNICODE_LAST || (code >= SURROGATE_LOW && code <= SURROGATE_HIGH))
        return 0;
    if (code < 0x80) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 4;
}

int utf8_to_gb(const char *in, int n, char *out, int room, int kind) {
    if (room <= 0)
        return -1;
    if (!to_gb_tried) {
        to_gb_tried = true;
        to_gb = iconv_open(GB_ENCODING, UTF8_ENCODING);
    }
    int len = 0;
    for (int i = 0; i < n;) {
        auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            if (len + 1 >= room)
                return -1;
            out[len++] = static_cast<char>(c);
            i++;
            continue;
        }
        int step = utf8_decode(reinterpret_cast<const unsigned char *>(in + i), n - i, nullptr);
        if (step == 0 || to_gb == NO_CONVERTER)
            return -1;
        char form[GB_MAX_BYTES * 2];
        int m = convert(to_gb, in + i, static_cast<std::size_t>(step), form, sizeof form);
        if ((m != 2 && (kind != GB_GB18030 || m != GB_MAX_BYTES)) || len + m >= room)
            return -1;
        std::memcpy(out + len, form, static_cast<std::size_t>(m));
        len += m;
        i += step;
    }
    out[len] = '\0';
    return len;
}
