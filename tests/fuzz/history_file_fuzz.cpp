// fuzz-links: zvorn_core
// Feeds arbitrary bytes as the search history file to its reader.
//
// Properties (std::abort() when one fails):
// - the reader takes exactly what a plain reading of the format gives (a
//   header line, then one pattern a line with "\\" and "\n" escaped, none
//   empty or longer than a command line; the last HISTORY_FILE_LIMIT kept,
//   a pattern they hold already skipped), and nothing at all from a file
//   that breaks the format anywhere (inputs stay far below the length that
//   makes a file too long to be a history file);
// - what it took, written back and read again, is the same list, and the
//   written file is that plain form exactly.
#include "commands/history_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string HEADER = "zvorn search history 1\n";

// The plain reading; false for a damaged file.
bool plain_reading(const std::string &bytes, std::vector<std::string> *patterns) {
    patterns->clear();
    if (bytes.compare(0, HEADER.size(), HEADER) != 0 || bytes.find('\0') != std::string::npos)
        return false;
    std::size_t at = HEADER.size();
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            return false;
        std::string pattern;
        for (std::size_t i = at; i < end; i++) {
            if (bytes[i] != '\\') {
                pattern += bytes[i];
                continue;
            }
            if (++i == end)
                return false;
            if (bytes[i] == '\\')
                pattern += '\\';
            else if (bytes[i] == 'n')
                pattern += '\n';
            else
                return false;
        }
        if (pattern.empty() || pattern.size() > static_cast<std::size_t>(CMDLINE_MAX))
            return false;
        // A pattern is taken unless the ones kept so far (the last
        // HISTORY_FILE_LIMIT) hold it.
        bool seen = false;
        for (const auto &p : *patterns)
            seen = seen || p == pattern;
        if (!seen) {
            patterns->push_back(pattern);
            if (patterns->size() > static_cast<std::size_t>(HISTORY_FILE_LIMIT))
                patterns->erase(patterns->begin());
        }
        at = end + 1;
    }
    return true;
}

std::string plain_form(const std::vector<std::string> &patterns) {
    std::string s = HEADER;
    for (const auto &p : patterns) {
        for (char c : p)
            s += c == '\\' ? "\\\\" : (c == '\n' ? "\\n" : std::string(1, c));
        s += '\n';
    }
    return s;
}

std::vector<std::string> texts_of(HistoryList *list) {
    std::vector<std::string> v;
    for (HistoryEntry *e = list->head.next; e != &list->head; e = e->next)
        v.push_back(e->text);
    return v;
}

void empty_list(HistoryList *list) {
    HistoryEntry *e = list->head.next;
    while (e != &list->head) {
        HistoryEntry *next = e->next;
        std::free(e->text);
        std::free(e);
        e = next;
    }
    list->head.next = list->head.prev = &list->head;
    list->current = &list->head;
}

std::string folder() {
    static std::string dir;
    if (dir.empty()) {
        // In memory where there is room: every write of the file is synced.
        char name[] = "/dev/shm/history-fuzz-XXXXXX";
        char fallback[] = "/tmp/history-fuzz-XXXXXX";
        char *made = mkdtemp(name);
        if (made == nullptr)
            made = mkdtemp(fallback);
        if (made == nullptr)
            std::abort();
        dir = made;
    }
    return dir;
}

bool write_bytes(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string read_bytes(const std::string &path) {
    std::string s;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return s;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        s.append(buffer, n);
    std::fclose(f);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static HistoryList list = {{&list.head, &list.head, nullptr}, &list.head, nullptr};
    // Most inputs lack the header; it is put in front of those that begin
    // with the byte 0x01, so that the lines behind it are reached.
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (!bytes.empty() && bytes[0] == '\x01')
        bytes = HEADER + bytes.substr(1);
    std::string path = folder() + "/hist";
    std::string copy = folder() + "/copy";
    if (!write_bytes(path, bytes))
        return 0;

    std::vector<std::string> expected;
    bool good = plain_reading(bytes, &expected);
    empty_list(&list);
    int taken = history_load(&list, path.c_str());
    std::vector<std::string> got = texts_of(&list);
    if (!good)
        expected.clear();
    if (got != expected || taken != static_cast<int>(got.size()))
        std::abort();

    unlink(copy.c_str());
    if (history_save(&list, copy.c_str()) != 0)
        std::abort();
    if (read_bytes(copy) != plain_form(expected))
        std::abort();
    empty_list(&list);
    history_load(&list, copy.c_str());
    if (texts_of(&list) != expected)
        std::abort();
    return 0;
}
