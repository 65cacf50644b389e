// Recognition of a file's character set: two readings of the sample side by
// side, as UTF-8 and as GB18030. A sample is text in a set when it holds no
// binary byte of that set and every byte belongs to a character. The sample
// may come in pieces (a small buffer read again and again, or the cache's
// blocks), so each reading holds the start of a character cut between two.
#include "charset/recognise.h"

#include "charset/charset.h"
#include "charset/gb_text.h"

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

// Printable ASCII and the tab, newline and carriage return of every line:
// the bytes text is mostly made of.
bool is_plain(unsigned char b) {
    return (b >= FIRST_PRINTABLE && b < DELETE) || b == '\t' || b == '\n' || b == '\r';
}

// True when every plain byte is text in the set, so that runs of them can
// be passed over without a look at the classes.
bool plain_is_text(const unsigned char *classes) {
    for (unsigned b = 0; b < DELETE; b++)
        if (is_plain(static_cast<unsigned char>(b)) && classes[b] == CLASS_BINARY)
            return false;
    return true;
}

// Sixteen bytes compared at once (the compiler's vector extension: SSE2 on
// x86-64, NEON on arm64).
typedef unsigned char Lanes __attribute__((vector_size(16)));
constexpr int LANES = 16;

// The first byte from p on that is not plain, or end: sixteen bytes at a
// time while all of them are, then byte by byte.
const unsigned char *skip_plain(const unsigned char *p, const unsigned char *end) {
    while (end - p >= LANES) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        auto plain =
            ((v >= FIRST_PRINTABLE) & (v < DELETE)) | (v == '\t') | (v == '\n') | (v == '\r');
        std::uint64_t halves[2];
        std::memcpy(halves, &plain, sizeof halves);
        if ((halves[0] & halves[1]) != ~std::uint64_t{0})
            break;
        p += LANES;
    }
    while (p < end && is_plain(*p))
        p++;
    return p;
}

bool is_lead(int c) {
    return c >= 0x81 && c <= 0xFE;
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Where a run of whole characters ends in a piece.
enum class Run { whole, cut, invalid };

// Reads the UTF-8 characters of [p, end); *used is the bytes of whole
// characters read. Ends with cut when a character is left unfinished at the
// end, invalid at a byte that belongs to no character.
Run utf8_run(RecognitionPass *r, const unsigned char *p, const unsigned char *end, int *used) {
    const unsigned char *start = p;
    Run run = Run::whole;
    while (p < end) {
        if (r->skip) {
            p = skip_plain(p, end);
            if (p == end)
                break;
        }
        if (*p < HIGH_BIT) {
            r->binary = r->binary || r->classes[*p] == CLASS_BINARY;
            p++;
            continue;
        }
        r->high = true;
        int left = static_cast<int>(end - p);
        int len = utf8_decode(p, left, nullptr);
        if (len == 0) {
            int need = utf8_sequence_bytes(*p);
            run = need != 0 && need > left ? Run::cut : Run::invalid;
            break;
        }
        p += len;
    }
    *used = static_cast<int>(p - start);
    return run;
}

// The same for GB18030, whose characters are one, two or four bytes; of the
// four-byte forms only some stand for a character. This is the reading that
// every GB file takes before its first screen, so it is kept tight.
Run gb_run(RecognitionPass *r, const unsigned char *p, const unsigned char *end, int *used) {
    const unsigned char *start = p;
    Run run = Run::whole;
    while (p < end) {
        if (r->skip) {
            p = skip_plain(p, end);
            if (p == end)
                break;
        }
        unsigned b = *p;
        if (b < HIGH_BIT) {
            if (r->classes[b] == CLASS_BINARY) {
                run = Run::invalid;
                break;
            }
            p++;
            continue;
        }
        if (!is_lead(static_cast<int>(b))) {
            run = Run::invalid;
            break;
        }
        if (end - p < 2) {
            run = Run::cut;
            break;
        }
        unsigned c = p[1];
        if (c >= GB_SECOND_LOW && c != GB_NOT_SECOND && c != GB_NOT_LEAD) {
            p += 2;
            continue;
        }
        if (!is_digit(static_cast<int>(c)) || (end - p > 2 && !is_lead(p[2]))) {
            run = Run::invalid;
            break;
        }
        if (end - p < GB_MAX_BYTES) {
            run = Run::cut;
            break;
        }
        if (!is_digit(p[3]) || gb_code_point(p, GB_MAX_BYTES) == 0) {
            run = Run::invalid;
            break;
        }
        p += GB_MAX_BYTES;
    }
    *used = static_cast<int>(p - start);
    return run;
}

using RunFn = Run (*)(RecognitionPass *, const unsigned char *, const unsigned char *, int *);

void pass_start(RecognitionPass *r, const char *set) {
    std::memset(r, 0, sizeof *r);
    classes_of(set, r->classes);
    r->skip = plain_is_text(r->classes);
    r->alive = true;
}

// Reads a piece: first the character held from the last one, finished with
// the piece's first bytes, then the rest; a character cut at the piece's
// end is held.
void pass_feed(RecognitionPass *r, RunFn run_of, const unsigned char *bytes, int n) {
    int at = 0;
    if (r->alive && r->held_count > 0 && n > 0) {
        unsigned char joined[2 * RECOGNISE_HELD_MAX];
        int took = n < RECOGNISE_HELD_MAX ? n : RECOGNISE_HELD_MAX;
        std::memcpy(joined, r->held, static_cast<std::size_t>(r->held_count));
        std::memcpy(joined + r->held_count, bytes, static_cast<std::size_t>(took));
        int joined_count = r->held_count + took;
        int used = 0;
        Run run = run_of(r, joined, joined + joined_count, &used);
        if (run == Run::invalid) {
            r->alive = false;
        } else if (used < r->held_count) {
            // Still unfinished: the piece was too short to finish it.
            std::memcpy(r->held, joined, static_cast<std::size_t>(joined_count));
            r->held_count = joined_count;
            return;
        } else {
            at = used - r->held_count;
            r->held_count = 0;
        }
    }
    if (!r->alive || at >= n)
        return;
    int used = 0;
    Run run = run_of(r, bytes + at, bytes + n, &used);
    if (run == Run::invalid) {
        r->alive = false;
    } else if (run == Run::cut) {
        r->held_count = n - at - used;
        std::memcpy(r->held, bytes + at + used, static_cast<std::size_t>(r->held_count));
    }
}

// Whether a UTF-8 character the sample ends inside of may still be one.
bool utf8_tail_fits(const RecognitionPass *r) {
    for (int k = 1; k < r->held_count; k++)
        if (!utf8_continues(r->held, k, r->held[k]))
            return false;
    return true;
}

} // namespace

void recognise_start(RecognitionScan *scan) {
    pass_start(&scan->utf8, CHARSET_UTF8_NAME);
    pass_start(&scan->gb, CHARSET_GB18030_NAME);
}

void recognise_feed(RecognitionScan *scan, const unsigned char *bytes, int n) {
    pass_feed(&scan->utf8, utf8_run, bytes, n);
    pass_feed(&scan->gb, gb_run, bytes, n);
}

bool recognise_settled(const RecognitionScan *scan) {
    return !scan->utf8.alive && !scan->gb.alive;
}

Recognition recognise_finish(const RecognitionScan *scan, bool cut) {
    const RecognitionPass &u = scan->utf8;
    bool utf8_valid = u.alive && (u.held_count == 0 || (cut && utf8_tail_fits(&u)));
    if (utf8_valid && u.high)
        return {charset_index(CHARSET_UTF8_NAME), !u.binary};
    const RecognitionPass &g = scan->gb;
    return {charset_index(CHARSET_GB18030_NAME), g.alive && (g.held_count == 0 || cut)};
}

Recognition charset_recognise(const unsigned char *bytes, int n, bool cut) {
    RecognitionScan scan;
    recognise_start(&scan);
    recognise_feed(&scan, bytes, n);
    return recognise_finish(&scan, cut);
}
