// The table of long option names and its lookup by name or unique prefix.
#include "options/long_options.h"

#include <cstring>

namespace {

// clang-format off
constexpr LongOption long_options[] = {
    {.name = "help", .letter = '?'},
    {.name = "search-skip-screen", .letter = 'a'},
    {.name = "buffers", .letter = 'b', .value_name = "N"},
    {.name = "quit-at-eof", .letter = 'e'},
    {.name = "QUIT-AT-EOF", .letter = 'E'},
    {.name = "force", .letter = 'f'},
    {.name = "quit-if-one-screen", .letter = 'F'},
    {.name = "ignore-case", .letter = 'i'},
    {.name = "IGNORE-CASE", .letter = 'I'},
    {.name = "jump-target", .letter = 'j', .value_name = "N"},
    {.name = "key-file", .letter = 'k', .value_name = "FILE"},
    {.name = "charset", .letter = 'L', .value_name = "SET"},
    {.name = "line-numbers", .letter = 'n'},
    {.name = "LINE-NUMBERS", .letter = 'N'},
    {.name = "log-file", .letter = 'o', .value_name = "FILE"},
    {.name = "LOG-FILE", .letter = 'O', .value_name = "FILE"},
    {.name = "pattern", .letter = 'p', .value_name = "PATTERN"},
    {.name = "prompt", .letter = 'P', .value_name = "TEXT"},
    {.name = "quiet", .letter = 'q'},
    {.name = "QUIET", .letter = 'Q'},
    {.name = "raw-control-chars", .letter = 'R'},
    {.name = "squeeze-blank-lines", .letter = 's'},
    {.name = "chop-long-lines", .letter = 'S'},
    {.name = "tag", .letter = 't', .value_name = "NAME"},
    {.name = "tags-file", .letter = 'T', .value_name = "FILE"},
    {.name = "version", .letter = 'V'},
    {.name = "tabs", .letter = 'x', .value_name = "N"},
    {.name = "no-init", .letter = 'X'},
    {.name = "window", .letter = 'z', .value_name = "N"},
    {.name = "mouse", .letter = 'W'},
    {.name = "incsearch", .letter = 'A'},
    {.name = nullptr},
};
// clang-format on

} // namespace

const LongOption *long_option_rows() {
    return long_options;
}

LongLookup find_long_option(const char *name, std::size_t length, const LongOption **found) {
    const LongOption *prefix_of = nullptr;
    int prefixes = 0;
    for (const LongOption *o = long_options; o->name != nullptr; o++) {
        if (o->letter == '\0' || std::strncmp(o->name, name, length) != 0)
            continue;
        if (o->name[length] == '\0') {
            *found = o;
            return LongLookup::found;
        }
        prefix_of = o;
        prefixes++;
    }
    if (prefixes == 1) {
        *found = prefix_of;
        return LongLookup::found;
    }
    *found = nullptr;
    return prefixes == 0 ? LongLookup::unknown : LongLookup::ambiguous;
}
