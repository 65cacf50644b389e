// Recognition of a file's character set: a pass over the sample as UTF-8,
// then, when it is none, as GB18030. A sample is text in a set when it
// holds no binary byte of that set and every byte belongs to a character.
#include "charset/recognise.h"

#include "charset/charset.h"
#include "charset/gb_text.h"

namespace {

constexpr unsigned HIGH_BIT = 0x80;
constexpr unsigned GB_SECOND_LOW = 0x40;
constexpr unsigned GB_NOT_SECOND = 0x7F;
constexpr unsigned GB_NOT_LEAD = 0xFF;

// The classes of the named set, without putting it in use.
void classes_of(const char *name, unsigned char *classes) {
    int index = charset_index(name);
    if (index >= 0)
        chardef_to_classes(charset_table[index].definition, classes);
}

// True when the sample is valid UTF-8; *non_ascii tells whether it holds
// any byte from 0x80 up, *binary whether any byte is binary in "utf-8".
bool valid_utf8(const unsigned char *bytes, int n, bool cut, bool *non_ascii, bool *binary) {
    unsigned char classes[256];
    classes_of(CHARSET_UTF8_NAME, classes);
    *non_ascii = false;
    *binary = false;
    for (int i = 0; i < n;) {
        if (bytes[i] < HIGH_BIT) {
            *binary = *binary || classes[bytes[i]] == CLASS_BINARY;
            i++;
            continue;
        }
        *non_ascii = true;
        int len = utf8_decode(bytes + i, n - i, nullptr);
        if (len == 0) {
            // A character the sample ends inside of.
            int need = utf8_sequence_bytes(bytes[i]);
            if (!cut || need == 0 || i + need <= n)
                return false;
            for (int k = 1; i + k < n; k++)
                if (!utf8_continues(bytes + i, k, bytes[i + k]))
                    return false;
            return true;
        }
        i += len;
    }
    return true;
}

bool is_lead(int c) {
    return c >= 0x81 && c <= 0xFE;
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// True when every byte of the sample belongs to a GB18030 character (or to
// one the sample ends inside of) and none is binary in "gb18030". This is
// the pass that every GB file takes before its first screen, so it is kept
// tight.
bool gb_text(const unsigned char *bytes, int n, bool cut) {
    unsigned char classes[256];
    classes_of(CHARSET_GB18030_NAME, classes);
    const unsigned char *p = bytes;
    const unsigned char *end = bytes + n;
    while (p < end) {
        unsigned b = *p;
        if (b < HIGH_BIT) {
            if (classes[b] == CLASS_BINARY)
                return false;
            p++;
            continue;
        }
        if (!is_lead(static_cast<int>(b)))
            return false;
        if (end - p < 2)
            return cut;
        unsigned c = p[1];
        // Every two-byte form stands for a character; of the four-byte ones
        // only some do. (The characters are converted when they are shown.)
        if (c >= GB_SECOND_LOW && c != GB_NOT_SECOND && c != GB_NOT_LEAD) {
            p += 2;
            continue;
        }
        if (!is_digit(static_cast<int>(c)))
            return false;
        if (end - p < GB_MAX_BYTES)
            return cut && (end - p == 2 || is_lead(p[2]));
        if (!is_lead(p[2]) || !is_digit(p[3]) || gb_code_point(p, GB_MAX_BYTES) == 0)
            return false;
        p += GB_MAX_BYTES;
    }
    return true;
}

} // namespace

Recognition charset_recognise(const unsigned char *bytes, int n, bool cut) {
    bool non_ascii = false;
    bool binary = false;
    if (valid_utf8(bytes, n, cut, &non_ascii, &binary) && non_ascii)
        return {charset_index(CHARSET_UTF8_NAME), !binary};
    return {charset_index(CHARSET_GB18030_NAME), gb_text(bytes, n, cut)};
}
