// The terminal modules in a real terminal, through tests/drivers/
// terminal_driver run as the session leader of a pseudo terminal: the
// pager's mode while it runs and the user's exact modes afterwards on every
// way out (orderly exit, fatal error, SIGTERM, SIGHUP, suspension), a NUL
// key, an interrupt during a blocked key read, window-size changes, and the
// modes kept on the terminal when standard error is redirected.
#include "unit/terminal_pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds WAIT_LIMIT{10};

const std::string XTERM_INIT = "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=";
const std::string XTERM_DEINIT = "\x1b[?1l\x1b>\x1b[?1049l\x1b[23;0;0t";

// The driver in a pseudo terminal of 24 rows and 80 columns with TERM=xterm,
// started in the modes given; the master side is read into out().
class Driver {
  public:
    Driver(const std::vector<std::string> &args, const struct termios &modes) {
        struct winsize ws {};
        ws.ws_row = 24;
        ws.ws_col = 80;
        struct termios start = modes;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, &start, &ws) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            if (slave > 2)
                close(slave);
            close(master_);
            setenv("TERM", "xterm", 1);
            unsetenv("LINES");
            unsetenv("COLUMNS");
            unsetenv("TERMINFO");
            std::vector<char *> argv;
            static std::string bin = DRIVER_BIN;
            argv.push_back(bin.data());
            std::vector<std::string> copy = args;
            for (std::string &a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
        close(slave);
    }
    ~Driver() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }

    // Reads output until marker appears after what earlier waits consumed;
    // returns the output between the two and consumes the marker.
    std::string wait_for(const std::string &marker) {
        auto deadline = Clock::now() + WAIT_LIMIT;
        for (;;) {
            size_t at = out_.find(marker, consumed_);
            if (at != std::string::npos) {
                std::string before = out_.substr(consumed_, at - consumed_);
                consumed_ = at + marker.size();
                return before;
            }
            if (Clock::now() >= deadline) {
                ADD_FAILURE() << "no \"" << marker
                              << "\" in output: " << terminal_test::escaped(out_.substr(consumed_));
                return "";
            }
            pump(50);
        }
    }

    // Waits until the process is asleep in a read or poll, so that a signal
    // typed now finds it waiting for a key.
    void wait_blocked(pid_t pid) {
        auto deadline = Clock::now() + WAIT_LIMIT;
        std::string path = "/proc/" + std::to_string(pid);
        while (Clock::now() < deadline) {
            std::ifstream stat(path + "/stat");
            std::string all((std::istreambuf_iterator<char>(stat)), {});
            size_t paren = all.rfind(')');
            std::ifstream sc(path + "/syscall");
            long call = -1;
            sc >> call;
            if (paren != std::string::npos && paren + 2 < all.size() && all[paren + 2] == 'S' &&
                (call == SYS_read || call == SYS_poll || call == SYS_ppoll))
                return;
            pump(10);
        }
        ADD_FAILURE() << "process " << pid << " never blocked waiting for a key";
    }

    void type(const std::string &bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The modes of the terminal (the slave side, read through the master).
    struct termios modes() const {
        struct termios t {};
        tcgetattr(master_, &t);
        return t;
    }

    void resize(int rows, int cols) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &ws);
    }

    // Waits for the end and returns the wait status (-1 on timeout).
    int wait_exit() {
        auto deadline = Clock::now() + WAIT_LIMIT;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                pump(50);
                return status;
            }
            pump(20);
        }
        ADD_FAILURE() << "driver did not end";
        return -1;
    }

    pid_t pid() const { return pid_; }
    std::string rest() const { return out_.substr(consumed_); }

  private:
    void pump(int wait_ms) {
        struct pollfd p {};
        p.fd = master_;
        p.events = POLLIN;
        if (poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0)
                out_.append(buf, static_cast<size_t>(n));
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string out_;
    size_t consumed_ = 0;
};

// Cooked modes as a user would have them, with some settings a careless
// restore would lose.
struct termios user_modes() {
    struct termios t {};
    t.c_iflag = ICRNL | IXON | IMAXBEL | IUTF8;
    t.c_oflag = OPOST | ONLCR | NL1;
    t.c_cflag = CS8 | CREAD | HUPCL;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VQUIT] = 0x1c;
    t.c_cc[VERASE] = 0x08;
    t.c_cc[VKILL] = 0x0b;
    t.c_cc[VEOF] = 0x04;
    t.c_cc[VSUSP] = 0x1a;
    t.c_cc[VWERASE] = 0x17;
    t.c_cc[VLNEXT] = 0x16;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    return t;
}

bool is_raw(const struct termios &t) {
    return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_lflag & ISIG) != 0 && t.c_cc[VMIN] == 1 &&
           (t.c_oflag & TABDLY) == TAB3;
}

pid_t pid_from_user_report(Driver &d) {
    d.wait_for("[user ");
    std::string pid_text = d.wait_for("]");
    return static_cast<pid_t>(std::atoi(pid_text.c_str()));
}

// Starts the driver and lets it enter the pager's mode; returns the user's
// modes as the terminal had them.
struct termios start_pager(Driver &d, pid_t *pid_ref) {
    pid_t pid = pid_from_user_report(d);
    d.wait_blocked(pid);
    struct termios user = d.modes();
    d.type("go\r");
    d.wait_for("[ready]");
    EXPECT_TRUE(is_raw(d.modes()));
    if (pid_ref != nullptr)
        *pid_ref = pid;
    return user;
}

TEST(TerminalDriver, OrderlyExitGivesTheModesBack) {
    Driver d({}, user_modes());
    struct termios user = start_pager(d, nullptr);
    d.type("q");
    d.wait_for("[key 71]");
    int status = d.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(terminal_test::same_modes(d.modes(), user));
    EXPECT_NE(d.rest().find(XTERM_DEINIT), std::string::npos);
}

TEST(TerminalDriver, FatalErrorGivesTheModesBack) {
    Driver d({}, user_modes());
    struct termios user = start_pager(d, nullptr);
    d.type("f");
    d.wait_for("[key 66]");
    int status = d.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(terminal_test::same_modes(d.modes(), user));
    std::string rest = d.rest();
    EXPECT_NE(rest.find("Fatal driver error"), std::string::npos);
    EXPECT_NE(rest.find(XTERM_DEINIT), std::string::npos);
}

TEST(TerminalDriver, TerminationSignalsGiveTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP}) {
        Driver d({}, user_modes());
        pid_t pid = 0;
        struct termios user = start_pager(d, &pid);
        d.wait_blocked(pid);
        kill(pid, sig);
        int status = d.wait_exit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": " << status;
        EXPECT_TRUE(terminal_test::same_modes(d.modes(), user)) << sig;
        EXPECT_NE(d.rest().find(XTERM_DEINIT), std::string::npos) << sig;
    }
}

TEST(TerminalDriver, NulKeyArrivesAsE0) {
    Driver d({}, user_modes());
    start_pager(d, nullptr);
    d.type(std::string(1, '\0'));
    d.wait_for("[key e0]");
    d.type("q");
    d.wait_exit();
}

// The interrupt key breaks off the blocked read; the bell rings once and
// nothing else is sent or changed.
TEST(TerminalDriver, InterruptDuringKeyReadRingsTheBellOnce) {
    Driver d({}, user_modes());
    pid_t pid = 0;
    start_pager(d, &pid);
    d.wait_blocked(pid);
    d.type("\x03");
    std::string between = d.wait_for("[signal ");
    EXPECT_EQ(between, "\a");
    EXPECT_NE(d.wait_for("]").find("dirty=0"), std::string::npos);
    d.wait_for("[ready]");
    EXPECT_TRUE(is_raw(d.modes()));
    d.type("a");
    d.wait_for("[key 61]");
    d.type("q");
    d.wait_exit();
}

TEST(TerminalDriver, WindowSizeChanges) {
    Driver d({}, user_modes());
    pid_t pid = 0;
    start_pager(d, &pid);
    d.wait_blocked(pid);
    d.resize(51, 80);
    d.wait_for("[signal ");
    EXPECT_EQ(d.wait_for("]"), "rows=51 cols=80 dirty=1 scroll=26");
    d.wait_for("[ready]");
    d.wait_blocked(pid);
    kill(pid, SIGWINCH);
    d.wait_for("[signal ");
    EXPECT_EQ(d.wait_for("]"), "rows=51 cols=80 dirty=0 scroll=26");
    d.type("q");
    d.wait_exit();
}

// ^Z: the bottom line is cleared, the de-initialisation strings go out, the
// user's modes are back and the process stops; continued, it takes the
// terminal again and asks for a full repaint.
TEST(TerminalDriver, SuspendAndContinue) {
    Driver d({"--job"}, user_modes());
    pid_t pid = 0;
    struct termios user = start_pager(d, &pid);
    d.wait_blocked(pid);
    d.type("\x1a");
    std::string before_stop = d.wait_for("[stopped]");
    EXPECT_NE(before_stop.find("\x1b[24;1H\x1b[K" + XTERM_DEINIT), std::string::npos)
        << terminal_test::escaped(before_stop);
    EXPECT_TRUE(terminal_test::same_modes(d.modes(), user));
    d.type("\r");
    std::string after = d.wait_for("[signal ");
    EXPECT_NE(after.find(XTERM_INIT), std::string::npos) << terminal_test::escaped(after);
    EXPECT_NE(d.wait_for("]").find("dirty=1"), std::string::npos);
    d.wait_for("[ready]");
    EXPECT_TRUE(is_raw(d.modes()));
    d.type("q");
    d.wait_for("[child exit 0]");
    int status = d.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(terminal_test::same_modes(d.modes(), user));
}

// With standard error redirected, the modes are read and set on the
// controlling terminal.
TEST(TerminalDriver, RedirectedStandardErrorStillGetsRawMode) {
    Driver d({"--stderr-null"}, user_modes());
    struct termios user = start_pager(d, nullptr);
    d.type("q");
    int status = d.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(terminal_test::same_modes(d.modes(), user));
}

} // namespace
