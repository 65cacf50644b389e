// The number reader of the number options and the option names of messages.
#include "options/option_number.h"

#include "base/util.h"
#include "charset/charset.h"
#include "terminal/output.h"

#include <climits>

namespace {

char option_name_buffer[20];

// Accumulates decimal digits while the magnitude still fits an int of that
// sign (INT_MIN has one more than INT_MAX); true when it fits. The position
// is moved past all the digits either way.
bool read_digits(char **text_ref, bool negative, unsigned *magnitude) {
    unsigned limit = negative ? 0u - static_cast<unsigned>(INT_MIN) : INT_MAX;
    unsigned value = 0;
    bool fits = true;
    char *t = *text_ref;
    while (*t >= '0' && *t <= '9') {
        unsigned digit = static_cast<unsigned>(*t - '0');
        if (fits && value > (limit - digit) / 10u)
            fits = false;
        if (fits)
            value = value * 10u + digit;
        t++;
    }
    *text_ref = t;
    *magnitude = fits ? value : limit;
    return fits;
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

void report_option_number_error(int letter, int error) {
    show_with_option_name(error == OPTNUM_TOO_LARGE ? "Number is too large after %s"
                                                    : "Number is required after %s",
                          letter);
}

int parse_option_number(char **text_ref, int letter, int *error_ref) {
    char *t = skip_blanks(*text_ref);
    bool negative = false;
    if (*t == '-') {
        negative = true;
        t++;
    }
    int error = OPTNUM_OK;
    int value = -1;
    if (*t < '0' || *t > '9') {
        error = OPTNUM_MISSING;
    } else {
        unsigned magnitude = 0;
        if (!read_digits(&t, negative, &magnitude))
            error = OPTNUM_TOO_LARGE;
        *text_ref = t;
        // The magnitude fits the sign: negating it as unsigned reaches INT_MIN.
        value = negative ? static_cast<int>(0u - magnitude) : static_cast<int>(magnitude);
    }
    if (error_ref != nullptr) {
        *error_ref = error;
        return value;
    }
    if (error != OPTNUM_OK) {
        report_option_number_error(letter, error);
        exit_program(1);
    }
    return value;
}
