// Recognition of a file's character set: a pass over the sample as UTF-8,
// then, when it is none, as GB18030. A sample is text in a set when it
// holds no binary byte of that set and every byte belongs to a character.
#include "charset/recognise.h"

#include "charset/charset.h"
#include "charset/gb_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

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

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7F;
constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

// True when every printable ASCII byte is text in the set, so that runs of
// them can be passed over without a look at the classes.
bool printable_is_text(const unsigned char *classes) {
    for (unsigned b = FIRST_PRINTABLE; b < DELETE; b++)
        if (classes[b] == CLASS_BINARY)
            return false;
    return true;
}

// The first byte from p on that is not printable ASCII (0x20 to 0x7E), or
// end. Text is mostly such runs between newlines, so they are passed over
// eight bytes at a time: a byte below 0x20, DEL or one from 0x80 up sets the
// high bit of its lane, and the lowest lane set is exact (a borrow only runs
// upwards from a byte that is itself flagged).
const unsigned char *skip_printable(const unsigned char *p, const unsigned char *end) {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t x = 0;
            std::memcpy(&x, p, sizeof x);
            std::uint64_t below = (x - EVERY_BYTE * FIRST_PRINTABLE) & ~x;
            std::uint64_t del = x ^ (EVERY_BYTE * DELETE);
            std::uint64_t is_del = (del - EVERY_BYTE) & ~del;
            std::uint64_t flagged = (below | is_del | x) & HIGH_BITS;
            if (flagged != 0)
                return p + (std::countr_zero(flagged) >> 3);
            p += 8;
        }
    }
    while (p < end && *p >= FIRST_PRINTABLE && *p < DELETE)
        p++;
    return p;
}

// True when the sample is valid UTF-8; *non_ascii tells whether it holds
// any byte from 0x80 up, *binary whether any byte is binary in "utf-8".
bool valid_utf8(const unsigned char *bytes, int n, bool cut, bool *non_ascii, bool *binary) {
    unsigned char classes[256];
    classes_of(CHARSET_UTF8_NAME, classes);
    const bool skip = printable_is_text(classes);
    bool high = false;
    bool binary_byte = false;
    bool valid = true;
    const unsigned char *p = bytes;
    const unsigned char *end = bytes + n;
    while (p < end) {
        if (skip) {
            p = skip_printable(p, end);
            if (p == end)
                break;
        }
        if (*p < HIGH_BIT) {
            binary_byte = binary_byte || classes[*p] == CLASS_BINARY;
            p++;
            continue;
        }
        high = true;
        int left = static_cast<int>(end - p);
        int len = utf8_decode(p, left, nullptr);
        if (len == 0) {
            // A character the sample ends inside of.
            int need = utf8_sequence_bytes(*p);
            valid = cut && need != 0 && need > left;
            for (int k = 1; valid && k < left; k++)
                valid = utf8_continues(p, k, p[k]);
            break;
        }
        p += len;
    }
    *non_ascii = high;
    *binary = binary_byte;
    return valid;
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
    const bool skip = printable_is_text(classes);
    const unsigned char *p = bytes;
    const unsigned char *end = bytes + n;
    while (p < end) {
        if (skip) {
            p = skip_printable(p, end);
            if (p == end)
                break;
        }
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
