// The number reader of the number options.
#include "options/option_number.h"

#include "base/util.h"

#include <climits>

namespace {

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

int parse_option_number(char **text_ref, int *error_ref) {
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
    *error_ref = error;
    return value;
}
