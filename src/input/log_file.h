// The log file of a piped input (options -o and -O): its name, its
// descriptor, its creation, catching up with what was read before it was
// opened, every block read from the pipe written to it, and finishing it.
// The cache hands it the bytes it reads through the sink it registers
// (cache_set_log_sink) while a log is open.
#pragma once

#include <cstddef>

// How log_open opens a file.
enum class LogOpen {
    overwrite, // created or truncated
    append,    // an existing file, written at its end
};

// Sets the name to an owned copy of name.
void log_set_file_name(const char *name);

// The name set by options -o/-O, or none (none again after log_finish).
const char *log_file_name();

// Option -O: an existing file is overwritten without asking.
void log_set_overwrite_without_asking(bool overwrite);
bool log_overwrites_without_asking();

// Whether a log file is open.
bool log_is_open();

// Opens name as the log file without asking; false (with "Cannot write to
// ...") when it cannot be written. A named pipe with no reader is refused.
bool log_open(const char *name, LogOpen how);

// Opens the log file for a piped current input, asking before an existing
// file is overwritten (not with log_overwrites_without_asking).
void create_log_file(const char *name);

// Writes n bytes to the log file; nothing when none is open or a write to it
// failed. A failed write is reported by log_report_failure.
void log_write(const unsigned char *data, std::size_t n);

// Completes the log file (reads the rest of a pipe into it the first time)
// and closes it; nothing when there is none.
void log_finish();

// Whether log_finish has read the rest of a pipe once.
bool log_finish_was_attempted();

// Called by the command loop before it shows the prompt: when a write to the
// log file failed, says so once ("Cannot write to ..."). The log is not
// written from that failure on, until log_finish closes it.
void log_report_failure();

// Writes what was read so far into a newly opened log file, block by block;
// a block no longer held gives "Warning: log file is incomplete" once.
void log_catch_up();

// Back to the state at start: an open log is closed without finishing it,
// the name, the failure, the finishing and -O are forgotten (for tests that
// run one case after another in one process).
void log_reset();
