// Starting children for the harness: the clean environment, the program path,
// the steps between fork and exec (which may only make system calls), and the
// reaping and killing that keep a child from outliving its test.

#include "harness/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness::spawn {

namespace {

// Variables of the sanitizer run-times, passed through so that a sanitized
// child behaves as the developer asked; they are not the program's own.
constexpr const char *SPAWN_PASSED_VARS[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// Tells the parent which step in exec_child failed, so that await_exec can name the directory or
// the program in its message.
enum ExecStage : int { STAGE_CHDIR = 1, STAGE_EXEC = 2 };

// Crosses error_fd as raw bytes. Sender and receiver are two sides of a fork of the same program,
// so the layout agrees.
struct ExecFailure {
    int stage;
    int error;
};

// Replaces an existing entry, so the last call for a name wins. The "=" in the prefix keeps PATH
// from matching an entry such as PATHS=x.
void set_var(std::vector<std::string> &env, const std::string &name, const std::string &value) {
    std::string prefix = name + "=";
    for (auto &entry : env) {
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            entry = prefix + value;
            return;
        }
    }
    env.push_back(prefix + value);
}

// An unset variable and one set to nothing both give "".
std::string find_var(const std::vector<std::string> &env, const std::string &name) {
    std::string prefix = name + "=";
    for (const auto &entry : env)
        if (entry.compare(0, prefix.size(), prefix) == 0)
            return entry.substr(prefix.size());
    return {};
}

bool is_executable_file(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program to execute: argv[0] itself when it holds a slash, else the first
// executable of that name in the child's PATH.
std::string resolve_program(const std::string &name, const std::string &path_var) {
    // Such a name is not checked here: a bad one shows up when execve fails. A relative one is
    // resolved after the chdir in exec_child, so against the child's directory.
    if (name.find('/') != std::string::npos)
        return name;
    size_t start = 0;
    // The "<=" lets an empty last element count as the current directory: "/bin:" has size 5, so
    // after "/bin" start is 5 and the loop runs once more with an empty dir.
    while (start <= path_var.size()) {
        size_t end = path_var.find(':', start);
        if (end == std::string::npos)
            end = path_var.size();
        std::string dir = path_var.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        std::string candidate = dir + "/" + name;
        if (is_executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

[[noreturn]] void fail_in_child(int error_fd, int stage) {
    // errno is saved before write, which may overwrite it.
    ExecFailure failure{stage, errno};
    ssize_t ignored = write(error_fd, &failure, sizeof failure);
    (void)ignored;
    // Unlike exit, _exit runs no atexit handlers and flushes no stdio buffers, both of which the
    // child inherited from the test process.
    _exit(127);
}

} // namespace

// The pointers refer to the strings' own storage, so changing args or env afterwards can leave
// them dangling.
void ChildPlan::bind() {
    argv.clear();
    envp.clear();
    for (auto &arg : args)
        argv.push_back(arg.data());
    // execve finds the end of each array by its null pointer.
    argv.push_back(nullptr);
    for (auto &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
}

void plan_child(ChildPlan &plan, const std::vector<std::string> &argv,
                const std::optional<std::string> &term, const EnvList &env, bool set_home,
                const std::string &home, const std::string &cwd) {
    prepare_test_process();
    plan.parent = getpid();
    plan.args = argv;
    plan.env.clear();
    // Later settings override earlier ones: defaults first, then the sanitizer variables, then the
    // caller's env, which can therefore replace even PATH or HOME.
    set_var(plan.env, "PATH", SPAWN_DEFAULT_PATH);
    if (set_home)
        set_var(plan.env, "HOME", home);
    if (term)
        set_var(plan.env, "TERM", *term);
    for (const char *name : SPAWN_PASSED_VARS)
        if (const char *value = getenv(name))
            set_var(plan.env, name, value);
    for (const auto &[name, value] : env)
        set_var(plan.env, name, value);
    plan.cwd = cwd.empty() ? home : cwd;
    if (argv.empty()) {
        plan.error = "no program given (argv is empty)";
        return;
    }
    // Searches the PATH of the finished environment, so one supplied by the caller decides which
    // program is found.
    plan.program = resolve_program(argv[0], find_var(plan.env, "PATH"));
    if (plan.program.empty())
        plan.error = "cannot find program \"" + argv[0] + "\" in PATH";
}

void exec_child(const ChildPlan &plan, int error_fd) {
    // Marking instead of closing keeps error_fd usable for a failure report, while a successful
    // execve closes it and so ends the parent's read.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Ignored signals stay ignored across execve, so the SIGPIPE setting of prepare_test_process
    // would reach the program. The calls for SIGKILL and SIGSTOP fail harmlessly. Handlers are
    // reset before the mask is cleared, so no inherited handler runs when a signal is unblocked.
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Must follow prctl: a parent that died before that call sends no death signal, but the child
    // then already has another parent and leaves here.
    if (getppid() != plan.parent)
        _exit(127);
    if (!plan.cwd.empty() && chdir(plan.cwd.c_str()) != 0)
        fail_in_child(error_fd, STAGE_CHDIR);
    execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    // Reached only when execve failed, since on success it does not return.
    fail_in_child(error_fd, STAGE_EXEC);
}

std::string await_exec(int error_fd, const ChildPlan &plan) {
    ExecFailure failure{};
    ssize_t n;
    do {
        // Blocks until the child reports a failure or its execve closes the last write end. The
        // latter gives n == 0, which counts as success.
        n = read(error_fd, &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof failure))
        return {};
    if (failure.stage == STAGE_CHDIR)
        return "cannot change to directory \"" + plan.cwd + "\": " + strerror(failure.error);
    return "cannot execute \"" + plan.program + "\": " + strerror(failure.error);
}

void prepare_test_process() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int fd = 0; fd <= 2; ++fd) {
            if (fcntl(fd, F_GETFD) < 0) {
                // open returns the lowest free descriptor. With 0 open and 1 closed it returns 1,
                // which is already the wanted fd and must stay open.
                int null_fd = open("/dev/null", O_RDWR);
                if (null_fd >= 0 && null_fd != fd) {
                    dup2(null_fd, fd);
                    close(null_fd);
                }
            }
        }
        signal(SIGPIPE, SIG_IGN);
    });
}

namespace {

// Sends SIGKILL to every process of the session; returns how many of them
// are still alive (a zombie or a dead process counts as gone).
int kill_session_members(pid_t sid) {
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return 0;
    int alive = 0;
    while (dirent *entry = readdir(proc)) {
        char *end = nullptr;
        long pid = strtol(entry->d_name, &end, 10);
        // Skips entries that are not process numbers, such as "self".
        if (pid <= 0 || *end != '\0')
            continue;
        std::string stat_path = std::string("/proc/") + entry->d_name + "/stat";
        int fd = open(stat_path.c_str(), O_RDONLY | O_CLOEXEC);
        // The process may have ended since readdir listed it.
        if (fd < 0)
            continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        // Fields after the command name: state ppid pgrp session ...
        const char *close_paren = strrchr(buf, ')');
        if (close_paren == nullptr)
            continue;
        char state;
        long ppid, pgrp, session;
        // The command name may itself hold spaces and parentheses, so parsing starts after the
        // last ")": "12 (a) b) S 1 12 12" gives state S, parent 1, group 12, session 12.
        if (sscanf(close_paren + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) == 4 &&
            session == sid && state != 'Z' && state != 'X') {
            kill(static_cast<pid_t>(pid), SIGKILL);
            alive++;
        }
    }
    closedir(proc);
    return alive;
}

} // namespace

// Kills the whole session and waits (a few seconds at most) until none of
// its processes is alive any more, so a killed process never outlives the call.
void kill_session(pid_t sid) {
    // With 0, kill would signal the caller's own process group.
    if (sid <= 0)
        return;
    // Reaches only the process group numbered sid; members that moved to other groups are found by
    // the scan of /proc.
    kill(-sid, SIGKILL);
    constexpr int KILL_WAIT_STEPS = 5000;
    const struct timespec step = {0, 1000000}; // 1 ms
    // Each pass kills again, which catches processes forked during the previous scan.
    for (int i = 0; i < KILL_WAIT_STEPS && kill_session_members(sid) > 0; i++)
        nanosleep(&step, nullptr);
}

// A status that is neither an exit nor a death by signal leaves result unchanged.
void decode_status(int status, ExitStatus &result) {
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
        result.signal = 0;
    } else if (WIFSIGNALED(status)) {
        result.exit_code = -1;
        result.signal = WTERMSIG(status);
    }
}

bool child_ended(pid_t pid, ExitStatus &result, bool block) {
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place for a later waitpid.
    int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    int r;
    do {
        r = waitid(P_PID, static_cast<id_t>(pid), &info, options);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG and a child still running, waitid returns 0 and si_pid stays 0, so the return
    // value alone cannot tell.
    if (r != 0 || info.si_pid != pid)
        return false;
    // si_status holds the exit code after CLD_EXITED, otherwise the signal number.
    if (info.si_code == CLD_EXITED) {
        result.exit_code = info.si_status;
        result.signal = 0;
    } else {
        result.exit_code = -1;
        result.signal = info.si_status;
    }
    return true;
}

int open_pidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int remaining_ms(std::chrono::steady_clock::time_point deadline, int cap_ms) {
    // The cast drops fractions: 40.7 ms left gives 40, and 0.7 ms gives 0. With a cap of 100, 250
    // ms left gives 100.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left < 0)
        return 0;
    return left < cap_ms ? static_cast<int>(left) : cap_ms;
}

void set_nonblocking(int fd) {
    // The current flags are read first so that F_SETFL keeps the others, such as O_APPEND.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace harness::spawn
