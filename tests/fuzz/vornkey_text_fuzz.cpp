// fuzz-links: vornkey_core
// Feeds arbitrary bytes to vornkey's text reader as a whole input file, then
// writes the key file it produced into memory, checking that the sections
// never pass their capacity, that the file has exactly their bytes, and that
// every binding of a plain line (key, action name and extra string without
// escapes or "#") appears in the written file, in the section it was
// written in and in the order of the text, under its key with the code of
// its action and its extra string.
#include "base/key_codes.h"
#include "keycomp/key_text.h"
#include "keycomp/key_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The entry a plain binding line must have in its section.
struct Binding {
    int section;
    std::string entry;
};

bool starts_with(const std::string &line, const char *prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The text up to the next blank, tab or end of the line, from at.
std::string word_at(const std::string &line, std::size_t &at) {
    std::size_t from = at;
    while (at < line.size() && !is_blank(line[at]))
        at++;
    return line.substr(from, at - from);
}

void skip_blanks(const std::string &line, std::size_t &at) {
    while (at < line.size() && is_blank(line[at]))
        at++;
}

int action_code(const KeyName *names, const std::string &name) {
    for (const KeyName *n = names; n->name != nullptr; n++)
        if (name == n->name)
            return n->code;
    return -1;
}

// The bindings of the plain lines of the text, read in the reader's parts
// (a line of more than KEYTEXT_LINE_BUFFER - 1 bytes goes on in the next
// part), with the section lines followed. A line with an escape character or
// a "#" after its first column is left out; a NUL byte ends its line's text.
std::vector<Binding> plain_bindings(const std::uint8_t *data, std::size_t size) {
    std::vector<Binding> out;
    const KeyName *tables[2] = {KEYTEXT_COMMAND_NAMES, KEYTEXT_EDIT_NAMES};
    int section = KEYTEXT_COMMAND;
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t length = 0;
        while (length < KEYTEXT_LINE_BUFFER - 1 && pos + length < size)
            if (data[pos + length++] == '\n')
                break;
        std::string line(reinterpret_cast<const char *>(data + pos), length);
        pos += length;
        line.erase(std::min(line.find('\0'), line.size()));
        if (starts_with(line, "#line-edi")) {
            section = KEYTEXT_EDIT;
            continue;
        }
        if (starts_with(line, "#comman")) {
            section = KEYTEXT_COMMAND;
            continue;
        }
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.find_first_of("#\\^") != std::string::npos)
            continue;
        std::size_t at = 0;
        skip_blanks(line, at);
        std::string key = word_at(line, at);
        skip_blanks(line, at);
        int code = action_code(tables[section], word_at(line, at));
        skip_blanks(line, at);
        std::string extra = line.substr(at);
        if (key.empty() || key.size() > KEYTEXT_MAX_KEY_BYTES || code < 0)
            continue;
        std::string entry = key + '\0';
        if (extra.empty()) {
            entry += static_cast<char>(code);
        } else {
            entry += static_cast<char>(code | ACTION_EXTRA);
            entry += extra + '\0';
        }
        out.push_back({section, entry});
    }
    return out;
}

// The bytes of a section of the written file: its letter at `at`, its two
// length digits, its bytes; `at` moves past them. Aborts on a wrong letter
// or a length beyond the file.
std::string section_at(const char *file, std::size_t size, std::size_t &at, unsigned char letter) {
    if (at + KEY_SECTION_HEADER_SIZE > size || static_cast<unsigned char>(file[at]) != letter)
        std::abort();
    std::size_t length = static_cast<unsigned char>(file[at + 1]) +
                         (static_cast<std::size_t>(static_cast<unsigned char>(file[at + 2]))
                          << KEY_LENGTH_DIGIT_BITS);
    at += KEY_SECTION_HEADER_SIZE;
    if (at + length > size)
        std::abort();
    std::string bytes(file + at, length);
    at += length;
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static KeyCompiler kc;
    keytext_init(kc, nullptr);
    int result = keytext_read_buffer(kc, reinterpret_cast<const char *>(data), size);
    const KeySection &command = kc.sections[KEYTEXT_COMMAND];
    const KeySection &edit = kc.sections[KEYTEXT_EDIT];
    if (command.fill < 0 || command.fill > SECTION_CAPACITY || edit.fill < 0 ||
        edit.fill > SECTION_CAPACITY)
        std::abort();
    if (result == KEYTEXT_FULL && kc.error_count == 0)
        std::abort();
    if (result == KEYTEXT_FULL || kc.error_count > 0)
        return 0;

    char *buffer = nullptr;
    std::size_t buffer_size = 0;
    FILE *out = open_memstream(&buffer, &buffer_size);
    if (out == nullptr)
        return 0;
    int written = keyfile_write(out, command.bytes, command.fill, edit.bytes, edit.fill, stderr);
    std::fclose(out);
    std::size_t expected = static_cast<std::size_t>(KEY_FILE_EMPTY_SIZE + command.fill + edit.fill);
    if (written != KEYFILE_OK || buffer_size != expected)
        std::abort();

    std::size_t at = KEY_FILE_MAGIC_SIZE;
    std::string sections[2];
    sections[KEYTEXT_COMMAND] = section_at(buffer, buffer_size, at, KEY_SECTION_COMMAND);
    sections[KEYTEXT_EDIT] = section_at(buffer, buffer_size, at, KEY_SECTION_EDIT);
    std::size_t found_at[2] = {0, 0};
    for (const Binding &b : plain_bindings(data, size)) {
        std::size_t found = sections[b.section].find(b.entry, found_at[b.section]);
        if (found == std::string::npos)
            std::abort();
        found_at[b.section] = found + b.entry.size();
    }
    std::free(buffer);
    return 0;
}
