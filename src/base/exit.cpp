// The exit steps and the orderly exit. It uses nothing of base/util, which
// ends the program through it.
#include "base/exit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

ExitStep steps[EXIT_STEP_LIMIT];
int step_count = 0;
// The next step to run, counting down; steps above it have begun already.
int next_step = -1;
bool begun = false;
int saved_status = 0;
FatalMessageFn message_sink = nullptr;

// Writes text to standard error as well as it can; the program is ending.
void write_error_text(const char *text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

} // namespace

void exit_register_step(ExitStep step) {
    if (step_count < EXIT_STEP_LIMIT)
        steps[step_count++] = step;
}

void exit_set_message_sink(FatalMessageFn sink) {
    message_sink = sink;
}

void exit_program(int status) {
    if (status >= 0)
        saved_status = status;
    if (!begun) {
        begun = true;
        next_step = step_count - 1;
    }
    while (next_step >= 0) {
        ExitStep step = steps[next_step--];
        step();
    }
    std::exit(saved_status);
}

void exit_with_error(const char *message) {
    if (message_sink != nullptr) {
        message_sink(message);
    } else {
        write_error_text(message);
        write_error_text("\n");
    }
    exit_program(1);
}

bool exit_begun() {
    return begun;
}

int exit_saved_status() {
    return saved_status;
}
