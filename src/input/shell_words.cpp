// The shell's share of names: "%" and "#" expansion, expansion and
// completion of names through the user's shell, commands whose output the
// pager reads, and the templates of the input preprocessor. Every name that
// goes into shell text is quoted as one literal word, also through the
// second shell level that SHELL adds.
#include "input/shell_words.h"

#include "base/text_buf.h"
#include "base/util.h"
#include "input/file_list.h"
#include "terminal/output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr unsigned PIPE_LINE_START = 100;
constexpr unsigned PIPE_READ_CHUNK = 512;

// Text with "%" and "#" replaced by the current and previous names as they
// are. Unchanged when a symbol names no file.
char *expand_symbols(const char *text) {
    const char *current = file_entry_name(current_file);
    const char *previous = file_entry_name(previous_file);
    for (const char *p = text; *p != '\0'; p++) {
        if ((*p == '%' && current == nullptr) || (*p == '#' && previous == nullptr))
            return xstrdup(text);
    }
    // Count first, then copy into storage of exactly that size.
    std::size_t length = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '%')
            length += std::strlen(current);
        else if (*p == '#')
            length += std::strlen(previous);
        else
            length++;
    }
    char *result = static_cast<char *>(xcalloc(static_cast<int>(length + 1), 1));
    char *out = result;
    for (const char *p = text; *p != '\0'; p++) {
        const char *name = *p == '%' ? current : *p == '#' ? previous : nullptr;
        if (name != nullptr) {
            std::size_t n = std::strlen(name);
            std::memcpy(out, name, n);
            out += n;
        } else {
            *out++ = *p;
        }
    }
    *out = '\0';
    return result;
}

// Everything the stream still has to say: the words the shell printed, each
// ended by a NUL. The result ends with an extra NUL (an empty word list is a
// lone NUL).
char *read_pipe_words(FILE *stream) {
    TextBuf b = text_new(PIPE_LINE_START);
    char chunk[PIPE_READ_CHUNK];
    int fd = fileno(stream);
    for (;;) {
        ssize_t n = read_retrying(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        text_add(&b, chunk, static_cast<std::size_t>(n));
    }
    if (b.used > 0 && b.text[b.used - 1] != '\0')
        text_add_char(&b, '\0');
    text_add_char(&b, '\0');
    return b.text;
}

// Where the standard error of a command started by start_command goes.
enum class CommandErrors { shown, discarded };

// Starts a command as shell_read_pipe does; with CommandErrors::discarded
// its standard error (the shell's own messages too) goes to /dev/null, so
// that nothing is written over the screen.
FILE *start_command(const char *format, const char *first, const char *second,
                    CommandErrors errors) {
    bool quiet = errors == CommandErrors::discarded;
    const char *args[2] = {first != nullptr ? first : "", second != nullptr ? second : ""};
    int next_arg = 0;
    TextBuf command = text_new(128);
    for (const char *p = format; *p != '\0'; p++) {
        if (p[0] == '%' && p[1] == 's') {
            if (next_arg < 2)
                text_add_str(&command, args[next_arg]);
            next_arg++;
            p++;
        } else {
            text_add_char(&command, *p);
        }
    }
    const char *shell = std::getenv("SHELL");
    if (shell != nullptr && *shell != '\0') {
        // The outer shell gets the command as one single-quoted word, so that
        // the user's shell sees exactly the command as built.
        char *quoted_shell = shell_quote(shell);
        char *quoted_command = shell_quote(command.text);
        std::free(command.text);
        command = text_new(std::strlen(quoted_shell) + std::strlen(quoted_command) + 24);
        text_add_str(&command, quoted_shell);
        text_add_str(&command, " -c ");
        text_add_str(&command, quoted_command);
        if (quiet)
            text_add_str(&command, " 2>/dev/null");
        std::free(quoted_shell);
        std::free(quoted_command);
    } else if (quiet) {
        // A group, so that the messages of the expansions go too.
        TextBuf group = text_new(command.used + 24);
        text_add_str(&group, "{ ");
        text_add_str(&group, command.text);
        text_add_str(&group, "\n} 2>/dev/null");
        std::free(command.text);
        command = group;
    }
    FILE *stream = popen(command.text, "r");
    std::free(command.text);
    return stream;
}

// Where a "%s" of a command template stands, so that a name put there is
// quoted for that place: outside quotes, inside single quotes, inside double
// quotes. A command substitution ("$(...)" or backquotes) opens a new
// unquoted place, also inside double quotes.
constexpr int QUOTE_BARE = 0;
constexpr int QUOTE_SINGLE = 1;
constexpr int QUOTE_DOUBLE = 2;
constexpr int QUOTE_NESTING_MAX = 16;

// The scan of a template: the quoting state of each open level and what
// closes it (')' for "$(", '`' for a backquote, NUL for the outermost).
struct QuoteScan {
    int state[QUOTE_NESTING_MAX];
    char closer[QUOTE_NESTING_MAX];
    int parens[QUOTE_NESTING_MAX];
    int depth;
};

void scan_open_level(QuoteScan *q, char closer) {
    if (q->depth + 1 >= QUOTE_NESTING_MAX)
        return;
    q->depth++;
    q->state[q->depth] = QUOTE_BARE;
    q->closer[q->depth] = closer;
    q->parens[q->depth] = 0;
}

// Takes the template bytes from p on, one shell token at a time, into the
// scan; returns the byte after those taken.
const char *scan_template_byte(QuoteScan *q, const char *p) {
    int &state = q->state[q->depth];
    char c = *p;
    if (state == QUOTE_SINGLE) {
        if (c == '\'')
            state = QUOTE_BARE;
        return p + 1;
    }
    if (c == '\\')
        return p[1] != '\0' ? p + 2 : p + 1;
    if (c == '$' && p[1] == '(') {
        scan_open_level(q, ')');
        return p + 2;
    }
    if (c == '`') {
        if (state == QUOTE_BARE && q->closer[q->depth] == '`')
            q->depth--;
        else
            scan_open_level(q, '`');
        return p + 1;
    }
    if (c == '"') {
        state = state == QUOTE_DOUBLE ? QUOTE_BARE : QUOTE_DOUBLE;
        return p + 1;
    }
    if (state == QUOTE_BARE) {
        if (c == '\'')
            state = QUOTE_SINGLE;
        else if (c == '(')
            q->parens[q->depth]++;
        else if (c == ')' && q->parens[q->depth] > 0)
            q->parens[q->depth]--;
        else if (c == ')' && q->closer[q->depth] == ')')
            q->depth--;
    }
    return p + 1;
}

// The name quoted for a place of the given quoting state: one word that the
// shell reads as exactly that text.
TextBuf quoted_for_state(const char *name, int state) {
    TextBuf b = text_new(std::strlen(name) + 8);
    if (state == QUOTE_BARE) {
        char *quoted = shell_quote(name);
        text_add_str(&b, quoted);
        std::free(quoted);
        return b;
    }
    for (const char *p = name; *p != '\0'; p++) {
        if (state == QUOTE_SINGLE && *p == '\'')
            text_add_str(&b, "'\\''");
        else if (state == QUOTE_DOUBLE && std::strchr("$`\"\\", *p) != nullptr) {
            text_add_char(&b, '\\');
            text_add_char(&b, *p);
        } else
            text_add_char(&b, *p);
    }
    return b;
}

// Adds name quoted for the place the scan stands at. Inside backquotes the
// shell first takes a backslash off before "\\", "`" and "$", so each
// enclosing backquote level escapes those once more: a backquote of the name
// would otherwise end the command substitution.
void add_quoted_for(TextBuf *b, const char *name, const QuoteScan &scan) {
    TextBuf quoted = quoted_for_state(name, scan.state[scan.depth]);
    for (int level = scan.depth; level > 0; level--) {
        if (scan.closer[level] != '`')
            continue;
        TextBuf escaped = text_new(quoted.used * 2 + 1);
        for (std::size_t i = 0; i < quoted.used; i++) {
            if (std::strchr("\\`$", quoted.text[i]) != nullptr)
                text_add_char(&escaped, '\\');
            text_add_char(&escaped, quoted.text[i]);
        }
        std::free(quoted.text);
        quoted = escaped;
    }
    text_add(b, quoted.text, quoted.used);
    std::free(quoted.text);
}

// A preprocessor template with its first "%s" replaced by first and its
// second by second (absent ones and any further "%s" by nothing), each
// quoted for where it stands: bare, in single quotes or in double quotes.
char *fill_name_template(const char *format, const char *first, const char *second) {
    const char *names[2] = {first != nullptr ? first : "", second != nullptr ? second : ""};
    int next_name = 0;
    QuoteScan scan{};
    TextBuf command = text_new(128);
    const char *p = format;
    while (*p != '\0') {
        if (p[0] == '%' && p[1] == 's') {
            if (next_name < 2)
                add_quoted_for(&command, names[next_name], scan);
            next_name++;
            p += 2;
            continue;
        }
        // A backslash takes the byte after it along, so that "\\%s" (which
        // the shell would read apart from a name put there) stays as it is.
        const char *next = scan_template_byte(&scan, p);
        text_add(&command, p, static_cast<std::size_t>(next - p));
        p = next;
    }
    return command.text;
}

// Shell text with "%" and "#" replaced by the current and previous names,
// each quoted for where it stands, as the names of a preprocessor template
// are: bare, inside single or double quotes, inside a command substitution.
// A backslash before a symbol is dropped: the symbol always names a file
// here, and the backslash would join the quoting of the name (escaping its
// opening quote). Unchanged when a symbol names no file.
char *expand_symbols_in_shell_text(const char *text) {
    const char *current = file_entry_name(current_file);
    const char *previous = file_entry_name(previous_file);
    for (const char *p = text; *p != '\0'; p++) {
        if ((*p == '%' && current == nullptr) || (*p == '#' && previous == nullptr))
            return xstrdup(text);
    }
    QuoteScan scan{};
    TextBuf command = text_new(std::strlen(text) + 64);
    const char *p = text;
    while (*p != '\0') {
        if (*p == '%' || *p == '#') {
            add_quoted_for(&command, *p == '%' ? current : previous, scan);
            p++;
            continue;
        }
        if (*p == '\\' && (p[1] == '%' || p[1] == '#') && scan.state[scan.depth] != QUOTE_SINGLE) {
            p++;
            continue;
        }
        const char *next = scan_template_byte(&scan, p);
        text_add(&command, p, static_cast<std::size_t>(next - p));
        p = next;
    }
    return command.text;
}

// Runs shell_text through the shell, printing each word of its expansion
// literally, and returns the words as a word list (read_pipe_words); none
// when the shell cannot be started or prints nothing. The shell's messages
// are kept off the screen.
char *shell_expand(const char *shell_text) {
    TextBuf command = text_new(64);
    text_add_str(&command, "printf '%s\\0' ");
    text_add_str(&command, shell_text);
    FILE *stream = start_command("%s", command.text, nullptr, CommandErrors::discarded);
    std::free(command.text);
    if (stream == nullptr)
        return nullptr;
    char *words = read_pipe_words(stream);
    pclose(stream);
    if (*words == '\0') {
        std::free(words);
        return nullptr;
    }
    return words;
}

// The words of a word list joined by blanks.
char *join_words(char *words) {
    char *out = words;
    for (char *w = words; *w != '\0'; w += std::strlen(w) + 1) {
        if (out != words)
            *out++ = ' ';
        std::size_t n = std::strlen(w);
        std::memmove(out, w, n);
        out += n;
    }
    *out = '\0';
    return words;
}

constexpr bool is_wildcard(char c) {
    return c == '*' || c == '?' || c == '[' || c == ']';
}

// The pattern of a completion as shell text and as the shell gives it back
// when nothing matches: word with "%" and "#" expanded, "*" added, every byte
// but the wildcards quoted, and a backslash making the byte after it literal
// (the way completed names are put on the line).
void completion_pattern(const char *word, TextBuf *shell_text, TextBuf *literal) {
    const char *current = file_entry_name(current_file);
    const char *previous = file_entry_name(previous_file);
    int symbols = 1;
    for (const char *p = word; *p != '\0'; p++) {
        if ((*p == '%' && current == nullptr) || (*p == '#' && previous == nullptr))
            symbols = 0;
    }
    TextBuf run = text_new(16);
    auto flush_run = [&]() {
        if (run.used == 0)
            return;
        char *quoted = shell_quote(run.text);
        text_add_str(shell_text, quoted);
        std::free(quoted);
        run.used = 0;
        run.text[0] = '\0';
    };
    for (const char *p = word; *p != '\0'; p++) {
        const char *name = !symbols    ? nullptr
                           : *p == '%' ? current
                           : *p == '#' ? previous
                                       : nullptr;
        if (name != nullptr) {
            text_add_str(&run, name);
            text_add_str(literal, name);
        } else if (is_wildcard(*p)) {
            flush_run();
            text_add_char(shell_text, *p);
            text_add_char(literal, *p);
        } else {
            if (*p == '\\' && p[1] != '\0')
                p++;
            text_add_char(&run, *p);
            text_add_char(literal, *p);
        }
    }
    flush_run();
    std::free(run.text);
    text_add_char(shell_text, '*');
    text_add_char(literal, '*');
}

// Bytes that the shell takes as themselves outside quotes ("%" and "#" are
// the pager's own symbols and are left for it).
bool is_plain_name_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c >= 0x80 || std::strchr("_-./,:@+=%#", c) != nullptr;
}

// name in the form it is put on the command line: each byte the shell would
// act on after a backslash, a newline in single quotes; never a bare blank,
// so that the names of a completion stay apart.
void add_line_quoted(TextBuf *b, const char *name) {
    for (const char *p = name; *p != '\0'; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            text_add_str(b, "'\n'");
            continue;
        }
        if (!is_plain_name_byte(c))
            text_add_char(b, '\\');
        text_add_char(b, *p);
    }
}

} // namespace

FILE *start_name_template(const char *format, const char *first, const char *second) {
    char *command = fill_name_template(format, first, second);
    FILE *stream = start_command("%s", command, nullptr, CommandErrors::shown);
    std::free(command);
    return stream;
}

char *expand_file_symbols(const char *text) {
    return expand_symbols(text);
}

char *expand_file_symbols_for_shell(const char *text) {
    return expand_symbols_in_shell_text(text);
}

char *shell_quote(const char *text) {
    TextBuf b = text_new(std::strlen(text) + 3);
    text_add_char(&b, '\'');
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\'')
            text_add_str(&b, "'\\''");
        else
            text_add_char(&b, *p);
    }
    text_add_char(&b, '\'');
    return b.text;
}

char *glob(const char *text) {
    char *expanded = expand_file_symbols(text);
    char *shell_text = expand_file_symbols_for_shell(text);
    char *words = shell_expand(shell_text);
    std::free(shell_text);
    if (words == nullptr)
        return expanded;
    std::free(expanded);
    return join_words(words);
}

char *glob_names(const char *text) {
    char *shell_text = expand_file_symbols_for_shell(text);
    char *words = shell_expand(shell_text);
    std::free(shell_text);
    if (words != nullptr)
        return words;
    // Without the shell, blanks separate the names.
    char *expanded = expand_file_symbols(text);
    TextBuf b = text_new(std::strlen(expanded) + 2);
    for (char *name = std::strtok(expanded, " "); name != nullptr; name = std::strtok(nullptr, " "))
        text_add(&b, name, std::strlen(name) + 1);
    text_add_char(&b, '\0');
    std::free(expanded);
    return b.text;
}

char *complete_file_name(const char *word) {
    TextBuf shell_text = text_new(std::strlen(word) + 8);
    TextBuf literal = text_new(std::strlen(word) + 2);
    completion_pattern(word, &shell_text, &literal);
    char *words = shell_expand(shell_text.text);
    std::free(shell_text.text);
    // The shell gives a pattern that matched nothing back as it is.
    if (words == nullptr || std::strcmp(words, literal.text) == 0) {
        std::free(words);
        std::free(literal.text);
        return nullptr;
    }
    std::free(literal.text);
    TextBuf names = text_new(64);
    for (char *w = words; *w != '\0'; w += std::strlen(w) + 1) {
        if (names.used > 0)
            text_add_char(&names, ' ');
        add_line_quoted(&names, w);
    }
    std::free(words);
    return names.text;
}

FILE *shell_read_pipe(const char *format, const char *first, const char *second) {
    return start_command(format, first, second, CommandErrors::shown);
}

char *read_pipe_line(FILE *stream) {
    std::size_t size = PIPE_LINE_START;
    char *line = static_cast<char *>(xcalloc(static_cast<int>(size), 1));
    std::size_t used = 0;
    // Through the stream's buffer, so that the pipe is read in blocks and
    // what follows the first line stays for the next reader of the stream.
    for (;;) {
        int c = getc_unlocked(stream);
        if (c == EOF && ferror(stream) && errno == EINTR) {
            clearerr(stream);
            continue;
        }
        if (c == EOF || c == '\n')
            break;
        if (used + 1 >= size) {
            char *grown = static_cast<char *>(xcalloc(static_cast<int>(size * 2), 1));
            std::memcpy(grown, line, used);
            std::free(line);
            line = grown;
            size *= 2;
        }
        line[used++] = static_cast<char>(c);
    }
    line[used] = '\0';
    return line;
}
