// The first commands and the every-file command; the pushback buffer holds
// the queued text, the option parser and the option routines fill it.
#include "terminal/first_commands.h"

#include "base/types.h"
#include "base/util.h"
#include "terminal/output.h"
#include "terminal/pushback.h"

#include <cstdlib>
#include <cstring>

int initial_command_given = 0;
char *every_file_command = nullptr;

void note_initial_command() {
    initial_command_given = 1;
}

void set_every_file_command(const char *text) {
    std::free(every_file_command);
    every_file_command = text != nullptr ? xstrdup(text) : nullptr;
}

bool first_command_fits(unsigned length) {
    std::size_t every = every_file_command != nullptr ? std::strlen(every_file_command) : 0;
    if (length > static_cast<unsigned>(PUSHBACK_SIZE) ||
        every > static_cast<std::size_t>(PUSHBACK_SIZE))
        return false;
    return pushback_room_for(length + static_cast<unsigned>(every));
}

void queue_every_file_command() {
    if (every_file_command == nullptr || !output_is_terminal)
        return;
    // Keys already waiting (one that dismissed a message, a binding's text)
    // may leave too little room: the command is then skipped with a message
    // rather than overflowing the pushback buffer.
    if (!command_fits(std::strlen(every_file_command), CommandRoom::now))
        return;
    unget_text(every_file_command);
}

bool command_fits(std::size_t length, CommandRoom room) {
    bool fits = length <= static_cast<std::size_t>(PUSHBACK_SIZE);
    if (fits && room == CommandRoom::now)
        fits = pushback_room_for(static_cast<unsigned>(length));
    if (fits && room == CommandRoom::first_commands)
        fits = first_command_fits(static_cast<unsigned>(length));
    if (!fits)
        show_error("Command is too long", nullptr);
    return fits;
}
