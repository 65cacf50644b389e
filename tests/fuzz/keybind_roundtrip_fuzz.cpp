// fuzz-links: vornkey_core zvorn_core
// Feeds arbitrary key-binding text to vornkey's compiler; when the text
// compiles without an error, the key file it writes is read back by the
// pager's key file reader, on top of the built-in tables, and looked up.
//
// Properties (std::abort() when one fails):
// - the reader accepts every file the compiler writes;
// - each binding of the text, looked up by its key sequence in the list of
//   its section, gives what the search rules give for the bindings of that
//   section in the order of the text: its own action and extra string when
//   no earlier binding of the section decides first (the same key bound
//   before, a longer key beginning with it, a stop mark), else what that
//   earlier one decides;
// - a sequence that no binding of the section decides (for a binding, or a
//   prefix or an extension of one, or bytes of the input) keeps the result
//   of the built-in tables, extra string included;
// - the action of a binding is the code of an action name of its section
//   that stands on its line.
// A binding whose key or extra string holds a NUL byte (written "\0") ends
// its entry early in the table, so the table is not modelled from such a
// binding on; sequences that reach it are only checked for a valid code.
#include "base/key_codes.h"
#include "commands/key_tables.h"
#include "keycomp/key_text.h"
#include "keycomp/key_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t INPUT_LIMIT = 8192;

// One entry the compiler stored for one line of the text.
struct Entry {
    enum Kind { binding, stop, broken } kind;
    std::string key;
    int code;
    bool has_extra;
    std::string extra;
};

// What a table search decides for a sequence.
struct Decision {
    enum Kind { none, decided, unknown } kind;
    int code;
    const std::string *extra; // none without an extra string
};

// The entry stored by one line: "key NUL action [extra NUL]" with a key of
// at least one byte and no NUL in the key or the extra string, or the stop
// mark; anything else is broken.
Entry classify(const unsigned char *bytes, std::size_t length) {
    Entry e{Entry::broken, {}, 0, false, {}};
    if (length == 2 && bytes[0] == KEY_TERMINATOR && bytes[1] == KEY_STOP_MARK) {
        e.kind = Entry::stop;
        return e;
    }
    std::size_t i = 0;
    while (i < length && bytes[i] != 0)
        i++;
    if (i == 0 || i + 2 > length)
        return e;
    e.key.assign(reinterpret_cast<const char *>(bytes), i);
    unsigned action = bytes[i + 1];
    e.code = static_cast<int>(action & ACTION_CODE_MASK);
    i += 2;
    if (action & ACTION_EXTRA) {
        std::size_t from = i;
        while (i < length && bytes[i] != 0)
            i++;
        if (i + 1 != length)
            return e;
        e.has_extra = true;
        e.extra.assign(reinterpret_cast<const char *>(bytes + from), i - from);
    } else if (i != length) {
        return e;
    }
    e.kind = Entry::binding;
    return e;
}

// The search of one table, entry by entry as the pager does it.
Decision decide(const std::vector<Entry> &entries, const std::string &s) {
    for (const Entry &e : entries) {
        if (e.kind == Entry::broken)
            return {Decision::unknown, 0, nullptr};
        if (e.kind == Entry::stop)
            return {Decision::decided, CMD_INVALID, nullptr};
        if (e.key == s) {
            if (e.code == CMD_UNBOUND)
                return {Decision::none, 0, nullptr};
            return {Decision::decided, e.code, e.has_extra ? &e.extra : nullptr};
        }
        if (e.key.size() > s.size() && e.key.compare(0, s.size(), s) == 0)
            return {Decision::decided, CMD_PREFIX, nullptr};
    }
    return {Decision::none, 0, nullptr};
}

using Lookup = int (*)(const unsigned char *, const unsigned char **);

struct Result {
    int code;
    bool has_extra;
    std::string extra;
};

Result look(Lookup lookup, const std::string &s) {
    const unsigned char *extra = nullptr;
    int code = lookup(reinterpret_cast<const unsigned char *>(s.c_str()), &extra);
    if (code < 0 || code > ACTION_CODE_MASK)
        std::abort();
    Result r{code, extra != nullptr, {}};
    if (extra != nullptr)
        r.extra = reinterpret_cast<const char *>(extra);
    return r;
}

// The action code of a name of the table that stands on the line.
bool code_named_on_line(const KeyName *names, int code, const std::string &line) {
    for (const KeyName *n = names; n->name != nullptr; n++)
        if (n->code == code && line.find(n->name) != std::string::npos)
            return true;
    return false;
}

struct Section {
    std::vector<Entry> entries;
    std::vector<std::string> sequences; // to look up: keys, prefixes, extensions
};

void add_sequence(Section &section, const std::string &s) {
    if (!s.empty() && s.find('\0') == std::string::npos && section.sequences.size() < 256)
        section.sequences.push_back(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > INPUT_LIMIT)
        return 0;
    const char *text = reinterpret_cast<const char *>(data);

    // The text line by line as the compiler splits it, noting what each line
    // stores; the whole text read at once must store the same.
    static KeyCompiler kc;
    static KeyCompiler whole;
    keytext_init(kc, nullptr);
    Section sections[2];
    std::size_t pos = 0;
    constexpr std::size_t part_max = KEYTEXT_LINE_BUFFER - 1;
    while (pos < size) {
        std::size_t length = 0;
        while (length < part_max && pos + length < size) {
            if (text[pos + length++] == '\n')
                break;
        }
        kc.line_number++;
        int errors = kc.error_count;
        int current = kc.current;
        int fill = kc.sections[current].fill;
        if (keytext_treat_line(kc, text + pos, length) == KEYTEXT_FULL)
            return 0;
        KeySection &ks = kc.sections[current];
        if (kc.error_count == errors && ks.fill > fill) {
            Entry e = classify(ks.bytes + fill, static_cast<std::size_t>(ks.fill - fill));
            std::string line(text + pos, length);
            if (e.kind == Entry::binding &&
                !code_named_on_line(ks.names, e.code, line.substr(0, line.find('\0'))))
                std::abort();
            sections[current].entries.push_back(e);
        }
        pos += length;
    }
    keytext_init(whole, nullptr);
    int whole_result = keytext_read_buffer(whole, text, size);
    for (int s = 0; s < 2; s++) {
        const KeySection &a = kc.sections[s];
        const KeySection &b = whole.sections[s];
        if (whole_result != KEYTEXT_OK || a.fill != b.fill ||
            std::memcmp(a.bytes, b.bytes, static_cast<std::size_t>(a.fill)) != 0)
            std::abort();
    }
    if (kc.error_count > 0)
        return 0;

    char *file = nullptr;
    std::size_t file_size = 0;
    FILE *out = open_memstream(&file, &file_size);
    if (out == nullptr)
        return 0;
    const KeySection &command = kc.sections[KEYTEXT_COMMAND];
    const KeySection &edit = kc.sections[KEYTEXT_EDIT];
    int written = keyfile_write(out, command.bytes, command.fill, edit.bytes, edit.fill, nullptr);
    std::fclose(out);
    if (written != KEYFILE_OK)
        std::abort();

    // The sequences to look up: every key with its prefixes and an
    // extension, and a few runs of the input's bytes.
    for (Section &section : sections) {
        for (const Entry &e : section.entries) {
            if (e.kind != Entry::binding)
                continue;
            for (std::size_t n = 1; n <= e.key.size(); n++)
                add_sequence(section, e.key.substr(0, n));
            add_sequence(section, e.key + e.key.substr(0, 1));
        }
        for (std::size_t at = 0; at < size; at += 1 + size / 8)
            add_sequence(section, std::string(text + at, std::min<std::size_t>(3, size - at)));
    }

    forget_key_tables();
    add_default_key_tables();
    Lookup lookups[2] = {lookup_command, lookup_edit_key};
    std::vector<Result> defaults[2];
    for (int s = 0; s < 2; s++)
        for (const std::string &q : sections[s].sequences)
            defaults[s].push_back(look(lookups[s], q));

    if (load_key_bytes(reinterpret_cast<const unsigned char *>(file),
                       static_cast<int>(file_size)) != 0)
        std::abort();
    std::free(file);

    for (int s = 0; s < 2; s++) {
        for (std::size_t i = 0; i < sections[s].sequences.size(); i++) {
            const std::string &q = sections[s].sequences[i];
            Result got = look(lookups[s], q);
            Decision want = decide(sections[s].entries, q);
            if (want.kind == Decision::unknown)
                continue;
            if (want.kind == Decision::none) {
                const Result &d = defaults[s][i];
                if (got.code != d.code || got.has_extra != d.has_extra || got.extra != d.extra)
                    std::abort();
                continue;
            }
            if (got.code != want.code || got.has_extra != (want.extra != nullptr) ||
                (want.extra != nullptr && got.extra != *want.extra))
                std::abort();
        }
    }
    forget_key_tables();
    return 0;
}
