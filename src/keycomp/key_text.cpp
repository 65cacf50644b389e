// vornkey's text reader: section lines, comments, keys and extra strings with
// their escapes, the action name tables, and the byte-by-byte filling of the
// two sections. It reports errors through KeyCompiler::messages and never
// ends the program itself: a full section is returned as KEYTEXT_FULL.
#include "keycomp/key_text.h"

#include "base/command_rows.h"
#include "base/control_chars.h"
#include "base/key_codes.h"

#include <array>
#include <cstring>

namespace {

// The names of the two sections are those of the pager's command and
// line-editing rows, every name of a row with its code, read when vornkey is
// compiled.
template <std::size_t N> constexpr int name_count(const CommandNames (&rows)[N]) {
    int n = 0;
    for (const CommandNames &row : rows)
        for (const char *name : row.names)
            n += name != nullptr;
    return n;
}

template <int COUNT, std::size_t N>
constexpr std::array<KeyName, COUNT + 1> name_table(const CommandNames (&rows)[N]) {
    std::array<KeyName, COUNT + 1> t{};
    std::size_t at = 0;
    for (const CommandNames &row : rows)
        for (const char *name : row.names)
            if (name != nullptr)
                t[at++] = KeyName{name, row.code};
    t[at] = KeyName{nullptr, 0};
    return t;
}

constexpr auto command_name_table = name_table<name_count(COMMAND_NAMES)>(COMMAND_NAMES);
constexpr auto edit_name_table = name_table<name_count(EDIT_NAMES)>(EDIT_NAMES);
static_assert(name_count(COMMAND_NAMES) == 51);
static_assert(name_count(EDIT_NAMES) == 19);

} // namespace

const KeyName *const KEYTEXT_COMMAND_NAMES = command_name_table.data();
const KeyName *const KEYTEXT_EDIT_NAMES = edit_name_table.data();

// word-right gets the code that the line editor treats as moving left, and
// word-left the one it treats as moving right (see key_codes.h).
static_assert(SECTION_CAPACITY < KEY_LENGTH_LIMIT, "a full section must stay encodable");

namespace {

// Prefixes that make a line, from its first column, a section line.
constexpr const char *SECTION_LINE_EDIT = "#line-edi";
constexpr const char *SECTION_LINE_COMMAND = "#comman";
constexpr const char *SECTION_LINE_STOP = "#sto";

// The octal escape wraps to a byte.
constexpr unsigned BYTE_MASK = 0xFF;
constexpr int OCTAL_DIGITS_MAX = 3;
constexpr unsigned OCTAL_BASE = 8;

// Reports one error of the current line and counts it.
void report(KeyCompiler &kc, const char *text) {
    kc.error_count++;
    if (kc.messages != nullptr)
        std::fprintf(kc.messages, "line %d: %s\n", kc.line_number, text);
}

// Stores one byte in the current section; false (after the report) when
// the section is already full.
bool store(KeyCompiler &kc, unsigned byte) {
    KeySection &section = kc.sections[kc.current];
    if (section.fill >= SECTION_CAPACITY) {
        report(kc, KEYTEXT_ERR_FULL);
        return false;
    }
    section.bytes[section.fill++] = static_cast<unsigned char>(byte);
    return true;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

const char *skip_blanks(const char *p, const char *end) {
    while (p < end && is_blank(*p))
        p++;
    return p;
}

bool begins_with(const char *text, std::size_t length, const char *prefix) {
    std::size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

// Decodes the character at p (which is before end) with its escape and
// advances p past it. A "^" or "\" with nothing after it stands for itself.
unsigned decode_char(const char *&p, const char *end) {
    unsigned char c = static_cast<unsigned char>(*p++);
    if (c == '^') {
        if (p == end)
            return c;
        return ctrl(*p++);
    }
    if (c != '\\' || p == end)
        return c;
    if (is_octal(*p)) {
        unsigned value = 0;
        for (int digits = 0; digits < OCTAL_DIGITS_MAX && p < end && is_octal(*p); digits++)
            value = value * OCTAL_BASE + static_cast<unsigned>(*p++ - '0');
        return value & BYTE_MASK;
    }
    c = static_cast<unsigned char>(*p++);
    switch (c) {
    case 'b':
    case 'r':
        return CR;
    case 'e':
        return ESC;
    case 'n':
        return LF;
    case 't':
        return TAB;
    default:
        return c;
    }
}

// The code of the action name [name, name + length) in a name table, or -1.
int lookup_name(const KeyName *names, const char *name, std::size_t length) {
    for (const KeyName *entry = names; entry->name != nullptr; entry++) {
        if (std::strlen(entry->name) == length && std::memcmp(entry->name, name, length) == 0)
            return entry->code;
    }
    return -1;
}

} // namespace

void keytext_init(KeyCompiler &kc, FILE *messages) {
    kc.sections[KEYTEXT_COMMAND].names = KEYTEXT_COMMAND_NAMES;
    kc.sections[KEYTEXT_COMMAND].fill = 0;
    kc.sections[KEYTEXT_EDIT].names = KEYTEXT_EDIT_NAMES;
    kc.sections[KEYTEXT_EDIT].fill = 0;
    kc.current = KEYTEXT_COMMAND;
    kc.line_number = 0;
    kc.error_count = 0;
    kc.messages = messages;
}

int keytext_treat_line(KeyCompiler &kc, const char *line, std::size_t length) {
    length = strnlen(line, length);
    if (begins_with(line, length, SECTION_LINE_EDIT)) {
        kc.current = KEYTEXT_EDIT;
        return KEYTEXT_OK;
    }
    if (begins_with(line, length, SECTION_LINE_COMMAND)) {
        kc.current = KEYTEXT_COMMAND;
        return KEYTEXT_OK;
    }
    if (begins_with(line, length, SECTION_LINE_STOP)) {
        if (!store(kc, KEY_TERMINATOR) || !store(kc, KEY_STOP_MARK))
            return KEYTEXT_FULL;
        return KEYTEXT_OK;
    }

    const char *end = line + length;
    const char *p = skip_blanks(line, end);
    if (p == end || *p == '\n' || *p == '#')
        return KEYTEXT_OK;
    // Here *p is neither "#" nor a newline, so a "#" found below has a
    // character before it within the line.
    const char *cut = p;
    while (cut < end && *cut != '\n' && !(*cut == '#' && cut[-1] != '\\'))
        cut++;
    end = cut;

    int key_bytes = 0;
    bool nul_reported = false;
    auto check_nul = [&](unsigned byte) {
        if (byte == 0 && !nul_reported) {
            report(kc, KEYTEXT_ERR_NUL);
            nul_reported = true;
        }
        return byte;
    };
    do {
        unsigned byte = check_nul(decode_char(p, end));
        if (key_bytes < KEYTEXT_MAX_KEY_BYTES) {
            if (!store(kc, byte))
                return KEYTEXT_FULL;
            key_bytes++;
        } else {
            report(kc, KEYTEXT_ERR_TOO_LONG);
        }
    } while (p < end && !is_blank(*p));
    if (!store(kc, KEY_TERMINATOR))
        return KEYTEXT_FULL;

    p = skip_blanks(p, end);
    if (p == end) {
        report(kc, KEYTEXT_ERR_NO_ACTION);
        return KEYTEXT_OK;
    }
    const char *name = p;
    while (p < end && !is_blank(*p))
        p++;
    int code = lookup_name(kc.sections[kc.current].names, name, static_cast<std::size_t>(p - name));
    if (code < 0) {
        report(kc, KEYTEXT_ERR_UNKNOWN);
        code = CMD_UNBOUND;
    }

    p = skip_blanks(p, end);
    if (p == end)
        return store(kc, static_cast<unsigned>(code)) ? KEYTEXT_OK : KEYTEXT_FULL;
    if (!store(kc, static_cast<unsigned>(code) | ACTION_EXTRA))
        return KEYTEXT_FULL;
    while (p < end) {
        if (!store(kc, check_nul(decode_char(p, end))))
            return KEYTEXT_FULL;
    }
    return store(kc, KEY_TERMINATOR) ? KEYTEXT_OK : KEYTEXT_FULL;
}

int keytext_read_buffer(KeyCompiler &kc, const char *data, std::size_t size) {
    constexpr std::size_t part_max = KEYTEXT_LINE_BUFFER - 1;
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t length = 0;
        while (length < part_max && pos + length < size) {
            if (data[pos + length++] == '\n')
                break;
        }
        kc.line_number++;
        if (keytext_treat_line(kc, data + pos, length) == KEYTEXT_FULL)
            return KEYTEXT_FULL;
        pos += length;
    }
    return KEYTEXT_OK;
}

int keytext_read_stream(KeyCompiler &kc, FILE *in) {
    char line[KEYTEXT_LINE_BUFFER];
    for (;;) {
        std::size_t length = 0;
        int c = 0;
        while (length < sizeof line - 1 && (c = std::getc(in)) != EOF) {
            line[length++] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        if (length == 0)
            return KEYTEXT_OK;
        kc.line_number++;
        if (keytext_treat_line(kc, line, length) == KEYTEXT_FULL)
            return KEYTEXT_FULL;
        if (c == EOF)
            return KEYTEXT_OK;
    }
}
