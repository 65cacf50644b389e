// The binding tables: the built-in command and line-edit tables, the two
// lists searched from the head, the table search with its stop marks, the
// decoding of line-editing keys, and the reader of the binary key file. The
// terminal module builds its own key tables; vornkey writes the key file.
// Every scan stays inside its table: an entry cut short never matches.
#include "commands/key_tables.h"

#include "base/command_rows.h"
#include "base/key_codes.h"
#include "base/types.h"
#include "base/util.h"
#include "input/cache.h"
#include "input/paths.h"
#include "terminal/output.h"
#include "terminal/pushback.h"
#include "terminal/tty.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The terminal-key tables are put on the lists once, however often
// add_terminal_key_tables runs.
bool terminal_key_tables_added = false;

// The action byte of an entry followed by an extra string.
constexpr unsigned char with_extra(int code) {
    return static_cast<unsigned char>(ACTION_EXTRA | code);
}

constexpr int text_length(const char *s) {
    int n = 0;
    while (s[n] != '\0')
        n++;
    return n;
}

// The bytes of a built-in table: every default key of the rows, in their
// order, as entries "key NUL action [extra NUL]".
template <std::size_t N> constexpr int table_bytes(const CommandKeys (&rows)[N]) {
    int n = 0;
    for (const CommandKeys &row : rows)
        for (const DefaultKey &k : row.keys)
            if (k.keys != nullptr)
                n += text_length(k.keys) + 2 + (k.extra != nullptr ? text_length(k.extra) + 1 : 0);
    return n;
}

template <int BYTES, std::size_t N>
constexpr std::array<unsigned char, BYTES> built_in_table(const CommandKeys (&rows)[N]) {
    std::array<unsigned char, BYTES> t{};
    std::size_t at = 0;
    for (const CommandKeys &row : rows) {
        for (const DefaultKey &k : row.keys) {
            if (k.keys == nullptr)
                continue;
            for (const char *c = k.keys; *c != '\0'; c++)
                t[at++] = static_cast<unsigned char>(*c);
            t[at++] = KEY_TERMINATOR;
            if (k.extra == nullptr) {
                t[at++] = static_cast<unsigned char>(row.code);
                continue;
            }
            t[at++] = with_extra(row.code);
            for (const char *c = k.extra; *c != '\0'; c++)
                t[at++] = static_cast<unsigned char>(*c);
            t[at++] = 0;
        }
    }
    return t;
}

// The built-in command and line-edit tables, made from the rows. Backspace
// and kill-line have no entry: the terminal's erase and kill keys are tested
// first.
constexpr auto default_command_table = built_in_table<table_bytes(COMMAND_KEYS)>(COMMAND_KEYS);
static_assert(default_command_table.size() == DEFAULT_COMMAND_TABLE_SIZE);
constexpr auto default_edit_table = built_in_table<table_bytes(EDIT_KEYS)>(EDIT_KEYS);
static_assert(default_edit_table.size() == DEFAULT_EDIT_TABLE_SIZE);

KeyTable *command_tables = nullptr;
KeyTable *edit_tables = nullptr;

// A key file's bytes live behind this header, in one allocation, so that
// forget_key_tables can find every buffer again.
struct KeyFileBuffer {
    KeyFileBuffer *next;
};
KeyFileBuffer *key_file_buffers = nullptr;

// The result of searching one table: no result, or a deciding code with the
// extra string of an exact match.
constexpr int NO_RESULT = -1;

struct Match {
    int code = NO_RESULT;
    const unsigned char *extra = nullptr;
};

// Puts a node for bytes at the head of *list; 0 when no node could be had.
int push_table(KeyTable **list, const unsigned char *bytes, int length) {
    auto *node = static_cast<KeyTable *>(std::calloc(1, sizeof(KeyTable)));
    if (node == nullptr)
        return 0;
    node->start = bytes;
    node->end = bytes + length;
    node->next = *list;
    *list = node;
    return 1;
}

void add_table(KeyTable **list, const unsigned char *bytes, int length, const char *warning) {
    if (bytes == nullptr || length <= 0)
        return;
    if (!push_table(list, bytes, length))
        show_error(warning, nullptr);
}

// Searches one table for the NUL-terminated sequence s; the first entry that
// decides wins. An entry whose key, action byte or extra string runs into the
// end of the table ends the search without a result.
Match search_table(const KeyTable *table, const unsigned char *s) {
    const unsigned char *p = table->start;
    const unsigned char *end = table->end;
    while (p < end) {
        const unsigned char *key = p;
        auto *terminator = static_cast<const unsigned char *>(
            std::memchr(key, KEY_TERMINATOR, static_cast<std::size_t>(end - key)));
        if (terminator == nullptr || terminator + 1 >= end)
            return {};
        unsigned char action = terminator[1];
        const unsigned char *extra = nullptr;
        const unsigned char *next = terminator + 2;
        if (action != KEY_STOP_MARK && (action & ACTION_EXTRA) != 0) {
            extra = next;
            auto *extra_end = static_cast<const unsigned char *>(
                std::memchr(extra, KEY_TERMINATOR, static_cast<std::size_t>(end - extra)));
            if (extra_end == nullptr)
                return {};
            next = extra_end + 1;
        }

        const unsigned char *k = key;
        const unsigned char *q = s;
        while (k < terminator && *q != 0 && *k == *q) {
            k++;
            q++;
        }
        if (k == terminator && *q == 0) {
            if (action == KEY_STOP_MARK)
                return {CMD_INVALID, nullptr};
            return {action & ACTION_CODE_MASK, extra};
        }
        if (*q == 0)
            return {CMD_PREFIX, nullptr};
        if (k == terminator && action == KEY_STOP_MARK)
            return {CMD_INVALID, nullptr};
        p = next;
    }
    return {};
}

// Searches a list from its head: a prefix or a stop mark decides at once, an
// exact match too unless its code is CMD_UNBOUND, which lets the next table
// speak.
Match search_list(const KeyTable *list, const unsigned char *s) {
    for (const KeyTable *t = list; t != nullptr; t = t->next) {
        Match m = search_table(t, s);
        if (m.code == NO_RESULT || m.code == CMD_UNBOUND)
            continue;
        return m;
    }
    return {CMD_UNBOUND, nullptr};
}

int lookup_in(const KeyTable *list, const unsigned char *sequence,
              const unsigned char **extra_ref) {
    Match m = search_list(list, sequence);
    if (extra_ref != nullptr)
        *extra_ref = m.extra;
    return m.code;
}

// One section of a key file, found while checking it.
struct Section {
    unsigned char letter;
    int offset;
    int length;
};

// Checks the sections of a key file that begins with the magic and adds their
// tables; nothing is added unless the whole file is sound. 0 or -1.
int use_sections(unsigned char *bytes, int size) {
    if (size < KEY_FILE_MAGIC_SIZE + 1 + KEY_FILE_TRAILER_SIZE ||
        std::memcmp(bytes + size - KEY_FILE_TRAILER_SIZE, KEY_FILE_TRAILER,
                    KEY_FILE_TRAILER_SIZE) != 0)
        return -1;
    // The sections and their "x" lie between the magic and the trailer.
    int limit = size - KEY_FILE_TRAILER_SIZE;

    // First pass: check every section; second pass: add them in file order.
    for (int pass = 0; pass < 2; pass++) {
        int p = KEY_FILE_MAGIC_SIZE;
        for (;;) {
            if (p >= limit)
                return -1;
            unsigned char letter = bytes[p];
            if (letter == KEY_SECTION_END)
                break;
            if (letter != KEY_SECTION_COMMAND && letter != KEY_SECTION_EDIT)
                return -1;
            if (limit - p < KEY_SECTION_HEADER_SIZE)
                return -1;
            int length = bytes[p + 1] + (bytes[p + 2] << KEY_LENGTH_DIGIT_BITS);
            int body = p + KEY_SECTION_HEADER_SIZE;
            if (length > limit - body)
                return -1;
            if (pass == 1) {
                if (letter == KEY_SECTION_COMMAND)
                    add_command_table(bytes + body, length);
                else
                    add_edit_table(bytes + body, length);
            }
            p = body + length;
        }
    }
    return 0;
}

// Takes a key file's buffer (owned by a KeyFileBuffer) and adds its tables,
// or frees it and returns -1 when the file is unusable.
int use_key_buffer(KeyFileBuffer *owner, int size) {
    auto *bytes = reinterpret_cast<unsigned char *>(owner + 1);
    int result;
    if (size >= KEY_FILE_MAGIC_SIZE &&
        std::memcmp(bytes, KEY_FILE_MAGIC, KEY_FILE_MAGIC_SIZE) == 0) {
        result = use_sections(bytes, size);
    } else if (bytes[size - 1] != 0 && bytes[size - 2] != 0) {
        // The older form is one command table, whose last entry ends either
        // with an extra string's NUL or with an action byte after a key's NUL.
        result = -1;
    } else {
        add_command_table(bytes, size);
        result = 0;
    }
    if (result != 0) {
        std::free(owner);
        return result;
    }
    owner->next = key_file_buffers;
    key_file_buffers = owner;
    return 0;
}

// A zeroed allocation holding a KeyFileBuffer and size bytes after it.
KeyFileBuffer *new_key_buffer(int size) {
    return static_cast<KeyFileBuffer *>(
        std::calloc(1, sizeof(KeyFileBuffer) + static_cast<std::size_t>(size)));
}

// Reads exactly size bytes from fd into buffer; 1 on success.
int read_whole(int fd, unsigned char *buffer, int size) {
    int done = 0;
    while (done < size) {
        ssize_t n = read(fd, buffer + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        done += static_cast<int>(n);
    }
    return 1;
}

void free_list(KeyTable **list) {
    while (*list != nullptr) {
        KeyTable *next = (*list)->next;
        std::free(*list);
        *list = next;
    }
}

} // namespace

void add_command_table(const unsigned char *bytes, int length) {
    add_table(&command_tables, bytes, length, "Warning: some commands disabled");
}

void add_edit_table(const unsigned char *bytes, int length) {
    add_table(&edit_tables, bytes, length, "Warning: some edit commands disabled");
}

void add_terminal_key_tables() {
    if (terminal_key_tables_added)
        return;
    terminal_key_tables_added = true;
    const unsigned char *command_keys = nullptr;
    const unsigned char *edit_keys = nullptr;
    int command_length = 0;
    int edit_length = 0;
    terminal_key_tables(&command_keys, &command_length, &edit_keys, &edit_length);
    if (command_length > 0)
        add_command_table(command_keys, command_length);
    if (edit_length > 0)
        add_edit_table(edit_keys, edit_length);
}

void add_default_key_tables() {
    add_command_table(default_command_table.data(), DEFAULT_COMMAND_TABLE_SIZE);
    add_edit_table(default_edit_table.data(), DEFAULT_EDIT_TABLE_SIZE);
}

void init_key_tables() {
    add_default_key_tables();
    add_terminal_key_tables();
    char *path = home_file_path(".zvorn");
    if (path == nullptr)
        return;
    if (load_key_file(path) < 0) {
        MsgArg arg;
        arg.text = path;
        show_error("Cannot use vornkey file \"%s\"", &arg);
    }
    std::free(path);
}

int load_key_file(const char *path) {
    // Non-blocking, so that a named pipe cannot stop the start-up; it has no
    // size and is refused below.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 1;
    FilePos size = file_size_of(fd);
    // Sizes beyond an int are unusable too: table lengths are ints.
    if (size <= 2 || size > INT_MAX - static_cast<FilePos>(sizeof(KeyFileBuffer))) {
        close(fd);
        return -1;
    }
    int n = static_cast<int>(size);
    KeyFileBuffer *owner = new_key_buffer(n);
    if (owner == nullptr) {
        close(fd);
        return -1;
    }
    auto *bytes = reinterpret_cast<unsigned char *>(owner + 1);
    int ok = lseek(fd, 0, SEEK_SET) == 0 && read_whole(fd, bytes, n);
    close(fd);
    if (!ok) {
        std::free(owner);
        return -1;
    }
    return use_key_buffer(owner, n);
}

int load_key_bytes(const unsigned char *bytes, int size) {
    if (bytes == nullptr || size <= 2 || size > INT_MAX - static_cast<int>(sizeof(KeyFileBuffer)))
        return -1;
    KeyFileBuffer *owner = new_key_buffer(size);
    if (owner == nullptr)
        return -1;
    std::memcpy(owner + 1, bytes, static_cast<std::size_t>(size));
    return use_key_buffer(owner, size);
}

int lookup_command(const unsigned char *sequence, const unsigned char **extra_ref) {
    return lookup_in(command_tables, sequence, extra_ref);
}

MouseReport read_mouse_report() {
    MouseReport r;
    int field = 0;
    int values[MOUSE_REPORT_FIELDS] = {0, 0, 0};
    bool digits = false;
    for (int n = 0; n < MOUSE_REPORT_LIMIT; n++) {
        int k = next_key();
        if (k < 0)
            return r;
        if (k >= '0' && k <= '9') {
            if (values[field] < MOUSE_VALUE_LIMIT)
                values[field] = values[field] * 10 + (k - '0');
            digits = true;
        } else if (k == ';' && digits && field + 1 < MOUSE_REPORT_FIELDS) {
            field++;
            digits = false;
        } else if ((k == 'M' || k == 'm') && digits && field + 1 == MOUSE_REPORT_FIELDS) {
            r.complete = true;
            r.press = k == 'M';
            r.button = values[0];
            r.column = values[1];
            r.row = values[2];
            return r;
        } else {
            return r;
        }
    }
    return r;
}

int lookup_edit_key(const unsigned char *sequence, const unsigned char **extra_ref) {
    return lookup_in(edit_tables, sequence, extra_ref);
}

int decode_edit_key(int c, int flags) {
    if (c == READ_INTERRUPTED)
        return DECODE_INTERRUPTED;
    if (c == erase_key)
        return EDIT_BACKSPACE;
    if (c == kill_key)
        return EDIT_KILL_LINE;
    if (c <= 0 || c > 0xFF)
        return CMD_UNBOUND;

    unsigned char sequence[KEY_SEQUENCE_LIMIT + 1];
    int length = 0;
    sequence[length++] = static_cast<unsigned char>(c);
    sequence[length] = 0;
    Match m = search_list(edit_tables, sequence);
    while (m.code == CMD_PREFIX) {
        if (length == KEY_SEQUENCE_LIMIT) {
            // Only a hand-made key file has a key this long: it never matches.
            m = {CMD_UNBOUND, nullptr};
            break;
        }
        int k = next_key();
        // A read broken off by a signal abandons the sequence.
        if (k < 0)
            return DECODE_INTERRUPTED;
        if (k == 0 || k > 0xFF) {
            // No key holds such a byte; it is handed back with the others.
            sequence[length++] = static_cast<unsigned char>(k);
            m = {CMD_UNBOUND, nullptr};
            break;
        }
        sequence[length++] = static_cast<unsigned char>(k);
        sequence[length] = 0;
        m = search_list(edit_tables, sequence);
    }

    int code = m.code;
    if ((flags & EDIT_NO_HISTORY) != 0 && (code == EDIT_UP || code == EDIT_DOWN))
        code = CMD_UNBOUND;
    if ((flags & EDIT_NO_COMPLETION) != 0 &&
        (code == EDIT_EXPAND || code == EDIT_FORW_COMPLETE || code == EDIT_BACK_COMPLETE))
        code = CMD_UNBOUND;
    if ((flags & EDIT_COMMAND_MOTIONS) != 0 &&
        (code == EDIT_RIGHT || code == EDIT_LEFT || code == EDIT_HOME || code == EDIT_END)) {
        int command = lookup_command(sequence, nullptr);
        if (command != CMD_UNBOUND && command != CMD_PREFIX && command != CMD_INVALID)
            code = CMD_UNBOUND;
    }
    if ((flags & EDIT_PEEK) != 0 || code == CMD_UNBOUND) {
        for (int i = length - 1; i >= 1; i--)
            unget_key(sequence[i]);
        return code;
    }
    if (code == EDIT_MOUSE) {
        // Nothing of a mouse report goes into the line.
        read_mouse_report();
        return EDIT_INSERT;
    }
    if (m.extra != nullptr) {
        // An extra string longer than the pushback buffer can take would end
        // the program; such a binding is refused like an invalid key.
        const char *extra = reinterpret_cast<const char *>(m.extra);
        if (!pushback_room_for(static_cast<unsigned>(std::strlen(extra))))
            return CMD_INVALID;
        unget_text(extra);
    }
    return code;
}

void forget_key_tables() {
    free_list(&command_tables);
    free_list(&edit_tables);
    while (key_file_buffers != nullptr) {
        KeyFileBuffer *next = key_file_buffers->next;
        std::free(key_file_buffers);
        key_file_buffers = next;
    }
}
