// The option table, the parser of option strings and the run-time change and
// display of options. Other modules read the opt_<letter> variables; the work
// of options with routines lives in option_actions.cpp and the modules it calls.
#include "commands/option_commands.h"

#include "app/option_actions.h"
#include "base/util.h"
#include "charset/charset.h"
#include "display/scroll.h"
#include "terminal/output.h"
#include "terminal/pushback.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

int opt_a, opt_b, opt_B, opt_c, opt_d, opt_e, opt_f, opt_g, opt_h, opt_H;
int opt_i, opt_j, opt_m, opt_n, opt_q, opt_r, opt_R, opt_s, opt_S, opt_u, opt_w;
int opt_x, opt_X, opt_y, opt_z;

namespace {

constexpr int SW = OPTK_SWITCH;
constexpr int TRI = OPTK_TRISTATE;
constexpr int NUM = OPTK_INTEGER;
constexpr int STR = OPTK_TEXT;
constexpr int ACT = OPTK_ACTION;
constexpr int R = OPTF_REDRAW;
constexpr int F = OPTF_FIXED;
constexpr int H = OPTF_REHIGHLIGHT;
constexpr int U = OPTF_UNQUERYABLE;
constexpr int C = OPTF_RECUT;

// clang-format off
const OptionSpec option_table[] = {
    {'a', SW, 0, &opt_a, nullptr, {"Search includes displayed screen", "Search skips displayed screen", nullptr}},
    {'b', NUM, 10, &opt_b, option_routine_b, {"Buffers: ", "%d buffers", nullptr}},
    {'B', SW, 1, &opt_B, nullptr, {"Don't automatically allocate buffers", "Automatically allocate buffers when needed", nullptr}},
    {'c', TRI, 0, &opt_c, nullptr, {"Repaint by scrolling from bottom of screen", "Repaint by clearing each line", "Repaint by painting from top of screen"}},
    {'d', SW | F, 0, &opt_d, nullptr, {"Assume intelligent terminal", "Assume dumb terminal", nullptr}},
    {'e', TRI, 0, &opt_e, nullptr, {"Don't quit at end-of-file", "Quit at end-of-file", "Quit immediately at end-of-file"}},
    {'f', SW, 0, &opt_f, nullptr, {"Open only regular files", "Open even non-regular files", nullptr}},
    {'g', TRI | H, 2, &opt_g, nullptr, {"Don't highlight search matches", "Highlight matches for previous search only", "Highlight all matches for previous search pattern"}},
    {'h', NUM, -1, &opt_h, nullptr, {"Backwards scroll limit: ", "Backwards scroll limit is %d lines", nullptr}},
    {'H', SW | F, 0, &opt_H, nullptr, {"Allow help command", "Don't allow help command", nullptr}},
    {'i', TRI | H, 0, &opt_i, nullptr, {"Case is significant in searches", "Ignore case in searches", "Ignore case in searches and in patterns"}},
    {'j', NUM, 1, &opt_j, nullptr, {"Target line: ", "Position target at screen line %d", nullptr}},
    {'k', STR | F | U, 0, nullptr, option_routine_k, {nullptr, nullptr, nullptr}},
    {'l', STR | F | U, 0, nullptr, option_routine_l, {nullptr, nullptr, nullptr}},
    {'m', TRI, 0, &opt_m, nullptr, {"Short prompt", "Medium prompt", "Long prompt"}},
    {'n', TRI | R | C, 1, &opt_n, nullptr, {"Don't use line numbers", "Use line numbers", "Constantly display line numbers"}},
    {'o', STR, 0, nullptr, option_routine_o, {"log file: ", nullptr, nullptr}},
    {'O', STR, 0, nullptr, option_routine_O, {"Log file: ", nullptr, nullptr}},
    {'p', STR | F | U, 0, nullptr, option_routine_p, {nullptr, nullptr, nullptr}},
    {'P', STR, 0, nullptr, option_routine_P, {"prompt: ", nullptr, nullptr}},
    {'q', TRI, 0, &opt_q, nullptr, {"Ring the bell for errors AND at eof/bof", "Ring the bell for errors but not at eof/bof", "Never ring the bell"}},
    {'r', SW | R | C, 1, &opt_r, nullptr, {"Display control characters directly", "Display control characters as ^X", nullptr}},
    {'R', SW | R | C, 0, &opt_R, nullptr, {"Treat colour sequences as other text", "Pass colour sequences to the terminal", nullptr}},
    {'s', SW | R, 0, &opt_s, nullptr, {"Display all blank lines", "Squeeze multiple blank lines", nullptr}},
    {'S', SW | R | C, 0, &opt_S, nullptr, {"Fold long lines", "Chop long lines", nullptr}},
    {'t', STR | U, 0, nullptr, option_routine_t, {"tag: ", nullptr, nullptr}},
    {'T', STR, 0, nullptr, option_routine_T, {"tags file: ", nullptr, nullptr}},
    {'u', TRI | R | C, 0, &opt_u, nullptr, {"Display underlined text in underline mode", "Backspaces cause overstrike", "Print backspace as ^H"}},
    {'V', ACT, 0, nullptr, option_routine_V, {nullptr, nullptr, nullptr}},
    {'w', SW | R, 1, &opt_w, nullptr, {"Display nothing for lines after end-of-file", "Display ~ for lines after end-of-file", nullptr}},
    {'x', NUM | R | C, 8, &opt_x, nullptr, {"Tab stops: ", "Tab stops every %d spaces", nullptr}},
    {'X', SW | F, 0, &opt_X, nullptr, {"Send init/deinit strings to terminal", "Don't use init/deinit strings", nullptr}},
    {'y', NUM, -1, &opt_y, nullptr, {"Forward scroll limit: ", "Forward scroll limit is %d lines", nullptr}},
    {'z', NUM, -1, &opt_z, nullptr, {"Scroll window size: ", "Scroll window size is %d lines", nullptr}},
    {'?', ACT, 0, nullptr, option_routine_help, {nullptr, nullptr, nullptr}},
    {'\0', 0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
};
// clang-format on

const OptionSpec *option_awaiting = nullptr;
RehighlightHook rehighlight_hook = nullptr;

int kind_of(const OptionSpec *o) {
    return o->kind & OPTK_MASK;
}

// The upper-case form of a letter by the locale, for 7-bit letters only.
int upper_of(int c) {
    if (c >= 0 && c < 0x80)
        return std::toupper(c);
    return c;
}

// The value of a three-state option given without the plus mark: the table
// letter toggles between 0 and 1 around a default of 1, the upper-case
// letter between 0 and 2 around a default of 2.
int tristate_opposite(int default_value, int upper) {
    if (upper)
        return default_value == 2 ? 0 : 2;
    return default_value == 1 ? 0 : 1;
}

} // namespace

void set_option_defaults() {
    for (const OptionSpec *o = option_table; o->letter != '\0'; o++) {
        if (o->value != nullptr)
            *o->value = o->default_value;
    }
}

const OptionSpec *lookup_option(int c) {
    for (const OptionSpec *o = option_table; o->letter != '\0'; o++) {
        if (o->letter == c)
            return o;
        if (kind_of(o) == OPTK_TRISTATE && upper_of(static_cast<unsigned char>(o->letter)) == c)
            return o;
    }
    return nullptr;
}

void set_option_value(int c, int value) {
    const OptionSpec *o = lookup_option(c);
    if (o != nullptr && o->value != nullptr)
        *o->value = value;
}

bool option_awaiting_value() {
    return option_awaiting != nullptr;
}

void report_option_awaiting_value() {
    if (option_awaiting != nullptr)
        show_with_option_name("String is required after %s",
                              static_cast<unsigned char>(option_awaiting->letter));
}

void parse_option_text(char *text) {
    if (parse_option_string(text) != 0)
        exit_program(1);
}

int parse_option_string(char *text) {
    if (text == nullptr)
        return 0;
    if (option_awaiting != nullptr) {
        const OptionSpec *o = option_awaiting;
        option_awaiting = nullptr;
        if (o->routine != nullptr)
            o->routine(OPT_AT_START, text);
        return 0;
    }
    int plus_mark = 0;
    char *t = text;
    while (*t != '\0') {
        int c = static_cast<unsigned char>(*t++);
        if (c == ' ' || c == '\t' || c == '$')
            continue;
        if (c == '-') {
            if (*t == '+') {
                plus_mark = 1;
                t++;
            } else {
                plus_mark = 0;
            }
            if (*t == '\0')
                return 0;
            continue;
        }
        if (c == '+') {
            note_initial_command();
            int every_file = *t == '+';
            char *command = every_file ? t + 1 : t;
            if (*command == '\0') {
                show_with_option_name("String is required after %s", '+');
                return 1;
            }
            // The command runs up to the "$" that ends it, or the end of the text.
            char *dollar = std::strchr(command, '$');
            if (dollar != nullptr)
                *dollar = '\0';
            // The command is read through the pushback buffer; one that cannot
            // fit there is refused here rather than overflowing it later. The
            // every-file command is pushed on top of the first commands still
            // unread when the first file is opened, so together they must fit.
            std::size_t length = std::strlen(command);
            if (length > static_cast<std::size_t>(PUSHBACK_SIZE) ||
                !(every_file ? pushback_room_for(static_cast<unsigned>(length))
                             : first_command_fits(static_cast<unsigned>(length)))) {
                show_error("Command is too long", nullptr);
                return 1;
            }
            if (every_file) {
                set_every_file_command(command);
            } else {
                unget_text(command);
            }
            if (dollar == nullptr)
                return 0;
            t = dollar + 1;
            continue;
        }
        const OptionSpec *o;
        int upper = 0;
        if (c >= '0' && c <= '9') {
            o = lookup_option('z');
            t--; // the digit starts the number
        } else {
            o = lookup_option(c);
            if (o == nullptr) {
                show_with_option_name("There is no %s flag (\"vorn -\\?\" for help)", c);
                return 1;
            }
            upper = c != static_cast<unsigned char>(o->letter);
        }
        char *value_text = nullptr;
        switch (kind_of(o)) {
        case OPTK_SWITCH:
            *o->value = plus_mark ? o->default_value : (o->default_value == 0 ? 1 : 0);
            break;
        case OPTK_TRISTATE:
            *o->value = plus_mark ? o->default_value : tristate_opposite(o->default_value, upper);
            break;
        case OPTK_INTEGER: {
            int error = OPTNUM_OK;
            int value = parse_option_number(&t, static_cast<unsigned char>(o->letter), &error);
            if (error != OPTNUM_OK) {
                report_option_number_error(static_cast<unsigned char>(o->letter), error);
                return 1;
            }
            *o->value = value;
            break;
        }
        case OPTK_TEXT:
            if (*t == '\0') {
                option_awaiting = o;
                return 0;
            }
            value_text = t;
            t = std::strchr(t, '$');
            if (t != nullptr) {
                *t++ = '\0';
            } else {
                t = value_text + std::strlen(value_text);
            }
            break;
        default:
            break;
        }
        if (o->routine != nullptr)
            o->routine(OPT_AT_START, value_text);
    }
    return 0;
}

void change_option(int c, char *text, int request) {
    const OptionSpec *o = lookup_option(c);
    if (o == nullptr) {
        show_with_option_name("There is no %s flag", c);
        return;
    }
    if (request == OPT_REQ_FLIP && (o->kind & OPTF_FIXED)) {
        show_with_option_name("Cannot change the %s flag", c);
        return;
    }
    if (request == OPT_REQ_SHOW && (o->kind & OPTF_UNQUERYABLE)) {
        show_with_option_name("Cannot query the %s flag", c);
        return;
    }
    int kind = kind_of(o);
    int changed = 1;
    if (request == OPT_REQ_SHOW ||
        (request == OPT_REQ_FLIP && (kind == OPTK_INTEGER || kind == OPTK_TEXT) && text[0] == '\0'))
        changed = 0;
    int rehighlight = changed && (o->kind & OPTF_REHIGHLIGHT) && rehighlight_hook != nullptr;
    if (rehighlight)
        rehighlight_hook(o->letter, OptionChange::before);
    if (changed) {
        int upper = c != static_cast<unsigned char>(o->letter);
        switch (kind) {
        case OPTK_SWITCH:
            if (request == OPT_REQ_FLIP)
                *o->value = *o->value == 0 ? 1 : 0;
            else if (request == OPT_REQ_DEFAULT)
                *o->value = o->default_value;
            else
                *o->value = o->default_value == 0 ? 1 : 0;
            break;
        case OPTK_TRISTATE:
            if (request == OPT_REQ_FLIP) {
                if (upper)
                    *o->value = *o->value == 2 ? 0 : 2;
                else
                    *o->value = *o->value == 1 ? 0 : 1;
            } else if (request == OPT_REQ_DEFAULT) {
                *o->value = o->default_value;
            } else {
                *o->value = tristate_opposite(o->default_value, upper);
            }
            break;
        case OPTK_INTEGER:
            if (request == OPT_REQ_FLIP) {
                int error = 0;
                char *t = text;
                int v = parse_option_number(&t, static_cast<unsigned char>(o->letter), &error);
                if (!error)
                    *o->value = v;
            } else if (request == OPT_REQ_DEFAULT) {
                *o->value = o->default_value;
            } else {
                show_error("Can't use \"--\" for a numeric flag", nullptr);
                return;
            }
            break;
        case OPTK_TEXT:
            if (request != OPT_REQ_FLIP) {
                show_error("Can't use \"-+\" or \"--\" for a string flag", nullptr);
                return;
            }
            break;
        default:
            break;
        }
    }
    if (o->routine != nullptr)
        o->routine(changed ? OPT_CHANGED : OPT_SHOW, text);
    if (rehighlight)
        rehighlight_hook(o->letter, OptionChange::after);
    if (kind == OPTK_SWITCH || kind == OPTK_TRISTATE) {
        show_error(o->texts[*o->value], nullptr);
    } else if (kind == OPTK_INTEGER) {
        MsgArg arg;
        arg.number = *o->value;
        show_error(o->texts[1], &arg);
    }
    if (changed && (o->kind & OPTF_REDRAW))
        screen_dirty = 1;
    if (changed && (o->kind & OPTF_RECUT))
        rows_cut_anew();
}

void set_rehighlight_hook(RehighlightHook hook) {
    rehighlight_hook = hook;
}

bool option_needs_no_value(int c) {
    const OptionSpec *o = lookup_option(c);
    if (o == nullptr)
        return true;
    int kind = kind_of(o);
    if (kind == OPTK_SWITCH || kind == OPTK_TRISTATE || kind == OPTK_ACTION)
        return true;
    return (o->kind & OPTF_FIXED) != 0;
}

const char *option_value_prompt(int c) {
    const OptionSpec *o = lookup_option(c);
    if (o == nullptr)
        return nullptr;
    int kind = kind_of(o);
    if (kind == OPTK_INTEGER || kind == OPTK_TEXT)
        return o->texts[0];
    return nullptr;
}
