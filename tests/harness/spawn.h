// Private to the harness: what process.cpp and screen.cpp share to start a
// child. Builds the clean environment, resolves the program, and runs the
// async-signal-safe part between fork and exec; also reaping and killing.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "harness/process.h"

namespace harness::spawn {

constexpr const char SPAWN_DEFAULT_PATH[] = "/usr/local/bin:/usr/bin:/bin";

// Everything the child needs, prepared before fork so that the child only
// makes system calls. bind() must run after the last change and before fork.
struct ChildPlan {
    std::string program; // resolved path of argv[0]
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string cwd;
    pid_t parent = 0;
    std::string error; // why the child cannot be started; "" if it can
    std::vector<char *> argv;
    std::vector<char *> envp;

    void bind();
};

// Prepares argv, the clean environment and the working directory.
void plan_child(ChildPlan &plan, const std::vector<std::string> &argv,
                const std::optional<std::string> &term, const EnvList &env, bool set_home,
                const std::string &home, const std::string &cwd);

// In the forked child once descriptors 0-2 are in place: marks every other
// descriptor close-on-exec, restores default signal handling and an empty
// mask, ties the child's life to the test process, changes directory and
// executes. On failure writes the reason to error_fd and exits with 127.
[[noreturn]] void exec_child(const ChildPlan &plan, int error_fd);

// In the parent after fork (with the write end closed): "" when the child
// executed its program, else why it could not.
std::string await_exec(int error_fd, const ChildPlan &plan);

// Once per test process: descriptors 0-2 open (so that pipes never land on
// them) and SIGPIPE ignored (writes to a dead child fail with EPIPE instead).
void prepare_test_process();

// Sends SIGKILL to every process whose session is sid.
void kill_session(pid_t sid);

// Fills exit_code/signal from a wait status.
void decode_status(int status, ExitStatus &result);

// Whether the child has ended, fills exit_code/signal when it has. The child
// is not reaped: as a zombie it keeps its pid, and so its session id,
// reserved until kill_session has run and the owner reaps it with waitpid.
bool child_ended(pid_t pid, ExitStatus &result, bool block);

// A descriptor that becomes readable when pid ends; -1 when unavailable.
int open_pidfd(pid_t pid);

// Milliseconds left until deadline, at least 0, at most cap_ms.
int remaining_ms(std::chrono::steady_clock::time_point deadline, int cap_ms);

// Sets O_NONBLOCK on a descriptor.
void set_nonblocking(int fd);

} // namespace harness::spawn
