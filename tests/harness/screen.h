// Screen tests: run a real program in a pseudo-terminal of a chosen size and
// TERM, read everything it writes through a terminal emulator (libvterm),
// type keys, wait until it is idle waiting for a key, and read the screen
// back: text, attributes, cursor, raw bytes. The child's environment follows
// the rules of process.h; the child never outlives its Screen.
//
// Idle means: some process of the program's tree is blocked in read() on the
// terminal, or in poll() waiting for input on the terminal alone (/dev/tty or
// the pty itself; a wait on a pipe or file does not count), that wait began after the last input
// event (key, resize, signal) or the event ended an earlier one, no process of the tree is running,
// no typed byte is still unread, and every byte the program wrote has reached the emulator. Nothing
// is timed by silence, so a slow program never gives a half-painted screen.
//
// Screen contents: each cell holds one byte exactly as the program wrote it
// (bytes from 0x80 up included, so a double-byte character reads back as its
// two bytes in two cells); an empty cell reads as a blank, a cell holding any
// other character (only reachable through alternate character sets) as '?'.
// With ScreenOptions::utf8 the emulator is a UTF-8 terminal instead: a cell
// reads back as the UTF-8 bytes of its character and of the combining marks
// on it, a wide character fills two cells and reads back once, from its
// first cell, and a byte of no valid sequence shows as U+FFFD.
// Reading accessors show the screen as of the last call that waited or sent
// input; they do not read new output themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <termios.h>

#include "harness/process.h"

namespace harness {

constexpr std::chrono::milliseconds SCREEN_TIMEOUT{30000};

struct ScreenOptions {
    std::vector<std::string> argv{}; // argv[0]: a path, or a name looked up in PATH
    int rows = 24;
    int cols = 80;
    std::optional<std::string> term = "xterm"; // std::nullopt: TERM unset
    EnvList env{};
    bool set_home = true;
    FileList home_files{};          // written into the temporary HOME before start
    std::string cwd{};              // "" means the temporary HOME
    Stdin input = stdin_terminal(); // standard output and error are always the terminal
    std::chrono::milliseconds timeout = SCREEN_TIMEOUT; // for each wait
    bool utf8 = false; // the emulator decodes the program's output as UTF-8
};

struct CellAttr {
    bool bold = false;
    bool underline = false;
    bool standout = false; // reverse video
    bool blink = false;
    bool italic = false; // some terminals' standout (TERM=screen)
    int fg = -1;         // foreground colour: palette index, -1 the default
    bool operator==(const CellAttr &) const = default;
};

struct Cursor {
    int row = 0; // 0-based
    int col = 0; // 0-based
    bool operator==(const Cursor &) const = default;
};

// Keys the terminal encodes itself; press() sends what an xterm sends in the
// terminal's current mode (e.g. ESC O A for up once the program sent "ks").
// clang-format off
enum class Key {
    up, down, left, right, home, end, page_up, page_down, insert, del,
    enter, tab, backspace, escape,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};
// clang-format on

enum class WaitResult {
    ready,     // the condition waited for holds
    exited,    // the program ended (its status is in exit_status())
    stopped,   // the program is stopped (SIGSTOP/SIGTSTP...)
    timed_out, // the timeout passed first
    failed,    // the program could not be started
};
const char *wait_result_name(WaitResult result);

// Printers, so that failed expectations show "7,0", "bold+standout", "timed out".
std::ostream &operator<<(std::ostream &out, const Cursor &cursor);
std::ostream &operator<<(std::ostream &out, const CellAttr &attr);
std::ostream &operator<<(std::ostream &out, WaitResult result);

class Screen {
  public:
    // Starts the program; a failure to start fails the test, and every later
    // wait fails at once.
    explicit Screen(const ScreenOptions &options);
    // Kills (SIGKILL) every process of the program's session and reaps it.
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // --- Input. type, press, resize and signal (and their _nowait forms)
    // each mark the start of raw_since_key().
    // Writes the bytes as typed keys, then wait_idle(). When the program was
    // never seen idle yet, first waits for that, so type-ahead never races
    // start-up (use type_nowait() to type ahead on purpose).
    bool type(std::string_view keys);
    void type_nowait(std::string_view keys);
    bool press(Key key);
    void press_nowait(Key key);
    // Changes the window size (emulator and pty; the kernel sends SIGWINCH),
    // then wait_idle(). A call with the current size does nothing.
    bool resize(int rows, int cols);
    void resize_nowait(int rows, int cols);
    // Sends a signal to the program's first process; does not wait. Follow it
    // with wait_idle(), wait_exit() or wait_stopped().
    void signal(int sig);
    // Standard input made with stdin_pipe(): more bytes, and end of file.
    void write_stdin(std::string_view bytes);
    void close_stdin();

    // --- Waiting. The checked forms fail the test with a dump of the screen
    // and the state of the program's processes, and return false; once one
    // has timed out, later checked waits fail at once instead of waiting again.
    bool wait_idle();
    ExitStatus wait_exit(); // timed_out set when it did not end in time
    bool wait_stopped();
    // Reads output until the text shows on some row (for programs that
    // update the screen without a key, e.g. while following a growing file).
    bool wait_for_text(std::string_view text);
    bool wait_until(const std::function<bool(const Screen &)> &condition, std::string_view what);
    // Unchecked forms: report only through the result.
    WaitResult try_wait_idle(std::chrono::milliseconds timeout);
    WaitResult try_wait_exit(std::chrono::milliseconds timeout);

    // --- Reading the screen.
    int rows() const;
    int cols() const;
    std::string row(int r) const;      // trailing blanks removed
    std::string row_full(int r) const; // exactly cols() cells
    // Every row (trailing blanks removed) followed by '\n', up to the last
    // non-empty row.
    std::string text() const;
    bool contains(std::string_view text) const;
    CellAttr attr(int r, int c) const;
    // One mark per cell, trailing blanks removed: ' ' plain, 'b' bold,
    // 'u' underline, 's' standout, 'k' blink, 'i' italic, '*' more than one.
    std::string attr_row(int r) const;
    Cursor cursor() const;
    bool cursor_visible() const;
    bool alt_screen() const; // the alternate screen is active
    int bell_count() const;
    // Every byte the program wrote, exactly; and those since the last input call.
    const std::string &raw_output() const;
    std::string raw_since_key() const;
    // Rows with their attribute marks, cursor and recent output, for messages.
    std::string dump() const;

    // --- The program.
    pid_t pid() const;
    bool running() const;                  // it has not ended yet
    const ExitStatus &exit_status() const; // valid once running() is false
    termios tty_modes() const;             // the terminal's current modes
    const std::string &tty_name() const;   // e.g. "/dev/pts/3"
    const TempDir &home() const;           // the temporary HOME

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool check(WaitResult result, std::string_view what);
};

} // namespace harness
