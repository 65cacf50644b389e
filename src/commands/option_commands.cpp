// The parser of option strings and the run-time change and display of
// options. The table and the values are options/option_values; the work of
// options with routines lives in app/option_actions.cpp, which registers them.
#include "commands/option_commands.h"

#include "base/events.h"
#include "base/exit.h"
#include "base/util.h"
#include "charset/charset.h"
#include "display/scroll.h"
#include "options/long_options.h"
#include "terminal/output.h"
#include "terminal/pushback.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char option_name_buffer[20];

const OptionSpec *option_awaiting = nullptr;
// The long name that left option_awaiting waiting ("--tabs"), for its
// messages; empty when its letter did.
char awaiting_long_name[64];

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

#define ZVORN_STRINGIFY2(x) #x
#define ZVORN_STRINGIFY(x) ZVORN_STRINGIFY2(x)
constexpr char VERSION_TEXT[] = ZVORN_STRINGIFY(ZVORN_VERSION);

// The version asked for by its long name: "zvorn  version 290" and a
// newline on standard output, where a reader of "zvorn --version | head"
// looks for it, and the end of the program.
[[noreturn]] void print_version() {
    char line[40];
    int length = std::snprintf(line, sizeof line, "zvorn  version %s\n", VERSION_TEXT);
    exit_program(write_all(1, line, static_cast<std::size_t>(length)) == 0 ? 0 : 1);
}

// True for the bytes that end the name of a long option.
bool ends_long_name(int c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '$' || c == '=';
}

// True for the bytes that end a word of an option string.
bool ends_word(int c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '$';
}

// "--" and the name as typed, its bytes in their printable forms, cut to the
// buffer, for messages.
char long_word_buffer[80];
const char *long_word(const char *name, std::size_t length) {
    long_word_buffer[0] = '-';
    long_word_buffer[1] = '-';
    std::size_t used = 2;
    for (std::size_t i = 0; i < length; i++) {
        const char *form = name_form(static_cast<unsigned char>(name[i]));
        std::size_t n = std::strlen(form);
        if (used + n >= sizeof long_word_buffer - 4) {
            std::memcpy(long_word_buffer + used, "...", 3);
            used += 3;
            break;
        }
        std::memcpy(long_word_buffer + used, form, n);
        used += n;
    }
    long_word_buffer[used] = '\0';
    return long_word_buffer;
}

void show_with_word(const char *format, const char *word) {
    MsgArg arg;
    arg.text = word;
    show_error(format, &arg);
}

// Reads the number of option o from text, which must hold nothing after it
// but the end of its word; stores it and runs the option's routine. 1 after
// a message naming word when the text is no number.
int take_long_number(const OptionSpec *o, char **text_ref, const char *word) {
    char *t = *text_ref;
    int error = OPTNUM_OK;
    int value = parse_option_number(&t, &error);
    if (error == OPTNUM_OK && !ends_word(static_cast<unsigned char>(*t)))
        error = OPTNUM_MISSING;
    if (error != OPTNUM_OK) {
        show_with_word(error == OPTNUM_TOO_LARGE ? "Number is too large after %s"
                                                 : "Number is required after %s",
                       word);
        return 1;
    }
    *o->value = value;
    if (OptionRoutine routine = option_routine(o))
        routine(OPT_AT_START, nullptr);
    *text_ref = t;
    return 0;
}

// The long option whose name begins at name (after the two minus signs):
// its row is found, and it does what its letter does, with a value after "="
// or, for an option that takes one, after blanks or in the next text. On
// success *rest is where parsing goes on and the result is 0; after a fault
// the result is 1, its message shown.
int parse_long_option(char *name, char **rest) {
    std::size_t length = 0;
    while (!ends_long_name(static_cast<unsigned char>(name[length])))
        length++;
    const LongOption *row = nullptr;
    LongLookup found = find_long_option(name, length, &row);
    if (found != LongLookup::found) {
        show_with_word(found == LongLookup::ambiguous
                           ? "Option %s is ambiguous (\"vorn -\\?\" for help)"
                           : "There is no %s flag (\"vorn -\\?\" for help)",
                       long_word(name, length));
        return 1;
    }
    // The word is shown with the whole name, also when a prefix was typed.
    char word[64] = "--";
    copy_bounded(word + 2, row->name, sizeof word - 2);
    const OptionSpec *o = lookup_option(static_cast<unsigned char>(row->letter));
    char *t = name + length;
    int kind = o != nullptr ? kind_of(o) : 0;
    if (o == nullptr || (kind != OPTK_INTEGER && kind != OPTK_TEXT)) {
        if (*t == '=') {
            show_with_word("No value is allowed after %s", word);
            return 1;
        }
        *rest = t;
        if (row->letter == 'V')
            print_version();
        char letter[] = {'-', row->letter, '\0'};
        return parse_option_string(letter);
    }
    int has_equals = *t == '=';
    if (has_equals)
        t++;
    else
        t = skip_blanks(t);
    if (*t == '\0' && !has_equals) {
        // The value is the next text: the next argument, or for a name that
        // ends VORN the first argument.
        option_awaiting = o;
        copy_bounded(awaiting_long_name, word, sizeof awaiting_long_name);
        *rest = t;
        return 0;
    }
    if (kind == OPTK_INTEGER) {
        int fault = take_long_number(o, &t, word);
        *rest = t;
        return fault;
    }
    if (*t == '\0' || *t == '$') {
        show_with_word("String is required after %s", word);
        return 1;
    }
    char *value = t;
    t = std::strchr(t, '$');
    if (t != nullptr)
        *t++ = '\0';
    else
        t = value + std::strlen(value);
    if (OptionRoutine routine = option_routine(o))
        routine(OPT_AT_START, value);
    *rest = t;
    return 0;
}

} // namespace

bool option_awaiting_value() {
    return option_awaiting != nullptr;
}

int report_option_awaiting_value() {
    if (option_awaiting == nullptr)
        return 0;
    int number = kind_of(option_awaiting) == OPTK_INTEGER;
    const char *format = number ? "Number is required after %s" : "String is required after %s";
    if (awaiting_long_name[0] != '\0')
        show_with_word(format, awaiting_long_name);
    else
        show_with_option_name(format, static_cast<unsigned char>(option_awaiting->letter));
    return number;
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
        // Only a long name leaves a number option waiting: the whole text
        // is its number.
        char word[sizeof awaiting_long_name];
        copy_bounded(word, awaiting_long_name, sizeof word);
        awaiting_long_name[0] = '\0';
        if (kind_of(o) == OPTK_INTEGER) {
            char *t = text;
            return take_long_number(o, &t, word);
        }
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
        // A word of "--" and two or more further characters is a long
        // option; "--" and one letter is that letter's opposite form.
        if (c == '-' && *t == '-' && !ends_long_name(static_cast<unsigned char>(t[1])) &&
            !ends_long_name(static_cast<unsigned char>(t[2])) &&
            (t - 1 == text || ends_word(static_cast<unsigned char>(t[-2])))) {
            char *rest = nullptr;
            if (parse_long_option(t + 1, &rest) != 0)
                return 1;
            if (option_awaiting != nullptr)
                return 0;
            plus_mark = 0;
            t = rest;
            continue;
        }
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
            if (!command_fits(std::strlen(command),
                              every_file ? CommandRoom::now : CommandRoom::first_commands))
                return 1;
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
    int rehighlight = changed && (o->kind & OPTF_REHIGHLIGHT);
    if (rehighlight)
        event_emit(Event::option_changing, EventArgs{.number = o->letter});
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
        event_emit(Event::option_changed, EventArgs{.number = o->letter});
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

void show_version() {
    MsgArg arg;
    arg.text = VERSION_TEXT;
    show_error("zvorn  version %s", &arg);
}
