// Messages, progress lines and questions on the bottom row (or plain lines
// on standard error), and painting a formed row. The bytes go through the
// output buffer (terminal/out_buffer.h) and the answers come from the
// keyboard (terminal/keyboard.h); both headers come with this one.
#pragma once

#include "base/types.h"
#include "terminal/keyboard.h"
#include "terminal/out_buffer.h"

#include <cstddef>

extern int error_count; // show_error calls so far

// Ends every colour that colour sequences set (the SGR reset).
constexpr const char *SGR_RESET = "\033[m";
// Ends the hyperlink that a hyperlink sequence began.
constexpr const char *LINK_END = "\033]8;;\033\\";

// Paints a formed row at the cursor, switching attributes only where they
// change; with an interrupt or a stop pending paints nothing and sets
// screen_dirty. Colours of the row's colour sequences end with the row and
// never cover an attribute of the pager.
void put_formed_line(const FormedRow &row);

// Puts the formatted text into the buffer; returns the number of characters put.
int format_message(const char *format, const MsgArg *args);

// Shows an error; once output has started it waits for a key.
void show_error(const char *format, const MsgArg *args);

// Shows a transient message that the next output clears.
void show_progress(const char *format, const MsgArg *args);

// Shows a question and returns the key typed (or READ_INTERRUPTED).
int ask_query(const char *format, const MsgArg *args);

long long now_seconds();

// "name: system text" for errno, from xcalloc; the caller frees it.
char *errno_message(const char *name);

// The percentage of length that pos is (0..100 for pos inside the input).
int percent_of(FilePos pos, FilePos length);

// The form in which the character at text (a NUL-terminated part of a "%s"
// argument of a message: a file name, typed text) is shown, with the number
// of its bytes in *consumed (at least 1): a text valid until the next call.
// Registered by the start-up, which owns the character set; none shows the
// bytes as they are.
using ShownFormFn = const char *(*)(const unsigned char *text, int *consumed);
void set_shown_text_form(ShownFormFn form);

// While standard output is not a terminal, messages and questions are plain
// lines on standard error and never wait (copying to standard output).
void set_plain_messages(bool plain);
