// The pushback buffer: a stack of bytes read ahead of the keyboard. Owns the
// buffer; the completing key after a run of pushed text belongs to the
// command loop, which registers it.
#include "terminal/pushback.h"

#include "base/exit.h"
#include "base/util.h"
#include "terminal/keyboard.h"

namespace {

unsigned char pushback_buffer[PUSHBACK_SIZE];
// -1: nothing pushed since the buffer last ran empty; otherwise the number
// of bytes held (0 means it has just run empty).
int pushback_top = -1;
CompletionKeyFn completion_fn = nullptr;

} // namespace

void pushback_set_completion(CompletionKeyFn fn) {
    completion_fn = fn;
}

void unget_key(int c) {
    if (pushback_top < 0)
        pushback_top = 0;
    if (pushback_top >= PUSHBACK_SIZE) {
        // The program ends here; emptied first, the buffer takes the key
        // that dismisses the message instead of overflowing once more.
        pushback_top = -1;
        exit_with_error("ungetcc overflow");
    }
    pushback_buffer[pushback_top++] = static_cast<unsigned char>(c);
}

void unget_text(const char *text) {
    const char *end = text;
    while (*end != '\0')
        end++;
    while (end > text)
        unget_key(static_cast<unsigned char>(*--end));
}

bool pushback_room_for(unsigned length) {
    int held = pushback_top < 0 ? 0 : pushback_top;
    return length <= static_cast<unsigned>(PUSHBACK_SIZE - held);
}

void pushback_discard() {
    pushback_top = -1;
}

bool pushback_pending() {
    return pushback_top > 0;
}

int next_key() {
    if (pushback_top > 0)
        return pushback_buffer[--pushback_top];
    if (pushback_top == 0) {
        pushback_top = -1;
        if (completion_fn != nullptr) {
            int c = completion_fn();
            if (c != 0)
                return c;
        }
    }
    return read_key();
}
