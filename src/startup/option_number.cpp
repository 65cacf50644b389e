// The number reader of the number options and the option names of messages.
#include "startup/option_number.h"

#include "display/charset.h"
#include "startup/util.h"
#include "terminal/output.h"

namespace {

char option_name_buffer[20];

// Accumulates decimal digits into an int, wrapping as an unsigned value
// instead of overflowing, which would be undefined.
int read_digits(char **text_ref) {
    unsigned value = 0;
    char *t = *text_ref;
    while (*t >= '0' && *t <= '9') {
        value = value * 10u + static_cast<unsigned>(*t - '0');
        t++;
    }
    *text_ref = t;
    return static_cast<int>(value);
}

} // namespace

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

int parse_option_number(char **text_ref, int letter, int *error_ref) {
    char *t = skip_blanks(*text_ref);
    int negative = 0;
    if (*t == '-') {
        negative = 1;
        t++;
    }
    if (*t < '0' || *t > '9') {
        if (error_ref != nullptr) {
            *error_ref = 1;
            return -1;
        }
        show_with_option_name("Number is required after %s", letter);
        exit_program(1);
    }
    int value = read_digits(&t);
    *text_ref = t;
    if (error_ref != nullptr)
        *error_ref = 0;
    return negative ? static_cast<int>(0u - static_cast<unsigned>(value)) : value;
}
