// Everything shown through the output buffer that has a meaning of its own:
// messages, progress lines, questions and formed screen rows. Terminal
// strings come from the screen module; keys for answers from the keyboard
// module; the formed rows from line formation, handed in by the caller.
#include "terminal/output.h"

#include "base/exit.h"
#include "base/util.h"
#include "terminal/keyboard.h"
#include "terminal/pushback.h"
#include "terminal/tty.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

int error_count = 0;

namespace {

int plain_messages = 0;

constexpr char PRESS_RETURN[] = "  (press RETURN)";
constexpr int PRESS_RETURN_WIDTH = 17; // the suffix and the cursor column after it
constexpr char PROGRESS_SUFFIX[] = "... (interrupt to abort)";

// Messages go to the bottom line of the screen once output has started,
// unless copying to standard output asked for plain lines.
int messages_on_screen() {
    return output_started && !plain_messages;
}

void switch_attr(int attr, AttrSwitch way) {
    bool on = way == AttrSwitch::on;
    switch (attr) {
    case ATTR_UNDERLINE:
        on ? underline_on() : underline_off();
        break;
    case ATTR_BOLD:
        on ? bold_on() : bold_off();
        break;
    case ATTR_BLINK:
        on ? blink_on() : blink_off();
        break;
    case ATTR_STANDOUT:
        on ? standout_on() : standout_off();
        break;
    default:
        break;
    }
}

// Writes a plain message line to standard error without disturbing what the
// buffer holds for standard output.
ShownFormFn shown_form = nullptr;

void plain_message(const char *format, const MsgArg *args, const char *suffix) {
    out_flush();
    out_to_stderr(true);
    format_message(format, args);
    if (suffix != nullptr)
        out_str(suffix);
    out_char('\n');
    out_flush();
    out_to_stderr(false);
}

} // namespace

void set_shown_text_form(ShownFormFn form) {
    shown_form = form;
}

void set_plain_messages(bool plain) {
    plain_messages = plain;
}

int format_message(const char *format, const MsgArg *args) {
    int count = 0;
    int next_arg = 0;
    for (const char *f = format; *f != '\0'; f++) {
        if (*f != '%') {
            out_char(static_cast<unsigned char>(*f));
            count++;
            continue;
        }
        f++;
        if (*f == '\0')
            break;
        if (*f == 's') {
            const char *t = args[next_arg++].text;
            while (t != nullptr && *t != '\0') {
                // Names and typed text never reach the terminal as control
                // bytes: each character goes out in its shown form, counted
                // as such.
                int used = 1;
                const char *form =
                    shown_form != nullptr
                        ? shown_form(reinterpret_cast<const unsigned char *>(t), &used)
                        : nullptr;
                if (form == nullptr) {
                    out_char(static_cast<unsigned char>(*t++));
                    count++;
                    continue;
                }
                for (; *form != '\0'; form++, count++)
                    out_char(static_cast<unsigned char>(*form));
                t += used < 1 ? 1 : used;
            }
        } else if (*f == 'd') {
            std::int32_t v = args[next_arg++].number;
            // The magnitude is computed unsigned so that INT32_MIN prints whole.
            std::uint32_t mag =
                v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
            char digits[12];
            int nd = 0;
            do {
                digits[nd++] = static_cast<char>('0' + mag % 10);
                mag /= 10;
            } while (mag != 0);
            if (v < 0) {
                out_char('-');
                count++;
            }
            while (nd > 0) {
                out_char(digits[--nd]);
                count++;
            }
        }
    }
    return count;
}

void show_error(const char *format, const MsgArg *args) {
    error_count++;
    if (plain_messages) {
        plain_message(format, args, nullptr);
        return;
    }
    int width = 0;
    if (output_started) {
        clear_bottom_line();
        standout_on();
        width = PRESS_RETURN_WIDTH + attr_cookie_width(ATTR_STANDOUT, AttrSwitch::on);
    }
    int n = format_message(format, args);
    if (!output_started) {
        out_char('\n');
        return;
    }
    out_str(PRESS_RETURN);
    standout_off();
    width += n + attr_cookie_width(ATTR_STANDOUT, AttrSwitch::off);
    int key = read_key();
    if (key != '\n' && key != '\r' && key != ' ' && key != READ_INTERRUPTED)
        unget_key(key);
    cursor_lower_left();
    if (width >= term_cols)
        screen_dirty = 1;
    out_flush();
}

void show_progress(const char *format, const MsgArg *args) {
    if (plain_messages) {
        plain_message(format, args, PROGRESS_SUFFIX);
        return;
    }
    clear_bottom_line();
    standout_on();
    format_message(format, args);
    out_str(PROGRESS_SUFFIX);
    standout_off();
    out_flush();
    out_before_next_char(clear_bottom_line);
}

int ask_query(const char *format, const MsgArg *args) {
    if (plain_messages) {
        out_flush();
        out_to_stderr(true);
        format_message(format, args);
        out_flush();
        // Copying to standard output reads the answer once: a key source at its end
        // answers "no" rather than being read again.
        unsigned char answer = 0;
        int n = read_interruptible(keyboard_fd, &answer, 1);
        int key = n == 1 ? (answer == 0 ? 0xE0 : answer)
                         : (n == READ_INTERRUPTED ? READ_INTERRUPTED : 'n');
        out_char('\n');
        out_flush();
        out_to_stderr(false);
        return key;
    }
    if (messages_on_screen())
        clear_bottom_line();
    int n = format_message(format, args);
    int key = read_key();
    if (messages_on_screen()) {
        cursor_lower_left();
        if (n >= term_cols)
            screen_dirty = 1;
        out_flush();
    } else {
        out_char('\n');
    }
    return key;
}

// Colour sequences (ATTR_SGR bytes) go to the terminal as they are while no
// attribute of the pager's own is on. Their colours end with the row and are
// reset before each attribute of the pager (whose end sequence may reset
// colours too, or not); after it, the row's colour sequences so far are sent
// again, so that the text after a highlighted match has its colour back.
// Hyperlinks (ATTR_LINK bytes) go as they are, and one still open is ended
// with the row, so that no other row and no prompt becomes part of it.
void put_formed_line(const FormedRow &row) {
    if (interrupt_or_stop_pending()) {
        screen_dirty = 1;
        return;
    }
    int current = ATTR_NORMAL;
    int coloured = 0; // a colour sequence was sent and not yet reset
    int linked = 0;   // a hyperlink sequence was sent
    for (int i = 0; i < row.length; i++) {
        int attr = row.attrs[i];
        int b = row.chars[i];
        if (attr == ATTR_LINK) {
            out_char(b);
            linked = 1;
            continue;
        }
        if (attr == ATTR_SGR) {
            if (current == ATTR_NORMAL) {
                out_char(b);
                coloured = 1;
            }
            continue;
        }
        if (attr != current) {
            switch_attr(current, AttrSwitch::off);
            if (coloured && attr != ATTR_NORMAL) {
                out_str(SGR_RESET);
                coloured = 0;
            }
            switch_attr(attr, AttrSwitch::on);
            if (current != ATTR_NORMAL && attr == ATTR_NORMAL) {
                for (int k = 0; k < i; k++) {
                    if (row.attrs[k] == ATTR_SGR) {
                        out_char(row.chars[k]);
                        coloured = 1;
                    }
                }
            }
            current = attr;
        }
        if (current == ATTR_INVISIBLE)
            continue;
        if (b == '\n' && coloured) {
            // Before the newline, so that a background colour does not
            // spread over a row the newline scrolls in.
            out_str(SGR_RESET);
            coloured = 0;
        }
        if (b == '\n' && linked) {
            out_str(LINK_END);
            linked = 0;
        }
        if (b == '\b')
            cursor_backspace();
        else
            out_char(b);
    }
    switch_attr(current, AttrSwitch::off);
    if (coloured)
        out_str(SGR_RESET);
    if (linked)
        out_str(LINK_END);
}

long long now_seconds() {
    return static_cast<long long>(std::time(nullptr));
}

char *errno_message(const char *name) {
    const char *text = std::strerror(errno);
    std::size_t len = std::strlen(name) + std::strlen(text) + 3;
    char *m = static_cast<char *>(xcalloc(static_cast<int>(len), 1));
    std::memcpy(m, name, std::strlen(name));
    std::memcpy(m + std::strlen(name), ": ", 2);
    std::memcpy(m + std::strlen(name) + 2, text, std::strlen(text));
    return m;
}

// Truncated percentage, computed without forming pos * 100, so that it is
// exact for every pair of 64-bit positions: long division, one decimal digit
// at a time, in unsigned arithmetic where r + rem stays below 2 * length.
int percent_of(FilePos pos, FilePos length) {
    if (length <= 0 || pos <= 0)
        return 0;
    if (pos >= length)
        return 100;
    const std::uint64_t len = static_cast<std::uint64_t>(length);
    std::uint64_t rem = static_cast<std::uint64_t>(pos);
    int result = 0;
    for (int digit = 0; digit < 2; digit++) {
        std::uint64_t r = 0;
        int d = 0;
        for (int k = 0; k < 10; k++) {
            r += rem;
            if (r >= len) {
                r -= len;
                d++;
            }
        }
        result = result * 10 + d;
        rem = r;
    }
    return result;
}

namespace {

void show_fatal_message(const char *message) {
    show_error(message, nullptr);
}

// A fatal error deep down (memory running out) is shown like any other.
[[maybe_unused]] const bool fatal_sink_registered =
    (exit_set_message_sink(show_fatal_message), true);

} // namespace
