// Interactive timings of zvorn through a pseudo-terminal, for interactive.sh:
// starts the pager on a file (or on a pipe fed by cat), times the first
// screen and then the keys given, each until the prompt shows again, and
// reads the pager's peak memory before it quits. The prompt is set to a
// marker with -Ps, so "the prompt shows again" is one more marker seen.
//
// Usage: interactive_driver ZVORN FILE [--pipe] [--opt OPTION]... [KEYS...]
// Each --opt OPTION is passed to the pager before the file name.
// Prints: first_screen SECONDS, one "key K SECONDS" per key, peak_kb KB.
// Exit status 0 when every step finished, 1 when one timed out or failed.
#include <pty.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
constexpr int STEP_TIMEOUT_MS = 900000; // a step of 15 minutes is a failure
constexpr int ROWS = 24;
constexpr int COLS = 80;

using Clock = std::chrono::steady_clock;

int master_fd = -1;
std::string window; // the tail of the output, for a marker split across reads
int markers_seen = 0;

// Reads the pager's output until `count` markers were seen in all; false on
// timeout or when the pager ended first.
bool wait_markers(int count) {
    const size_t keep = std::strlen(MARKER) - 1;
    auto deadline = Clock::now() + std::chrono::milliseconds(STEP_TIMEOUT_MS);
    char buffer[65536];
    while (markers_seen < count) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{master_fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        ssize_t n = read(master_fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        window.append(buffer, static_cast<size_t>(n));
        size_t at = 0;
        while ((at = window.find(MARKER, at)) != std::string::npos) {
            markers_seen++;
            at += std::strlen(MARKER);
        }
        if (window.size() > keep)
            window.erase(0, window.size() - keep);
    }
    return true;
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

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ZVORN FILE [--pipe] [--opt OPTION]... [KEYS...]\n",
                     argv[0]);
        return 2;
    }
    const char *zvorn = argv[1];
    const char *file = argv[2];
    int first_key = 3;
    bool pipe_mode = false;
    if (argc > 3 && std::strcmp(argv[3], "--pipe") == 0) {
        pipe_mode = true;
        first_key = 4;
    }
    std::vector<const char *> options;
    while (first_key + 1 < argc && std::strcmp(argv[first_key], "--opt") == 0) {
        options.push_back(argv[first_key + 1]);
        first_key += 2;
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
    bool ok = wait_markers(1);
    std::printf("first_screen %.3f\n", seconds_since(start));
    for (int i = first_key; ok && i < argc; i++) {
        auto key_start = Clock::now();
        ssize_t w = write(master_fd, argv[i], std::strlen(argv[i]));
        ok = w == static_cast<ssize_t>(std::strlen(argv[i])) && wait_markers(markers_seen + 1);
        std::printf("key %s %.3f\n", argv[i], seconds_since(key_start));
    }
    std::printf("peak_kb %ld\n", peak_kb(pid));
    if (!ok)
        std::fprintf(stderr, "interactive_driver: a step did not finish\n");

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
