// The raw line readers: the unformatted bytes of one file line (or of one
// part of a long line), read forward or backward through the input cache
// into a buffer of their own. Searching and line numbering read lines this
// way; forming them for the screen is line formation's work.
#include "input/raw_lines.h"

#include "input/cache.h"

#include <cstring>

namespace {

unsigned char raw_buf[RAW_LINE_BUF_SIZE];
int raw_len = 0;

} // namespace

// Scans the cached block at the position with memchr rather than byte by
// byte; the cache moves exactly as cache_next_char would move it, up to and
// including the byte that ends the line (the newline, or the byte that
// begins the next part of a line cut after RAW_LINE_MAX bytes).
FilePos read_raw_line_forward(FilePos pos, char **line_out) {
    raw_len = 0;
    if (pos == NO_POS || cache_seek(pos) != 0)
        return NO_POS;
    FilePos result = NO_POS;
    int n = 0;
    for (bool first = true;; first = false) {
        const unsigned char *bytes;
        int avail = cache_peek_forward(&bytes);
        if (avail == END_OF_INPUT) {
            if (first)
                return NO_POS;
            result = cache_tell();
            break;
        }
        // One byte more than there is room for: a newline there still ends
        // a line of RAW_LINE_MAX bytes, any other byte cuts it.
        int room = RAW_LINE_MAX - n;
        int look = avail < room + 1 ? avail : room + 1;
        const void *newline = std::memchr(bytes, '\n', static_cast<std::size_t>(look));
        if (newline != nullptr) {
            int k = static_cast<int>(static_cast<const unsigned char *>(newline) - bytes);
            std::memcpy(raw_buf + n, bytes, static_cast<std::size_t>(k));
            n += k;
            cache_advance(k + 1);
            result = cache_tell();
            break;
        }
        if (look > room) {
            std::memcpy(raw_buf + n, bytes, static_cast<std::size_t>(room));
            n += room;
            cache_advance(room + 1);
            result = pos + n; // the byte just passed begins the next part
            break;
        }
        std::memcpy(raw_buf + n, bytes, static_cast<std::size_t>(look));
        n += look;
        cache_advance(look);
    }
    raw_buf[n] = '\0';
    raw_len = n;
    if (line_out != nullptr)
        *line_out = reinterpret_cast<char *>(raw_buf);
    return result;
}

// Reads backward from pos - 1, placing the bytes from the end of the buffer
// towards its start. The newline that ends the line is not part of it, but
// any other byte at pos - 1 is (the end of an input without a final newline,
// or the cut of a long line read by an earlier call). The line starts right
// after the last byte placed, whether the reading stopped at a newline, at
// the earliest byte the input still holds, or because the buffer was full.
// Each cached block is scanned with memrchr; the cache moves as
// cache_prev_char would, onto the newline that stops the line.
FilePos read_raw_line_backward(FilePos pos, char **line_out) {
    raw_len = 0;
    if (pos <= 0 || cache_seek(pos) != 0)
        return NO_POS;
    const int end = RAW_LINE_BUF_SIZE - 1;
    raw_buf[end] = '\0';
    const unsigned char *bytes;
    int avail = cache_peek_backward(&bytes);
    if (avail == END_OF_INPUT)
        return NO_POS;
    FilePos last = pos; // just after the last byte of the line
    int n = 0;
    if (bytes[avail - 1] == '\n')
        last = pos - 1;
    else
        raw_buf[end - ++n] = bytes[avail - 1];
    cache_retreat(1);
    avail--;
    while (n < RAW_LINE_MAX) {
        if (avail == 0) {
            avail = cache_peek_backward(&bytes);
            if (avail == END_OF_INPUT)
                break;
        }
        int look = avail < RAW_LINE_MAX - n ? avail : RAW_LINE_MAX - n;
        const unsigned char *from = bytes + avail - look;
        const void *newline = memrchr(from, '\n', static_cast<std::size_t>(look));
        int k = newline == nullptr
                    ? look
                    : static_cast<int>(bytes + avail -
                                       (static_cast<const unsigned char *>(newline) + 1));
        std::memcpy(raw_buf + end - n - k, bytes + avail - k, static_cast<std::size_t>(k));
        n += k;
        if (newline != nullptr) {
            cache_retreat(k + 1);
            break;
        }
        cache_retreat(k);
        avail -= k;
    }
    raw_len = n;
    if (line_out != nullptr)
        *line_out = reinterpret_cast<char *>(raw_buf + end - n);
    return last - n;
}

int raw_line_length() {
    return raw_len;
}
