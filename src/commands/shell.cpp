// Shell escapes, the editor and pipes: the terminal handed to a
// child process and taken back. Commands are started with fork and exec, so
// that a typed command reaches the user's shell as one argument, unchanged,
// and a shell that cannot be run is seen and reported. Which text is sent
// comes from the marks and the screen position table; reading it, from the
// input cache.
#include "commands/shell.h"

#include "base/exit.h"
#include "base/util.h"
#include "commands/marks.h"
#include "display/positions.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/open.h"
#include "input/shell_words.h"
#include "prompt/prompt.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The system's command interpreter, for pipe commands and when SHELL is unset.
constexpr char SYSTEM_SHELL[] = "/bin/sh";

// Bytes gathered before each write into a pipe command.
constexpr int PIPE_CHUNK = 4096;

// Status of a child whose program could not be executed.
constexpr int EXEC_FAILED_STATUS = 127;

// The last "!" command, after "%" and "#" were replaced; none at first.
char *last_shell_command = nullptr;

// Signals a child gets at their default action, whatever the pager had made
// of them: its own handlers, or the dispositions it ignores while waiting.
constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGINT, SIGQUIT, SIGTSTP, SIGWINCH, SIGPIPE};

// Dispositions of the signals the pager ignores while a child runs, to be
// put back afterwards (the interrupt gets the pager's handler again).
struct IgnoredSignals {
    struct sigaction quit;
    struct sigaction broken_pipe;
};

// The pager stops reacting to the keyboard's signals: its handlers go, and
// interrupt and quit are ignored so that they reach only the child. Both are
// blocked meanwhile, so that one typed in between cannot end the pager.
void ignore_keyboard_signals(IgnoredSignals *saved) {
    sigset_t block;
    sigset_t old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGQUIT);
    sigprocmask(SIG_BLOCK, &block, &old_mask);
    set_signal_handlers(0);
    set_signal_action(SIGINT, SIG_IGN, SignalMask::none);
    set_signal_action(SIGQUIT, SIG_IGN, SignalMask::none, &saved->quit);
    set_signal_action(SIGPIPE, SIG_IGN, SignalMask::none, &saved->broken_pipe);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

void restore_keyboard_signals(const IgnoredSignals *saved) {
    sigaction(SIGPIPE, &saved->broken_pipe, nullptr);
    sigaction(SIGQUIT, &saved->quit, nullptr);
    set_signal_handlers(1);
}

// Gives the terminal back: de-initialisation, the echo of the command when
// there is one ("!command" on the bottom line of the user's screen, where its
// output follows), output flushed, the user's modes, the pager's signal
// handling off.
void give_terminal_back(IgnoredSignals *saved, const char *echo) {
    send_deinit_strings();
    if (echo != nullptr) {
        clear_bottom_line();
        out_str("!");
        out_str(echo);
        out_str("\n");
    }
    out_flush();
    set_raw_mode(RawMode::off);
    ignore_keyboard_signals(saved);
}

// Takes the terminal again. The window may have changed size while the
// command ran (the pager ignored the signal meanwhile), so the terminal is
// measured first and a message (the done message, or why the command did
// not run) comes on the real bottom row; it is shown while the user's
// screen still shows the command's output. Once it is answered its line is
// cleared, so that nothing of it stays on the user's screen (the pager's
// may be a screen of its own) where the shell writes next. The pager's
// screen then comes back and is repainted. A file opened again is painted
// at once: a key typed to answer the message runs before the command loop
// would paint it, and must find the screen showing the file.
void take_terminal_again(const IgnoredSignals *saved, FileEntry *reopen, const char *message) {
    restore_keyboard_signals(saved);
    set_raw_mode(RawMode::on);
    load_terminal_caps();
    if (reopen != nullptr)
        reopen_current_file();
    if (message != nullptr) {
        MsgArg arg;
        arg.text = message;
        show_error("%s", &arg);
        clear_bottom_line();
        out_flush();
    }
    send_init_strings();
    screen_dirty = 1;
    if (reopen != nullptr && screen_is_blank())
        show_initial_anchor();
    winch(0);
}

// In the child: default signals, an empty mask, standard input from in_fd
// (-1: "/dev/tty", or the pager's own when that cannot be opened), then the
// program. When exec fails its errno goes to status_fd. Only calls that are
// safe after fork.
[[noreturn]] void exec_child(char *const argv[], int in_fd, int status_fd) {
    for (int sig : CHILD_DEFAULT_SIGNALS)
        set_signal_action(sig, SIG_DFL, SignalMask::none);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (in_fd < 0)
        in_fd = open("/dev/tty", O_RDONLY);
    if (in_fd > 0) {
        dup2(in_fd, 0);
        close(in_fd);
    }
    execvp(argv[0], argv);
    int error = errno;
    ssize_t written = write(status_fd, &error, sizeof error);
    (void)written;
    _exit(EXEC_FAILED_STATUS);
}

void wait_for_child(pid_t pid) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Starts argv (argv[0] looked up in PATH when it holds no "/") with standard
// input as exec_child takes it. Returns the child's process id, or -1 with
// errno set when it could not be started, also when exec failed.
pid_t start_child(char *const argv[], int in_fd) {
    int status_pipe[2];
    if (pipe2(status_pipe, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0) {
        int error = errno;
        close(status_pipe[0]);
        close(status_pipe[1]);
        errno = error;
        return -1;
    }
    if (pid == 0) {
        close(status_pipe[0]);
        exec_child(argv, in_fd, status_pipe[1]);
    }
    close(status_pipe[1]);
    int child_errno = 0;
    ssize_t n;
    do {
        n = read(status_pipe[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    close(status_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        wait_for_child(pid);
        errno = child_errno;
        return -1;
    }
    return pid;
}

// Whether run_command writes "!command" on the bottom line of the user's
// screen before it runs the command.
enum class Echo { silent, shown };

// Runs command through the user's shell with the terminal given back, echoed
// first as echo_mode says. 0 ran, 1 not started.
int run_command(const char *command, Echo echo_mode, const char *done) {
    bool echo = echo_mode == Echo::shown;
    // The file stays open while the command runs, so that it can still be
    // shown if the command deletes it; it is opened again afterwards.
    FileEntry *remembered = current_file;

    const char *shell = std::getenv("SHELL");
    if (shell == nullptr || *shell == '\0')
        shell = SYSTEM_SHELL;
    char *argv[4] = {const_cast<char *>(shell), nullptr, nullptr, nullptr};
    if (*command != '\0') {
        argv[1] = const_cast<char *>("-c");
        argv[2] = const_cast<char *>(command);
    }

    IgnoredSignals saved;
    give_terminal_back(&saved, echo ? command : nullptr);
    pid_t pid = start_child(argv, -1);
    // The message for a program that could not be started: "name: reason".
    char *failure = nullptr;
    if (pid < 0)
        failure = errno_message(shell);
    else
        wait_for_child(pid);
    take_terminal_again(&saved, remembered, failure != nullptr ? failure : done);
    std::free(failure);
    return pid < 0 ? 1 : 0;
}

// Copies the input from start (the cache stands there) to fd: every byte up
// to end, then on to the end of that line. Stops early at the end of the
// input or when the command stops reading.
void copy_section(int fd, FilePos start, FilePos end) {
    unsigned char chunk[PIPE_CHUNK];
    int used = 0;
    FilePos pos = start;
    int last = '\n';
    for (;;) {
        bool past_end = end != NO_POS && pos > end;
        // Past end, only the rest of the line that was begun goes on.
        if (past_end && last == '\n')
            break;
        int c = cache_next_char();
        if (c == END_OF_INPUT)
            break;
        chunk[used++] = static_cast<unsigned char>(c);
        last = c;
        pos++;
        if (used == PIPE_CHUNK) {
            if (write_all(fd, chunk, static_cast<std::size_t>(used)) != 0)
                return;
            used = 0;
        }
    }
    write_all(fd, chunk, static_cast<std::size_t>(used));
}

} // namespace

int run_shell_command(const char *command, const char *done) {
    bool echo = *command != '-';
    return run_command(echo ? command : command + 1, echo ? Echo::shown : Echo::silent, done);
}

void shell_command_typed(const char *typed) {
    if (*typed != '!') {
        std::free(last_shell_command);
        last_shell_command = expand_file_symbols_for_shell(typed);
    }
    run_command(last_shell_command != nullptr ? last_shell_command : "", Echo::shown, "!done");
}

void edit_current_file() {
    const char *name = file_entry_name(current_file);
    if (name == nullptr || std::strcmp(name, "-") == 0) {
        show_error("Cannot edit standard input", nullptr);
        return;
    }
    if (preprocessor_name != nullptr) {
        show_error("Cannot edit file processed with VORNOPEN", nullptr);
        return;
    }
    cursor_lower_left();
    out_flush();
    // The expansion's buffer is shared with every prompt; the command is
    // kept apart while it runs.
    char *command = xstrdup(editor_command_text());
    run_command(command, Echo::shown, nullptr);
    std::free(command);
}

int pipe_to_mark(int letter, const char *command, const char *done) {
    FilePos pos = mark_position(letter);
    if (pos == NO_POS)
        return -1;
    FilePos top = row_position(SLOT_FIRST_ROW);
    if (top == NO_POS)
        top = 0;
    if (letter == '.')
        return pipe_section(command, top, row_position(SLOT_LAST_ROW), done);
    if (pos <= top)
        return pipe_section(command, pos, top, done);
    return pipe_section(command, top, pos, done);
}

int pipe_section(const char *command, FilePos start, FilePos end, const char *done) {
    if (cache_seek(start) != 0) {
        show_error("Cannot seek to start position", nullptr);
        return -1;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        show_error("Cannot create pipe", nullptr);
        return -1;
    }
    IgnoredSignals saved;
    give_terminal_back(&saved, command);
    char *argv[4] = {const_cast<char *>(SYSTEM_SHELL), const_cast<char *>("-c"),
                     const_cast<char *>(command), nullptr};
    pid_t pid = start_child(argv, fds[0]);
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        take_terminal_again(&saved, nullptr, "Cannot create pipe");
        return -1;
    }
    copy_section(fds[1], start, end);
    close(fds[1]);
    wait_for_child(pid);
    take_terminal_again(&saved, nullptr, done);
    return 0;
}
