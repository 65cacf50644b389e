// Process tests: temporary directories, file helpers, and running a program
// to its end with its standard input fed and both outputs captured through
// one poll loop, so that neither side can block the other however much flows.
// Starting the child is left to spawn.cpp.

#include "harness/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness/spawn.h"

namespace harness {

namespace {

// PROC_CHUNK bounds a single read or write. The two poll limits are the longest sleeps between
// checks on the child: the short one applies when no pidfd is available and nothing would wake
// poll() at the child's end.
constexpr size_t PROC_CHUNK = 65536;
constexpr int PROC_POLL_CAP_MS = 1000;
constexpr int PROC_POLL_NO_PIDFD_MS = 5;
constexpr int NFTW_OPEN_FDS = 32;

// Gives the owner full access to a directory so that the deleting walk can enter it and unlink
// what it holds; 0555 becomes 0755. FTW_DNR is a directory that could not be read. Returning 0
// keeps the walk going.
int make_removable(const char *path, const struct stat *st, int type, FTW *) {
    if (type == FTW_D || type == FTW_DNR)
        chmod(path, (st->st_mode & 07777) | S_IRWXU);
    return 0;
}

// remove() deletes files and empty directories alike. Its result is ignored so that one stubborn
// entry does not end the walk.
int remove_entry(const char *path, const struct stat *, int, FTW *) {
    remove(path);
    return 0;
}

// The first walk opens up the directories, the second deletes, and FTW_DEPTH makes that one visit
// contents before their directory, which must be empty to go. FTW_PHYS keeps both from following
// symbolic links out of the tree.
void remove_tree(const std::string &path) {
    nftw(path.c_str(), make_removable, NFTW_OPEN_FDS, FTW_PHYS);
    nftw(path.c_str(), remove_entry, NFTW_OPEN_FDS, FTW_PHYS | FTW_DEPTH);
}

// Creates missing parents first by calling itself on the part before the last slash, down to one
// that exists. An existing path succeeds only if it is a directory. EEXIST is accepted because
// another process may have created the directory since the stat().
bool make_dirs(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// write() may take only part of the bytes, so the rest is offered again. A result of 0 counts as
// failure, since repeating it could loop forever; empty input succeeds without a write.
bool write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool write_with_flags(const std::string &path, std::string_view bytes, int flags, unsigned mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, bytes);
    // close() comes first in the condition so that the descriptor is released even after a failed
    // write, and an error reported only on closing still counts.
    return close(fd) == 0 && ok;
}

// Reads what is available on a non-blocking descriptor into out; closes it
// and sets it to -1 at end of file or on an error.
void read_available(int &fd, std::string &out) {
    char buf[PROC_CHUNK];
    // Reads until the descriptor has nothing left, so it must be non-blocking: on a blocking one
    // this would hang while the writer is alive but silent.
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        close(fd);
        fd = -1;
        return;
    }
}

// Setting -1 makes a second call harmless, so the cleanup paths can close descriptors without
// tracking which are still open.
void close_fd(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Opens the child's end of its standard input; -1 for a closed one. Sets
// error when the source cannot be opened.
int open_stdin_source(const Stdin &input, int &parent_end, std::string &error) {
    // The return value -1 stands both for a closed input and for a failure, so callers must look
    // at error to tell them apart. parent_end stays -1 unless there is a pipe to feed.
    parent_end = -1;
    switch (input.kind) {
    case StdinKind::null:
        return open("/dev/null", O_RDONLY | O_CLOEXEC);
    case StdinKind::closed:
        return -1;
    case StdinKind::file: {
        int fd = open(input.data.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            error = "cannot open standard input file \"" + input.data + "\": " + strerror(errno);
        return fd;
    }
    case StdinKind::bytes: {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error = std::string("cannot make a pipe: ") + strerror(errno);
            return -1;
        }
        parent_end = fds[1];
        return fds[0];
    }
    case StdinKind::terminal:
        error = "process tests have no terminal: use a screen test for stdin_terminal()";
        return -1;
    }
    return -1;
}

} // namespace

TempDir::TempDir() {
    const char *base = getenv("TMPDIR");
    std::string tmpl =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/harness-XXXXXX";
    // mkdtemp() replaces the X characters in place, so tmpl holds the real name afterwards. On
    // failure path_ stays empty, which the destructor and run_process() both check for.
    if (mkdtemp(tmpl.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary directory " << tmpl << ": " << strerror(errno);
        return;
    }
    char resolved[PATH_MAX];
    // Symbolic links are resolved so that the path equals what a program reports as its working
    // directory there.
    path_ = realpath(tmpl.c_str(), resolved) != nullptr ? resolved : tmpl;
}

TempDir::~TempDir() {
    if (!path_.empty())
        remove_tree(path_);
}

TempDir::TempDir(TempDir &&other) noexcept : path_(std::move(other.path_)) {
    // A moved-from string has no guaranteed content, so it is cleared explicitly; otherwise both
    // objects might remove the same tree.
    other.path_.clear();
}

TempDir &TempDir::operator=(TempDir &&other) noexcept {
    // Without this check, assigning an object to itself would delete its own directory.
    if (this != &other) {
        if (!path_.empty())
            remove_tree(path_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

std::string TempDir::file(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

std::string TempDir::write(std::string_view relative, std::string_view bytes, unsigned mode) const {
    std::string full = file(relative);
    size_t slash = full.rfind('/');
    // The mode given to open() is reduced by the umask and ignored for an existing file, so
    // chmod() sets it exactly: 0777 under umask 022 would otherwise become 0755. The path is
    // returned even when writing failed and the test was marked so.
    if (!make_dirs(full.substr(0, slash)) || !write_with_flags(full, bytes, O_TRUNC, mode) ||
        chmod(full.c_str(), mode) != 0)
        ADD_FAILURE() << "cannot write " << full << ": " << strerror(errno);
    return full;
}

std::string TempDir::mkdir(std::string_view relative) const {
    std::string full = file(relative);
    if (!make_dirs(full))
        ADD_FAILURE() << "cannot create directory " << full << ": " << strerror(errno);
    return full;
}

std::optional<std::string> TempDir::read(std::string_view relative) const {
    return read_file(file(relative));
}

bool TempDir::exists(std::string_view relative) const {
    struct stat st {};
    // lstat() does not follow links, so a symbolic link whose target is missing still exists here.
    return lstat(file(relative).c_str(), &st) == 0;
}

std::optional<std::string> read_file(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string data;
    char buf[PROC_CHUNK];
    // Reads to end of file instead of asking for the size first, because files under /proc report
    // a size of 0. An empty file gives an empty string, while a read error gives nullopt, also
    // when the path is a directory.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return data;
}

bool write_file(const std::string &path, std::string_view bytes) {
    return write_with_flags(path, bytes, O_TRUNC, 0644);
}

bool append_file(const std::string &path, std::string_view bytes) {
    return write_with_flags(path, bytes, O_APPEND, 0644);
}

std::string escape_bytes(std::string_view bytes, size_t max_bytes) {
    std::string out;
    // The limit counts input bytes, not the longer escaped text. With 10 bytes and a limit of 4,
    // the first four are shown, followed by "...(10 bytes)".
    size_t shown = bytes.size() < max_bytes ? bytes.size() : max_bytes;
    for (size_t i = 0; i < shown; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case 0x1b:
            out += "\\e";
            break;
        // Backslashes are doubled so that a backslash followed by n in the data cannot be confused
        // with a newline.
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                out.push_back(static_cast<char>(c));
            } else {
                char hex[8];
                snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
    }
    if (shown < bytes.size())
        out += "...(" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

Stdin stdin_terminal() {
    return {StdinKind::terminal, {}, false};
}
Stdin stdin_null() {
    return {StdinKind::null, {}, false};
}
Stdin stdin_closed() {
    return {StdinKind::closed, {}, false};
}
Stdin stdin_file(std::string path) {
    return {StdinKind::file, std::move(path), false};
}
Stdin stdin_bytes(std::string bytes) {
    return {StdinKind::bytes, std::move(bytes), false};
}
// Differs from stdin_bytes() only in the last field, which asks for the pipe to stay open.
// run_process() does not look at that field and closes the input once it is written.
Stdin stdin_pipe(std::string initial_bytes) {
    return {StdinKind::bytes, std::move(initial_bytes), true};
}

std::string ExitStatus::describe() const {
    std::string text;
    if (timed_out)
        text = "timed out (killed by the harness); ";
    // A signal is looked at before the exit code, which is negative after such a death; only when
    // neither is set does the text say that the program still runs.
    if (signal != 0)
        text += "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    else if (exit_code >= 0)
        text += "exit " + std::to_string(exit_code);
    else
        text += "still running";
    if (!error.empty())
        text += "; harness: " + error;
    return text;
}

std::string ProcessResult::describe() const {
    return ExitStatus::describe() + "\nstdout: \"" + escape_bytes(out) + "\"\nstderr: \"" +
           escape_bytes(err) + "\"";
}

// Reports its own problems in result.error and leaves it to run() to turn them into test failures.
// The home directory belongs to the result, so a caller can inspect it for as long as it keeps the
// result.
ProcessResult run_process(const ProcessOptions &options) {
    ProcessResult result;
    if (result.home.path().empty()) {
        result.error = "cannot create the temporary HOME";
        return result;
    }
    for (const auto &[name, bytes] : options.home_files)
        result.home.write(name, bytes);
    // Arguments and environment are prepared before the fork, so that the child has little left to
    // do between fork() and exec.
    spawn::ChildPlan plan;
    spawn::plan_child(plan, options.argv, options.term, options.env, options.set_home,
                      result.home.path(), options.cwd);
    if (!plan.error.empty()) {
        result.error = plan.error;
        return result;
    }
    int in_parent = -1;
    int in_child = open_stdin_source(options.input, in_parent, result.error);
    if (!result.error.empty()) {
        close_fd(in_child);
        close_fd(in_parent);
        return result;
    }
    int out_pipe[2], err_pipe[2], exec_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
        pipe2(exec_pipe, O_CLOEXEC) != 0) {
        result.error = std::string("cannot make a pipe: ") + strerror(errno);
        return result;
    }
    plan.bind();
    pid_t pid = fork();
    if (pid == 0) {
        // In a session of its own the program can be killed together with what it started, and the
        // session id equals its pid.
        setsid();
        // dup2() clears close-on-exec on the copy, so the program keeps descriptors 0 to 2 while
        // the original pipe ends close at exec.
        if (in_child >= 0)
            dup2(in_child, STDIN_FILENO);
        else
            close(STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        spawn::exec_child(plan, exec_pipe[1]);
    }
    close_fd(in_child);
    // The parent has to give up its write ends, or reading the outputs would not reach end of file
    // after the program ends.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(exec_pipe[1]);
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    if (pid < 0) {
        result.error = std::string("cannot fork: ") + strerror(errno);
        close_fd(out_fd);
        close_fd(err_fd);
        close_fd(in_parent);
        close(exec_pipe[0]);
        return result;
    }
    result.error = spawn::await_exec(exec_pipe[0], plan);
    close(exec_pipe[0]);

    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // Only the parent's ends become non-blocking; the two ends of a pipe have separate flags, so
    // the program sees ordinary blocking pipes.
    spawn::set_nonblocking(out_fd);
    spawn::set_nonblocking(err_fd);
    const std::string &input = options.input.data;
    size_t input_done = 0;
    if (in_parent >= 0) {
        spawn::set_nonblocking(in_parent);
        // With nothing to feed, the pipe is closed at once so that the program reads end of file
        // instead of waiting.
        if (input.empty())
            close_fd(in_parent);
    }
    int pidfd = spawn::open_pidfd(pid);
    bool ended = false;
    for (;;) {
        if (!ended && spawn::child_ended(pid, result, false)) {
            ended = true;
            close_fd(pidfd);
        }
        // The end of the program alone is not enough, as output may still be in the pipes. A
        // background process that keeps an output open therefore holds the loop until the
        // deadline, and the run counts as timed out.
        if (ended && out_fd < 0 && err_fd < 0)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            break;
        }
        pollfd fds[4];
        nfds_t count = 0;
        if (out_fd >= 0)
            fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0)
            fds[count++] = {err_fd, POLLIN, 0};
        if (in_parent >= 0)
            fds[count++] = {in_parent, POLLOUT, 0};
        if (pidfd >= 0)
            fds[count++] = {pidfd, POLLIN, 0};
        int cap = (!ended && pidfd < 0) ? PROC_POLL_NO_PIDFD_MS : PROC_POLL_CAP_MS;
        // The returned events are not examined: the descriptors are non-blocking, so trying each
        // one is enough. An interrupted poll() just leads to another round.
        if (poll(fds, count, spawn::remaining_ms(deadline, cap)) < 0 && errno != EINTR)
            break;
        if (out_fd >= 0)
            read_available(out_fd, result.out);
        if (err_fd >= 0)
            read_available(err_fd, result.err);
        // Writes until the pipe is full (EAGAIN) or all input is gone. Stopping at a full pipe
        // lets the outputs be read again, without which both sides could wait for each other.
        while (in_parent >= 0 && input_done < input.size()) {
            size_t len =
                input.size() - input_done < PROC_CHUNK ? input.size() - input_done : PROC_CHUNK;
            ssize_t n = ::write(in_parent, input.data() + input_done, len);
            if (n > 0) {
                input_done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n < 0 && errno != EAGAIN)
                    close_fd(in_parent); // EPIPE: the program stopped reading
                break;
            }
        }
        // Closing the pipe after the last byte is what lets the program see the end of its input.
        if (in_parent >= 0 && input_done == input.size())
            close_fd(in_parent);
    }
    close_fd(in_parent);
    // The program, if still running after the timeout, and whatever it
    // started and left behind die here; the unreaped child keeps its session
    // id from being reused meanwhile.
    spawn::kill_session(pid);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    // This is where the child is reaped, after the kill, so the wait cannot last; it is repeated
    // only when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    spawn::decode_status(status, result);
    // After a timeout the pipes may still hold output, and it helps to explain the hang. The
    // descriptors are non-blocking, so this cannot wait for a surviving writer.
    if (out_fd >= 0)
        read_available(out_fd, result.out);
    if (err_fd >= 0)
        read_available(err_fd, result.err);
    close_fd(out_fd);
    close_fd(err_fd);
    close_fd(pidfd);
    return result;
}

// Fails the test on a timeout or a harness error but not on a non-zero exit code or a death by
// signal, which the caller has to check. The result is returned in either case.
ProcessResult run(const ProcessOptions &options) {
    ProcessResult result = run_process(options);
    std::string program = options.argv.empty() ? "" : options.argv[0];
    if (result.timed_out)
        ADD_FAILURE() << "\"" << program << "\" ran past its timeout of " << options.timeout.count()
                      << " ms and was killed\n"
                      << result.describe();
    else if (!result.error.empty())
        ADD_FAILURE() << "\"" << program << "\" could not be run: " << result.error;
    return result;
}

} // namespace harness
