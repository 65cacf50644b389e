// Process tests: run a real program with a clean environment, feed its
// standard input, capture standard output and standard error byte for byte and
// its exit status, and kill it when it runs past a timeout. Also the temporary
// directories and file helpers that the screen tests (screen.h) share.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harness {

// Name/value pairs: environment variables, or relative path/contents of files.
using EnvList = std::vector<std::pair<std::string, std::string>>;
using FileList = std::vector<std::pair<std::string, std::string>>;

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object is destroyed. Move-only; a moved-from TempDir owns nothing.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(TempDir &&other) noexcept;
    TempDir &operator=(TempDir &&other) noexcept;
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // The absolute path of the directory ("" when moved from).
    const std::string &path() const { return path_; }
    // path() + "/" + relative.
    std::string file(std::string_view relative) const;
    // Writes bytes to a file under the directory, creating missing parent
    // directories; returns the file's absolute path. A failure fails the test.
    std::string write(std::string_view relative, std::string_view bytes,
                      unsigned mode = 0644) const;
    // Creates a directory (and its parents) under the directory; returns its path.
    std::string mkdir(std::string_view relative) const;
    // The contents of a file under the directory; none when it cannot be read.
    std::optional<std::string> read(std::string_view relative) const;
    bool exists(std::string_view relative) const;

  private:
    std::string path_;
};

// The whole contents of a file; none when it cannot be read.
std::optional<std::string> read_file(const std::string &path);
// Writes (replaces) a file; false when it cannot be written.
bool write_file(const std::string &path, std::string_view bytes);
// Appends to a file; false when it cannot be written.
bool append_file(const std::string &path, std::string_view bytes);
// Bytes as a readable C-like literal body: printable ASCII as is, \n \r \t \e
// \\ and \xNN for the rest. At most max_bytes input bytes are shown; a longer
// input ends in "...(N bytes)".
std::string escape_bytes(std::string_view bytes, size_t max_bytes = 2000);

// Where the program's standard input comes from.
enum class StdinKind {
    terminal, // the pseudo-terminal (screen tests only; the screen default)
    null,     // /dev/null (the process default)
    closed,   // descriptor 0 closed
    file,     // the file named by Stdin::data
    bytes,    // a pipe the harness writes Stdin::data into, then closes
};
struct Stdin {
    StdinKind kind = StdinKind::null;
    std::string data{};
    // For bytes in screen tests: leave the pipe open after data, for
    // Screen::write_stdin and Screen::close_stdin.
    bool keep_open = false;
};
Stdin stdin_terminal();
Stdin stdin_null();
Stdin stdin_closed();
Stdin stdin_file(std::string path);
Stdin stdin_bytes(std::string bytes);
Stdin stdin_pipe(std::string initial_bytes = {}); // screen tests: kept open

constexpr std::chrono::milliseconds PROCESS_TIMEOUT{20000};

// The child's environment is built from nothing: PATH=/usr/local/bin:/usr/bin:/bin,
// HOME=<a fresh temporary directory> unless set_home is false, TERM when term
// is given, the sanitizer run-time settings (ASAN_OPTIONS, UBSAN_OPTIONS,
// LSAN_OPTIONS) when the test process has them, then every entry of env, which
// replaces a variable of the same name. Nothing else of the test process leaks.
// The child runs in a session of its own without a controlling terminal
// (opening /dev/tty fails), with default signal handling and an empty mask,
// and dies with the test process.
struct ProcessOptions {
    std::vector<std::string> argv{}; // argv[0]: a path, or a name looked up in PATH
    std::optional<std::string> term{};
    EnvList env{};
    bool set_home = true;
    FileList home_files{};      // written into the temporary HOME before start
    std::string cwd{};          // working directory; "" means the temporary HOME
    Stdin input = stdin_null(); // terminal is not allowed here
    std::chrono::milliseconds timeout = PROCESS_TIMEOUT;
};

// How a program ended.
struct ExitStatus {
    int exit_code = -1;     // the exit status; -1 when it did not exit normally
    int signal = 0;         // the signal that killed it; 0 when none
    bool timed_out = false; // the harness gave up waiting (and killed it)
    std::string error;      // a harness-side failure (could not start...); "" if none

    // "exit 0", "killed by signal 15 (Terminated)", "timed out (killed by the
    // harness); killed by signal 9 (Killed)", then "; harness: <error>" if any.
    std::string describe() const;
};

struct ProcessResult : ExitStatus {
    std::string out; // standard output, byte for byte
    std::string err; // standard error, byte for byte
    TempDir home;    // the temporary HOME (exists even when set_home is false)

    // The status plus both outputs, escaped, for failure messages.
    std::string describe() const;
};

// Runs the program to its end (or the timeout: then it is killed) and never
// fails the test by itself: a timeout or a failure to start shows only in the
// result. Both outputs are read until end of file, so a background process
// holding them open counts as running; every process the program left in its
// session is killed before this returns.
ProcessResult run_process(const ProcessOptions &options);
// The same, but a timeout or a failure to start also fails the current test.
ProcessResult run(const ProcessOptions &options);

} // namespace harness
