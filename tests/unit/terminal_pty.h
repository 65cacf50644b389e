// Helpers of the terminal unit tests: standard error replaced by a pseudo
// terminal whose size and modes the test sets and reads back, with what the
// pager sends read from the master side; and a directory of terminal
// descriptions compiled with tic for the test.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "terminal/output.h"

namespace terminal_test {

// While alive, file descriptor 2 is the slave of a fresh pseudo terminal
// (no output processing, so bytes arrive unchanged); sent() flushes the
// output buffer and returns what reached the master.
class PtyStderr {
  public:
    PtyStderr(int rows, int cols) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        struct termios t;
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        saved_stderr_ = dup(2);
        dup2(slave_, 2);
    }
    ~PtyStderr() {
        out_flush();
        if (saved_stderr_ >= 0) {
            dup2(saved_stderr_, 2);
            close(saved_stderr_);
        }
        if (master_ >= 0)
            close(master_);
        if (slave_ >= 0)
            close(slave_);
    }
    PtyStderr(const PtyStderr &) = delete;
    PtyStderr &operator=(const PtyStderr &) = delete;

    int slave() const { return slave_; }

    void set_size(int rows, int cols) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(slave_, TIOCSWINSZ, &ws);
    }

    // Everything sent so far: flushes the pager's buffer, then writes an end
    // mark of its own behind it and reads up to that mark.
    std::string sent() {
        out_flush();
        // Upper case and no line ends: output processing left on by a test
        // cannot change it.
        static const std::string END_MARK = "\x1d<END-OF-SENT-BYTES>\x1d";
        if (write(2, END_MARK.data(), END_MARK.size()) != static_cast<ssize_t>(END_MARK.size()))
            ADD_FAILURE() << "cannot write to the terminal";
        std::string got;
        for (;;) {
            size_t at = got.find(END_MARK);
            if (at != std::string::npos)
                return got.substr(0, at);
            struct pollfd p {};
            p.fd = master_;
            p.events = POLLIN;
            if (poll(&p, 1, 5000) <= 0 || !(p.revents & POLLIN)) {
                ADD_FAILURE() << "the end mark never arrived";
                return got;
            }
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                return got;
            got.append(buf, static_cast<size_t>(n));
        }
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    int saved_stderr_ = -1;
};

// A temporary directory of compiled terminal descriptions (terminfo source
// given to tic); empty path when tic is missing or fails.
class TermInfoDir {
  public:
    explicit TermInfoDir(const std::string &source) {
        char templ[] = "/tmp/zvorn-terminfo-XXXXXX";
        if (mkdtemp(templ) == nullptr)
            return;
        dir_ = templ;
        std::string src = dir_ + "/entries.src";
        FILE *f = std::fopen(src.c_str(), "w");
        if (f == nullptr)
            return;
        std::fputs(source.c_str(), f);
        std::fclose(f);
        std::string cmd = "tic -x -o '" + dir_ + "' '" + src + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            ok_ = false;
        else
            ok_ = true;
    }
    ~TermInfoDir() {
        if (!dir_.empty()) {
            std::string cmd = "rm -rf '" + dir_ + "'";
            if (std::system(cmd.c_str()) != 0)
                std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
        }
    }
    bool ok() const { return ok_; }
    const std::string &path() const { return dir_; }

  private:
    std::string dir_;
    bool ok_ = false;
};

// The user's modes of a typical terminal, made distinctive in the fields the
// pager's raw mode changes or must leave alone.
inline struct termios user_modes(int fd, speed_t speed) {
    struct termios t;
    tcgetattr(fd, &t);
    t.c_iflag = ICRNL | IXON | IMAXBEL | IUTF8;
    t.c_oflag = OPOST | ONLCR | OCRNL | ONLRET | TAB1 | NL1;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN | ECHOCTL;
    t.c_cc[VERASE] = 0x08;
    t.c_cc[VKILL] = 0x15;
    t.c_cc[VWERASE] = 0x17;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VSUSP] = 0x1a;
    t.c_cc[VMIN] = 4;
    t.c_cc[VTIME] = 7;
    cfsetospeed(&t, speed);
    cfsetispeed(&t, speed);
    return t;
}

inline bool same_modes(const struct termios &a, const struct termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b);
}

// Bytes with the control characters shown as \xNN, for messages.
inline std::string escaped(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace terminal_test
