// Recognition of a file's character set: a pass over the sample as UTF-8,
// then, when it is none, as GB18030. A sample is text in a set when it
// holds no binary byte of that set and every byte belongs to a character.
#include "charset/recognise.h"

#include "charset/charset.h"
#include "charset/gb_text.h"

namespace {

constexpr int HIGH_BIT = 0x80;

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
// one the sample ends inside of) and none is binary in "gb18030".
bool gb_text(const unsigned char *bytes, int n, bool cut) {
    unsigned char classes[256];
    classes_of(CHARSET_GB18030_NAME, classes);
    for (int i = 0; i < n;) {
        int b = bytes[i];
        if (b < HIGH_BIT) {
            if (classes[b] == CLASS_BINARY)
                return false;
            i++;
            continue;
        }
        if (!is_lead(b))
            return false;
        int len = is_digit(i + 1 < n ? bytes[i + 1] : 0) ? GB_MAX_BYTES : 2;
        if (i + len > n) {
            // A character the sample ends inside of.
            for (int k = 1; i + k < n; k++)
                if (!gb_continues(bytes + i, k, bytes[i + k], GB_GB18030))
                    return false;
            return cut;
        }
        // Every two-byte form stands for a character; of the four-byte ones
        // only some do. (The characters are converted when they are shown.)
        if (!gb_continues(bytes + i, 1, bytes[i + 1], GB_GB18030) ||
            (len == GB_MAX_BYTES && !(is_lead(bytes[i + 2]) && is_digit(bytes[i + 3]) &&
                                      gb_code_point(bytes + i, len) != 0)))
            return false;
        i += len;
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
