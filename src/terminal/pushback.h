// The pushback buffer: characters pushed back are read by next_key as if they
// had been typed, ahead of the keyboard, last pushed first.
#pragma once

constexpr int PUSHBACK_SIZE = 100;

// Pushes one byte; on overflow shows "ungetcc overflow" and ends the program.
void unget_key(int c);

// Pushes a text so that it is read in order, ahead of earlier pushes.
void unget_text(const char *text);

// True when text of length bytes can still be pushed without overflow.
bool pushback_room_for(unsigned length);

// Drops every pushed-back byte (an interrupt does so: a binding that pushes
// its own key again would otherwise repeat for ever); no completing key
// follows.
void pushback_discard();

// True when the buffer holds at least one byte.
bool pushback_pending();

// The next input character: a pushed-back byte (0..255), else the completing
// key of the command loop once after pushed-back text ran out, else read_key().
int next_key();

// The command loop's completing character, offered once after pushed-back
// text has been used up; 0 when none. Set by the command loop.
using CompletionKeyFn = int (*)();
void pushback_set_completion(CompletionKeyFn fn);
