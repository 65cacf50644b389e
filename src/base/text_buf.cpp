// The growing text buffer.
#include "base/text_buf.h"

#include "base/util.h"

#include <cstdlib>
#include <cstring>

TextBuf text_new(std::size_t size) {
    TextBuf b;
    // At least 1: the empty text needs its NUL, and doubling could never grow a size of 0.
    b.size = size < 1 ? 1 : size;
    b.text = static_cast<char *>(xcalloc(static_cast<int>(b.size), 1));
    b.used = 0;
    return b;
}

// Doubles until text and NUL fit: used 5, extra 10 and size 8 need 16 bytes, so one doubling.
// Growing frees the old storage, so pointers into b->text go stale.
void text_reserve(TextBuf *b, std::size_t extra) {
    if (b->used + extra + 1 <= b->size)
        return;
    std::size_t size = b->size;
    while (b->used + extra + 1 > size)
        size *= 2;
    char *grown = static_cast<char *>(xcalloc(static_cast<int>(size), 1));
    std::memcpy(grown, b->text, b->used);
    std::free(b->text);
    b->text = grown;
    b->size = size;
}

void text_add(TextBuf *b, const char *s, std::size_t n) {
    text_reserve(b, n);
    std::memcpy(b->text + b->used, s, n);
    b->used += n;
    b->text[b->used] = '\0';
}

void text_add_str(TextBuf *b, const char *s) {
    text_add(b, s, std::strlen(s));
}

void text_add_char(TextBuf *b, char c) {
    text_add(b, &c, 1);
}
