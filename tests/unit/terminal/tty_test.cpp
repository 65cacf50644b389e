// The terminal description and what is sent for it: the strings, flags,
// fallbacks and warnings for xterm, vt100, dumb, an unknown TERM and TERM
// unset; fallbacks and cost choices on descriptions made for the purpose;
// the bounded capability area; the screen size from the window, LINES,
// COLUMNS and the description; raw mode and the user's modes given back.
#include "terminal/tty.h"

#include "base/events.h"
#include "commands/option_commands.h"
#include "terminal/output.h"
#include "unit/terminal_pty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using terminal_test::PtyStderr;
using terminal_test::TermInfoDir;

namespace {

// Terminal warnings are shown as the program shows them.
void show_warning(const EventArgs &args) {
    show_error(args.text, static_cast<const MsgArg *>(args.subject));
}

const std::string W = "WARNING: terminal cannot ";

// Descriptions for the fallback and cost rules. Names start with "zv-".
const char *const TEST_ENTRIES = R"(
zv-halves|standout pair and unpaired underline and bold,
	smso=\E[7m, rmso=\E[27m, smul=\E[4m, bold=\E[1m, blink=\E[5m,
	el=\E[K, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, ri=\EM,
zv-soonly|standout but nothing else,
	smso=\E[7m, rmso=\E[27m, el=\E[K, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, ri=\EM,
zv-halfso|standout on without off,
	smso=\E[7m, smul=\E[4m, rmul=\E[24m,
	el=\E[K, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, ri=\EM,
zv-ties|equal costs everywhere,
	home=\E[0;0H, cup=\E[%i%p1%d;%p2%dH, ll=\E[99H, il1=\E[L, ri=\E[S,
	el=\E[K, clear=\E[H\E[J, cub1=\E[D,
zv-da|lines kept above,
	da, il1=\E[LLLL, ri=\EM, el=\E[K, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH,
zv-noscroll|no way to add a line at the top,
	el=\E[K, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH,
zv-sg|standout glitch,
	xmc#1, smso=\E[7m, rmso=\E[27m, el=\E[K, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, ri=\EM,
zv-db|lines kept below and no clear to end of screen,
	db, el=\E[K, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, ri=\EM,
zv-dbcd|lines kept below with clear to end of screen,
	db, ed=\E[J, el=\E[K, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, ri=\EM,
zv-pad|padding that depends on the speed,
	pb#1, pad=\177, home=\E[H$<50>, cup=\E[%i%p1%d;%p2%dH,
	el=\E[K, clear=\E[H\E[J, ri=\EM,
zv-size|a size in the description,
	lines#20, cols#70, el=\E[K, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, ri=\EM,
)";

// After the huge "ti" the capability area has no room for "te", room for the
// strings up to "cm", then none for the strings built from "cm", and room
// again for the short "sr".
constexpr int BIG_INIT_LENGTH = 988;

std::string test_entries() {
    return std::string(TEST_ENTRIES) +
           "zv-big|a huge initialisation string,\n\tsmcup=" + std::string(BIG_INIT_LENGTH, 'X') +
           ", rmcup=" + std::string(60, 'Y') +
           ",\n\tel=\\E[K, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, ri=\\EM,\n";
}

const std::string DUMB_WARNINGS = W + "clear to end of line\n" + W + "clear screen\n" + W +
                                  "home cursor\n" + W + "move cursor to lower left of screen\n" +
                                  W + "scroll backwards\n";

class Tty : public testing::Test {
  protected:
    static void SetUpTestSuite() { entries_ = new TermInfoDir(test_entries()); }
    static void TearDownTestSuite() {
        delete entries_;
        entries_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(raw_mode_on, 0);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        unsetenv("TERMINFO");
        options.dumb_terminal = 0;
        options.highlight_mode = 1;
        options.back_scroll_limit = 7;
        options.quiet = 0;
        options.no_init = 0;
        init_strings_sent = 0;
        pty_.sent();
    }
    void TearDown() override {
        set_raw_mode(RawMode::off);
        init_strings_sent = 0;
        pty_.sent();
    }

    // Loads the description of term (none: TERM unset) and returns the
    // warnings it gave. Standard output is kept off any real terminal while
    // the library reads the description, so that it cannot take its size
    // from there.
    std::string load(const char *term, bool own_entries = false) {
        if (own_entries) {
            EXPECT_TRUE(entries_->ok()) << "tic could not compile the test descriptions";
            setenv("TERMINFO", entries_->path().c_str(), 1);
        }
        if (term == nullptr)
            unsetenv("TERM");
        else
            setenv("TERM", term, 1);
        int saved_stdout = dup(1);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        event_on(Event::terminal_warning, show_warning);
        load_terminal_caps();
        give_terminal_warnings();
        dup2(saved_stdout, 1);
        close(saved_stdout);
        close(null_fd);
        return pty_.sent();
    }

    template <typename F> std::string sent(F operation) {
        pty_.sent();
        operation();
        return pty_.sent();
    }

    static TermInfoDir *entries_;
    PtyStderr pty_{24, 80};
};

TermInfoDir *Tty::entries_ = nullptr;

TEST_F(Tty, XtermStringsAndFlags) {
    EXPECT_EQ(load("xterm"), "");
    EXPECT_EQ(term_rows, 24);
    EXPECT_EQ(term_cols, 80);
    EXPECT_EQ(auto_margin, 1);
    EXPECT_EQ(newline_glitch, 1);
    EXPECT_EQ(retained_above, 0);
    EXPECT_EQ(retained_below, 0);
    EXPECT_EQ(can_move_cursor, 1);
    EXPECT_EQ(options.back_scroll_limit, 7);
    EXPECT_EQ(options.highlight_mode, 1);
    for (int attr = ATTR_NORMAL; attr <= ATTR_STANDOUT; attr++)
        EXPECT_EQ(
            attr_cookie_width(attr, AttrSwitch::on) + attr_cookie_width(attr, AttrSwitch::off), 0);

    struct Case {
        const char *what;
        void (*operation)();
        std::string expected;
    } cases[] = {
        {"home: ho beats the longer cm", cursor_home, "\x1b[H"},
        {"lower left from cm", cursor_lower_left, "\x1b[24;1H"},
        {"add line: sr beats al", add_line_at_top, "\x1bM"},
        {"clear", clear, "\x1b[H\x1b[2J"},
        {"clear to eol", clear_to_eol, "\x1b[K"},
        {"bottom line", clear_bottom_line, "\x1b[24;1H\x1b[K"},
        {"row 5", [] { cursor_to_row(5); }, "\x1b[6;1H"},
        {"standout",
         [] {
             standout_on();
             standout_off();
         },
         "\x1b[7m\x1b[27m"},
        {"underline",
         [] {
             underline_on();
             underline_off();
         },
         "\x1b[4m\x1b[24m"},
        {"bold",
         [] {
             bold_on();
             bold_off();
         },
         "\x1b[1m\x1b[0m"},
        {"blink",
         [] {
             blink_on();
             blink_off();
         },
         "\x1b[5m\x1b[0m"},
        {"backspace with bs", cursor_backspace, "\b"},
        {"bell", ring_bell, "\a"},
        {"init", send_init_strings, "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b="},
        {"deinit", send_deinit_strings, "\x1b[?1l\x1b>\x1b[?1049l\x1b[23;0;0t"},
        {"deinit twice sends nothing", send_deinit_strings, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sent(c.operation), c.expected) << c.what;
    EXPECT_EQ(string_cost("\x1b[H"), 3);
}

TEST_F(Tty, OptionXSendsNoInitialisation) {
    load("xterm");
    options.no_init = 1;
    EXPECT_EQ(sent([] {
                  send_init_strings();
                  send_deinit_strings();
              }),
              "");
    EXPECT_EQ(init_strings_sent, 0);
}

TEST_F(Tty, Vt100) {
    EXPECT_EQ(load("vt100"), "");
    EXPECT_EQ(can_move_cursor, 1);
    // No "al": "sr" adds the line; vt100 pads nothing (xon), so no padding
    // shows in what is sent either.
    EXPECT_EQ(sent(add_line_at_top), "\x1bM");
    EXPECT_EQ(sent(cursor_home), "\x1b[H");
    EXPECT_EQ(sent(cursor_lower_left), "\x1b[24;1H");
    EXPECT_EQ(sent(clear), "\x1b[H\x1b[J");
    // No "ti"/"te": only the keypad strings.
    EXPECT_EQ(sent(send_init_strings), "\x1b[?1h\x1b=");
    EXPECT_EQ(sent(send_deinit_strings), "\x1b[?1l\x1b>");
    // No visual bell: -q 2 then rings nothing.
    options.quiet = 2;
    EXPECT_EQ(sent(ring_bell), "");
    EXPECT_EQ(options.back_scroll_limit, 7);
}

// The library knows dumb (with "am" but without "hc"); an unknown name and
// TERM unset ("unknown") get the built-in "dumb:hc:", which has no "am" —
// also right after a terminal that had it was loaded.
TEST_F(Tty, TerminalsWithoutCapabilities) {
    struct Case {
        const char *term;
        int auto_margin;
    };
    const std::string long_name(5000, 'x');
    Case cases[] = {
        {"dumb", 1},       {"zv-no-such-terminal", 0}, {nullptr, 0},       {"", 0},
        {"../x/xterm", 0}, {"/etc/passwd", 0},         {"\x1b[2J\xff", 0}, {long_name.c_str(), 0}};
    for (const Case &c : cases) {
        const char *name = c.term == nullptr ? "(unset)" : c.term;
        load("xterm");
        options.back_scroll_limit = 7;
        EXPECT_EQ(load(c.term), DUMB_WARNINGS) << name;
        EXPECT_EQ(auto_margin, c.auto_margin) << name;
        EXPECT_EQ(newline_glitch, 0) << name;
        EXPECT_EQ(can_move_cursor, 0) << name;
        EXPECT_EQ(options.back_scroll_limit, 0) << name;
        EXPECT_EQ(sent(cursor_home), "|\b^") << name;
        EXPECT_EQ(sent(cursor_lower_left), "\r") << name;
        EXPECT_EQ(sent(clear), "\n\n") << name;
        EXPECT_EQ(sent(clear_bottom_line), "\r") << name;
        EXPECT_EQ(sent(cursor_backspace), "\b") << name;
        EXPECT_EQ(sent([] {
                      standout_on();
                      underline_on();
                      bold_on();
                      blink_off();
                      add_line_at_top();
                      send_init_strings();
                      send_deinit_strings();
                  }),
                  "")
            << name;
    }
}

TEST_F(Tty, OptionDSilencesTheWarnings) {
    options.dumb_terminal = 1;
    EXPECT_EQ(load(nullptr), "");
    EXPECT_EQ(options.back_scroll_limit, 0);
}

TEST_F(Tty, AttributePairsFallBackToStandoutTogether) {
    struct Case {
        const char *term;
        std::string underline, bold, blink, standout;
    } cases[] = {
        // "us" without "ue", "md" and "mb" without "me": standout for both halves.
        {"zv-halves", "\x1b[7m\x1b[27m", "\x1b[7m\x1b[27m", "\x1b[7m\x1b[27m", "\x1b[7m\x1b[27m"},
        {"zv-soonly", "\x1b[7m\x1b[27m", "\x1b[7m\x1b[27m", "\x1b[7m\x1b[27m", "\x1b[7m\x1b[27m"},
        // Standout on without off would stay on: no standout at all.
        {"zv-halfso", "\x1b[4m\x1b[24m", "", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(load(c.term, true), "") << c.term;
        EXPECT_EQ(sent([] {
                      underline_on();
                      underline_off();
                  }),
                  c.underline)
            << c.term;
        EXPECT_EQ(sent([] {
                      bold_on();
                      bold_off();
                  }),
                  c.bold)
            << c.term;
        EXPECT_EQ(sent([] {
                      blink_on();
                      blink_off();
                  }),
                  c.blink)
            << c.term;
        EXPECT_EQ(sent([] {
                      standout_on();
                      standout_off();
                  }),
                  c.standout)
            << c.term;
    }
}

TEST_F(Tty, EqualCostsAndRetainedLines) {
    EXPECT_EQ(load("zv-ties", true), "");
    // "ho" and the string from "cm" cost the same: the "cm" string.
    EXPECT_EQ(sent(cursor_home), "\x1b[1;1H");
    // "ll" is cheaper than "cm" to the last row.
    EXPECT_EQ(sent(cursor_lower_left), "\x1b[99H");
    // "al" and "sr" cost the same: "sr".
    EXPECT_EQ(sent(add_line_at_top), "\x1b[S");
    // No "bs": the backspace is "bc".
    EXPECT_EQ(sent(cursor_backspace), "\x1b[D");

    // With "da", "al" is used whatever "sr" costs.
    EXPECT_EQ(load("zv-da", true), "");
    EXPECT_EQ(retained_above, 1);
    EXPECT_EQ(sent(add_line_at_top), "\x1b[LLLL");
}

TEST_F(Tty, NoReverseScrollingTurnsBackwardScrollingOff) {
    EXPECT_EQ(load("zv-noscroll", true), W + "scroll backwards\n");
    EXPECT_EQ(options.back_scroll_limit, 0);
    EXPECT_EQ(sent(add_line_at_top), "");
    // The option defaults replace -h after the description was read; the
    // terminal's limit is put back once the options are parsed.
    options.back_scroll_limit = 5;
    apply_terminal_limits();
    EXPECT_EQ(options.back_scroll_limit, 0);

    load("xterm");
    options.back_scroll_limit = 5;
    apply_terminal_limits();
    EXPECT_EQ(options.back_scroll_limit, 5);
}

TEST_F(Tty, StandoutGlitchCountsEveryAttributeSwitch) {
    EXPECT_EQ(load("zv-sg", true), "");
    EXPECT_EQ(options.highlight_mode, 0);
    for (int attr : {ATTR_UNDERLINE, ATTR_BOLD, ATTR_BLINK, ATTR_STANDOUT}) {
        EXPECT_EQ(attr_cookie_width(attr, AttrSwitch::on), 1) << attr;
        EXPECT_EQ(attr_cookie_width(attr, AttrSwitch::off), 1) << attr;
    }
    EXPECT_EQ(attr_cookie_width(ATTR_NORMAL, AttrSwitch::on), 0);
    EXPECT_EQ(attr_cookie_width(ATTR_INVISIBLE, AttrSwitch::off), 0);
    options.highlight_mode = 1;
    apply_terminal_limits();
    EXPECT_EQ(options.highlight_mode, 0);

    load("xterm");
    EXPECT_EQ(attr_cookie_width(ATTR_STANDOUT, AttrSwitch::on), 0);
    options.highlight_mode = 1;
    apply_terminal_limits();
    EXPECT_EQ(options.highlight_mode, 1);
}

TEST_F(Tty, LinesKeptBelowNeedClearToEndOfScreen) {
    EXPECT_EQ(load("zv-db", true), W + "clear to end of screen\n");
    EXPECT_EQ(sent(clear_bottom_line), "\x1b[24;1H");
    EXPECT_EQ(load("zv-dbcd", true), "");
    EXPECT_EQ(sent(clear_bottom_line), "\x1b[24;1H\x1b[J");
}

// "ho" padded for 50 ms is dearer than the string from "cm" once the speed
// makes the pad characters count; and "pc" gives the pad character.
TEST_F(Tty, CostsIncludePadCharactersForTheSpeed) {
    struct termios t = terminal_test::user_modes(pty_.slave(), B9600);
    tcsetattr(pty_.slave(), TCSANOW, &t);
    set_raw_mode(RawMode::on);
    EXPECT_EQ(ospeed, 13);
    EXPECT_EQ(load("zv-pad", true), "");
    EXPECT_EQ(ospeed, 13);
    EXPECT_EQ(PC, '\x7f');
    EXPECT_GT(string_cost("\x1b[H$<50>"), 3 + 40);
    EXPECT_EQ(sent(cursor_home), "\x1b[1;1H");
    set_raw_mode(RawMode::off);
    load("xterm");
    EXPECT_EQ(PC, 0);
}

// Strings that do not fit in the capability area count as missing, the
// strings built from "cm" included.
TEST_F(Tty, CapabilityAreaIsBounded) {
    EXPECT_EQ(load("zv-big", true),
              W + "home cursor\n" + W + "move cursor to lower left of screen\n");
    EXPECT_EQ(can_move_cursor, 1);
    EXPECT_EQ(sent(cursor_home), "|\b^");
    EXPECT_EQ(sent(cursor_lower_left), "\r");
    EXPECT_EQ(sent(add_line_at_top), "\x1bM");
    EXPECT_EQ(sent(clear), "\x1b[H\x1b[2J");
    EXPECT_EQ(sent(send_init_strings), std::string(BIG_INIT_LENGTH, 'X'));
    // "te" came right after the huge "ti" and did not fit.
    EXPECT_EQ(sent(send_deinit_strings), "");
}

TEST_F(Tty, ScreenSize) {
    struct Case {
        const char *what;
        int win_rows, win_cols;
        const char *lines, *columns;
        const char *term;
        int rows, cols;
    } cases[] = {
        {"window size wins", 30, 100, "50", "60", "xterm", 30, 100},
        {"no window size, environment", 0, 0, "40", "120", "xterm", 40, 120},
        {"no window size, description", 0, 0, nullptr, nullptr, "zv-size", 20, 70},
        {"LINES=0 with li set", 0, 0, "0", nullptr, "zv-size", 24, 70},
        {"COLUMNS not a number", 0, 0, nullptr, "wide", "zv-size", 20, 80},
        {"negative LINES", 0, 0, "-3", "-1", "zv-size", 24, 80},
        {"one row counts as two", 1, 80, nullptr, nullptr, "xterm", 2, 80},
        {"LINES=1 counts as two", 0, 0, "1", "1", "xterm", 2, 1},
        {"absurd LINES is cut down", 0, 0, "99999999999999999999", "123456789", "xterm", 10000,
         10000},
        {"rows only from the window", 33, 0, nullptr, "90", "zv-size", 33, 90},
    };
    for (const Case &c : cases) {
        pty_.set_size(c.win_rows, c.win_cols);
        if (c.lines != nullptr)
            setenv("LINES", c.lines, 1);
        else
            unsetenv("LINES");
        if (c.columns != nullptr)
            setenv("COLUMNS", c.columns, 1);
        else
            unsetenv("COLUMNS");
        load(c.term, true);
        EXPECT_EQ(term_rows, c.rows) << c.what;
        EXPECT_EQ(term_cols, c.cols) << c.what;
    }
    unsetenv("LINES");
    unsetenv("COLUMNS");
    pty_.set_size(24, 80);
}

// Raw mode: the lflag and oflag changes by name, one byte at a time, iflag
// and cflag untouched; entering twice saves once; leaving gives back the
// user's exact modes; the speed code and the control keys are taken.
TEST_F(Tty, RawModeAndTheUserModes) {
    int fd = pty_.slave();
    struct termios user = terminal_test::user_modes(fd, B2400);
    user.c_oflag |= OLCUC | ONOCR | OFILL | OFDEL;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &user), 0);
    tcgetattr(fd, &user);
    load("xterm");

    set_raw_mode(RawMode::on);
    EXPECT_EQ(raw_mode_on, 1);
    struct termios raw;
    tcgetattr(fd, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ECHOE | ECHOK | ECHONL), 0u);
    EXPECT_EQ(raw.c_lflag & (ISIG | IEXTEN | ECHOCTL), ISIG | IEXTEN | ECHOCTL);
    EXPECT_EQ(raw.c_oflag & (OLCUC | OCRNL | ONOCR | ONLRET | OFILL | OFDEL), 0u);
    EXPECT_EQ(raw.c_oflag & (OPOST | ONLCR), static_cast<tcflag_t>(OPOST | ONLCR));
    EXPECT_EQ(raw.c_oflag & TABDLY, static_cast<tcflag_t>(TAB3));
    EXPECT_EQ(raw.c_oflag & NLDLY, static_cast<tcflag_t>(NL1));
    EXPECT_EQ(raw.c_iflag, user.c_iflag);
    EXPECT_EQ(raw.c_cflag, user.c_cflag);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    EXPECT_EQ(ospeed, 11);
    EXPECT_EQ(erase_key, 0x08);
    EXPECT_EQ(kill_key, 0x15);
    EXPECT_EQ(word_erase_key, 0x17);

    // A second entry neither saves nor sets anything.
    struct termios changed = raw;
    changed.c_lflag |= ECHO;
    tcsetattr(fd, TCSANOW, &changed);
    set_raw_mode(RawMode::on);
    struct termios now;
    tcgetattr(fd, &now);
    EXPECT_NE(now.c_lflag & ECHO, 0u);

    set_raw_mode(RawMode::off);
    EXPECT_EQ(raw_mode_on, 0);
    tcgetattr(fd, &now);
    EXPECT_TRUE(terminal_test::same_modes(now, user));
    set_raw_mode(RawMode::off);
    tcgetattr(fd, &now);
    EXPECT_TRUE(terminal_test::same_modes(now, user));
}

TEST_F(Tty, SpeedCodes) {
    struct Case {
        speed_t speed;
        short code;
    } cases[] = {{B50, 1}, {B300, 7}, {B9600, 13}, {B38400, 15}, {B57600, 16}, {B115200, 17}};
    for (const Case &c : cases) {
        struct termios t = terminal_test::user_modes(pty_.slave(), c.speed);
        tcsetattr(pty_.slave(), TCSANOW, &t);
        set_raw_mode(RawMode::on);
        EXPECT_EQ(ospeed, c.code) << c.code;
        set_raw_mode(RawMode::off);
    }
    // A speed outside the table leaves the code as it was.
    struct termios t = terminal_test::user_modes(pty_.slave(), B230400);
    tcsetattr(pty_.slave(), TCSANOW, &t);
    set_raw_mode(RawMode::on);
    EXPECT_EQ(ospeed, 17);
    set_raw_mode(RawMode::off);
}

TEST_F(Tty, ControlKeysWithoutRawMode) {
    struct termios t = terminal_test::user_modes(pty_.slave(), B38400);
    t.c_cc[VERASE] = 0x7f;
    t.c_cc[VKILL] = 0x0b;
    t.c_cc[VWERASE] = 0;
    tcsetattr(pty_.slave(), TCSANOW, &t);
    capture_control_keys();
    EXPECT_EQ(erase_key, 0x7f);
    EXPECT_EQ(kill_key, 0x0b);
    EXPECT_EQ(word_erase_key, 0);
}

} // namespace
