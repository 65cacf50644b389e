// A small program over the pager's terminal modules, for the tests that need
// a real terminal: it waits for a line typed in the user's modes, enters the
// pager's mode as the pager does, then reads keys and reports each key and
// each round of signal work on standard output. "q" ends it through
// exit_program(0), "f" through a fatal error (exit_program(1)).
//
// Reports: "[user PID]" before the line is read, "[ready]" before every key
// read, "[key XX]", "[signal rows=R cols=C dirty=D scroll=S]".
// Options: --stderr-null runs with standard error on /dev/null; --job runs the
// driver as a child in its own foreground process group under a minimal job
// control parent, which reports "[stopped]" when the child stops, then waits
// for a line before continuing it, and "[child exit N]" or "[child signal N]".
#include "base/exit.h"
#include "base/util.h"
#include "commands/command_loop.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void report(const char *format, ...) {
    out_flush();
    char text[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n > 0 && write(1, text, static_cast<size_t>(n)) < 0)
        _exit(3);
}

// Reads up to a newline from fd in the terminal's own (canonical) mode.
void read_line(int fd) {
    char c = 0;
    while (c != '\n') {
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
    }
}

[[noreturn]] void run_driver(bool stderr_null) {
    int tty = open("/dev/tty", O_RDWR);
    report("[user %d]\n", static_cast<int>(getpid()));
    read_line(tty >= 0 ? tty : 0);
    if (tty >= 0)
        close(tty);
    if (stderr_null) {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 2);
        close(null_fd);
    }

    load_terminal_caps();
    set_raw_mode(RawMode::on);
    set_raw_mode(RawMode::on);
    open_keyboard();
    set_signal_handlers(1);
    send_init_strings();
    for (;;) {
        report("[ready]");
        int key = read_key();
        if (key == READ_INTERRUPTED) {
            handle_pending_signals();
            report("[signal rows=%d cols=%d dirty=%d scroll=%d]", term_rows, term_cols,
                   screen_dirty, scroll_amount);
            screen_dirty = 0;
            continue;
        }
        report("[key %02x]", key);
        if (key == 'q')
            exit_program(0);
        if (key == 'f') {
            show_error("Fatal driver error", nullptr);
            exit_program(1);
        }
    }
}

// The parent of --job: puts the driver in its own foreground process group
// (so that it can really stop), and takes the terminal back while it is
// stopped, as a shell does.
int run_job_parent() {
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    int tty = open("/dev/tty", O_RDWR);
    if (tty < 0)
        return 2;
    pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        close(tty);
        run_driver(false);
    }
    setpgid(child, child);
    tcsetpgrp(tty, child);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(child, &status, WUNTRACED);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return 2;
        }
        if (WIFSTOPPED(status)) {
            tcsetpgrp(tty, getpgrp());
            report("[stopped]");
            read_line(tty);
            tcsetpgrp(tty, child);
            kill(-child, SIGCONT);
            continue;
        }
        if (WIFEXITED(status)) {
            report("[child exit %d]", WEXITSTATUS(status));
            return WEXITSTATUS(status);
        }
        if (WIFSIGNALED(status)) {
            report("[child signal %d]", WTERMSIG(status));
            return 128 + WTERMSIG(status);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    bool job = false;
    bool stderr_null = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--job") == 0)
            job = true;
        else if (std::strcmp(argv[i], "--stderr-null") == 0)
            stderr_null = true;
    }
    if (job)
        return run_job_parent();
    run_driver(stderr_null);
}
