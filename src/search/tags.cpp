// Tags: the reader of the tags file (tag, file name, locator) and the scan of
// the current file for the line a pattern locator names. The tags file is
// outside input: every field is cut and copied inside the one line buffer.
// Opening the tag's file and showing it belong to the callers.
#include "search/tags.h"

#include "base/util.h"
#include "input/cache.h"
#include "input/raw_lines.h"
#include "options/option_number.h"
#include "options/option_values.h"
#include "search/line_numbers.h"
#include "terminal/output.h"

#include <climits>
#include <cstdlib>
#include <cstring>

const char *tags_path = "tags";
const char *initial_tag = nullptr;
const char *found_tag_file = nullptr;
const char *found_tag_pattern = nullptr;
int found_tag_line = 0;

namespace {

// While scanning for a pattern, a line-number checkpoint is recorded each
// time the scan has moved on by more than this many bytes, and for the line
// found: entering every line would cost a walk of the checkpoint table per
// line, and the table keeps only a few evenly spread checkpoints anyway.
constexpr FilePos TAG_CHECKPOINT_STEP = 1024;

// The pending signals that stop a long read quietly.
constexpr int STOPPING = PENDING_INTERRUPT | PENDING_STOP;

// The part of the tags file read last; the found_tag strings point into it.
char tag_line[TAG_LINE_SIZE];

// The owned copy behind tags_path once it was set.
char *tags_path_copy = nullptr;

void clear_found_tag() {
    found_tag_file = nullptr;
    found_tag_pattern = nullptr;
    found_tag_line = 0;
}

int is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Copies in place the pattern text that begins at p, just after the
// delimiter: a "^" there is skipped, a backslash makes the next character
// literal and is dropped, the text ends at the delimiter or the end of the
// line, and an unescaped "$" at its end is dropped. Returns the start of the
// copied text.
char *unescape_pattern(char *p, char delimiter) {
    if (*p == '^')
        p++;
    char *start = p;
    char *out = p;
    int ends_in_dollar = 0;
    while (*p != '\0' && *p != delimiter) {
        if (*p == '\\') {
            p++;
            if (*p == '\0')
                break;
            ends_in_dollar = 0;
        } else {
            ends_in_dollar = *p == '$';
        }
        *out++ = *p++;
    }
    if (ends_in_dollar)
        out--;
    *out = '\0';
    return start;
}

// Reads one part of the tags file held in tag_line: 1 when it defines tag
// (the found_tag fields are set), else 0. A line that names the tag but has
// no file name or no locator defines nothing.
int read_tags_line(const char *tag, std::size_t tag_length) {
    if (std::strncmp(tag_line, tag, tag_length) != 0 || !is_blank(tag_line[tag_length]))
        return 0;
    clear_found_tag();
    // The newline ends the line's last field; it is part of none of them,
    // also when a pattern lacks its closing delimiter.
    tag_line[std::strcspn(tag_line, "\n")] = '\0';
    char *p = skip_blanks(tag_line + tag_length);
    if (*p == '\0')
        return 0;
    found_tag_file = p;
    p += std::strcspn(p, " \t");
    if (*p != '\0')
        *p++ = '\0';
    p = skip_blanks(p);
    if (*p == '\0')
        return 0;
    char *number_end = p;
    int error = 0;
    int n = parse_option_number(&number_end, &error);
    // A line number too large for an int is taken as the largest, which no
    // file reaches, rather than as a pattern or a wrapped number.
    if (error != OPTNUM_MISSING) {
        found_tag_line = n;
        return 1;
    }
    char delimiter = *p;
    found_tag_pattern = unescape_pattern(p + 1, delimiter);
    return 1;
}

} // namespace

void set_tags_path(const char *path) {
    char *copy = xstrdup(path);
    std::free(tags_path_copy);
    tags_path_copy = copy;
    tags_path = copy;
}

int tag_lookup_stream(FILE *stream, const char *tag) {
    clear_found_tag();
    std::size_t tag_length = std::strlen(tag);
    // A tags file without end (a device, say) is read until an interrupt.
    while ((pending_signals & STOPPING) == 0 &&
           std::fgets(tag_line, sizeof tag_line, stream) != nullptr) {
        if (read_tags_line(tag, tag_length))
            return 1;
    }
    clear_found_tag();
    return 0;
}

void tag_lookup(const char *tag) {
    clear_found_tag();
    FILE *stream = std::fopen(tags_path, "r");
    if (stream == nullptr) {
        show_error("No tags file", nullptr);
        return;
    }
    int found = tag_lookup_stream(stream, tag);
    std::fclose(stream);
    if (!found && (pending_signals & STOPPING) == 0)
        show_error("No such tag in tags file", nullptr);
}

FilePos tag_position() {
    if (found_tag_line > 0) {
        FilePos pos = line_position(found_tag_line);
        if (pos == NO_POS && (pending_signals & STOPPING))
            return NO_POS;
        // The position of the line after the last one is the end of the
        // input, where no line begins.
        if (pos == NO_POS || (pos > 0 && pos == cache_length())) {
            show_error("Tag not found", nullptr);
            return NO_POS;
        }
        return pos;
    }
    if (found_tag_pattern == nullptr) {
        // A line number of 0 or below names no line.
        show_error("Tag not found", nullptr);
        return NO_POS;
    }
    std::size_t pattern_length = std::strlen(found_tag_pattern);
    int counting = options.line_numbers != 0;
    int line = 1;
    FilePos pos = 0;
    FilePos last_recorded = 0;
    for (;;) {
        if (pending_signals & STOPPING)
            return NO_POS;
        char *text = nullptr;
        FilePos next = read_raw_line_forward(pos, &text);
        if (next == NO_POS) {
            if (pending_signals & STOPPING)
                return NO_POS;
            show_error("Tag not found", nullptr);
            return NO_POS;
        }
        if (static_cast<std::size_t>(raw_line_length()) >= pattern_length &&
            std::memcmp(text, found_tag_pattern, pattern_length) == 0) {
            if (counting)
                add_line_checkpoint(line, pos);
            return pos;
        }
        if (line == INT_MAX)
            counting = 0;
        line++;
        if (counting && next - last_recorded > TAG_CHECKPOINT_STEP) {
            add_line_checkpoint(line, next);
            last_recorded = next;
        }
        pos = next;
    }
}
