// The count of raw lines as a stream's bytes arrive. The bytes are taken in
// pieces of PIECE bytes: a piece that holds a newline ends as many parts as
// it holds newlines, because a line ending in it began at most PIECE - 1
// bytes before it (after a newline of the piece before) and so is never
// cut. Only where a piece without a newline comes, or a piece follows one,
// is the place of a newline looked up, to cut a long line as the forward
// raw line reader does: a part ends at its newline, or after TALLY_PART_MAX
// bytes when the byte after them is not a newline.
#include "input/line_tally.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int PIECE = 512;
// A line that ends in a piece and began after a newline of the piece before
// is at most 2 * PIECE - 1 bytes long, its newline included: one part.
static_assert(2 * PIECE - 1 <= TALLY_PART_MAX + 1);

typedef unsigned char ByteVector __attribute__((vector_size(16)));
constexpr int VECTOR_BYTES = 16;
static_assert(PIECE / VECTOR_BYTES < 256); // a byte lane cannot overflow

// The newlines among bytes[0 .. n), n at most PIECE.
int newlines_in(const unsigned char *bytes, int n) {
    ByteVector lanes = {};
    int i = 0;
    for (; i + VECTOR_BYTES <= n; i += VECTOR_BYTES) {
        ByteVector v;
        std::memcpy(&v, bytes + i, sizeof v);
        lanes -= (v == '\n'); // a match compares as all bits set, -1
    }
    // The sum of the sixteen lanes (each at most PIECE / 16): pairs of lanes
    // added into 16-bit fields, and those fields added by one multiplication.
    std::uint64_t half[2];
    std::memcpy(half, &lanes, sizeof half);
    const std::uint64_t even = 0x00ff00ff00ff00ffULL;
    std::uint64_t fields =
        (half[0] & even) + ((half[0] >> 8) & even) + (half[1] & even) + ((half[1] >> 8) & even);
    int count = static_cast<int>((fields * 0x0001000100010001ULL) >> 48);
    for (; i < n; i++)
        count += bytes[i] == '\n';
    return count;
}

// The position just after the last newline of bytes[0 .. n), which lie
// from base on; there is one.
FilePos after_last_newline(const unsigned char *bytes, int n, FilePos base) {
    const auto *newline = static_cast<const unsigned char *>(memrchr(bytes, '\n', n));
    return base + (newline - bytes) + 1;
}

// Drops every other mark (the first stays) and doubles the spacing.
void thin_marks(LineTally *t) {
    int kept = 0;
    for (int i = 0; i < t->mark_count; i += 2)
        t->marks[kept++] = t->marks[i];
    t->mark_count = kept;
    t->spacing *= 2;
}

// Keeps (pos, parts) as the next mark; false when memory ran out.
bool add_mark(LineTally *t, FilePos pos, long long parts) {
    if (t->mark_limit > 0 && t->mark_count >= t->mark_limit) {
        thin_marks(t);
        if (pos - t->marks[t->mark_count - 1].pos < t->spacing)
            return true; // too near the last mark kept
    }
    if (t->mark_count == t->mark_room) {
        int room = t->mark_room == 0 ? 256 : t->mark_room * 2;
        auto *marks = static_cast<TallyMark *>(std::realloc(t->marks, sizeof(TallyMark) * room));
        if (marks == nullptr)
            return false;
        t->marks = marks;
        t->mark_room = room;
    }
    t->marks[t->mark_count++] = TallyMark{pos, parts};
    return true;
}

} // namespace

void tally_reset(LineTally *t) {
    std::free(t->marks);
    *t = LineTally{};
    t->line_start = true;
    t->spacing = TALLY_MARK_SPACING;
    t->mark_limit = TALLY_MARK_LIMIT;
}

void tally_release(LineTally *t) {
    std::free(t->marks);
    t->marks = nullptr;
    t->mark_count = 0;
    t->mark_room = 0;
    t->broken = true;
}

void tally_break(LineTally *t) {
    t->broken = true;
}

void tally_feed(LineTally *t, const unsigned char *bytes, int n) {
    if (t->broken || n <= 0)
        return;
    const FilePos base = t->fed;
    FilePos start = t->part_start;
    long long parts = t->parts;
    bool line_start = t->line_start;
    // The last piece read held a newline; the part begins after the last
    // of them, looked up only when it is needed.
    int after_piece = -1;
    int after_len = 0;
    for (int i = 0; i < n; i += PIECE) {
        int len = n - i < PIECE ? n - i : PIECE;
        int k = newlines_in(bytes + i, len);
        if (k > 0) {
            if (after_piece < 0 && base + i - start >= PIECE) {
                // The part began long enough ago to need a cut before its newline.
                const auto *first = static_cast<const unsigned char *>(
                    std::memchr(bytes + i, '\n', static_cast<std::size_t>(len)));
                FilePos newline = base + i + (first - (bytes + i));
                while (newline - start > TALLY_PART_MAX) {
                    start += TALLY_PART_MAX;
                    parts++;
                }
            }
            parts += k;
            after_piece = i;
            after_len = len;
            continue;
        }
        if (after_piece >= 0) {
            start = after_last_newline(bytes + after_piece, after_len, base + after_piece);
            line_start = true;
            after_piece = -1;
        }
        // No newline from start to the end of this piece: a part is cut for
        // every TALLY_PART_MAX bytes followed by another byte.
        FilePos end = base + i + len;
        while (end - start > TALLY_PART_MAX) {
            start += TALLY_PART_MAX;
            parts++;
            line_start = false;
        }
    }
    if (after_piece >= 0) {
        start = after_last_newline(bytes + after_piece, after_len, base + after_piece);
        line_start = true;
    }
    t->fed = base + n;
    t->part_start = start;
    t->parts = parts;
    t->line_start = line_start;
    if (line_start && start > 0 &&
        (t->mark_count == 0 || start - t->marks[t->mark_count - 1].pos >= t->spacing) &&
        !add_mark(t, start, parts))
        tally_break(t);
}

int tally_mark_from(const LineTally *t, FilePos pos) {
    if (t->broken)
        return t->mark_count;
    int low = 0;
    int high = t->mark_count; // the answer lies in [low, high]
    while (low < high) {
        int mid = low + (high - low) / 2;
        if (t->marks[mid].pos >= pos)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

int tally_mark_upto(const LineTally *t, FilePos pos, long long max_parts) {
    if (t->broken)
        return -1;
    // Positions and parts both grow from mark to mark.
    int low = -1;
    int high = t->mark_count - 1; // the answer lies in [low, high]
    while (low < high) {
        int mid = high - (high - low) / 2;
        if (t->marks[mid].pos <= pos && t->marks[mid].parts <= max_parts)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}
