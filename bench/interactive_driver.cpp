// Interactive timings of zvorn through a pseudo-terminal, for the benchmark
// scripts: starts the pager on a file (or on a pipe fed by cat), times the
// first screen and then the keys given, each until the prompt shows again,
// and reads the pager's peak memory before it quits. The prompt is set to a
// marker with -Ps, so "the prompt shows again" is one more marker seen.
// Every step names the screen it must reach; the output is kept in a
// terminal emulator (libvterm) and read back once the step's clock has
// stopped, so that a key that lands on the wrong screen counts as failed
// however fast it was. An error message (which waits for RETURN instead of
// showing the prompt) or the pager's end fails the step at once.
//
// Usage: interactive_driver ZVORN FILE [--pipe] [--opt OPTION]... SCREEN [KEYS SCREEN]...
// Each --opt OPTION is passed to the pager before the file name. SCREEN is
// what the step must show: top=TEXT (the top row begins with TEXT) or
// shows=TEXT (a row above the prompt holds TEXT); the first one is for the
// first screen, each further one for the KEYS before it.
// Prints: first_screen SECONDS, one "key K SECONDS" per key, peak_kb KB;
// a step that failed prints "failed" in place of its time, ends the run and
// says why on standard error.
// Exit status 0 when every step reached its screen, 1 when one failed or
// timed out, 2 on a usage error.
#include <pty.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char *MARKER = "ZVBENCHREADY";
// The end of every error message: the pager waits for a key after it.
constexpr const char *ERROR_END = "(press RETURN)";
constexpr int STEP_TIMEOUT_MS = 900000; // a step of 15 minutes is a failure
constexpr int ROWS = 24;
constexpr int COLS = 80;

using Clock = std::chrono::steady_clock;

int master_fd = -1;
std::string window; // the tail of the output, for a marker split across reads
std::string unread; // output not yet given to the terminal emulator
int markers_seen = 0;
bool error_seen = false;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Outcome { ready, error_message, ended, timed_out };

// Counts the markers in the output and notes an error message; keeps the
// tail that may hold the start of either. Only a text that ends in the
// bytes just read is new (the tail kept may hold a whole marker).
void scan_window(const char *bytes, size_t n) {
    const size_t keep = std::max(std::strlen(MARKER), std::strlen(ERROR_END)) - 1;
    size_t old = window.size();
    window.append(bytes, n);
    for (size_t at = 0; (at = window.find(MARKER, at)) != std::string::npos; at++)
        if (at + std::strlen(MARKER) > old)
            markers_seen++;
    for (size_t at = 0; (at = window.find(ERROR_END, at)) != std::string::npos; at++)
        if (at + std::strlen(ERROR_END) > old)
            error_seen = true;
    if (window.size() > keep)
        window.erase(0, window.size() - keep);
}

// Reads the pager's output until `count` markers were seen in all, an error
// message shows, the pager ends or the step times out.
Outcome wait_markers(int count) {
    auto deadline = Clock::now() + std::chrono::milliseconds(STEP_TIMEOUT_MS);
    char buffer[65536];
    while (markers_seen < count) {
        if (error_seen)
            return Outcome::error_message;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Outcome::timed_out;
        pollfd p{master_fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return Outcome::timed_out;
        if (r < 0)
            return Outcome::ended;
        ssize_t n = read(master_fd, buffer, sizeof buffer);
        if (n <= 0)
            return Outcome::ended;
        unread.append(buffer, static_cast<size_t>(n));
        scan_window(buffer, static_cast<size_t>(n));
    }
    return Outcome::ready;
}

void append_utf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The screen as the terminal shows it, one string a row (UTF-8).
class Terminal {
  public:
    Terminal() : vt_(vterm_new(ROWS, COLS)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // In parts: libvterm decodes each write on the stack.
    void feed(const std::string &bytes) {
        constexpr size_t part = 4096;
        for (size_t at = 0; at < bytes.size(); at += part)
            vterm_input_write(vt_, bytes.data() + at, std::min(part, bytes.size() - at));
    }

    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < COLS; c++) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            if (cell.chars[0] == static_cast<uint32_t>(-1))
                continue; // the second cell of a wide character
            if (cell.chars[0] == 0) {
                text += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; i++)
                append_utf8(text, cell.chars[i]);
        }
        return text;
    }

  private:
    VTerm *vt_;
    VTermScreen *screen_;
};

// What a step must show: top=TEXT or shows=TEXT.
struct Expected {
    bool top;
    std::string text;
};

bool parse_expected(const char *arg, Expected &out) {
    if (std::strncmp(arg, "top=", 4) == 0) {
        out = {true, arg + 4};
        return true;
    }
    if (std::strncmp(arg, "shows=", 6) == 0) {
        out = {false, arg + 6};
        return true;
    }
    return false;
}

bool screen_holds(const Terminal &term, const Expected &e) {
    if (e.top)
        return term.row(0).compare(0, e.text.size(), e.text) == 0;
    for (int r = 0; r < ROWS - 1; r++)
        if (term.row(r).find(e.text) != std::string::npos)
            return true;
    return false;
}

// Waits for the end of the step begun at `start` that has to show `count`
// markers, sets `seconds` to its time and then checks its screen; false,
// with the reason on standard error, when it failed.
bool finish_step(Terminal &term, Clock::time_point start, int count, const char *step,
                 const char *expected_arg, const Expected &expected, double &seconds) {
    Outcome outcome = wait_markers(count);
    seconds = seconds_since(start);
    term.feed(unread);
    unread.clear();
    const char *why = nullptr;
    switch (outcome) {
    case Outcome::ready:
        if (screen_holds(term, expected))
            return true;
        why = "the screen does not hold ";
        break;
    case Outcome::error_message:
        why = "an error message in place of the prompt; expected ";
        break;
    case Outcome::ended:
        why = "the pager ended; expected ";
        break;
    case Outcome::timed_out:
        why = "no prompt within the step limit; expected ";
        break;
    }
    std::fprintf(stderr, "interactive_driver: %s failed: %s%s\n", step, why, expected_arg);
    for (int r = 0; r < ROWS; r++)
        std::fprintf(stderr, "  |%s|\n", term.row(r).c_str());
    return false;
}

// VmHWM of the process in kB, or -1.
long peak_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int usage(const char *program) {
    std::fprintf(stderr,
                 "usage: %s ZVORN FILE [--pipe] [--opt OPTION]... SCREEN [KEYS SCREEN]...\n"
                 "SCREEN: top=TEXT or shows=TEXT\n",
                 program);
    return 2;
}

int main(int argc, char **argv) {
    if (argc < 4)
        return usage(argv[0]);
    const char *zvorn = argv[1];
    const char *file = argv[2];
    int first_step = 3;
    bool pipe_mode = false;
    if (std::strcmp(argv[3], "--pipe") == 0) {
        pipe_mode = true;
        first_step = 4;
    }
    std::vector<const char *> options;
    while (first_step + 1 < argc && std::strcmp(argv[first_step], "--opt") == 0) {
        options.push_back(argv[first_step + 1]);
        first_step += 2;
    }
    // The first screen's SCREEN, then KEYS SCREEN pairs.
    if (first_step >= argc || (argc - first_step) % 2 != 1)
        return usage(argv[0]);
    std::vector<Expected> expected;
    for (int i = first_step; i < argc; i += 2) {
        Expected e;
        if (!parse_expected(argv[i], e)) {
            std::fprintf(stderr, "%s: not a screen: %s\n", argv[0], argv[i]);
            return usage(argv[0]);
        }
        expected.push_back(e);
    }
    signal(SIGPIPE, SIG_IGN);

    std::string prompt = std::string("-Ps") + MARKER;
    auto start = Clock::now();

    int feed[2] = {-1, -1};
    pid_t cat_pid = -1;
    if (pipe_mode) {
        if (pipe(feed) != 0) {
            std::perror("pipe");
            return 1;
        }
        cat_pid = fork();
        if (cat_pid == 0) {
            dup2(feed[1], 1);
            close(feed[0]);
            close(feed[1]);
            execlp("cat", "cat", file, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(feed[1]);
    }

    winsize size{};
    size.ws_row = ROWS;
    size.ws_col = COLS;
    pid_t pid = forkpty(&master_fd, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        unsetenv("VORN");
        unsetenv("VORNOPEN");
        unsetenv("VORNCLOSE");
        std::vector<char *> args;
        args.push_back(const_cast<char *>("zvorn"));
        args.push_back(const_cast<char *>(prompt.c_str()));
        for (const char *option : options)
            args.push_back(const_cast<char *>(option));
        if (pipe_mode) {
            dup2(feed[0], 0);
            close(feed[0]);
        } else {
            args.push_back(const_cast<char *>(file));
        }
        args.push_back(nullptr);
        execv(zvorn, args.data());
        _exit(127);
    }
    if (pipe_mode)
        close(feed[0]);

    int status = 0;
    Terminal term;
    double seconds = 0;
    bool ok =
        finish_step(term, start, 1, "the first screen", argv[first_step], expected[0], seconds);
    if (ok)
        std::printf("first_screen %.6f\n", seconds);
    else
        std::printf("first_screen failed\n");
    for (int i = first_step + 1, n = 1; ok && i < argc; i += 2, n++) {
        auto key_start = Clock::now();
        const char *keys = argv[i];
        ssize_t w = write(master_fd, keys, std::strlen(keys));
        ok = w == static_cast<ssize_t>(std::strlen(keys));
        std::string step = std::string("key ") + keys;
        ok = ok && finish_step(term, key_start, markers_seen + 1, step.c_str(), argv[i + 1],
                               expected[n], seconds);
        if (ok)
            std::printf("key %s %.6f\n", keys, seconds);
        else
            std::printf("key %s failed\n", keys);
    }
    std::printf("peak_kb %ld\n", peak_kb(pid));

    // Quit, and make sure nothing of ours is left running.
    if (write(master_fd, "q", 1) != 1)
        ok = false;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; i++)
        usleep(20000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (cat_pid > 0) {
        kill(cat_pid, SIGTERM);
        waitpid(cat_pid, nullptr, 0);
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
