// The command line: insertion at a cursor, the editing actions with minimal
// redraws on the bottom row, completion through the file-name module, and
// the histories. Decoding keys into actions is the key tables' work.
#include "commands/cmdline.h"

#include "base/key_codes.h"
#include "base/types.h"
#include "base/util.h"
#include "charset/charset.h"
#include "commands/key_tables.h"
#include "input/shell_words.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <cstdlib>
#include <cstring>

#define EMPTY_HISTORY(name)                                                                        \
    { {&name.head, &name.head, nullptr}, &name.head, nullptr }
HistoryList search_history = EMPTY_HISTORY(search_history);
HistoryList examine_history = EMPTY_HISTORY(examine_history);
HistoryList shell_history = EMPTY_HISTORY(shell_history);
#undef EMPTY_HISTORY

namespace {

char text[CMDLINE_SIZE];
int length = 0;
int cursor = 0;
int cmdline_column = 0;
int literal_next = 0;
HistoryList *history = nullptr;

// Completion state: the result of complete_file_name with its blanks made
// NUL (a word list), the candidate in the line, and the word as typed.
int completion_active = 0;
char *completion_result = nullptr;
char *word_begin = nullptr;
char *word_end = nullptr;
char *candidate = nullptr;
int word_start = 0;
char typed_word[CMDLINE_SIZE];

// The prompt shown before the text, for redrawing the row.
char prompt_text[CMDLINE_SIZE];
int prompt_columns = 0;

HistoryEntry *head_of(HistoryList *list) {
    return &list->head;
}

constexpr int CONTROL_BIT = 0x40;

// The form a character takes on the command line: its printable form, except
// that a control byte which the character set lets through as ordinary (ESC
// in the hanzi set, so that files can carry escape sequences) is never sent
// to the terminal as it is: a typed ESC would start an escape sequence there
// and the line would no longer match its columns.
const char *line_form(int c) {
    static char control_form[3];
    c &= 0xff;
    if (text_is_utf8() && c >= 0x80)
        return binary_form(c); // no part of a valid sequence
    const char *form = printable_form(c);
    if ((c >= 0x20 && c != DEL) || form[0] != static_cast<char>(c) || form[1] != '\0')
        return form;
    if (c == ESC)
        return "ESC";
    control_form[0] = '^';
    control_form[1] = static_cast<char>(c ^ CONTROL_BIT);
    control_form[2] = '\0';
    return control_form;
}

int width_of(int c) {
    return static_cast<int>(std::strlen(line_form(c)));
}

// 1 when the byte at i begins a double-byte character of the sets other
// than "utf-8": a printable byte with the high bit set, with a byte after it.
bool begins_pair(int i) {
    int c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 || i + 1 >= length)
        return false;
    const char *form = printable_form(c);
    return form[0] == static_cast<char>(c) && form[1] == '\0';
}

// In the "utf-8" set a character of the line is a valid UTF-8 sequence with
// the marks of no width that follow it, and moves, erases and is measured
// as one; a byte of no sequence is a character of its own, shown in binary
// form. In the other sets a double-byte character is one, as line formation
// keeps it, and every other byte is a character.
int unit_length(int i) {
    if (i >= length)
        return 1;
    if (!text_is_utf8())
        return begins_pair(i) ? 2 : 1;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    int code = 0;
    int n = utf8_decode(t + i, length - i, &code);
    if (n == 0 && t[i] >= 0x80)
        return 1; // no part of a valid sequence
    int end = i + (n == 0 ? 1 : n);
    for (;;) {
        int mark = utf8_decode(t + end, length - end, &code);
        if (mark == 0 || utf8_width(code) != 0)
            break;
        end += mark;
    }
    return end - i;
}

// Where the character that ends just before i begins.
int unit_before(int i) {
    int start = 0;
    while (start + unit_length(start) < i)
        start += unit_length(start);
    return start;
}

// The columns of the n bytes at i, one character.
int unit_width(int i, int n) {
    if (n == 1)
        return width_of(static_cast<unsigned char>(text[i]));
    if (!text_is_utf8())
        return n; // a double-byte character: two columns
    char unit[CMDLINE_SIZE];
    std::memcpy(unit, text + i, static_cast<std::size_t>(n));
    unit[n] = '\0';
    return text_columns(unit);
}

void write_unit(int i, int n) {
    if (n == 1) {
        out_str(line_form(static_cast<unsigned char>(text[i])));
        return;
    }
    for (int k = 0; k < n; k++)
        out_char(static_cast<unsigned char>(text[i + k]));
}

// Writes the characters from i to the end of the line; returns their columns.
int write_from(int i) {
    int columns = 0;
    while (i < length) {
        int n = unit_length(i);
        write_unit(i, n);
        columns += unit_width(i, n);
        i += n;
    }
    return columns;
}

// A UTF-8 character typed a byte at a time waits here until it is whole.
unsigned char typed_seq[UTF8_MAX_BYTES];
int typed_len = 0;

void back_columns(int n) {
    while (n-- > 0)
        cursor_backspace();
}

int is_blank(int i) {
    return text[i] == ' ';
}

// A blank that separates names: one not made literal by a backslash (the way
// completed names hold their blanks).
int is_name_break(int i) {
    if (text[i] != ' ')
        return 0;
    int backslashes = 0;
    while (i - backslashes > 0 && text[i - backslashes - 1] == '\\')
        backslashes++;
    return backslashes % 2 == 0;
}

// The bottom row drawn again from the prompt, the cursor where it was: after
// the shell ran, the row may no longer show what the line holds.
void redraw_line() {
    clear_bottom_line();
    out_str(prompt_text);
    int column = prompt_columns + write_from(0);
    back_columns(column - cmdline_column);
}

void step_left() {
    if (cursor == 0)
        return;
    int start = unit_before(cursor);
    int w = unit_width(start, cursor - start);
    cursor = start;
    cmdline_column -= w;
    back_columns(w);
}

void step_right() {
    if (cursor == length)
        return;
    int n = unit_length(cursor);
    write_unit(cursor, n);
    cmdline_column += unit_width(cursor, n);
    cursor += n;
}

void end_completion() {
    completion_active = 0;
}

void forget_completion() {
    std::free(completion_result);
    completion_result = nullptr;
    word_begin = word_end = candidate = nullptr;
    completion_active = 0;
}

// The words of the completion result: runs of non-NUL bytes between
// word_begin and word_end.
char *word_next(char *word) {
    char *p = word == nullptr ? word_begin : word + std::strlen(word);
    while (p < word_end && *p == '\0')
        p++;
    return p < word_end ? p : nullptr;
}

char *word_prev(char *word) {
    char *p = word == nullptr ? word_end : word;
    while (p > word_begin && p[-1] == '\0')
        p--;
    if (p == word_begin)
        return nullptr;
    while (p > word_begin && p[-1] != '\0')
        p--;
    return p;
}

void word_list_init(char *result) {
    word_begin = skip_blanks(result);
    word_end = result + std::strlen(result);
    // Blanks after a backslash belong to a name.
    for (char *p = result; p < word_end; p++) {
        if (*p == '\\' && p + 1 < word_end)
            p++;
        else if (*p == ' ')
            *p = '\0';
    }
}

// Which way history_step moves through the history.
enum class HistoryStep { older, newer };

void history_step(HistoryStep step) {
    if (history == nullptr) {
        ring_bell();
        return;
    }
    // Back to where the text begins, and clear what is there.
    while (cursor > 0)
        step_left();
    clear_to_eol();
    HistoryEntry *head = head_of(history);
    history->current = step == HistoryStep::older ? history->current->prev : history->current->next;
    const char *t = history->current == head ? "" : history->current->text;
    copy_bounded(text, t, sizeof text);
    length = static_cast<int>(std::strlen(text));
    for (cursor = 0; cursor < length;) {
        int n = unit_length(cursor);
        int w = unit_width(cursor, n);
        // An entry typed at a shorter prompt or on a wider screen may not
        // fit: it is cut where an insertion would have been refused, so the
        // line never wraps onto the next row.
        if (cmdline_column + w >= term_cols - 1) {
            length = cursor;
            text[length] = '\0';
            ring_bell();
            break;
        }
        write_unit(cursor, n);
        cmdline_column += w;
        cursor += n;
    }
}

int kill_line() {
    if (length == 0)
        return CMDLINE_QUIT;
    while (cursor > 0)
        step_left();
    length = 0;
    text[0] = '\0';
    clear_to_eol();
    return history == nullptr ? CMDLINE_QUIT : CMDLINE_OK;
}

void word_backspace() {
    if (cursor == 0)
        return;
    int blank = is_blank(cursor - 1);
    while (cursor > 0 && is_blank(cursor - 1) == blank)
        cmdline_erase_left();
}

void word_delete() {
    if (cursor == length)
        return;
    int blank = is_blank(cursor);
    while (cursor < length && is_blank(cursor) == blank) {
        step_right();
        cmdline_erase_left();
    }
}

void complete(int code) {
    if ((code == EDIT_FORW_COMPLETE || code == EDIT_BACK_COMPLETE) && completion_active) {
        candidate = code == EDIT_FORW_COMPLETE ? word_next(candidate) : word_prev(candidate);
    } else {
        forget_completion();
        while (cursor < length && !is_name_break(cursor))
            step_right();
        if (cursor == 0 || is_name_break(cursor - 1)) {
            ring_bell();
            return;
        }
        int start = cursor;
        while (start > 0 && !is_name_break(start - 1))
            start--;
        word_start = start;
        std::memcpy(typed_word, text + start, static_cast<std::size_t>(cursor - start));
        typed_word[cursor - start] = '\0';
        char *result = complete_file_name(typed_word);
        redraw_line();
        if (result == nullptr) {
            ring_bell();
            return;
        }
        completion_result = result;
        if (code == EDIT_EXPAND) {
            candidate = completion_result;
        } else {
            completion_active = 1;
            word_list_init(completion_result);
            candidate = code == EDIT_FORW_COMPLETE ? word_next(nullptr) : word_prev(nullptr);
        }
    }
    while (cursor > word_start)
        cmdline_erase_left();
    const char *insert = candidate;
    if (insert == nullptr) {
        end_completion();
        insert = typed_word;
    }
    for (const char *p = insert; *p != '\0'; p++) {
        if (cmdline_insert(static_cast<unsigned char>(*p)) != CMDLINE_OK) {
            end_completion();
            return; // the bell has rung
        }
    }
}

} // namespace

void cmdline_redraw() {
    redraw_line();
}

void cmdline_reset() {
    length = 0;
    cursor = 0;
    text[0] = '\0';
    cmdline_column = 0;
    literal_next = 0;
    typed_len = 0;
    prompt_text[0] = '\0';
    prompt_columns = 0;
    forget_completion();
}

void cmdline_prompt(const char *prompt) {
    out_str(prompt);
    cmdline_column += text_columns(prompt);
    std::size_t used = std::strlen(prompt_text);
    copy_bounded(prompt_text + used, prompt, sizeof prompt_text - used);
    prompt_columns = text_columns(prompt_text);
}

void cmdline_set_history(HistoryList *list) {
    if (list != nullptr && list->fill != nullptr) {
        void (*fill)() = list->fill;
        list->fill = nullptr;
        fill();
    }
    history = list;
}

namespace {

// Inserts the n bytes of one character at the cursor.
int insert_unit(const unsigned char *bytes, int n) {
    if (length + n > CMDLINE_MAX) {
        ring_bell();
        return CMDLINE_ERROR;
    }
    char unit[UTF8_MAX_BYTES + 1];
    std::memcpy(unit, bytes, static_cast<std::size_t>(n));
    unit[n] = '\0';
    int w = n == 1 ? width_of(bytes[0]) : text_columns(unit);
    if (cmdline_column + w >= term_cols - 1) {
        ring_bell();
        return CMDLINE_ERROR;
    }
    std::memmove(text + cursor + n, text + cursor, static_cast<std::size_t>(length - cursor + 1));
    std::memcpy(text + cursor, bytes, static_cast<std::size_t>(n));
    length += n;
    cursor += n;
    int column = cmdline_column; // the old cursor column
    cmdline_column += w;
    for (int i = cursor - n; i < length;) {
        int un = unit_length(i);
        int cw = unit_width(i, un);
        if (column + cw >= term_cols - 1) {
            back_columns(column - cmdline_column);
            cmdline_erase_left();
            ring_bell();
            return CMDLINE_ERROR;
        }
        write_unit(i, un);
        column += cw;
        i += un;
    }
    back_columns(column - cmdline_column);
    return CMDLINE_OK;
}

// The bytes of a typed UTF-8 sequence cut short go in as characters of
// their own.
int flush_typed() {
    int result = CMDLINE_OK;
    int n = typed_len;
    typed_len = 0;
    for (int i = 0; i < n; i++) {
        if (insert_unit(typed_seq + i, 1) != CMDLINE_OK)
            result = CMDLINE_ERROR;
    }
    return result;
}

} // namespace

int cmdline_insert(int c) {
    c &= 0xff;
    if (!text_is_utf8()) {
        unsigned char b = static_cast<unsigned char>(c);
        return insert_unit(&b, 1);
    }
    if (typed_len > 0) {
        if (utf8_continues(typed_seq, typed_len, c)) {
            typed_seq[typed_len++] = static_cast<unsigned char>(c);
            if (typed_len < utf8_sequence_bytes(typed_seq[0]))
                return CMDLINE_OK;
            int n = typed_len;
            typed_len = 0;
            return insert_unit(typed_seq, n);
        }
        if (flush_typed() != CMDLINE_OK)
            return CMDLINE_ERROR;
    }
    if (utf8_sequence_bytes(c) > 0) {
        typed_seq[0] = static_cast<unsigned char>(c);
        typed_len = 1;
        return CMDLINE_OK;
    }
    unsigned char b = static_cast<unsigned char>(c);
    return insert_unit(&b, 1);
}

int cmdline_erase_left() {
    if (cursor == 0)
        return CMDLINE_QUIT;
    int start = unit_before(cursor);
    int n = cursor - start;
    int w = unit_width(start, n);
    cursor = start;
    cmdline_column -= w;
    std::memmove(text + cursor, text + cursor + n,
                 static_cast<std::size_t>(length - cursor - n + 1));
    length -= n;
    back_columns(w);
    clear_to_eol();
    int column = cmdline_column + write_from(cursor);
    back_columns(column - cmdline_column);
    return (length == 0 && history == nullptr) ? CMDLINE_QUIT : CMDLINE_OK;
}

bool cmdline_literal_pending() {
    return literal_next != 0;
}

int cmdline_char(int c, EditKeys keys) {
    // A key that does not go on a UTF-8 sequence being typed ends it.
    if (typed_len > 0 && !utf8_continues(typed_seq, typed_len, c & 0xff))
        flush_typed();
    if (literal_next) {
        literal_next = 0;
        return cmdline_insert(c);
    }
    if (keys == EditKeys::ignored)
        return cmdline_insert(c);
    int flags = history == &search_history ? EDIT_NO_COMPLETION
                                           : (history == nullptr ? EDIT_NO_HISTORY : 0);
    int code = decode_edit_key(c, flags);
    if (code == DECODE_INTERRUPTED)
        return CMDLINE_QUIT;
    if (code != EDIT_EXPAND && code != EDIT_FORW_COMPLETE && code != EDIT_BACK_COMPLETE &&
        code != EDIT_LITERAL)
        end_completion();
    switch (code) {
    case EDIT_BACKSPACE:
        return cmdline_erase_left();
    case EDIT_KILL_LINE:
        return kill_line();
    case EDIT_RIGHT:
        step_right();
        break;
    case EDIT_LEFT:
        step_left();
        break;
    case EDIT_WORD_RIGHT: // moves left, to the start of the word before the cursor
        while (cursor > 0 && is_blank(cursor - 1))
            step_left();
        while (cursor > 0 && !is_blank(cursor - 1))
            step_left();
        break;
    case EDIT_WORD_LEFT: // moves right, to the start of the next word
        while (cursor < length && !is_blank(cursor))
            step_right();
        while (cursor < length && is_blank(cursor))
            step_right();
        break;
    case EDIT_INSERT:
        break;
    case EDIT_DELETE:
        if (cursor < length) {
            step_right();
            cmdline_erase_left();
        }
        break;
    case EDIT_HOME:
        while (cursor > 0)
            step_left();
        break;
    case EDIT_END:
        while (cursor < length)
            step_right();
        break;
    case EDIT_WORD_BACKSPACE:
        word_backspace();
        break;
    case EDIT_WORD_DELETE:
        word_delete();
        break;
    case EDIT_UP:
        history_step(HistoryStep::older);
        break;
    case EDIT_DOWN:
        history_step(HistoryStep::newer);
        break;
    case EDIT_EXPAND:
    case EDIT_FORW_COMPLETE:
    case EDIT_BACK_COMPLETE:
        complete(code);
        break;
    case EDIT_LITERAL:
        literal_next = 1;
        break;
    default:
        return cmdline_insert(c);
    }
    return CMDLINE_OK;
}

int cmdline_length() {
    // The bytes of a character still being typed count as typed.
    return length + typed_len;
}

const char *cmdline_text() {
    // The line is used as it stands: a character still being typed goes in
    // as the bytes typed so far.
    flush_typed();
    return text;
}

int cmdline_number() {
    const char *p = skip_blanks(text);
    int negative = 0;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        p++;
    }
    // Digits wrap as an unsigned value rather than overflow.
    unsigned value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10u + static_cast<unsigned>(*p++ - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

void cmdline_remember() {
    if (history == nullptr || length == 0)
        return;
    HistoryEntry *head = head_of(history);
    HistoryEntry *found = nullptr;
    for (HistoryEntry *e = head->next; e != head; e = e->next) {
        if (std::strcmp(e->text, text) == 0) {
            found = e;
            break;
        }
    }
    if (found == nullptr) {
        found = static_cast<HistoryEntry *>(xcalloc(1, sizeof(HistoryEntry)));
        found->text = xstrdup(text);
        found->next = head;
        found->prev = head->prev;
        head->prev->next = found;
        head->prev = found;
    }
    history->current = found->next;
}
