// The output buffer: bytes collected and written out in one write when the
// buffer is full or a read is about to block. Owns output_started and
// screen_dirty (declared in base/types.h).
#include "terminal/out_buffer.h"

#include <unistd.h>

int screen_dirty = 0;
int output_started = 0;
int output_is_terminal = 0;

namespace {

unsigned char out_buffer[OUT_BUFFER_SIZE];
int out_used = 0;
bool flush_to_stderr = false;
OutHook before_next_char = nullptr;
OutSink sink = nullptr;

int output_fd() {
    return (output_started && !flush_to_stderr) ? 1 : 2;
}

} // namespace

void out_to_stderr(bool on) {
    flush_to_stderr = on;
}

void out_before_next_char(OutHook hook) {
    before_next_char = hook;
}

void out_set_sink(OutSink to) {
    sink = to;
}

void out_flush() {
    if (out_used == 0)
        return;
    if (sink != nullptr) {
        sink(out_buffer, out_used);
        out_used = 0;
        return;
    }
    ssize_t n = write(output_fd(), out_buffer, static_cast<size_t>(out_used));
    if (n != out_used)
        screen_dirty = 1;
    out_used = 0;
}

int out_char(int c) {
    if (out_used == OUT_BUFFER_SIZE)
        out_flush();
    if (before_next_char != nullptr) {
        OutHook hook = before_next_char;
        before_next_char = nullptr;
        hook();
        if (out_used == OUT_BUFFER_SIZE)
            out_flush();
    }
    out_buffer[out_used++] = static_cast<unsigned char>(c);
    return c;
}

void out_str(const char *s) {
    while (*s != '\0')
        out_char(static_cast<unsigned char>(*s++));
}
