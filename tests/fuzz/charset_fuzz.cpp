// fuzz-links: zvorn_core
// Feeds arbitrary character-set definitions (VORNCHARDEF), binary formats
// (VORNBINFMT) and character-set names (VORNCHARSET) to the definition
// parser, the binary format and the start-up choice of the set.
//
// Input: the definition, a NUL, the binary format, a NUL, the set name.
//
// Properties (std::abort() when one fails):
// - a definition gives exactly the classes, or the error, that reading it
//   item by item gives (a count and a class letter per item, a trailing
//   count ignored, the last class extending to 255);
// - a format passes the check exactly when it holds only literal text,
//   doubled percent signs and at most one integer conversion (flags from
//   "-+ #0", a width of at most three digits, one of d i o u x X c); the
//   prefix "*" and a letter chooses the attribute, and a format that fails
//   is replaced by "<%X>" (the sanitizers catch a conversion that reads a
//   bogus argument);
// - every byte's printable form is the byte itself when ordinary, "ESC" for
//   ESC, "^" and the byte XOR 0x40 when that is ordinary (below 0x80, and
//   not NUL, which cannot stand in a text), else
//   the binary format's output cut to 15 characters; the shown form of a
//   name's byte is "^X" for every control byte;
// - the start-up with VORNCHARSET set to a name of the table uses that
//   set's definition (and no other variable); with it unset or empty,
//   VORNCHARDEF when set and valid, else the "hanzi" set.
#include "base/types.h"
#include "charset/charset.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int ESC = 0x1B;

// The definition read item by item: the expected classes and result.
int model_classes(const std::string &definition, unsigned char *classes) {
    int next = 0;
    int last = CLASS_NORMAL;
    std::size_t i = 0;
    while (i < definition.size()) {
        long long count = 0;
        while (i < definition.size() && definition[i] >= '0' && definition[i] <= '9') {
            if (count <= 256)
                count = count * 10 + (definition[i] - '0');
            i++;
        }
        if (i == definition.size())
            break;
        char letter = definition[i++];
        int cls = letter == '.'   ? CLASS_NORMAL
                  : letter == 'c' ? CLASS_CONTROL
                  : letter == 'b' ? CLASS_BINARY
                                  : -1;
        if (cls < 0)
            return CHARDEF_BAD_LETTER;
        if (count == 0)
            count = 1;
        if (next + count > 256)
            return CHARDEF_TOO_LONG;
        for (int k = 0; k < count; k++)
            classes[next++] = static_cast<unsigned char>(cls);
        last = cls;
    }
    while (next < 256)
        classes[next++] = static_cast<unsigned char>(last);
    return CHARDEF_OK;
}

void check_definition(const std::string &definition) {
    unsigned char classes[256];
    unsigned char expected[256];
    int result = chardef_to_classes(definition.c_str(), classes);
    int want = model_classes(definition, expected);
    if (result != want)
        std::abort();
    if (result != CHARDEF_OK)
        return;
    if (std::memcmp(classes, expected, sizeof classes) != 0)
        std::abort();
    std::memcpy(char_class, classes, sizeof classes);
}

// The format check written out from its description.
bool model_safe(const std::string &format) {
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); i++) {
        if (format[i] != '%')
            continue;
        i++;
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr)
            i++;
        int digits = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            i++;
            digits++;
        }
        if (i == format.size() || digits > 3 || std::strchr("diouxXc", format[i]) == nullptr)
            return false;
        if (++conversions > 1)
            return false;
    }
    return true;
}

int model_attr(const std::string &given) {
    if (given.empty() || given[0] != '*' || given.size() < 2)
        return ATTR_STANDOUT;
    switch (given[1]) {
    case 'd':
        return ATTR_BOLD;
    case 'k':
        return ATTR_BLINK;
    case 's':
        return ATTR_STANDOUT;
    case 'u':
        return ATTR_UNDERLINE;
    default:
        return ATTR_NORMAL;
    }
}

// The printable form of every byte, and the shown form of a name's byte,
// against their rules for the classes and the format in use.
void check_forms() {
    const char *format = binary_format_text();
    char conversion = 0;
    for (const char *f = format; *f != '\0'; f++) {
        if (*f != '%')
            continue;
        if (*++f == '%')
            continue;
        while (*f != '\0' && std::strchr("-+ #0123456789", *f) != nullptr)
            f++;
        conversion = *f;
        break;
    }
    for (int c = 0; c < 256; c++) {
        std::string want;
        if (char_class[c] == CLASS_NORMAL) {
            want = std::string(1, static_cast<char>(c));
        } else if (c == ESC) {
            want = "ESC";
        } else if (c < 0x80 && c != 0x40 && char_class[c ^ 0x40] == CLASS_NORMAL) {
            want = std::string("^") + static_cast<char>(c ^ 0x40);
        } else {
            char buffer[PRINTABLE_BUFFER_SIZE];
            int n = conversion == 'd' || conversion == 'i' || conversion == 'c'
                        ? std::snprintf(buffer, sizeof buffer, format, c)
                        : std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(c));
            want = n < 0 ? "" : std::string(buffer, std::strlen(buffer));
        }
        const char *form = printable_form(c);
        std::size_t length = std::strlen(form);
        // A byte that is ordinary may be NUL itself; "%c" may give a NUL.
        std::string got =
            char_class[c] == CLASS_NORMAL ? std::string(1, form[0]) : std::string(form, length);
        if (length >= static_cast<std::size_t>(PRINTABLE_BUFFER_SIZE) || got != want)
            std::abort();
        const char *shown = name_form(c);
        if (c < 0x20 || c == 0x7F) {
            if (shown[0] != '^' || shown[1] != static_cast<char>(c ^ 0x40) || shown[2] != '\0')
                std::abort();
        } else if (std::string(shown) != got) {
            std::abort();
        }
    }
}

void check_format(const std::string &binfmt) {
    set_binary_format(binfmt.c_str());
    const char *format = binary_format_text();
    if (!binary_format_is_safe(format))
        std::abort();
    // What the prefix leaves is used when it passes, else the default.
    std::string given = binfmt.empty() ? "*s<%X>" : binfmt;
    std::string rest = given[0] != '*' ? given : given.size() < 2 ? "" : given.substr(2);
    if (static_cast<bool>(binary_format_is_safe(rest.c_str())) != model_safe(rest))
        std::abort();
    if (given != "*" && model_safe(rest) && rest != format)
        std::abort();
    if ((given == "*" || !model_safe(rest)) && std::strcmp(format, BINFMT_DEFAULT) != 0)
        std::abort();
    if (binary_attr != model_attr(given))
        std::abort();
    check_forms();
}

// The start-up choice of the set from the three variables.
void check_start_up(const std::string &definition, const std::string &binfmt,
                    const std::string &name) {
    const char *chosen = nullptr;
    for (const CharsetEntry &entry : charset_table)
        if (!name.empty() && name == entry.name)
            chosen = entry.definition;
    unsigned char expected[256];
    if (chosen != nullptr) {
        model_classes(chosen, expected);
    } else if (!name.empty()) {
        return; // "invalid charset name" ends the program
    } else if (!definition.empty()) {
        if (model_classes(definition, expected) != CHARDEF_OK)
            return; // a bad definition ends the program
    } else {
        for (const CharsetEntry &entry : charset_table)
            if (std::strcmp(entry.name, CHARSET_DEFAULT_NAME) == 0)
                model_classes(entry.definition, expected);
    }
    setenv("VORNCHARSET", name.c_str(), 1);
    setenv("VORNCHARDEF", definition.c_str(), 1);
    setenv("VORNBINFMT", binfmt.c_str(), 1);
    std::memset(char_class, 0xEE, sizeof char_class);
    init_charset();
    if (std::memcmp(char_class, expected, sizeof expected) != 0)
        std::abort();
    if (charset_is_utf8 != (name == CHARSET_UTF8_NAME ? 1 : 0))
        std::abort();
    check_format(binfmt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string all(reinterpret_cast<const char *>(data), size);
    std::size_t nul = all.find('\0');
    std::string definition = all.substr(0, nul);
    std::string rest = nul == std::string::npos ? "" : all.substr(nul + 1);
    std::size_t second = rest.find('\0');
    std::string binfmt = rest.substr(0, second);
    std::string name = second == std::string::npos ? "" : rest.substr(second + 1);
    name = name.substr(0, name.find('\0'));
    std::memset(char_class, CLASS_NORMAL, sizeof char_class);
    check_definition(definition);
    check_format(binfmt);
    check_start_up(definition, binfmt, name);
    return 0;
}
