// The exit steps and the orderly exit.
#include "base/exit.h"

#include "base/util.h"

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
        write_all(STDERR_FILENO, message, std::strlen(message));
        write_all(STDERR_FILENO, "\n", 1);
    }
    exit_program(1);
}

bool exit_begun() {
    return begun;
}

int exit_saved_status() {
    return saved_status;
}
