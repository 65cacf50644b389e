// The log file of piped input: opened when a pipe is opened or by options
// -o/-O, fed by the cache through its sink with every block read from the
// pipe, completed and closed when the input is left.
#include "input/log_file.h"

#include "base/exit.h"
#include "base/types.h"
#include "base/util.h"
#include "input/cache.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int log_fd = -1;
// The name is a copy owned here: the text it came from may be the command
// line being edited, which changes. Finishing a log forgets the name but
// keeps the copy until the next name replaces it.
const char *log_name = nullptr;
char *log_name_copy = nullptr;
bool overwrite_without_asking = false;
bool finish_attempted = false;
// A write to the log failed: the rest of that log is not written, and the
// name it had waits here until log_report_failure reports it (owned).
bool write_failed = false;
char *failure_name = nullptr;

void report_cannot_write(const char *name) {
    MsgArg arg;
    arg.text = name;
    show_error("Cannot write to \"%s\"", &arg);
}

// Acts on one answer to the log file question; true when the question must
// be asked again.
bool act_on_log_answer(const char *name, int answer) {
    switch (answer) {
    case 'O':
    case 'o':
        log_open(name, LogOpen::overwrite);
        return false;
    case 'A':
    case 'a':
        log_open(name, LogOpen::append);
        return false;
    case 'D':
    case 'd':
        return false;
    case 'q':
        exit_program(0);
    default:
        return true;
    }
}

} // namespace

void log_set_file_name(const char *name) {
    char *copy = xstrdup(name);
    std::free(log_name_copy);
    log_name_copy = copy;
    log_name = copy;
}

const char *log_file_name() {
    return log_name;
}

void log_set_overwrite_without_asking(bool overwrite) {
    overwrite_without_asking = overwrite;
}

bool log_overwrites_without_asking() {
    return overwrite_without_asking;
}

bool log_is_open() {
    return log_fd != -1;
}

bool log_open(const char *name, LogOpen how) {
    // Non-blocking, so that a named pipe with no reader is refused instead
    // of stopping the pager.
    int fd;
    if (how == LogOpen::overwrite) {
        fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    } else {
        fd = open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && lseek(fd, 0, SEEK_END) < 0) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        report_cannot_write(name);
        return false;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    log_fd = fd;
    cache_set_log_sink(log_write);
    return true;
}

void create_log_file(const char *name) {
    if (cache_input_flags() & CACHE_SEEKABLE)
        return;
    struct stat st;
    bool exists = stat(name, &st) == 0;
    int answer = 'O';
    if (exists && !overwrite_without_asking) {
        MsgArg arg;
        arg.text = name;
        answer = ask_query("Warning: \"%s\" exists; Overwrite, Append or Don't log? ", &arg);
    }
    // An interrupt is no key: it answers "don't log". Any other signal (a new
    // window size, a suspension) is handled and the question asked again;
    // the pending bit would otherwise make every read return at once.
    bool resized = false;
    for (;;) {
        if (answer == READ_INTERRUPTED) {
            if (pending_signals & PENDING_INTERRUPT)
                break;
            if (process_signals() & SIGNALS_SIZE_CHANGED)
                resized = true;
        } else if (!act_on_log_answer(name, answer)) {
            break;
        }
        answer = ask_query("Overwrite, Append, or Don't log? (Type \"O\", \"A\", \"D\" or \"q\") ",
                           nullptr);
    }
    if (resized)
        winch(0);
}

// The log is a copy on the side: when a write to it fails, the pager goes on
// without it and says so once (log_report_failure).
void log_write(const unsigned char *data, std::size_t n) {
    if (log_fd == -1 || write_failed)
        return;
    if (write_all(log_fd, data, n) == 0)
        return;
    write_failed = true;
    std::free(failure_name);
    failure_name = xstrdup(log_name != nullptr ? log_name : "");
}

void log_finish() {
    if (log_fd == -1)
        return;
    if (!finish_attempted && cache_end_unread()) {
        finish_attempted = true;
        show_progress("Finishing logfile", nullptr);
        cache_read_rest();
    }
    close(log_fd);
    log_fd = -1;
    cache_set_log_sink(nullptr);
    log_name = nullptr;
    write_failed = false;
}

bool log_finish_was_attempted() {
    return finish_attempted;
}

void log_report_failure() {
    if (failure_name == nullptr)
        return;
    report_cannot_write(failure_name);
    std::free(failure_name);
    failure_name = nullptr;
}

void log_catch_up() {
    if (log_fd == -1)
        return;
    FilePos blocks = cache_blocks_read();
    bool warned = false;
    for (FilePos block = 0; block < blocks; block++) {
        const unsigned char *data;
        std::size_t count;
        if (cache_held_block(block, &data, &count)) {
            log_write(data, count);
        } else if (!warned) {
            show_error("Warning: log file is incomplete", nullptr);
            warned = true;
        }
    }
}

void log_reset() {
    if (log_fd != -1)
        close(log_fd);
    log_fd = -1;
    cache_set_log_sink(nullptr);
    log_name = nullptr;
    overwrite_without_asking = false;
    finish_attempted = false;
    write_failed = false;
    std::free(failure_name);
    failure_name = nullptr;
}
