// The terminal: raw mode and the user's saved modes, the screen size, the
// termcap description with a fallback for every missing capability, the
// terminal-key tables and the screen operations, all sent through out_char.
// Capabilities read: flags hc am xn da db bs; numbers li co sg; strings pc ks
// ke ti te ce cd cl cm so se us ue md me mb vb bc ho ll al sr kr kl ku kd kP kN kh @7 kD.
#include "terminal/tty.h"

#include "base/events.h"
#include "base/exit.h"
#include "base/key_codes.h"
#include "base/types.h"
#include "base/util.h"
#include "options/option_values.h"
#include "terminal/out_buffer.h"
#include "terminal/termcap_entry.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

// The termcap library reads these two; the program owns them.
char PC = 0;
short ospeed = 0;

int term_rows = 24;
int term_cols = 80;

int auto_margin = 0;
int newline_glitch = 0;
int retained_above = 0;
int retained_below = 0;
int can_move_cursor = 0;
int cookie_width[COOKIE_WIDTH_COUNT];
int erase_key = 0;
int kill_key = 0;
int word_erase_key = 0;
int raw_mode_on = 0;
int init_strings_sent = 0;
int mouse_reporting = 0;

namespace {

constexpr int SCREEN_DEFAULT_ROWS = 24;
constexpr int SCREEN_DEFAULT_COLS = 80;
// A screen of one row leaves no text row above the prompt.
constexpr int SCREEN_MIN_ROWS = 2;
// Sizes beyond this come only from a bad LINES, COLUMNS or description;
// they are cut down so that no count derived from them can overflow.
constexpr int SCREEN_SIZE_LIMIT = 10000;

constexpr char SCREEN_HOME_FALLBACK[] = "|\b^";
constexpr char SCREEN_WARNING_FORMAT[] = "WARNING: terminal cannot %s";

// Room for the strings written back from a signal handler: the bottom-line
// clear and the de-initialisation strings, with the pad characters tputs adds.
constexpr int SCREEN_RESTORE_ROOM = 2 * CAP_AREA_SIZE;

// Output speeds and the codes the termcap library expects in ospeed.
struct SpeedCode {
    speed_t speed;
    short code;
};
constexpr SpeedCode SPEED_CODES[] = {
    {B0, 0},     {B50, 1},    {B75, 2},     {B110, 3},    {B134, 4},    {B150, 5},
    {B200, 6},   {B300, 7},   {B600, 8},    {B1200, 9},   {B1800, 10},  {B2400, 11},
    {B4800, 12}, {B9600, 13}, {B19200, 14}, {B38400, 15}, {B57600, 16}, {B115200, 17},
};

// Slots of the attributes in cookie_width (index slot * 2 + on).
constexpr int COOKIE_SLOT_UNDERLINE = 0;
constexpr int COOKIE_SLOT_BOLD = 1;
constexpr int COOKIE_SLOT_BLINK = 2;
constexpr int COOKIE_SLOT_STANDOUT = 3;

char termcap_entry[TERMCAP_ENTRY_SIZE];
char cap_area[CAP_AREA_SIZE];
int cap_area_used = 0;

// The chosen terminal strings; never none once load_terminal_caps has run.
const char *str_keypad_on = "";
const char *str_keypad_off = "";
const char *str_init = "";
const char *str_deinit = "";
const char *str_clear_eol = "";
const char *str_clear_eos = "";
const char *str_clear_screen = "\n\n";
const char *str_cursor_motion = "";
const char *str_standout_on = "";
const char *str_standout_off = "";
const char *str_underline_on = "";
const char *str_underline_off = "";
const char *str_bold_on = "";
const char *str_bold_off = "";
const char *str_blink_on = "";
const char *str_blink_off = "";
const char *str_visual_bell = "";
const char *str_backspace = "\b";
const char *str_home = SCREEN_HOME_FALLBACK;
const char *str_lower_left = "\r";
const char *str_add_line = "";

// The "sg" number of the description, -1 when it has none.
int standout_glitch = -1;

// The speed code given to ospeed; a successful tgetent overwrites ospeed,
// so it is put back after every load.
short speed_code = 0;
int raw_mode_ever_entered = 0;

struct termios saved_tty_modes;
int saved_modes_valid = 0;
int saved_modes_fd = 2;
// The controlling terminal, opened when standard error is not a terminal.
int tty_mode_fd = -1;
int tty_mode_fd_tried = 0;

unsigned char command_keys[KEY_TABLE_ROOM];
unsigned char edit_keys[KEY_TABLE_ROOM];
int command_keys_length = 0;
int edit_keys_length = 0;
bool key_tables_built = false;

// What a SIGTERM or SIGHUP handler writes back. The bytes are built in main
// context into the buffer not in use and then switched to, so that a handler
// never sees a half-built buffer.
char restore_bottom[2][SCREEN_RESTORE_ROOM];
char restore_deinit[2][SCREEN_RESTORE_ROOM];
int restore_bottom_length[2];
int restore_deinit_length[2];
volatile std::sig_atomic_t restore_buffer_in_use = 0;
volatile std::sig_atomic_t restore_send_deinit = 0;
volatile std::sig_atomic_t restore_modes = 0;

// Counter of string_cost and the collector of the restore strings.
int cost_counter = 0;
char *collect_buffer = nullptr;
int collect_length = 0;
int collect_overflow = 0;

int count_output_char(int c) {
    cost_counter++;
    return c;
}

int collect_output_char(int c) {
    if (collect_length < SCREEN_RESTORE_ROOM)
        collect_buffer[collect_length++] = static_cast<char>(c);
    else
        collect_overflow = 1;
    return c;
}

// Runs s through tputs into buffer; the length, or 0 when it did not fit
// (a cut escape sequence would be worse than none).
int collect_string(char *buffer, int used, const char *s, int lines) {
    collect_buffer = buffer;
    collect_length = used;
    collect_overflow = 0;
    tputs(s, lines, collect_output_char);
    return collect_overflow ? used : collect_length;
}

void send(const char *s, int lines) {
    tputs(s, lines, out_char);
}

// The warnings of the latest reading of the description are held until the
// start-up gives them (give_terminal_warnings): a new size or a return from
// suspension reads the description again without repeating them.
constexpr int HELD_WARNINGS_MAX = 16;
const char *held_warnings[HELD_WARNINGS_MAX];
int held_warning_count = 0;

void warn_cannot(const char *what) {
    if (held_warning_count >= HELD_WARNINGS_MAX)
        return;
    held_warnings[held_warning_count++] = what;
}

// Copies s into the capability area; none when s is none or does not fit.
const char *store_string(const char *s) {
    if (s == nullptr)
        return nullptr;
    std::size_t len = std::strlen(s);
    if (len + 1 > static_cast<std::size_t>(CAP_AREA_SIZE - cap_area_used))
        return nullptr;
    char *dst = cap_area + cap_area_used;
    std::memcpy(dst, s, len + 1);
    cap_area_used += static_cast<int>(len + 1);
    return dst;
}

// The capability string id stored in the area; none when it is missing,
// does not fit, or hardcopy says the terminal cannot use it (the keypad and
// initialisation strings and "bc" are stored with store_string whatever it
// says).
const char *fetch_string(const char *id, bool hardcopy) {
    if (hardcopy)
        return nullptr;
    return store_string(termcap_string(id));
}

int is_empty(const char *s) {
    return s == nullptr || *s == '\0';
}

const char *or_empty(const char *s) {
    return s == nullptr ? "" : s;
}

// The cheaper of two ways to do the same thing; a tie takes the second.
const char *cheaper(const char *first, const char *second) {
    return string_cost(first) < string_cost(second) ? first : second;
}

// The string built from the cursor motion template for (col, row), stored
// in the area; "" when there is no template or it does not fit.
const char *motion_string(int col, int row) {
    if (is_empty(str_cursor_motion))
        return "";
    return or_empty(store_string(tgoto(str_cursor_motion, col, row)));
}

// A motion that may be done by a dedicated capability or by the cursor
// motion template: the cheaper of the two, else the fallback with a warning.
const char *choose_motion(const char *dedicated, const char *motion, const char *what,
                          const char *fallback) {
    if (is_empty(dedicated)) {
        if (!is_empty(motion))
            return motion;
        warn_cannot(what);
        return fallback;
    }
    if (is_empty(motion))
        return dedicated;
    return cheaper(dedicated, motion);
}

// A value of LINES or COLUMNS as atoi reads it, kept within the size limit
// (0 for text that is not a number).
int parse_size(const char *text) {
    long v = std::strtol(text, nullptr, 10);
    if (v > SCREEN_SIZE_LIMIT)
        return SCREEN_SIZE_LIMIT;
    if (v < 0)
        return 0;
    return static_cast<int>(v);
}

int limit_size(int n, int fallback, int minimum) {
    if (n <= 0)
        n = fallback;
    if (n < minimum)
        n = minimum;
    if (n > SCREEN_SIZE_LIMIT)
        n = SCREEN_SIZE_LIMIT;
    return n;
}

// Applies the standout glitch to every cookie width.
void set_cookie_widths() {
    int w = standout_glitch > 0 ? standout_glitch : 0;
    for (int &c : cookie_width)
        c = w;
}

void copy_control_keys(const struct termios &modes) {
    erase_key = static_cast<unsigned char>(modes.c_cc[VERASE]);
    kill_key = static_cast<unsigned char>(modes.c_cc[VKILL]);
    word_erase_key = static_cast<unsigned char>(modes.c_cc[VWERASE]);
}

// Rebuilds what a fatal-signal handler writes back, for the strings and
// size now in force.
void prepare_signal_restore() {
    int next = restore_buffer_in_use ? 0 : 1;
    int n = collect_string(restore_bottom[next], 0, str_lower_left, 1);
    n = collect_string(restore_bottom[next], n, retained_below ? str_clear_eos : str_clear_eol, 1);
    restore_bottom_length[next] = n;
    n = 0;
    if (mouse_reporting)
        n = collect_string(restore_deinit[next], n, MOUSE_REPORTING_OFF, 1);
    if (init_strings_sent) {
        n = collect_string(restore_deinit[next], n, str_keypad_off, term_rows);
        n = collect_string(restore_deinit[next], n, str_deinit, term_rows);
    }
    restore_deinit_length[next] = n;
    restore_buffer_in_use = next;
}

// What a fatal signal's handler must give back: the strings sent and not
// yet undone.
void follow_what_was_sent() {
    restore_send_deinit = 0;
    prepare_signal_restore();
    restore_send_deinit = init_strings_sent || mouse_reporting;
}

// Appends one entry (key, NUL, action) to a key table; an empty key, or an
// entry that does not fit, is left out.
void add_key_entry(unsigned char *table, int *length_ref, const char *prefix, const char *key,
                   int action) {
    std::size_t plen = std::strlen(prefix);
    std::size_t klen = std::strlen(key);
    if (klen == 0)
        return;
    std::size_t need = plen + klen + 2;
    if (need > static_cast<std::size_t>(KEY_TABLE_ROOM - *length_ref))
        return;
    unsigned char *p = table + *length_ref;
    std::memcpy(p, prefix, plen);
    std::memcpy(p + plen, key, klen);
    p[plen + klen] = KEY_TERMINATOR;
    p[plen + klen + 1] = static_cast<unsigned char>(action);
    *length_ref += static_cast<int>(need);
}

} // namespace

int attr_cookie_width(int attr, AttrSwitch way) {
    int slot;
    switch (attr) {
    case ATTR_UNDERLINE:
        slot = COOKIE_SLOT_UNDERLINE;
        break;
    case ATTR_BOLD:
        slot = COOKIE_SLOT_BOLD;
        break;
    case ATTR_BLINK:
        slot = COOKIE_SLOT_BLINK;
        break;
    case ATTR_STANDOUT:
        slot = COOKIE_SLOT_STANDOUT;
        break;
    default:
        return 0;
    }
    return cookie_width[slot * 2 + (way == AttrSwitch::on ? 1 : 0)];
}

int terminal_mode_fd() {
    if (isatty(2))
        return 2;
    if (!tty_mode_fd_tried) {
        tty_mode_fd_tried = 1;
        tty_mode_fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    }
    return tty_mode_fd >= 0 ? tty_mode_fd : 2;
}

// The window size first, then LINES/COLUMNS, then "li"/"co"; a variable that
// is set but not a positive number gives the default without the description.
void measure_screen() {
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    int have_size = ioctl(terminal_mode_fd(), TIOCGWINSZ, &ws) == 0;

    int rows;
    if (have_size && ws.ws_row != 0)
        rows = ws.ws_row;
    else if (const char *lines = std::getenv("LINES"); lines != nullptr)
        rows = parse_size(lines);
    else
        rows = termcap_number("li");
    term_rows = limit_size(rows, SCREEN_DEFAULT_ROWS, SCREEN_MIN_ROWS);

    int cols;
    if (have_size && ws.ws_col != 0)
        cols = ws.ws_col;
    else if (const char *columns = std::getenv("COLUMNS"); columns != nullptr)
        cols = parse_size(columns);
    else
        cols = termcap_number("co");
    term_cols = limit_size(cols, SCREEN_DEFAULT_COLS, 1);
}

void give_terminal_warnings() {
    if (options.dumb_terminal)
        return;
    for (int i = 0; i < held_warning_count; i++) {
        MsgArg arg;
        arg.text = held_warnings[i];
        event_emit(Event::terminal_warning,
                   EventArgs{.subject = &arg, .text = SCREEN_WARNING_FORMAT});
    }
}

// Reads the description and chooses every string, flag and fallback, in the
// order that decides which warnings appear.
void load_terminal_caps() {
    held_warning_count = 0;
    const char *name = std::getenv("TERM");
    if (name == nullptr)
        name = "unknown";
    termcap_load(name, termcap_entry);
    // A successful tgetent sets both from the description; ours come after.
    ospeed = speed_code;
    PC = 0;

    bool hardcopy = termcap_flag("hc") != 0;

    measure_screen();

    auto_margin = termcap_flag("am");
    newline_glitch = termcap_flag("xn");
    retained_above = termcap_flag("da");
    retained_below = termcap_flag("db");

    standout_glitch = termcap_number("sg");
    set_cookie_widths();
    if (standout_glitch > 0)
        options.highlight_mode = 0;

    cap_area_used = 0;
    if (const char *pad = termcap_string("pc"); pad != nullptr)
        PC = pad[0];

    str_keypad_on = or_empty(store_string(termcap_string("ks")));
    str_keypad_off = or_empty(store_string(termcap_string("ke")));
    str_init = or_empty(store_string(termcap_string("ti")));
    str_deinit = or_empty(store_string(termcap_string("te")));

    str_clear_eol = fetch_string("ce", hardcopy);
    if (is_empty(str_clear_eol)) {
        warn_cannot("clear to end of line");
        str_clear_eol = "";
    }

    str_clear_eos = fetch_string("cd", hardcopy);
    if (is_empty(str_clear_eos)) {
        if (retained_below)
            warn_cannot("clear to end of screen");
        str_clear_eos = "";
    }

    str_clear_screen = fetch_string("cl", hardcopy);
    if (is_empty(str_clear_screen)) {
        warn_cannot("clear screen");
        str_clear_screen = "\n\n";
    }

    str_cursor_motion = or_empty(fetch_string("cm", hardcopy));
    can_move_cursor = is_empty(str_cursor_motion) ? 0 : 1;

    // An attribute switched on must be switched off by the same family of
    // strings: when either half of a pair is missing, both halves fall back.
    const char *so = fetch_string("so", hardcopy);
    const char *se = fetch_string("se", hardcopy);
    if (so == nullptr || se == nullptr)
        so = se = nullptr;
    str_standout_on = or_empty(so);
    str_standout_off = or_empty(se);
    str_visual_bell = or_empty(fetch_string("vb", hardcopy));

    const char *us = fetch_string("us", hardcopy);
    const char *ue = fetch_string("ue", hardcopy);
    if (us == nullptr || ue == nullptr) {
        us = str_standout_on;
        ue = str_standout_off;
    }
    str_underline_on = us;
    str_underline_off = ue;

    const char *me = fetch_string("me", hardcopy);
    const char *md = fetch_string("md", hardcopy);
    const char *mb = fetch_string("mb", hardcopy);
    if (md == nullptr || me == nullptr) {
        str_bold_on = str_standout_on;
        str_bold_off = str_standout_off;
    } else {
        str_bold_on = md;
        str_bold_off = me;
    }
    if (mb == nullptr || me == nullptr) {
        str_blink_on = str_standout_on;
        str_blink_off = str_standout_off;
    } else {
        str_blink_on = mb;
        str_blink_off = me;
    }

    if (termcap_flag("bs")) {
        str_backspace = "\b";
    } else {
        const char *bc = store_string(termcap_string("bc"));
        str_backspace = is_empty(bc) ? "\b" : bc;
    }

    const char *ho = or_empty(fetch_string("ho", hardcopy));
    str_home = choose_motion(ho, motion_string(0, 0), "home cursor", SCREEN_HOME_FALLBACK);
    const char *ll = or_empty(fetch_string("ll", hardcopy));
    str_lower_left = choose_motion(ll, motion_string(0, term_rows - 1),
                                   "move cursor to lower left of screen", "\r");

    const char *al = or_empty(fetch_string("al", hardcopy));
    if (retained_above) {
        str_add_line = al;
    } else {
        const char *sr = or_empty(fetch_string("sr", hardcopy));
        if (is_empty(al)) {
            if (is_empty(sr))
                warn_cannot("scroll backwards");
            str_add_line = sr;
        } else if (is_empty(sr)) {
            str_add_line = al;
        } else {
            str_add_line = cheaper(al, sr);
        }
    }
    if (is_empty(str_add_line))
        options.back_scroll_limit = 0;

    prepare_signal_restore();
}

void apply_terminal_limits() {
    if (is_empty(str_add_line))
        options.back_scroll_limit = 0;
    if (standout_glitch > 0)
        options.highlight_mode = 0;
}

int string_cost(const char *s) {
    cost_counter = 0;
    tputs(s, term_rows, count_output_char);
    return cost_counter;
}

// Entering raw mode saves the user's modes afresh each time, so changes made
// from a shell command while the pager's mode was off are kept.
void set_raw_mode(RawMode mode) {
    int on = mode == RawMode::on ? 1 : 0;
    if (on == raw_mode_on)
        return;
    if (on) {
        raw_mode_ever_entered = 1;
        int fd = terminal_mode_fd();
        if (tcgetattr(fd, &saved_tty_modes) == 0) {
            saved_modes_valid = 1;
            saved_modes_fd = fd;
            speed_t speed = cfgetospeed(&saved_tty_modes);
            for (const SpeedCode &sc : SPEED_CODES) {
                if (sc.speed == speed) {
                    speed_code = sc.code;
                    ospeed = sc.code;
                    break;
                }
            }
            copy_control_keys(saved_tty_modes);

            struct termios work = saved_tty_modes;
            work.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL);
            work.c_oflag &=
                ~static_cast<tcflag_t>(OLCUC | OCRNL | ONOCR | ONLRET | OFILL | OFDEL | TABDLY);
            work.c_oflag |= OPOST | ONLCR | TAB3;
            work.c_cc[VMIN] = 1;
            work.c_cc[VTIME] = 0;
            restore_modes = 1;
            tcsetattr(fd, TCSADRAIN, &work);
        } else {
            saved_modes_valid = 0;
        }
    } else {
        if (saved_modes_valid)
            tcsetattr(saved_modes_fd, TCSADRAIN, &saved_tty_modes);
        restore_modes = 0;
    }
    raw_mode_on = on;
}

void capture_control_keys() {
    struct termios modes;
    if (tcgetattr(terminal_mode_fd(), &modes) == 0)
        copy_control_keys(modes);
}

// An erase or word-erase character of 0 is a disabled one and gets no
// entry: its NUL would end the key early and break the table.
void terminal_key_tables(const unsigned char **command_ref, int *command_length_ref,
                         const unsigned char **edit_ref, int *edit_length_ref) {
    *command_ref = command_keys;
    *edit_ref = edit_keys;
    if (key_tables_built) {
        *command_length_ref = command_keys_length;
        *edit_length_ref = edit_keys_length;
        return;
    }
    key_tables_built = true;
    if (!raw_mode_ever_entered)
        capture_control_keys();

    int clen = 0;
    int elen = 0;
    const char esc[] = {static_cast<char>(ESC), '\0'};
    if (const char *k = termcap_string("kr")) {
        add_key_entry(command_keys, &clen, "", k, CMD_RIGHT_SCROLL);
        add_key_entry(edit_keys, &elen, "", k, EDIT_RIGHT);
        add_key_entry(edit_keys, &elen, esc, k, EDIT_WORD_LEFT);
    }
    if (const char *k = termcap_string("kl")) {
        add_key_entry(command_keys, &clen, "", k, CMD_LEFT_SCROLL);
        add_key_entry(edit_keys, &elen, "", k, EDIT_LEFT);
        add_key_entry(edit_keys, &elen, esc, k, EDIT_WORD_RIGHT);
    }
    if (const char *k = termcap_string("ku")) {
        add_key_entry(command_keys, &clen, "", k, CMD_BACK_LINE);
        add_key_entry(edit_keys, &elen, "", k, EDIT_UP);
    }
    if (const char *k = termcap_string("kd")) {
        add_key_entry(command_keys, &clen, "", k, CMD_FORW_LINE);
        add_key_entry(edit_keys, &elen, "", k, EDIT_DOWN);
    }
    if (const char *k = termcap_string("kP"))
        add_key_entry(command_keys, &clen, "", k, CMD_BACK_SCREEN);
    if (const char *k = termcap_string("kN"))
        add_key_entry(command_keys, &clen, "", k, CMD_FORW_SCREEN);
    if (const char *k = termcap_string("kh")) {
        add_key_entry(command_keys, &clen, "", k, CMD_GOTO_LINE);
        add_key_entry(edit_keys, &elen, "", k, EDIT_HOME);
    }
    if (const char *k = termcap_string("@7")) {
        add_key_entry(command_keys, &clen, "", k, CMD_GOTO_END);
        add_key_entry(edit_keys, &elen, "", k, EDIT_END);
    }
    const char del[] = {static_cast<char>(DEL), '\0'};
    const char *kd = termcap_string("kD");
    if (is_empty(kd))
        kd = del;
    add_key_entry(edit_keys, &elen, "", kd, EDIT_DELETE);
    add_key_entry(edit_keys, &elen, esc, kd, EDIT_WORD_DELETE);
    if (erase_key != 0) {
        const char erase[] = {static_cast<char>(erase_key), '\0'};
        add_key_entry(edit_keys, &elen, esc, erase, EDIT_WORD_BACKSPACE);
    }
    if (word_erase_key != 0) {
        const char werase[] = {static_cast<char>(word_erase_key), '\0'};
        add_key_entry(edit_keys, &elen, "", werase, EDIT_WORD_BACKSPACE);
    }

    command_keys_length = clen;
    edit_keys_length = elen;
    *command_length_ref = clen;
    *edit_length_ref = elen;
}

void send_init_strings() {
    if (!options.no_init) {
        send(str_init, term_rows);
        send(str_keypad_on, term_rows);
        init_strings_sent = 1;
    }
    // Asked for by name, mouse reporting comes with -X too.
    if (options.mouse_wheel && !mouse_reporting) {
        send(MOUSE_REPORTING_ON, 1);
        mouse_reporting = 1;
    }
    follow_what_was_sent();
}

void send_deinit_strings() {
    restore_send_deinit = 0;
    if (mouse_reporting) {
        send(MOUSE_REPORTING_OFF, 1);
        mouse_reporting = 0;
    }
    if (!options.no_init && init_strings_sent) {
        send(str_keypad_off, term_rows);
        send(str_deinit, term_rows);
        init_strings_sent = 0;
    }
    follow_what_was_sent();
}

void follow_mouse_option() {
    // Only while the screen is in use: the strings go with the others.
    if (!raw_mode_on)
        return;
    if (options.mouse_wheel && !mouse_reporting) {
        send(MOUSE_REPORTING_ON, 1);
        mouse_reporting = 1;
    } else if (!options.mouse_wheel && mouse_reporting) {
        send(MOUSE_REPORTING_OFF, 1);
        mouse_reporting = 0;
    }
    follow_what_was_sent();
}

// Only async-signal-safe calls: write of the bytes prepared in main context,
// then tcsetattr of the saved modes.
void restore_terminal_from_signal() {
    int b = restore_buffer_in_use;
    int fd = output_started ? 1 : 2;
    if (restore_send_deinit) {
        if (output_started)
            write_all(fd, restore_bottom[b], static_cast<std::size_t>(restore_bottom_length[b]));
        write_all(fd, restore_deinit[b], static_cast<std::size_t>(restore_deinit_length[b]));
        restore_send_deinit = 0;
    }
    if (restore_modes) {
        tcsetattr(saved_modes_fd, TCSADRAIN, &saved_tty_modes);
        restore_modes = 0;
    }
}

void cursor_home() {
    send(str_home, 1);
}

void cursor_lower_left() {
    send(str_lower_left, 1);
}

void cursor_to_row(int row) {
    if (is_empty(str_cursor_motion))
        return;
    send(tgoto(str_cursor_motion, 0, row), 1);
}

void add_line_at_top() {
    send(str_add_line, term_rows);
}

void clear() {
    send(str_clear_screen, term_rows);
}

void clear_to_eol() {
    send(str_clear_eol, 1);
}

void clear_bottom_line() {
    cursor_lower_left();
    if (retained_below)
        send(str_clear_eos, 1);
    else
        clear_to_eol();
}

void standout_on() {
    send(str_standout_on, 1);
}
void standout_off() {
    send(str_standout_off, 1);
}
void underline_on() {
    send(str_underline_on, 1);
}
void underline_off() {
    send(str_underline_off, 1);
}
void bold_on() {
    send(str_bold_on, 1);
}
void bold_off() {
    send(str_bold_off, 1);
}
void blink_on() {
    send(str_blink_on, 1);
}
void blink_off() {
    send(str_blink_off, 1);
}

void ring_bell() {
    if (options.quiet == 2)
        visual_bell();
    else
        out_char(BEL);
}

void visual_bell() {
    if (!is_empty(str_visual_bell))
        send(str_visual_bell, term_rows);
}

void cursor_backspace() {
    send(str_backspace, 1);
}

namespace {

bool screen_left_as_it_is = false;

// Gives the terminal back at exit: the bottom line cleared (while paging),
// the de-initialisation strings, the output flushed, the modes
// restored. Registered before anything else, so it runs last.
void restore_terminal_at_exit() {
    if (output_started && output_is_terminal && !screen_left_as_it_is)
        clear_bottom_line();
    send_deinit_strings();
    out_flush();
    set_raw_mode(RawMode::off);
}

[[maybe_unused]] const bool exit_step_registered =
    (exit_register_step(restore_terminal_at_exit), true);

} // namespace

void leave_screen_at_exit() {
    screen_left_as_it_is = true;
}
