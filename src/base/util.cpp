// The utilities of base/util.h.
#include "base/util.h"

#include "base/exit.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

[[noreturn]] void out_of_memory() {
    exit_with_error("Cannot allocate memory");
}

} // namespace

// A negative count can only come from a size computation that overflowed; it
// is treated as storage that cannot be had, never as a tiny block.
void *xcalloc(int count, unsigned size) {
    if (count < 0)
        out_of_memory();
    void *p = nullptr;
    // A zero count or size still gets a one-byte block, so the caller has a pointer that is not
    // null and can be freed.
    if (count > 0 && size > 0)
        p = std::calloc(static_cast<std::size_t>(count), size);
    else
        p = std::calloc(1, 1);
    if (p == nullptr)
        out_of_memory();
    return p;
}

char *xstrdup(const char *text) {
    std::size_t len = std::strlen(text);
    // A length that xcalloc cannot count would be cut to a smaller block.
    if (len >= static_cast<std::size_t>(INT_MAX))
        out_of_memory();
    // The extra byte is already zero from xcalloc and ends the copy.
    char *copy = static_cast<char *>(xcalloc(static_cast<int>(len + 1), 1));
    std::memcpy(copy, text, len);
    return copy;
}

// Size must be at least 1. With size 4, "abcdef" becomes "abc": strncpy leaves a cut text without
// a NUL, so the last byte is set here.
void copy_bounded(char *dst, const char *src, std::size_t size) {
    std::strncpy(dst, src, size);
    dst[size - 1] = '\0';
}

char *skip_blanks(char *text) {
    while (*text == ' ' || *text == '\t')
        text++;
    return text;
}

const char *skip_blanks(const char *text) {
    while (*text == ' ' || *text == '\t')
        text++;
    return text;
}

// Returns 0 once every byte is written, else an error number that is never 0; part of the bytes
// may be out by then.
int write_all(int fd, const void *bytes, std::size_t length) {
    const char *p = static_cast<const char *>(bytes);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno != 0 ? errno : EIO;
        }
        // No progress and no errno to report: going on could loop forever.
        if (n == 0)
            return EIO;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Retries only interruptions, so the result may be short of length, 0 at the end of input, or
// negative on error.
ssize_t read_retrying(int fd, void *buffer, std::size_t length) {
    ssize_t n;
    do {
        n = read(fd, buffer, length);
    } while (n < 0 && errno == EINTR);
    return n;
}

// After 4 of 10 bytes from offset 100, the next turn asks for 6 at 104. A short count means end of
// file or an error, which the caller cannot tell apart.
std::size_t pread_full(int fd, void *buffer, std::size_t length, off_t offset) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t got = 0;
    while (got < length) {
        ssize_t n = pread(fd, bytes + got, length - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}
