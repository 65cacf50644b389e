// A growing text buffer: bytes added at its end, always terminated by a NUL,
// its storage from xcalloc (so it never fails). The text belongs to whoever
// holds the buffer, who frees it with std::free.
#pragma once

#include <cstddef>

struct TextBuf {
    char *text;
    std::size_t used;
    std::size_t size;
};

// A buffer with room for size bytes (at least 1) and an empty text.
TextBuf text_new(std::size_t size);

// Makes room for extra more bytes and the terminating NUL.
void text_reserve(TextBuf *b, std::size_t extra);

// Adds the n bytes at s, the text s, or the byte c.
void text_add(TextBuf *b, const char *s, std::size_t n);
void text_add_str(TextBuf *b, const char *s);
void text_add_char(TextBuf *b, char c);
