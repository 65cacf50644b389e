// Character classes: the six named character sets, the definition language
// that fills the 256-entry class table, the binary format of VORNBINFMT with
// its safety check, the printable form of a byte, and the UTF-8 sequences
// with their widths from utf8proc's Unicode tables. Double-byte pairs and
// the grouping of UTF-8 bytes on a row are line formation's business.
#include "charset/charset.h"

#include "base/exit.h"
#include "base/types.h"
#include "base/util.h"
#include "terminal/output.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <strings.h>
#include <utf8proc.h>

const CharsetEntry charset_table[CHARSET_COUNT] = {
    {"ascii", "8bcccbcc18b95.b"},
    {"latin1", "8bcccbcc18b95.33b."},
    {"dos", "8bcccbcc12bc5b95.b."},
    {"koi8-r", "8bcccbcc18b95.b128."},
    {"next", "8bcccbcc18b95.bb125.bb"},
    {"hanzi", "8bcccbcc13b.4b95.33b."},
    // As hanzi below 0x80 (ESC is ordinary, so coloured text is no binary
    // file); every byte from 0x80 up is ordinary: line formation groups them
    // into UTF-8 sequences and shows those that form none in binary form.
    // As hanzi below 0x80; 0x81 to 0xFE lead the characters of GBK and
    // GB18030, whose forms line formation groups; 0x80 and 0xFF are none.
    {CHARSET_GBK_NAME, "8bcccbcc13b.4b95.bb126.b"},
    {CHARSET_GB18030_NAME, "8bcccbcc13b.4b95.bb126.b"},
    {CHARSET_UTF8_NAME, "8bcccbcc13b.4b95.b128."},
};

unsigned char char_class[256];
int binary_attr = ATTR_STANDOUT;
int charset_is_utf8 = 0;
int charset_gb = GB_NONE;
int terminal_utf8 = 0;
int charset_per_file = 0;
int charset_file_default = -1;

namespace {

// The entry of the named set in use; -1 for a definition from VORNCHARDEF.
int current_entry = -1;

} // namespace

namespace {

constexpr int CHARDEF_VALUES = 256;
constexpr int CONTROL_FLIP = 0x40;
constexpr int BINFMT_WIDTH_DIGITS = 3;
constexpr int UTF8_CONT_LOW = 0x80;
constexpr int UTF8_CONT_HIGH = 0xBF;
constexpr int UTF8_C1_LEAD = 0xC2;
constexpr int UTF8_C1_LAST_SECOND = 0x9F;

// The format binary bytes are shown with; either BINFMT_DEFAULT or a copy
// owned here (a VORNBINFMT that passed the check).
const char *binary_format = BINFMT_DEFAULT;
char *owned_format = nullptr;
// The conversion letter of binary_format, 0 when it has none.
char binary_conversion = 'X';

char printable_buffer[PRINTABLE_BUFFER_SIZE];

const char *nonempty_env(const char *name) {
    const char *v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

int class_of_letter(char letter) {
    switch (letter) {
    case '.':
        return CLASS_NORMAL;
    case 'c':
        return CLASS_CONTROL;
    case 'b':
        return CLASS_BINARY;
    default:
        return -1;
    }
}

int is_format_flag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

int is_integer_conversion(char c) {
    return c != '\0' && std::strchr("diouxXc", c) != nullptr;
}

// One conversion of a printf format: its letter (NUL when the format ends
// inside it) and the number of digits of its width.
struct Conversion {
    char letter;
    int width_digits;
};

// The first conversion of a format from s on, passing over literal text and
// "%%": fills *conv and returns where its letter stands; none when no
// conversion is left. Flags come before the width, as printf reads them.
const char *next_conversion(const char *s, Conversion *conv) {
    for (; *s != '\0'; s++) {
        if (*s != '%')
            continue;
        s++;
        if (*s == '%')
            continue;
        while (is_format_flag(*s))
            s++;
        int width_digits = 0;
        while (*s >= '0' && *s <= '9') {
            s++;
            width_digits++;
        }
        conv->letter = *s;
        conv->width_digits = width_digits;
        return s;
    }
    return nullptr;
}

// The conversion letter of a format that passed binary_format_is_safe.
char conversion_of(const char *format) {
    Conversion conv;
    return next_conversion(format, &conv) != nullptr ? conv.letter : 0;
}

void use_format(const char *format) {
    if (!binary_format_is_safe(format))
        format = BINFMT_DEFAULT;
    std::free(owned_format);
    owned_format = nullptr;
    if (format == BINFMT_DEFAULT) {
        binary_format = BINFMT_DEFAULT;
    } else {
        owned_format = xstrdup(format);
        binary_format = owned_format;
    }
    binary_conversion = conversion_of(binary_format);
}

} // namespace

int chardef_to_classes(const char *definition, unsigned char *classes) {
    int next_value = 0;
    int last_class = CLASS_NORMAL;
    const char *s = definition;
    while (*s != '\0') {
        int count = 0;
        while (*s >= '0' && *s <= '9') {
            // Anything above the table's size is already too long; stop
            // growing so that a long run of digits cannot overflow.
            if (count <= CHARDEF_VALUES)
                count = count * 10 + (*s - '0');
            s++;
        }
        if (*s == '\0')
            break; // a trailing count is ignored
        int cls = class_of_letter(*s);
        if (cls < 0)
            return CHARDEF_BAD_LETTER;
        s++;
        if (count == 0)
            count = 1;
        if (count > CHARDEF_VALUES - next_value)
            return CHARDEF_TOO_LONG;
        std::memset(classes + next_value, cls, static_cast<std::size_t>(count));
        next_value += count;
        last_class = cls;
    }
    std::memset(classes + next_value, last_class,
                static_cast<std::size_t>(CHARDEF_VALUES - next_value));
    return CHARDEF_OK;
}

void parse_chardef(const char *definition) {
    int result = chardef_to_classes(definition, char_class);
    if (result == CHARDEF_BAD_LETTER) {
        show_error("invalid chardef", nullptr);
        exit_program(1);
    }
    if (result == CHARDEF_TOO_LONG) {
        show_error("chardef longer than 256", nullptr);
        exit_program(1);
    }
}

// A format from the environment reaches snprintf only when this says it is
// harmless: literal text, "%%", and one integer conversion that reads one int.
int binary_format_is_safe(const char *format) {
    int conversions = 0;
    Conversion conv;
    // A conversion that fails the test returns before its letter is passed,
    // so a format that ends inside one is never read beyond its end.
    for (const char *s = next_conversion(format, &conv); s != nullptr;
         s = next_conversion(s + 1, &conv)) {
        // The result is cut to 15 characters; a width of thousands of
        // columns would only make the formatting slow.
        if (conv.width_digits > BINFMT_WIDTH_DIGITS || !is_integer_conversion(conv.letter))
            return 0;
        if (++conversions > 1)
            return 0;
    }
    return 1;
}

void set_binary_format(const char *text) {
    if (text == nullptr || *text == '\0')
        text = "*s<%X>";
    binary_attr = ATTR_STANDOUT;
    if (text[0] != '*') {
        use_format(text);
        return;
    }
    switch (text[1]) {
    case '\0':
        // The prefix without its letter: the default format in standout.
        use_format(BINFMT_DEFAULT);
        return;
    case 'd':
        binary_attr = ATTR_BOLD;
        break;
    case 'k':
        binary_attr = ATTR_BLINK;
        break;
    case 's':
        binary_attr = ATTR_STANDOUT;
        break;
    case 'u':
        binary_attr = ATTR_UNDERLINE;
        break;
    default:
        binary_attr = ATTR_NORMAL;
        break;
    }
    use_format(text + 2);
}

const char *binary_format_text() {
    return binary_format;
}

namespace {

// The locale of the environment is still to be put in force.
bool locale_pending = false;

// The locale name the C library takes the character type from: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty; none for all unset.
const char *ctype_locale_name() {
    static const char *const VARIABLES[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *variable : VARIABLES) {
        const char *value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return nullptr;
}

// True when the name's codeset, after its "." and before any "@", is UTF-8.
bool names_utf8_codeset(const char *name) {
    const char *dot = std::strchr(name, '.');
    if (dot == nullptr)
        return false;
    const char *codeset = dot + 1;
    const char *at = std::strchr(codeset, '@');
    std::size_t length =
        at != nullptr ? static_cast<std::size_t>(at - codeset) : std::strlen(codeset);
    return (length == 5 && strncasecmp(codeset, "UTF-8", 5) == 0) ||
           (length == 4 && strncasecmp(codeset, "UTF8", 4) == 0);
}

bool codeset_is_utf8() {
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

} // namespace

void init_terminal_encoding() {
    terminal_utf8 = 0;
    locale_pending = false;
    const char *name = ctype_locale_name();
    // The program starts in the C locale: nothing to read for it.
    if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
        return;
    if (names_utf8_codeset(name)) {
        terminal_utf8 = 1;
        locale_pending = true;
        return;
    }
    if (std::setlocale(LC_CTYPE, "") != nullptr)
        terminal_utf8 = codeset_is_utf8() ? 1 : 0;
}

void charset_locale_ready() {
    if (!locale_pending)
        return;
    locale_pending = false;
    std::setlocale(LC_CTYPE, "");
}

int charset_index(const char *name) {
    for (int i = 0; i < CHARSET_COUNT; i++) {
        if (std::strcmp(charset_table[i].name, name) == 0)
            return i;
    }
    return -1;
}

void charset_select(int index) {
    if (index < 0 || index >= CHARSET_COUNT)
        return;
    const char *name = charset_table[index].name;
    parse_chardef(charset_table[index].definition);
    charset_is_utf8 = std::strcmp(name, CHARSET_UTF8_NAME) == 0;
    if (std::strcmp(name, CHARSET_GBK_NAME) == 0)
        charset_gb = GB_GBK;
    else if (std::strcmp(name, CHARSET_GB18030_NAME) == 0)
        charset_gb = GB_GB18030;
    else
        charset_gb = GB_NONE;
    current_entry = index;
}

const char *charset_name() {
    return current_entry >= 0 ? charset_table[current_entry].name : nullptr;
}

int text_is_utf8() {
    return terminal_utf8 || charset_is_utf8;
}

int charset_multibyte() {
    return charset_is_utf8 || charset_gb != GB_NONE;
}

void init_charset() {
    charset_is_utf8 = 0;
    charset_gb = GB_NONE;
    charset_per_file = 0;
    charset_file_default = -1;
    current_entry = -1;
    set_binary_format(std::getenv("VORNBINFMT"));
    if (const char *name = nonempty_env("VORNCHARSET")) {
        int index = charset_index(name);
        if (index >= 0) {
            charset_select(index);
            return;
        }
        show_error("invalid charset name", nullptr);
        exit_program(1);
    }
    if (const char *definition = nonempty_env("VORNCHARDEF")) {
        parse_chardef(definition);
        return;
    }
    if (terminal_utf8) {
        // Nothing chosen on a UTF-8 terminal: each file is shown in the set
        // its first bytes are recognised as; until one is, GB18030.
        charset_per_file = 1;
        charset_select(charset_index(CHARSET_GB18030_NAME));
        return;
    }
    charset_select(charset_index(CHARSET_DEFAULT_NAME));
}

const char *printable_form(int c) {
    c &= 0xff;
    if (char_class[c] == CLASS_NORMAL) {
        printable_buffer[0] = static_cast<char>(c);
        printable_buffer[1] = '\0';
    } else if (c == ESC) {
        std::memcpy(printable_buffer, "ESC", 4);
    } else if (c < 0x80 && c != CONTROL_FLIP && char_class[c ^ CONTROL_FLIP] == CLASS_NORMAL) {
        // (An ordinary NUL cannot follow the caret: "@" would show as "^".)
        printable_buffer[0] = '^';
        printable_buffer[1] = static_cast<char>(c ^ CONTROL_FLIP);
        printable_buffer[2] = '\0';
    } else {
        return binary_form(c);
    }
    return printable_buffer;
}

const char *name_form(int c) {
    c &= 0xff;
    if (c < 0x20 || c == 0x7f) {
        printable_buffer[0] = '^';
        printable_buffer[1] = static_cast<char>(c ^ CONTROL_FLIP);
        printable_buffer[2] = '\0';
        return printable_buffer;
    }
    return printable_form(c);
}

const char *binary_form(int c) {
    c &= 0xff;
    int n;
    if (binary_conversion == 'd' || binary_conversion == 'i' || binary_conversion == 'c')
        n = std::snprintf(printable_buffer, sizeof printable_buffer, binary_format, c);
    else
        n = std::snprintf(printable_buffer, sizeof printable_buffer, binary_format,
                          static_cast<unsigned>(c));
    if (n < 0)
        printable_buffer[0] = '\0';
    return printable_buffer;
}

int utf8_sequence_bytes(int lead) {
    lead &= 0xff;
    if (lead < UTF8_C1_LEAD)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF5)
        return 4;
    return 0;
}

int utf8_continues(const unsigned char *seq, int len, int c) {
    if (len <= 0 || len >= utf8_sequence_bytes(seq[0]))
        return 0;
    int low = UTF8_CONT_LOW;
    int high = UTF8_CONT_HIGH;
    if (len == 1) {
        // The second byte rules out what the lead byte alone cannot.
        switch (seq[0]) {
        case UTF8_C1_LEAD:
            low = UTF8_C1_LAST_SECOND + 1; // C1 controls
            break;
        case 0xE0:
            low = 0xA0; // overlong
            break;
        case 0xED:
            high = 0x9F; // surrogates
            break;
        case 0xF0:
            low = 0x90; // overlong
            break;
        case 0xF4:
            high = 0x8F; // above U+10FFFF
            break;
        default:
            break;
        }
    }
    return c >= low && c <= high;
}

int utf8_decode(const unsigned char *bytes, int n, int *code) {
    int need = n > 0 ? utf8_sequence_bytes(bytes[0]) : 0;
    if (need == 0 || n < need)
        return 0;
    int value = bytes[0] & (0x7F >> need);
    for (int i = 1; i < need; i++) {
        if (!utf8_continues(bytes, i, bytes[i]))
            return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    if (code != nullptr)
        *code = value;
    return need;
}

namespace {

// The medial vowels and final consonants of Hangul syllables written as
// separate jamo (as in decomposed text): they join the leading consonant
// before them into one syllable of its width.
constexpr int JUNGSEONG_FIRST = 0x1160;
constexpr int JONGSEONG_LAST = 0x11FF;
constexpr int JAMO_EXTENDED_B_FIRST = 0xD7B0;
constexpr int JAMO_EXTENDED_B_LAST = 0xD7FF;

bool is_conjoining_jamo(int code) {
    return (code >= JUNGSEONG_FIRST && code <= JONGSEONG_LAST) ||
           (code >= JAMO_EXTENDED_B_FIRST && code <= JAMO_EXTENDED_B_LAST);
}

} // namespace

int utf8_width(int code) {
    if (is_conjoining_jamo(code))
        return 0;
    int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(code));
    return w < 0 ? 0 : (w > 2 ? 2 : w);
}

int utf8_fold(int code, unsigned char *out) {
    constexpr int FOLD_CODES = UTF8_FOLD_MAX / UTF8_MAX_BYTES;
    utf8proc_int32_t codes[FOLD_CODES];
    int last_class = 0;
    utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(code), codes,
                                                 FOLD_CODES, UTF8PROC_CASEFOLD, &last_class);
    if (n <= 0 || n > FOLD_CODES)
        return 0;
    int len = 0;
    for (utf8proc_ssize_t i = 0; i < n; i++) {
        utf8proc_ssize_t m =
            utf8proc_encode_char(codes[i], reinterpret_cast<utf8proc_uint8_t *>(out + len));
        if (m <= 0)
            return 0;
        len += static_cast<int>(m);
    }
    return len;
}

int utf8_is_upper(int code) {
    const utf8proc_property_t *p = utf8proc_get_property(static_cast<utf8proc_int32_t>(code));
    return p->category == UTF8PROC_CATEGORY_LU || p->category == UTF8PROC_CATEGORY_LT;
}

int text_columns(const char *text) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    int n = static_cast<int>(std::strlen(text));
    int columns = 0;
    for (int i = 0; i < n;) {
        int code = 0;
        int len = text_is_utf8() ? utf8_decode(s + i, n - i, &code) : 0;
        if (len == 0) {
            columns++;
            i++;
        } else {
            columns += utf8_width(code);
            i += len;
        }
    }
    return columns;
}
