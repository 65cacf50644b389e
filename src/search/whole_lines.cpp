// Whole file lines for searching, read a cached block at a time with memchr
// (forward) and memrchr (backward, to find where the line begins, which is
// then copied forward).
#include "search/whole_lines.h"

#include "input/cache.h"
#include "input/raw_lines.h"
#include "terminal/keyboard.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A buffer above this size is given back by whole_lines_trim.
constexpr std::size_t KEPT_BUFFER = 64 * 1024;
// Spans looked at between two looks at a pending interrupt.
constexpr int SPANS_PER_CHECK = 64;

// One buffer serves every read in this file: line_room is its allocated size, line_len the bytes
// in use without the closing NUL. Each read restarts at line_len 0 and may move the block, so text
// handed out earlier must not be used after the next read.
char *line_buf = nullptr;
std::size_t line_room = 0;
std::size_t line_len = 0;

// Other pending bits, such as a resize, do not break a scan off.
int stop_pending() {
    return (pending_signals & (PENDING_INTERRUPT | PENDING_STOP)) != 0;
}

// Room for n more bytes and the NUL after them; false when memory ran out.
bool make_room(std::size_t n) {
    if (line_len + n + 1 <= line_room)
        return true;
    // Doubling keeps the copying by realloc rare for long lines: with 4000 bytes held and 5000 to
    // add, 9001 are needed, so the room goes from 4096 through 8192 to 16384.
    std::size_t room = line_room < 4096 ? 4096 : line_room;
    while (room < line_len + n + 1)
        room *= 2;
    // The result goes into its own pointer because a failed realloc leaves the old block
    // allocated; line_buf and line_room then still describe it.
    char *grown = static_cast<char *>(std::realloc(line_buf, room));
    if (grown == nullptr)
        return false;
    line_buf = grown;
    line_room = room;
    return true;
}

// A failure only clears *ok and success never sets it, so one flag can cover a whole run of
// appends.
void append(const unsigned char *bytes, std::size_t n, bool *ok) {
    if (!make_room(n)) {
        *ok = false;
        return;
    }
    std::memcpy(line_buf + line_len, bytes, n);
    line_len += n;
}

void hand_out(const char **text, std::size_t *len) {
    // Every append also reserves the byte for the NUL, so this can fail only while no buffer
    // exists at all.
    if (!make_room(0)) {
        // Not even the NUL fits: an empty line stands in.
        static char empty[1] = {'\0'};
        if (text != nullptr)
            *text = empty;
        if (len != nullptr)
            *len = 0;
        return;
    }
    line_buf[line_len] = '\0';
    if (text != nullptr)
        *text = line_buf;
    if (len != nullptr)
        *len = line_len;
}

// Copies the bytes [from, to) of the input into the buffer, forward.
bool copy_range(FilePos from, FilePos to) {
    line_len = 0;
    if (cache_seek(from) != 0)
        return false;
    bool ok = true;
    FilePos at = from;
    for (int spans = 0; at < to; spans++) {
        if (spans % SPANS_PER_CHECK == SPANS_PER_CHECK - 1 && stop_pending())
            return false;
        const unsigned char *bytes;
        int avail = cache_peek_forward(&bytes);
        if (avail == END_OF_INPUT)
            return false;
        // The comparison is made in FilePos, and the distance is narrowed to int only when it is
        // smaller than avail.
        int take = to - at < avail ? static_cast<int>(to - at) : avail;
        append(bytes, static_cast<std::size_t>(take), &ok);
        cache_advance(take);
        at += take;
    }
    return ok;
}

} // namespace

long long line_parts_of(std::size_t len) {
    if (len == 0)
        return 1;
    // Rounds up: RAW_LINE_MAX bytes make one part, one byte more makes two.
    return static_cast<long long>((len + RAW_LINE_MAX - 1) / RAW_LINE_MAX);
}

FilePos read_line_forward_upto(FilePos pos, std::size_t most, const char **text, std::size_t *len,
                               bool *cut) {
    line_len = 0;
    *cut = false;
    if (pos == NO_POS || pos < 0 || cache_seek(pos) != 0)
        return NO_POS;
    bool ok = true;
    FilePos at = pos;
    for (int spans = 0;; spans++) {
        if (spans % SPANS_PER_CHECK == SPANS_PER_CHECK - 1 && stop_pending())
            return NO_POS;
        // Tested before the next peek, so a line whose newline comes right after the limit also
        // counts as cut: with most 5, "abcde\n" gives "abcde" and the position of the newline.
        if (static_cast<std::size_t>(at - pos) >= most) {
            *cut = true;
            break;
        }
        const unsigned char *bytes;
        int avail = cache_peek_forward(&bytes);
        if (avail == END_OF_INPUT) {
            // An end at the first peek means there is no byte at pos; a later one ends a last line
            // without newline, unless a pending stop may have caused it.
            if (spans == 0 || stop_pending())
                return NO_POS;
            break;
        }
        auto left = most - static_cast<std::size_t>(at - pos);
        if (static_cast<std::size_t>(avail) > left)
            avail = static_cast<int>(left);
        const void *nl = std::memchr(bytes, '\n', static_cast<std::size_t>(avail));
        if (nl != nullptr) {
            int k = static_cast<int>(static_cast<const unsigned char *>(nl) - bytes);
            append(bytes, static_cast<std::size_t>(k), &ok);
            // The newline is consumed, though not stored, so the returned position begins the next
            // line.
            cache_advance(k + 1);
            at += k + 1;
            break;
        }
        append(bytes, static_cast<std::size_t>(avail), &ok);
        cache_advance(avail);
        at += avail;
    }
    (void)ok; // a line cut short by a lack of memory is searched as far as it got
    hand_out(text, len);
    return at;
}

FilePos read_whole_line_forward(FilePos pos, const char **text, std::size_t *len) {
    bool cut = false;
    return read_line_forward_upto(pos, static_cast<std::size_t>(-1), text, len, &cut);
}

FilePos whole_line_start_within(FilePos pos, FilePos reach) {
    if (pos <= 0)
        return pos < 0 ? NO_POS : 0;
    if (cache_seek(pos) != 0)
        return NO_POS;
    FilePos at = pos;
    // The newline before the start must itself lie within reach: in "ab\ncdef" with pos 5, the
    // line starts at 3, and reach 3 finds the newline at 2 while reach 2 gives NO_POS.
    for (int spans = 0; pos - at < reach; spans++) {
        if (spans % SPANS_PER_CHECK == SPANS_PER_CHECK - 1 && stop_pending())
            return NO_POS;
        const unsigned char *bytes;
        int avail = cache_peek_backward(&bytes);
        if (avail == END_OF_INPUT)
            return stop_pending() ? NO_POS : at;
        FilePos left = reach - (pos - at);
        if (avail > left) {
            // Only the last bytes of the span lie within reach.
            bytes += avail - left;
            avail = static_cast<int>(left);
        }
        const void *nl = memrchr(bytes, '\n', static_cast<std::size_t>(avail));
        if (nl != nullptr)
            return at - (bytes + avail - (static_cast<const unsigned char *>(nl) + 1));
        cache_retreat(avail);
        at -= avail;
    }
    return NO_POS;
}

FilePos whole_line_start(FilePos pos) {
    return whole_line_start_within(pos, std::numeric_limits<FilePos>::max());
}

FilePos whole_line_end(FilePos pos) {
    if (pos == NO_POS || pos < 0 || cache_seek(pos) != 0)
        return NO_POS;
    FilePos at = pos;
    for (int spans = 0;; spans++) {
        if (spans % SPANS_PER_CHECK == SPANS_PER_CHECK - 1 && stop_pending())
            return NO_POS;
        const unsigned char *bytes;
        int avail = cache_peek_forward(&bytes);
        // Unlike the forward read, a pos already at the end of the input is returned as it is.
        if (avail == END_OF_INPUT)
            return stop_pending() ? NO_POS : at;
        const void *nl = std::memchr(bytes, '\n', static_cast<std::size_t>(avail));
        if (nl != nullptr)
            return at + (static_cast<const unsigned char *>(nl) - bytes) + 1;
        cache_advance(avail);
        at += avail;
    }
}

FilePos read_whole_line_backward(FilePos pos, const char **text, std::size_t *len) {
    line_len = 0;
    if (pos <= 0 || cache_seek(pos) != 0)
        return NO_POS;
    const unsigned char *bytes;
    int avail = cache_peek_backward(&bytes);
    if (avail == END_OF_INPUT)
        return NO_POS;
    // For "ab\ncd\n" and pos 6, end becomes 5, the start is found at 3 and "cd" is copied; passing
    // the returned 3 as the next pos then reads "ab".
    FilePos end = bytes[avail - 1] == '\n' ? pos - 1 : pos;
    FilePos start = whole_line_start(end);
    if (start == NO_POS || !copy_range(start, end))
        return NO_POS;
    hand_out(text, len);
    return start;
}

void whole_lines_trim() {
    // Text handed out before is gone once the buffer is freed; the zeroed sizes make the next read
    // allocate afresh.
    if (line_room > KEPT_BUFFER) {
        std::free(line_buf);
        line_buf = nullptr;
        line_room = 0;
        line_len = 0;
    }
}
