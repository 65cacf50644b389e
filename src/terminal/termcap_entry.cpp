// Answers tgetflag, tgetnum and tgetstr for the screen module: from the
// termcap library when it knows the terminal, else from the built-in entry
// "dumb:hc:". After a failed tgetent the library keeps answering from the
// entry loaded before, so the choice is remembered here and never left to it.
#include "terminal/termcap_entry.h"
#include "base/control_chars.h"

#include <cstring>
#include <termcap.h>

namespace {

// 1 while the built-in entry answers instead of the library.
int builtin_in_use = 1;

// Room for one decoded string of the built-in entry.
constexpr int BUILTIN_STRING_ROOM = 256;
char builtin_string[BUILTIN_STRING_ROOM];

// The field of the built-in entry that begins with the two-letter id and is
// followed by kind (':' or '\0' for a flag, '#' for a number, '=' for a
// string); none when the entry has no such field or cancels it with '@'.
// The first field (the names) is never a capability.
const char *builtin_field(const char *id, char kind) {
    if (std::strlen(id) != 2)
        return nullptr;
    const char *p = std::strchr(TERMCAP_BUILTIN_ENTRY, ':');
    while (p != nullptr) {
        const char *field = p + 1;
        if (field[0] == id[0] && field[0] != '\0' && field[1] == id[1]) {
            char next = field[2];
            if (next == '@')
                return nullptr;
            if (next == kind || (kind == ':' && next == '\0'))
                return field + 2;
        }
        p = std::strchr(field, ':');
    }
    return nullptr;
}

// Decodes a termcap string value (\E, ^X, \n, \r, \t, \b, \f, \\, \^, \:,
// octal) up to the next ':' into builtin_string; none when it does not fit.
const char *decode_builtin_string(const char *s) {
    int n = 0;
    while (*s != '\0' && *s != ':') {
        int c = static_cast<unsigned char>(*s++);
        if (c == '^' && *s != '\0' && *s != ':') {
            c = ctrl(*s++);
        } else if (c == '\\' && *s != '\0') {
            int e = static_cast<unsigned char>(*s++);
            switch (e) {
            case 'E':
            case 'e':
                c = ESC;
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            default:
                if (e >= '0' && e <= '7') {
                    c = e - '0';
                    for (int k = 0; k < 2 && *s >= '0' && *s <= '7'; k++)
                        c = c * 8 + (*s++ - '0');
                    c &= 0xff;
                    if (c == 0)
                        c = 0x80; // a NUL inside a string is sent as 0200
                } else {
                    c = e;
                }
            }
        }
        if (n + 1 >= BUILTIN_STRING_ROOM)
            return nullptr;
        builtin_string[n++] = static_cast<char>(c);
    }
    builtin_string[n] = '\0';
    return builtin_string;
}

} // namespace

int termcap_load(const char *name, char *entry_buffer) {
    builtin_in_use = tgetent(entry_buffer, name) <= 0 ? 1 : 0;
    return builtin_in_use ? 0 : 1;
}

int termcap_flag(const char *id) {
    if (builtin_in_use)
        return builtin_field(id, ':') != nullptr ? 1 : 0;
    return tgetflag(id) > 0 ? 1 : 0;
}

int termcap_number(const char *id) {
    if (builtin_in_use) {
        const char *v = builtin_field(id, '#');
        if (v == nullptr)
            return -1;
        int n = 0;
        for (v++; *v >= '0' && *v <= '9'; v++) {
            if (n > 99999)
                return -1;
            n = n * 10 + (*v - '0');
        }
        return n;
    }
    int n = tgetnum(id);
    return n < 0 ? -1 : n;
}

const char *termcap_string(const char *id) {
    if (builtin_in_use) {
        const char *v = builtin_field(id, '=');
        return v == nullptr ? nullptr : decode_builtin_string(v + 1);
    }
    // Without an area the library hands back its own copy, which lets the
    // caller check the room before copying anything.
    const char *s = tgetstr(id, nullptr);
    if (s == nullptr || s == reinterpret_cast<const char *>(-1))
        return nullptr;
    return s;
}
