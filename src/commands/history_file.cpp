// The search history file: reading it (any fault makes the whole file
// ignored), merging it with the run's history and replacing it through a
// temporary file in the same folder.
#include "commands/history_file.h"

#include "base/exit.h"
#include "base/util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char HEADER[] = "zvorn search history 1\n";
constexpr char FILE_NAME[] = ".zvornhist";
// A file longer than the limit of patterns, each escaped at its longest,
// can be no history file.
constexpr long FILE_BYTES_LIMIT =
    static_cast<long>(sizeof HEADER) + HISTORY_FILE_LIMIT * (2L * CMDLINE_MAX + 1);

// The last HISTORY_FILE_LIMIT patterns added, oldest first: a ring.
struct Patterns {
    char *items[HISTORY_FILE_LIMIT];
    int start;
    int count;
};

char *pattern_at(const Patterns *p, int i) {
    return p->items[(p->start + i) % HISTORY_FILE_LIMIT];
}

bool patterns_hold(const Patterns *p, const char *text) {
    for (int i = 0; i < p->count; i++) {
        if (std::strcmp(pattern_at(p, i), text) == 0)
            return true;
    }
    return false;
}

// Adds a copy of text as the newest; the oldest goes when the ring is full.
void patterns_add(Patterns *p, const char *text) {
    if (p->count == HISTORY_FILE_LIMIT) {
        std::free(p->items[p->start]);
        p->items[p->start] = xstrdup(text);
        p->start = (p->start + 1) % HISTORY_FILE_LIMIT;
        return;
    }
    p->items[(p->start + p->count) % HISTORY_FILE_LIMIT] = xstrdup(text);
    p->count++;
}

void patterns_free(Patterns *p) {
    for (int i = 0; i < p->count; i++)
        std::free(pattern_at(p, i));
    p->count = 0;
    p->start = 0;
}

// Reads the whole regular file at path into a fresh buffer of *length bytes
// and a NUL; none when it is missing, not regular, too long or unreadable.
char *read_history_bytes(const char *path, long *length) {
    // Non-blocking, so that a named pipe there cannot stop the start-up.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > FILE_BYTES_LIMIT) {
        close(fd);
        return nullptr;
    }
    long size = static_cast<long>(st.st_size);
    char *bytes = static_cast<char *>(std::malloc(static_cast<std::size_t>(size) + 1));
    long got = 0;
    while (bytes != nullptr && got < size) {
        ssize_t n = read(fd, bytes + got, static_cast<std::size_t>(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    close(fd);
    if (bytes == nullptr || got != size) {
        std::free(bytes);
        return nullptr;
    }
    bytes[size] = '\0';
    *length = size;
    return bytes;
}

// Parses the history file at path into p; false (p empty) when there is no
// such file or it is damaged: a wrong header, a NUL byte, an unknown escape,
// an empty or too long pattern, a last line without its newline.
bool read_patterns(const char *path, Patterns *p) {
    p->start = 0;
    p->count = 0;
    long length = 0;
    char *bytes = read_history_bytes(path, &length);
    if (bytes == nullptr)
        return false;
    constexpr long header_length = sizeof HEADER - 1;
    bool good = length >= header_length && std::memcmp(bytes, HEADER, header_length) == 0 &&
                std::memchr(bytes, '\0', static_cast<std::size_t>(length)) == nullptr;
    char pattern[CMDLINE_SIZE];
    long i = good ? header_length : length;
    while (good && i < length) {
        int used = 0;
        for (; i < length && bytes[i] != '\n'; i++) {
            char c = bytes[i];
            if (c == '\\') {
                char next = i + 1 < length ? bytes[++i] : '\0';
                if (next == '\\')
                    c = '\\';
                else if (next == 'n')
                    c = '\n';
                else
                    good = false;
            }
            if (!good || used == CMDLINE_MAX) {
                good = false;
                break;
            }
            pattern[used++] = c;
        }
        if (!good || i == length || used == 0) {
            good = false;
            break;
        }
        i++; // the newline
        pattern[used] = '\0';
        if (!patterns_hold(p, pattern))
            patterns_add(p, pattern);
    }
    std::free(bytes);
    if (!good)
        patterns_free(p);
    return good;
}

// Appends text to buffer b (of size bytes, used so far), escaped; false when
// it does not fit.
bool put_escaped(char *b, std::size_t size, std::size_t *used, const char *text) {
    for (const char *t = text; *t != '\0'; t++) {
        const char *piece = *t == '\\' ? "\\\\" : (*t == '\n' ? "\\n" : nullptr);
        std::size_t n = piece != nullptr ? 2 : 1;
        if (*used + n + 1 > size)
            return false;
        if (piece != nullptr)
            std::memcpy(b + *used, piece, n);
        else
            b[*used] = *t;
        *used += n;
    }
    if (*used + 1 > size)
        return false;
    b[(*used)++] = '\n';
    return true;
}

// Writes the patterns to a new file beside path and renames it over path.
int write_patterns(const Patterns *p, const char *path) {
    std::size_t size = sizeof HEADER + static_cast<std::size_t>(p->count) * (2 * CMDLINE_MAX + 1);
    char *buffer = static_cast<char *>(xcalloc(static_cast<int>(size), 1));
    std::size_t used = sizeof HEADER - 1;
    std::memcpy(buffer, HEADER, used);
    for (int i = 0; i < p->count; i++) {
        // A pattern longer than a command line cannot come from one.
        if (std::strlen(pattern_at(p, i)) <= static_cast<std::size_t>(CMDLINE_MAX))
            put_escaped(buffer, size, &used, pattern_at(p, i));
    }
    std::size_t path_length = std::strlen(path);
    char *temp = static_cast<char *>(xcalloc(static_cast<int>(path_length + 8), 1));
    std::snprintf(temp, path_length + 8, "%s.XXXXXX", path);
    int error = 0;
    int fd = mkstemp(temp);
    if (fd < 0) {
        error = errno;
    } else {
        if (fchmod(fd, 0600) != 0 || (error = write_all(fd, buffer, used)) != 0 || fsync(fd) != 0)
            error = error != 0 ? error : errno;
        if (close(fd) != 0 && error == 0)
            error = errno;
        if (error == 0 && rename(temp, path) != 0)
            error = errno;
        if (error != 0)
            unlink(temp);
    }
    std::free(temp);
    std::free(buffer);
    return error;
}

// Entries of the search history when it was loaded; a run that added none
// leaves the file alone.
int loaded_length = 0;
char *search_history_path = nullptr;

void save_search_history_at_exit() {
    if (search_history_path != nullptr && history_length(&search_history) != loaded_length)
        history_save(&search_history, search_history_path);
}

} // namespace

char *history_file_path() {
    if (const char *named = std::getenv("VORNHISTFILE"); named != nullptr)
        return *named == '\0' ? nullptr : xstrdup(named);
    const char *home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return nullptr;
    std::size_t size = std::strlen(home) + sizeof FILE_NAME + 1;
    char *path = static_cast<char *>(xcalloc(static_cast<int>(size), 1));
    std::snprintf(path, size, "%s/%s", home, FILE_NAME);
    return path;
}

int history_length(HistoryList *list) {
    int n = 0;
    for (HistoryEntry *e = list->head.next; e != &list->head; e = e->next)
        n++;
    return n;
}

int history_load(HistoryList *list, const char *path) {
    Patterns *p = static_cast<Patterns *>(xcalloc(1, sizeof(Patterns)));
    int added = 0;
    if (read_patterns(path, p)) {
        for (int i = 0; i < p->count; i++) {
            const char *text = pattern_at(p, i);
            bool held = false;
            for (HistoryEntry *e = list->head.next; e != &list->head && !held; e = e->next)
                held = std::strcmp(e->text, text) == 0;
            if (held)
                continue;
            HistoryEntry *entry = static_cast<HistoryEntry *>(xcalloc(1, sizeof(HistoryEntry)));
            entry->text = xstrdup(text);
            entry->next = &list->head;
            entry->prev = list->head.prev;
            list->head.prev->next = entry;
            list->head.prev = entry;
            added++;
        }
        patterns_free(p);
    }
    list->current = &list->head;
    std::free(p);
    return added;
}

int history_save(HistoryList *list, const char *path) {
    Patterns *p = static_cast<Patterns *>(xcalloc(1, sizeof(Patterns)));
    read_patterns(path, p);
    for (HistoryEntry *e = list->head.next; e != &list->head; e = e->next) {
        if (!patterns_hold(p, e->text))
            patterns_add(p, e->text);
    }
    int error = write_patterns(p, path);
    patterns_free(p);
    std::free(p);
    return error;
}

namespace {

void load_search_history() {
    history_load(&search_history, search_history_path);
    loaded_length = history_length(&search_history);
    exit_register_step(save_search_history_at_exit);
}

} // namespace

void keep_search_history() {
    search_history_path = history_file_path();
    if (search_history_path != nullptr)
        search_history.fill = load_search_history;
}
