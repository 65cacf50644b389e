// The commands given at start-up to run before the first key: the first
// commands ("+cmd", -l, -p) go into the pushback buffer at once, the
// every-file command ("++cmd") is kept and queued each time a file is opened.
#pragma once

#include <cstddef>

// Set when an option string gave a first command ("+cmd", -l, -p), by
// note_initial_command.
extern int initial_command_given;
void note_initial_command();
// The owned copy of the "++" command, or none.
extern char *every_file_command;

// True when a first command of length bytes can still be queued at start-up:
// it and the first commands queued before it stay in the pushback buffer
// until the first file is opened, when the every-file command goes on top.
bool first_command_fits(unsigned length);

// Where a command read through the pushback buffer must fit.
enum class CommandRoom {
    now,            // the room the buffer has free now
    empty_buffer,   // the whole buffer (a command queued at every opening)
    first_commands, // among the first commands, beside the every-file command
};

// True when a command of length bytes fits the room; otherwise shows
// "Command is too long", so that a command that cannot fit is refused
// rather than overflowing the buffer later.
bool command_fits(std::size_t length, CommandRoom room);

// Replaces the every-file command with an owned copy of text (none clears it).
void set_every_file_command(const char *text);

// Pushes the every-file command, when one is set, so that it runs next;
// nothing when copying to standard output. When keys already waiting leave too little room
// it is skipped with "Command is too long".
void queue_every_file_command();
