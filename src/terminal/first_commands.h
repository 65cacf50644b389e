// The commands given at start-up to run before the first key: the first
// commands ("+cmd", -l, -p) go into the pushback buffer at once, the
// every-file command ("++cmd") is kept and queued each time a file is opened.
#pragma once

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

// Replaces the every-file command with an owned copy of text (none clears it).
void set_every_file_command(const char *text);

// Pushes the every-file command, when one is set, so that it runs next;
// nothing on the copy road. When keys already waiting leave too little room
// it is skipped with "Command is too long".
void queue_every_file_command();
