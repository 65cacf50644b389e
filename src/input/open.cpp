// Opening files: making an entry of the file list the current file (closing
// the old one, running the input preprocessor, refusing what cannot be shown,
// asking about binary files, attaching the cache), the moves over the list,
// standard input, the copy to standard output and the log file of piped
// input. The bytes themselves come from the cache.
#include "input/open.h"

#include "base/events.h"
#include "base/exit.h"
#include "base/types.h"
#include "base/util.h"
#include "charset/charset.h"
#include "charset/recognise.h"
#include "input/binary_sniff.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/log_file.h"
#include "input/paths.h"
#include "input/preprocessor.h"
#include "input/shell_words.h"
#include "options/option_values.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char *preprocessor_name = nullptr;
ScreenAnchor initial_anchor = {NO_POS, 0};
int file_just_opened = 0;

namespace {

// The stream of a pipe-mode preprocessor while its output is the input.
FILE *preprocessor_pipe = nullptr;

// Bytes gathered before each write of the copy to standard output.
constexpr int COPY_BLOCK_SIZE = 128 * 1024;

// Set at each opening while paging, taken by the command loop before
// it reads a key (open_take_file_shown): the every-file command runs once,
// on the file then shown.
bool every_file_due = false;

// 1 while entry is still one of the list's entries.
int entry_in_list(const FileEntry *entry) {
    for (FileEntry *e = file_list_next(nullptr); e != nullptr; e = file_list_next(e)) {
        if (e == entry)
            return 1;
    }
    return 0;
}

FileEntry *entry_named(const char *name) {
    for (FileEntry *e = file_list_next(nullptr); e != nullptr; e = file_list_next(e)) {
        if (std::strcmp(file_entry_name(e), name) == 0)
            return e;
    }
    return nullptr;
}

void show_text(const char *text) {
    MsgArg arg;
    arg.text = text;
    show_error("%s", &arg);
}

// Closes the current file: remembers where the screen was, releases the
// cache and runs the preprocessor's close step.
void close_current_file() {
    FileEntry *old = current_file;
    if (old == nullptr)
        return;
    if (output_is_terminal)
        event_emit(Event::file_leaving, EventArgs{.subject = old});
    cache_detach();
    if (preprocessor_name != nullptr) {
        preprocess_close(preprocessor_name, file_entry_name(old), preprocessor_pipe);
        std::free(preprocessor_name);
        preprocessor_name = nullptr;
        preprocessor_pipe = nullptr;
    }
    current_file = nullptr;
}

// When the old file cannot be opened again after a failure, the first entry
// of the list that opens is shown instead; paging cannot go on with
// no file at all.
void recover_some_file() {
    FileEntry *e = file_list_next(nullptr);
    while (e != nullptr && current_file == nullptr) {
        FileEntry *next = file_list_next(e);
        if (open_file_entry(e) == 0)
            return;
        e = entry_in_list(next) ? next : file_list_next(nullptr);
    }
    if (current_file == nullptr)
        exit_program(1);
}

// Why the file of entry can no longer be opened by its name (deleted, made
// unreadable, replaced by a directory), or none when it can. Tested before
// the file shown is left, so that a file that is gone never costs the
// session the file it shows. Standard input is never gone.
char *gone_message(const FileEntry *entry) {
    const char *name = file_entry_name(entry);
    if (std::strcmp(name, "-") == 0)
        return nullptr;
    if (char *message = bad_file_message(name); message != nullptr)
        return message;
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno_message(name);
    close(fd);
    return nullptr;
}

// Takes entry, which could not be opened, out of the list with the cache
// kept from an earlier opening (the list does not free caches).
void drop_entry(FileEntry *entry) {
    cache_release(file_entry_cache(entry));
    file_entry_set_cache(entry, nullptr);
    file_list_remove(entry);
}

// The rest of an answer typed as a line at a terminal in its own mode (the
// copying to standard output), so that its newline does not answer the next question.
void skip_answer_line(int key) {
    if (output_is_terminal || key == '\n' || key < 0 || !isatty(keyboard_fd))
        return;
    unsigned char c = 0;
    while (c != '\n' && read_interruptible(keyboard_fd, &c, 1) == 1) {
    }
}

// Asks whether to show a file that looks binary; 1 when the answer is yes.
// Only an interrupt takes the place of an answer: after any other signal
// (a new window size, a suspension) the question is asked again, on the
// screen as it now is; the command loop is told to measure it once more.
int accept_binary(const FileEntry *entry) {
    MsgArg arg;
    arg.text = file_entry_name(entry);
    if (!output_is_terminal && !open_keyboard_for_answers()) {
        show_error("\"%s\" may be a binary file: not copied, there is no terminal to ask", &arg);
        return 0;
    }
    int resized = 0;
    int key;
    for (;;) {
        key = ask_query("\"%s\" may be a binary file.  See it anyway? ", &arg);
        skip_answer_line(key);
        if (key != READ_INTERRUPTED || (pending_signals & PENDING_INTERRUPT))
            break;
        if (process_signals() & SIGNALS_SIZE_CHANGED)
            resized = 1;
    }
    if (resized)
        winch(0);
    return key == 'y' || key == 'Y';
}

// The piece of a file's start read at a time for its recognition: small,
// so that the buffer sits in memory already in use (a fresh one of the
// whole sample would cost the system more to map than the reading).
constexpr int RECOGNISE_PIECE = 4096;

// Puts the set of entry in use when each file has its own: the one it was
// shown in before, or else, for a seekable file, the one its first bytes are
// recognised as. True when the bytes were recognised as text of that set.
bool choose_seekable_charset(FileEntry *entry, int fd) {
    if (!charset_per_file)
        return false;
    if (file_entry_charset(entry) < 0 && charset_file_default >= 0)
        file_entry_set_charset(entry, charset_file_default);
    if (file_entry_charset(entry) >= 0) {
        charset_select(file_entry_charset(entry));
        return false;
    }
    if (!fd_is_seekable(fd))
        return false;
    RecognitionScan scan;
    recognise_start(&scan);
    unsigned char piece[RECOGNISE_PIECE];
    int n = 0;
    while (n < RECOGNISE_BYTES && !recognise_settled(&scan)) {
        int want = RECOGNISE_BYTES - n < RECOGNISE_PIECE ? RECOGNISE_BYTES - n : RECOGNISE_PIECE;
        int got = static_cast<int>(pread_full(fd, piece, static_cast<std::size_t>(want), n));
        if (got <= 0)
            break;
        recognise_feed(&scan, piece, got);
        n += got;
        if (got < want)
            break;
    }
    Recognition r = recognise_finish(&scan, n == RECOGNISE_BYTES);
    file_entry_set_charset(entry, r.set);
    charset_select(r.set);
    return r.text;
}

// For an input that cannot seek (a pipe, standard input) whose set is not
// known: recognises it from what it has delivered, once its first bytes
// have come, as far as RECOGNISE_BYTES; the input is left at its start.
void choose_piped_charset(FileEntry *entry) {
    if (!charset_per_file)
        return;
    if (file_entry_charset(entry) < 0 && charset_file_default >= 0)
        file_entry_set_charset(entry, charset_file_default);
    if (file_entry_charset(entry) >= 0) {
        charset_select(file_entry_charset(entry));
        return;
    }
    const unsigned char *span = nullptr;
    bool ended = false;
    int n = 0;
    RecognitionScan scan;
    recognise_start(&scan);
    if (cache_seek(0) == 0 && cache_peek_forward(&span) != END_OF_INPUT) {
        cache_read_ready();
        FilePos ready = cache_ready_end();
        cache_seek(0);
        while (n < RECOGNISE_BYTES && (ready == NO_POS || cache_tell() < ready)) {
            int got = cache_peek_forward(&span);
            if (got == END_OF_INPUT) {
                ended = true;
                break;
            }
            int take = got < RECOGNISE_BYTES - n ? got : RECOGNISE_BYTES - n;
            recognise_feed(&scan, span, take);
            cache_advance(take);
            n += take;
        }
        ended = ended || ready == NO_POS;
    } else {
        ended = true;
    }
    cache_seek(0);
    Recognition r = recognise_finish(&scan, !ended);
    file_entry_set_charset(entry, r.set);
    charset_select(r.set);
}

// The descriptor and cache flags for opening entry under open_name: the
// preprocessor's pipe, standard input, or the file opened by name after the
// checks. 0 done, 1 refused (the reason has been shown).
int choose_descriptor(FileEntry *entry, const char *open_name, FILE *pipe, int pipe_fd, int *fd_ref,
                      int *flags_ref) {
    *fd_ref = -1;
    *flags_ref = 0;
    if (pipe != nullptr) {
        *fd_ref = pipe_fd;
        *flags_ref = CACHE_BORROWED_FD;
        return 0;
    }
    if (std::strcmp(open_name, "-") == 0) {
        // The keyboard is no input: its keys would be swallowed as data.
        if (isatty(0)) {
            show_error("Missing filename (\"vorn -\\?\" for help)", nullptr);
            return 1;
        }
        *fd_ref = 0;
        *flags_ref = CACHE_RETAIN;
        return 0;
    }
    if (char *message = bad_file_message(open_name); message != nullptr) {
        show_text(message);
        std::free(message);
        return 1;
    }
    // Without waiting, so that a named pipe with no writer (reachable with
    // -f) cannot hold the pager in open(); its reads then go as the cache
    // reads any pipe, interruptibly.
    int fd = open(open_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        char *message = errno_message(file_entry_name(entry));
        show_text(message);
        std::free(message);
        return 1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A file recognised as text is never taken for a binary one.
    bool text = choose_seekable_charset(entry, fd);
    if (!options.open_any_file && !file_entry_was_opened(entry) && !text && looks_binary(fd) &&
        !accept_binary(entry)) {
        close(fd);
        return 1;
    }
    *fd_ref = fd;
    return 0;
}

// The broken-pipe handler in force before the copy ignored the signal; it is
// put back before any command is started, which would inherit it.
void (*pipe_handler_before_copy)(int) = SIG_DFL;

// The reader downstream has gone away (as "head" does): close the file, so
// that its preprocessor is finished, and end as the broken-pipe signal ends
// any filter, quietly.
[[noreturn]] void end_on_broken_pipe() {
    // Whoever started the program chose to ignore the signal: end quietly
    // with a failure status instead.
    if (pipe_handler_before_copy == SIG_IGN)
        exit_program(1);
    std::signal(SIGPIPE, SIG_DFL);
    out_flush();
    open_file_entry(nullptr);
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_set, nullptr);
    std::raise(SIGPIPE);
    exit_program(1);
}

// Reports a failed write of the copy and ends the program with status 1.
[[noreturn]] void end_on_write_error(int error) {
    if (error == EPIPE)
        end_on_broken_pipe();
    std::signal(SIGPIPE, pipe_handler_before_copy);
    errno = error;
    char *message = errno_message("write error");
    show_text(message);
    std::free(message);
    exit_program(1);
}

} // namespace

int open_file_entry(FileEntry *entry) {
    if (entry == current_file)
        return 0;
    // A file that is gone is refused while the file shown stays open. (A
    // preprocessor of the user's may make something of a name that is no
    // file, so then the opening itself decides.)
    const char *user_preprocessor = std::getenv("VORNOPEN");
    if (entry != nullptr && current_file != nullptr && output_is_terminal &&
        (user_preprocessor == nullptr || *user_preprocessor == '\0')) {
        if (char *message = gone_message(entry); message != nullptr) {
            show_text(message);
            std::free(message);
            drop_entry(entry);
            return 1;
        }
    }
    log_finish();
    FileEntry *old = current_file;
    close_current_file();
    if (entry == nullptr)
        return 0;

    int pipe_fd = -1;
    FILE *pipe = nullptr;
    char *replacement = preprocess_open(file_entry_name(entry), &pipe_fd, &pipe);
    const char *open_name = replacement != nullptr ? replacement : file_entry_name(entry);
    int fd = -1;
    int flags = 0;
    int failed = choose_descriptor(entry, open_name, pipe, pipe_fd, &fd, &flags);

    if (failed) {
        if (replacement != nullptr) {
            preprocess_close(replacement, file_entry_name(entry), pipe);
            std::free(replacement);
        }
        drop_entry(entry);
        // Copying to standard output shows nothing, so it does not open the old file
        // again: that would only run its preprocessor once more, or wait on
        // a named pipe, before the next file is tried.
        if (old != nullptr && output_is_terminal) {
            open_file_entry(old);
            if (current_file == nullptr)
                recover_some_file();
        }
        return 1;
    }

    if (old != nullptr)
        previous_file = old;
    current_file = entry;
    preprocessor_name = replacement;
    preprocessor_pipe = pipe;
    file_entry_set_opened(entry);
    file_entry_load_anchor(entry, &initial_anchor);
    file_just_opened = 1;
    cache_attach(fd, flags);
    if (output_is_terminal)
        choose_piped_charset(entry);
    if (log_file_name() != nullptr && output_is_terminal)
        create_log_file(log_file_name());
    int had_started = output_started;
    out_flush();
    // When copying to standard output, output never starts: messages stay plain lines on
    // standard error and nothing but the input reaches standard output.
    if (!output_is_terminal)
        return 0;
    every_file_due = true;
    output_started = 1;
    event_emit(Event::file_opened);
    if (!had_started && error_count > 0)
        show_text(file_entry_name(entry));
    return 0;
}

int reopen_current_file() {
    FileEntry *entry = current_file;
    if (entry == nullptr)
        return 1;
    if (char *message = gone_message(entry); message != nullptr) {
        // What was read of it, and its descriptor, still serve.
        show_text(message);
        std::free(message);
        return 0;
    }
    open_file_entry(nullptr);
    if (open_file_entry(entry) == 0)
        return 0;
    if (current_file == nullptr)
        recover_some_file();
    return 1;
}

int open_file_by_name(const char *name) {
    if (name == nullptr)
        return open_file_entry(nullptr);
    return open_file_entry(file_list_find_or_add(name, current_file));
}

int examine_names(const char *text) {
    char *orig_name = current_file != nullptr ? xstrdup(file_entry_name(current_file)) : nullptr;
    char *first_opened = nullptr;
    // The shell splits the names, so that quoting keeps a name whole.
    char *names = glob_names(skip_blanks(text));
    for (char *word = names; *word != '\0'; word += std::strlen(word) + 1) {
        FileEntry *e = file_list_find_or_add(word, current_file);
        if (open_file_entry(e) == 0 && first_opened == nullptr)
            first_opened = xstrdup(word);
    }
    std::free(names);

    int result = 1;
    FileEntry *first = first_opened != nullptr ? entry_named(first_opened) : nullptr;
    if (first == nullptr) {
        result = first_opened != nullptr && current_file != nullptr ? 0 : 1;
    } else if (first == current_file) {
        result = 0;
    } else {
        // Going back to the file shown before makes it the previous file.
        FileEntry *orig = orig_name != nullptr ? entry_named(orig_name) : nullptr;
        if (orig != nullptr && open_file_entry(orig) != 0)
            exit_program(1);
        first = entry_named(first_opened);
        result = first != nullptr ? open_file_entry(first) : 1;
    }
    std::free(first_opened);
    std::free(orig_name);
    return result;
}

namespace {

// One step along the file list: file_list_next or file_list_prev.
using ListStep = FileEntry *(*)(FileEntry *entry);

// Opens e, or the first entry after it in the direction of step that can be
// opened: 0 when one was opened, 1 when none was. A failure that had to fall
// back to another file may have removed more than the entry tried; the walk
// then stops rather than go on from a removed entry.
int open_first_openable(FileEntry *e, ListStep step) {
    while (e != nullptr) {
        FileEntry *following = step(e);
        if (open_file_entry(e) == 0)
            return 0;
        if (following != nullptr && !entry_in_list(following))
            return 1;
        e = following;
    }
    return 1;
}

// Opens the entry n steps from the current file, or the first one that can
// be opened beyond it; 1 when the list ends first.
int open_stepping(int n, ListStep step) {
    FileEntry *e = current_file;
    for (int i = 0; i < n; i++) {
        e = step(e);
        if (e == nullptr)
            return 1;
    }
    return open_first_openable(e, step);
}

} // namespace

int open_first_file() {
    open_file_entry(nullptr);
    return open_first_openable(file_list_next(nullptr), file_list_next);
}

int open_last_file() {
    open_file_entry(nullptr);
    return open_first_openable(file_list_prev(nullptr), file_list_prev);
}

int open_next_file(int n) {
    return open_stepping(n, file_list_next);
}

int open_prev_file(int n) {
    return open_stepping(n, file_list_prev);
}

int open_file_at_index(int n) {
    for (FileEntry *e = file_list_next(nullptr); e != nullptr; e = file_list_next(e)) {
        if (file_entry_index(e) == n)
            return open_file_entry(e);
    }
    return 1;
}

int open_standard_input() {
    if (isatty(0)) {
        show_error("Missing filename (\"vorn -\\?\" for help)", nullptr);
        exit_program(0);
    }
    return open_file_entry(file_list_find_or_add("-", current_file));
}

namespace {

// Bytes handed to one copy_file_range call: an interrupt is looked at
// between calls.
constexpr std::size_t KERNEL_COPY_STEP = 64 << 20;

// The copy of a regular file to a regular file by copy_file_range, from the
// current position to the end. True when it is done (*status 1 when an
// interrupt or an error ended it); false when the kernel cannot copy
// between these two (another file system, a file opened for appending, no
// such call), and the cache is then where the copy is to go on by reading
// and writing.
bool copy_in_kernel(int *status) {
    FilePos from = 0;
    int in = cache_direct_descriptor(&from);
    struct stat out_st;
    if (in < 0 || fstat(1, &out_st) != 0 || !S_ISREG(out_st.st_mode))
        return false;
    auto offset = static_cast<off_t>(from);
    for (;;) {
        if (interrupt_or_stop_pending()) {
            *status = 1;
            return true;
        }
        ssize_t n = copy_file_range(in, &offset, 1, nullptr, KERNEL_COPY_STEP, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF || errno == ETXTBSY || errno == EIO) {
            // The rest goes the ordinary way, from where this one got to.
            if (cache_seek(static_cast<FilePos>(offset)) != 0) {
                *status = 1;
                return true;
            }
            return false;
        }
        end_on_write_error(errno);
    }
}

int finish_copy(int status) {
    // The cache has shown what went wrong with the read.
    if (cache_take_read_error())
        status = 1;
    std::signal(SIGPIPE, pipe_handler_before_copy);
    return status;
}

} // namespace

int copy_input_to_output() {
    static unsigned char block[COPY_BLOCK_SIZE];
    // Messages shown while the file was opened go out first, to standard error.
    out_flush();
    cache_take_read_error();
    // A broken pipe downstream is seen as EPIPE, so that the file can be
    // closed in order before the program ends.
    pipe_handler_before_copy = std::signal(SIGPIPE, SIG_IGN);
    int status = 0;
    if (copy_in_kernel(&status))
        return finish_copy(status);
    // The cache hands the bytes on without keeping them, so memory stays
    // bounded however long a piped input is.
    for (;;) {
        int n = cache_read_through(block, COPY_BLOCK_SIZE);
        if (n == END_OF_INPUT) {
            status = 1;
            break;
        }
        if (n <= 0)
            break;
        if (int error = write_all(1, block, static_cast<std::size_t>(n)); error != 0)
            end_on_write_error(error);
    }
    return finish_copy(status);
}

bool open_take_file_shown() {
    bool due = every_file_due;
    every_file_due = false;
    return due;
}
