// Keys and signals: the NUL key, a failed read and a key source at its end,
// the handlers that set bits and break off a blocked read, taking the bits,
// and the deferred work for an interrupt (with an announced line-number
// count) and a window-size change.
#include "terminal/keyboard.h"

#include "commands/command_loop.h"
#include "commands/option_commands.h"
#include "search/line_numbers.h"
#include "terminal/output.h"
#include "terminal/tty.h"
#include "unit/terminal_pty.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Keyboard : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds_), 0);
        saved_keyboard_ = keyboard_fd;
        keyboard_fd = fds_[0];
        take_pending_signals();
    }
    void TearDown() override {
        set_signal_handlers(0);
        keyboard_fd = saved_keyboard_;
        if (fds_[0] >= 0)
            close(fds_[0]);
        if (fds_[1] >= 0)
            close(fds_[1]);
        take_pending_signals();
    }
    void type(const std::string &bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_writer() {
        close(fds_[1]);
        fds_[1] = -1;
    }

    int fds_[2] = {-1, -1};
    int saved_keyboard_ = 0;
};

TEST_F(Keyboard, KeysAsBytesWithNulAsE0) {
    type(std::string("a\0\xff\x7f", 4));
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 0xE0);
    EXPECT_EQ(read_key(), 0xFF);
    EXPECT_EQ(read_key(), 0x7F);
}

// A key source that stays at its end must not spin: the program ends with
// status 1, as on a failed read.
TEST_F(Keyboard, EndOfKeySourceEndsTheProgram) {
    type("x");
    close_writer();
    EXPECT_EQ(read_key(), 'x');
    EXPECT_EXIT(read_key(), testing::ExitedWithCode(1), "");
}

TEST_F(Keyboard, FailedReadEndsTheProgram) {
    int dir = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    keyboard_fd = dir;
    EXPECT_EXIT(read_key(), testing::ExitedWithCode(1), "");
    close(dir);
}

TEST_F(Keyboard, HandlersSetBitsAndAreRemoved) {
    set_signal_handlers(1);
    raise(SIGWINCH);
    raise(SIGINT);
    EXPECT_EQ(take_pending_signals(), PENDING_RESIZE | PENDING_INTERRUPT);
    EXPECT_EQ(take_pending_signals(), 0);
    winch(0);
    EXPECT_EQ(pending_signals, PENDING_RESIZE);
    EXPECT_EQ(take_pending_signals(), PENDING_RESIZE);

    struct sigaction sa;
    sigaction(SIGTSTP, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, on_stop);
    sigaction(SIGTERM, nullptr, &sa);
    EXPECT_NE(sa.sa_handler, SIG_DFL);

    set_signal_handlers(0);
    sigaction(SIGINT, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
    sigaction(SIGTSTP, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
    sigaction(SIGWINCH, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_IGN);
    raise(SIGWINCH);
    EXPECT_EQ(take_pending_signals(), 0);
}

// An interrupt while the read waits breaks the read off; the bell then
// rings once, and nothing else is sent.
TEST_F(Keyboard, InterruptDuringBlockedRead) {
    terminal_test::PtyStderr pty(24, 80);
    setenv("TERM", "xterm", 1);
    load_terminal_caps();
    pty.sent();
    set_signal_handlers(1);
    options.quiet = 0;

    pid_t parent = getpid();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        usleep(200 * 1000);
        kill(parent, SIGINT);
        _exit(0);
    }
    EXPECT_EQ(read_key(), READ_INTERRUPTED);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(pending_signals, PENDING_INTERRUPT);
    screen_dirty = 0;
    handle_pending_signals();
    EXPECT_EQ(pty.sent(), "\a");
    EXPECT_EQ(pending_signals, 0);
    EXPECT_EQ(screen_dirty, 0);

    // The read works again afterwards.
    type("k");
    EXPECT_EQ(read_key(), 'k');
}

// An interrupt that broke off a line-number count that had announced
// itself also turns line numbers off, after the bell.
TEST_F(Keyboard, InterruptAfterAnnouncedLineCountTurnsNumbersOff) {
    terminal_test::PtyStderr pty(24, 80);
    setenv("TERM", "xterm", 1);
    load_terminal_caps();
    pty.sent();
    set_signal_handlers(1);
    options.quiet = 0;
    struct Case {
        int announced, numbers;
        std::string sent;
        int numbers_after, dirty;
    } cases[] = {
        {1, 2, "\aLine numbers turned off\n", 0, 1},
        {1, 1, "\aLine numbers turned off\n", 0, 0},
        {0, 2, "\a", 2, 0},
    };
    for (const Case &c : cases) {
        line_count_announced = c.announced;
        options.line_numbers = c.numbers;
        screen_dirty = 0;
        raise(SIGINT);
        handle_pending_signals();
        EXPECT_EQ(pty.sent(), c.sent);
        EXPECT_EQ(options.line_numbers, c.numbers_after);
        EXPECT_EQ(screen_dirty, c.dirty);
        EXPECT_EQ(line_count_announced, 0);
    }
}

TEST_F(Keyboard, WindowSizeChange) {
    terminal_test::PtyStderr pty(24, 80);
    setenv("TERM", "xterm", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    load_terminal_caps();
    pty.sent();

    // The same size: the description is read again, nothing else changes.
    scroll_amount = 5;
    screen_dirty = 0;
    winch(0);
    handle_pending_signals();
    EXPECT_EQ(term_rows, 24);
    EXPECT_EQ(screen_dirty, 0);
    EXPECT_EQ(scroll_amount, 5);

    pty.set_size(51, 100);
    winch(0);
    handle_pending_signals();
    EXPECT_EQ(term_rows, 51);
    EXPECT_EQ(term_cols, 100);
    EXPECT_EQ(screen_dirty, 1);
    EXPECT_EQ(scroll_amount, 26);
    // The lower-left corner follows the new size.
    cursor_lower_left();
    EXPECT_EQ(pty.sent(), "\x1b[51;1H");

    // Only the columns change.
    screen_dirty = 0;
    pty.set_size(51, 90);
    winch(0);
    handle_pending_signals();
    EXPECT_EQ(term_cols, 90);
    EXPECT_EQ(screen_dirty, 1);
}

TEST_F(Keyboard, NothingPendingDoesNothing) {
    terminal_test::PtyStderr pty(24, 80);
    screen_dirty = 0;
    handle_pending_signals();
    EXPECT_EQ(pty.sent(), "");
    EXPECT_EQ(screen_dirty, 0);
}

} // namespace
