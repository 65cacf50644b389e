// Helpers of the line forming and line reading tests: the display settings
// they start from, runs of one byte, and a temporary input (a file, or a
// pipe) attached to the cache as the current file.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "charset/charset.h"
#include "commands/option_commands.h"
#include "display/line_form.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "search/line_numbers.h"
#include "terminal/tty.h"

namespace line_input {

// count copies of the byte c.
inline std::string run(int count, char c) {
    return std::string(static_cast<std::size_t>(count), c);
}

// The named character set, as VORNCHARSET chooses it.
inline void use_charset(const char *name) {
    charset_select(charset_index(name));
}

// The default options, the double-byte "hanzi" character set, the default
// binary format and an 80-column screen without automatic margins, newline
// glitch or cookie columns.
inline void reset_line_forming() {
    set_option_defaults();
    use_charset("hanzi");
    set_binary_format(nullptr);
    term_cols = 80;
    set_horizontal_shift(0);
    auto_margin = 0;
    newline_glitch = 0;
    for (int &w : cookie_width)
        w = 0;
}

// A temporary input attached to the cache as the current file, with no line
// numbers known yet; detached and removed again when destroyed.
class TempInput {
  public:
    explicit TempInput(const std::string &content) {
        char name[] = "/tmp/line_input_testXXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        lseek(fd, 0, SEEK_SET);
        attach(fd, path_.c_str(), 0);
    }
    // A pipe holding content (at most what the pipe buffers).
    TempInput(const std::string &content, int) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        close(fds[1]);
        // Borrowed, so that detaching frees the cache; the descriptor is
        // closed here.
        pipe_fd_ = fds[0];
        attach(fds[0], "pipe input", CACHE_BORROWED_FD);
    }
    ~TempInput() {
        cache_detach();
        if (pipe_fd_ >= 0)
            close(pipe_fd_);
        file_list_remove(entry_);
        current_file = nullptr;
        if (!path_.empty())
            unlink(path_.c_str());
    }
    TempInput(const TempInput &) = delete;
    TempInput &operator=(const TempInput &) = delete;

  private:
    void attach(int fd, const char *name, int flags) {
        entry_ = file_list_find_or_add(name, nullptr);
        current_file = entry_;
        cache_attach(fd, flags);
        forget_line_numbers();
    }
    std::string path_;
    int pipe_fd_ = -1;
    FileEntry *entry_ = nullptr;
};

// A row formed from bytes, with the letter of each stored byte's attribute.
struct Formed {
    std::string text;
    std::string attrs; // n u b k i s, c for a byte of a colour sequence, l of a link
    int taken = 0;
    FilePos next = NO_POS;
    int columns = 0;
};

// Forms bytes (the byte at index i has position i) until one is refused; the
// line is finished as complete when every byte was taken.
inline Formed form(const std::string &bytes) {
    start_formed_line(0);
    int n = static_cast<int>(bytes.size());
    int i = 0;
    while (i < n &&
           offer_byte(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]), i) == 0)
        i++;
    Formed f;
    f.taken = i;
    int refused_at_end = end_formed_line(i < n ? RowEnd::line_continues : RowEnd::line_complete);
    f.next = i < n || refused_at_end ? next_row_position() : NO_POS;
    f.columns = formed_line_columns();
    static const char letters[] = "nubkiscl";
    for (int k = 0;; k++) {
        int attr = -1;
        int b = formed_char_at(k, &attr);
        if (b == 0 || b == '\n')
            break;
        f.text += static_cast<char>(b);
        f.attrs += (attr >= 0 && attr <= ATTR_LINK) ? letters[attr] : '?';
    }
    return f;
}

} // namespace line_input
