// The prompt language: the built-in and current templates, the routine of
// option -P, and the expander behind the prompt, the status text and the
// editor command. The values come from the file list, the screen position
// table, the input cache and the line-number cache; showing them is the
// command loop's work.
#include "prompt/prompt.h"

#include "base/types.h"
#include "base/util.h"
#include "charset/charset.h"
#include "charset/gb_text.h"
#include "display/line_form.h"
#include "display/positions.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/open.h"
#include "options/option_values.h"
#include "search/line_numbers.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *const PROMPT_DEFAULT_SHORT = "?n?f%f .?m(file %i of %m) ..?e(END) ?x- Next\\: %x..%t";
const char *const PROMPT_DEFAULT_MEDIUM =
    "?n?f%f .?m(file %i of %m) ..?e(END) ?x- Next\\: %x.:?pB%pB\\%:byte %bB?s/%s...%t";
const char *const PROMPT_DEFAULT_LONG = "?f%f .?n?m(file %i of %m) ..?ltline %lt?L/%L. :byte "
                                        "%bB?s/%s. .?e(END) ?x- Next\\: %x.:?pB%pB\\%..%t";
const char *const PROMPT_DEFAULT_STATUS =
    "?f%f .?m(file %i of %m) .?ltline %lt?L/%L. .byte %bB?s/%s. ?e(END) :?pB%pB\\% ..?c%c.%t";

char *prompt_templates[PROMPT_TEMPLATE_COUNT] = {nullptr, nullptr, nullptr};
char *status_template = nullptr;

const char *editor_program = "vi";
const char *edit_template = "%E ?lm+%lm. %f";

namespace {

constexpr int NUMBER_TEXT_SIZE = 32;
constexpr int EDITOR_BUFFER_START = 256;

char prompt_buffer[PROMPT_BUFFER_SIZE];

// The growing buffer of the editor command, which is never cut.
char *editor_buffer = nullptr;
std::size_t editor_room = 0;

// Where one expansion goes: the fixed prompt buffer, whose names stop short
// of PROMPT_NAME_LIMIT, or the editor buffer, which grows and quotes the
// file name for the shell.
struct PromptOut {
    char *buf;
    std::size_t len;
    std::size_t room; // bytes of text that fit, the NUL not counted
    bool grows;
    bool quote_file_name;
};

void put_char(PromptOut *out, char c) {
    if (out->len >= out->room) {
        if (!out->grows)
            return;
        std::size_t bigger = (out->room + 1) * 2;
        char *fresh = static_cast<char *>(xcalloc(static_cast<int>(bigger), 1));
        std::memcpy(fresh, out->buf, out->len);
        std::free(out->buf);
        out->buf = fresh;
        out->room = bigger - 1;
    }
    out->buf[out->len++] = c;
}

void put_text(PromptOut *out, const char *s) {
    while (*s != '\0')
        put_char(out, *s++);
}

// A name is cut where it would reach PROMPT_NAME_LIMIT of the prompt buffer.
// In the prompt each byte goes in its shown form (no control byte reaches
// the terminal, and the width is that of what is shown); a command for the
// shell takes the name as it is.
void put_name(PromptOut *out, const char *s) {
    if (out->grows) {
        put_text(out, s);
        return;
    }
    while (*s != '\0') {
        int used = 1;
        const char *form = shown_text_unit(reinterpret_cast<const unsigned char *>(s), &used);
        if (out->len + std::strlen(form) > static_cast<std::size_t>(PROMPT_NAME_LIMIT))
            break;
        put_text(out, form);
        s += used;
    }
}

void put_number(PromptOut *out, long long n) {
    char text[NUMBER_TEXT_SIZE];
    std::snprintf(text, sizeof text, "%lld", n);
    put_text(out, text);
}

// Appends n when it is known, else "?".
void put_known_number(PromptOut *out, bool known, long long n) {
    if (known)
        put_number(out, n);
    else
        put_char(out, '?');
}

// The row a position letter names; the letter is consumed only when it is
// one of t, m, b, B and j (the top row otherwise).
int take_position_letter(const char **t_ref) {
    switch (**t_ref) {
    case 't':
        ++*t_ref;
        return SLOT_FIRST_ROW;
    case 'm':
        ++*t_ref;
        return SLOT_MID_ROW;
    case 'b':
        ++*t_ref;
        return SLOT_LAST_ROW;
    case 'B':
        ++*t_ref;
        return SLOT_AFTER_LAST_ROW;
    case 'j':
        ++*t_ref;
        return target_row(options.target_line);
    default:
        return SLOT_FIRST_ROW;
    }
}

bool takes_position_letter(char letter) {
    return letter == 'b' || letter == 'l' || letter == 'p';
}

const char *current_name() {
    return file_entry_name(current_file);
}

const char *next_name() {
    if (current_file == nullptr)
        return nullptr;
    return file_entry_name(file_list_next(current_file));
}

// The columns of each chopped line that lie left of the screen; 0 while
// lines are folded.
int sideways_shift() {
    return options.chop_long_lines ? horizontal_shift() : 0;
}

// Appends the substitution of letter (row: its position letter's row).
void substitute(PromptOut *out, char letter, int row) {
    switch (letter) {
    case 'h':
        put_number(out, sideways_shift());
        break;
    case 'b': {
        FilePos pos = row_position_or_length(row);
        put_known_number(out, pos != NO_POS, pos);
        break;
    }
    case 'B':
    case 's': {
        FilePos len = cache_length();
        put_known_number(out, len != NO_POS, len);
        break;
    }
    case 'c':
        put_text(out, charset_name() != nullptr ? charset_name() : "?");
        break;
    case 'E':
        if (editor_program == nullptr)
            put_char(out, '?');
        else
            put_name(out, editor_program);
        break;
    case 'f': {
        const char *name = current_name();
        if (name == nullptr) {
            put_char(out, '?');
        } else if (out->quote_file_name) {
            char *quoted = shell_quote_name(name, QuoteFor::shell_word);
            put_text(out, quoted);
            std::free(quoted);
        } else {
            put_name(out, name);
        }
        break;
    }
    case 'i':
        put_known_number(out, current_file != nullptr,
                         current_file != nullptr ? file_entry_index(current_file) : 0);
        break;
    case 'l': {
        int n = row_line_number(row);
        put_known_number(out, n != 0, n);
        break;
    }
    case 'L': {
        FilePos len = cache_length();
        int n = (len == NO_POS || len == 0) ? 0 : line_number_at(len) - 1;
        put_known_number(out, n > 0, n);
        break;
    }
    case 'm':
        put_number(out, file_list_count());
        break;
    case 'p': {
        FilePos pos = row_position_or_length(row);
        FilePos len = cache_length();
        bool known = pos != NO_POS && len > 0;
        put_known_number(out, known, known ? percent_of(pos, len) : 0);
        break;
    }
    case 't':
        while (out->len > 0 && out->buf[out->len - 1] == ' ')
            out->len--;
        break;
    case 'x': {
        const char *name = next_name();
        if (name == nullptr)
            put_char(out, '?');
        else
            put_name(out, name);
        break;
    }
    default:
        break;
    }
}

// Whether the condition of letter holds (row: its position letter's row).
bool condition_holds(const PromptOut *out, char letter, int row) {
    switch (letter) {
    case 'a':
        return out->len > 0;
    case 'b':
        return row_position_or_length(row) != NO_POS;
    case 'B':
    case 's':
        return cache_length() != NO_POS;
    case 'c':
        return charset_per_file != 0;
    case 'h':
        return sideways_shift() > 0;
    case 'e':
        return end_reached_count != 0;
    case 'f': {
        const char *name = current_name();
        return name != nullptr && std::strcmp(name, "-") != 0;
    }
    case 'l':
        return options.line_numbers != 0;
    case 'L':
        return options.line_numbers != 0 && cache_length() != NO_POS;
    case 'm':
        return file_list_count() >= 2;
    case 'n':
        return file_just_opened != 0;
    case 'p':
        return row_position_or_length(row) != NO_POS && cache_length() > 0;
    case 'x':
        return next_name() != nullptr;
    default:
        return false;
    }
}

// Skips to the ":" or the "." that ends the current level and returns the
// text after it; nested "?" go one level deeper, "\" hides the next
// character, and the end of the template ends everything.
const char *skip_branch(const char *t) {
    int level = 0;
    for (;;) {
        char c = *t;
        if (c == '\0')
            return t;
        t++;
        switch (c) {
        case '\\':
            if (*t != '\0')
                t++;
            break;
        case '?':
            level++;
            break;
        case ':':
            if (level == 0)
                return t;
            break;
        case '.':
            if (level == 0)
                return t;
            level--;
            break;
        default:
            break;
        }
    }
}

// Walks the template once, appending to out.
void expand_into(PromptOut *out, const char *t) {
    while (*t != '\0') {
        char c = *t++;
        switch (c) {
        case '\\':
            if (*t == '\0')
                return;
            put_char(out, *t++);
            break;
        case '.':
            break;
        case ':':
            t = skip_branch(t);
            break;
        case '%': {
            if (*t == '\0')
                return;
            char letter = *t++;
            int row = takes_position_letter(letter) ? take_position_letter(&t) : SLOT_FIRST_ROW;
            substitute(out, letter, row);
            break;
        }
        case '?': {
            if (*t == '\0')
                return;
            char letter = *t++;
            int row = takes_position_letter(letter) ? take_position_letter(&t) : SLOT_FIRST_ROW;
            if (!condition_holds(out, letter, row))
                t = skip_branch(t);
            break;
        }
        default:
            put_char(out, c);
            break;
        }
    }
}

// The start of the last width characters of text (length len), moved past
// a double-byte pair that the cut would split.
const char *keep_end(const char *text, std::size_t len, int width) {
    std::size_t start = len - static_cast<std::size_t>(width);
    std::size_t i = 0;
    while (i < start) {
        if (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < len)
            i += 2;
        else
            i++;
    }
    return text + i;
}

// In the "utf-8" set: the start of the last characters of text (length len)
// that take at most width columns, a UTF-8 character counted whole with the
// marks of no width on it.
const char *keep_end_columns(const char *text, std::size_t len, int width) {
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    int n = static_cast<int>(len);
    int remaining = text_columns(text);
    int i = 0;
    for (;;) {
        int code = 0;
        int step = i < n ? utf8_decode(t + i, n - i, &code) : 0;
        int w = step == 0 ? 1 : utf8_width(code);
        if (i >= n || (remaining <= width && w != 0))
            break;
        remaining -= w;
        i += step == 0 ? 1 : step;
    }
    return text + i;
}

void replace_template(char **slot, const char *text) {
    char *fresh = xstrdup(text);
    std::free(*slot);
    *slot = fresh;
}

int template_index() {
    if (options.prompt_length < 0 || options.prompt_length >= PROMPT_TEMPLATE_COUNT)
        return PROMPT_SHORT;
    return options.prompt_length;
}

} // namespace

void set_default_prompts() {
    replace_template(&prompt_templates[PROMPT_SHORT], PROMPT_DEFAULT_SHORT);
    replace_template(&prompt_templates[PROMPT_MEDIUM], PROMPT_DEFAULT_MEDIUM);
    replace_template(&prompt_templates[PROMPT_LONG], PROMPT_DEFAULT_LONG);
    replace_template(&status_template, PROMPT_DEFAULT_STATUS);
}

void set_prompt_template(const char *text) {
    if (text == nullptr)
        return;
    switch (text[0]) {
    case '=':
        replace_template(&status_template, text + 1);
        break;
    case 'M':
        replace_template(&prompt_templates[PROMPT_LONG], text + 1);
        break;
    case 'm':
        replace_template(&prompt_templates[PROMPT_MEDIUM], text + 1);
        break;
    default:
        replace_template(&prompt_templates[PROMPT_SHORT], text);
        break;
    }
}

const char *current_prompt_template() {
    return prompt_templates[template_index()];
}

const char *expand_prompt(const char *templ, int width) {
    PromptOut out = {prompt_buffer, 0, PROMPT_BUFFER_SIZE - 1, false, false};
    if (templ != nullptr)
        expand_into(&out, templ);
    prompt_buffer[out.len] = '\0';
    file_just_opened = 0;
    if (templ == nullptr || *templ == '\0')
        return prompt_buffer; // empty
    if (out.len == 0)
        return nullptr;
    if (text_is_utf8()) {
        if (width > 0 && text_columns(prompt_buffer) >= width)
            return keep_end_columns(prompt_buffer, out.len, width);
        return prompt_buffer;
    }
    if (width > 0 && out.len >= static_cast<std::size_t>(width))
        return keep_end(prompt_buffer, out.len, width);
    return prompt_buffer;
}

const char *command_prompt() {
    int width = term_cols - attr_cookie_width(ATTR_STANDOUT, AttrSwitch::on) -
                attr_cookie_width(ATTR_STANDOUT, AttrSwitch::off) - 2;
    const char *p = expand_prompt(prompt_templates[template_index()], width);
    if (p == nullptr || *p == '\0')
        return nullptr;
    return p;
}

const char *status_text() {
    const char *s = expand_prompt(status_template, 0);
    return s != nullptr ? s : "";
}

const char *editor_command_text() {
    if (editor_buffer == nullptr) {
        editor_buffer = static_cast<char *>(xcalloc(EDITOR_BUFFER_START, 1));
        editor_room = EDITOR_BUFFER_START - 1;
    }
    PromptOut out = {editor_buffer, 0, editor_room, true, true};
    if (edit_template != nullptr)
        expand_into(&out, edit_template);
    editor_buffer = out.buf;
    editor_room = out.room;
    editor_buffer[out.len] = '\0';
    file_just_opened = 0;
    return editor_buffer;
}

char *shell_quote_name(const char *name, QuoteFor where) {
    bool double_quoted = where == QuoteFor::double_quoted;
    // Worst case per byte: '\'' (4) doubled by the escapes, plus the quotes.
    std::size_t room = std::strlen(name) * 8 + 3;
    char *q = static_cast<char *>(xcalloc(static_cast<int>(room), 1));
    std::size_t n = 0;
    auto put = [&](char c) {
        if (double_quoted && (c == '$' || c == '`' || c == '"' || c == '\\'))
            q[n++] = '\\';
        q[n++] = c;
    };
    put('\'');
    for (const char *s = name; *s != '\0'; s++) {
        if (*s == '\'') {
            put('\'');
            put('\\');
            put('\'');
            put('\'');
        } else {
            put(*s);
        }
    }
    put('\'');
    q[n] = '\0';
    return q;
}
