// The parser of option strings and the run-time change and display of
// options. The table and the values are options/option_values; the work of
// options with routines lives in app/option_actions.cpp, which registers them.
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

namespace {

char option_name_buffer[20];

const OptionSpec *option_awaiting = nullptr;
RehighlightHook rehighlight_hook = nullptr;

int kind_of(const OptionSpec *o) {
    return o->kind & OPTK_MASK;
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
        if (OptionRoutine routine = option_routine(o))
            routine(OPT_AT_START, text);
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
            int value = parse_option_number(&t, &error);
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
        if (OptionRoutine routine = option_routine(o))
            routine(OPT_AT_START, value_text);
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
                int v = parse_option_number(&t, &error);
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
    if (OptionRoutine routine = option_routine(o))
        routine(changed ? OPT_CHANGED : OPT_SHOW, text);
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

const char *option_name(int c) {
    option_name_buffer[0] = '-';
    copy_bounded(option_name_buffer + 1, printable_form(c), sizeof option_name_buffer - 1);
    return option_name_buffer;
}

void show_with_option_name(const char *format, int c) {
    MsgArg arg;
    arg.text = option_name(c);
    show_error(format, &arg);
}

void report_option_number_error(int letter, int error) {
    show_with_option_name(error == OPTNUM_TOO_LARGE ? "Number is too large after %s"
                                                    : "Number is required after %s",
                          letter);
}
