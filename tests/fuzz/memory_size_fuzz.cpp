// fuzz-links: zvorn_core
// Feeds arbitrary bytes as the value of VORNMEMORY to its reader.
//
// Properties (std::abort() when one fails):
// - the reader takes exactly what a plain reading of the format gives:
//   blanks, decimal digits, at most one unit letter (K, M or G, either
//   case), blanks, and nothing else; the value is the digits' number times
//   the unit, refused (false) when it would pass 2^60 bytes or when the
//   digits alone pass 2^50;
// - a value refused leaves the result as it was;
// - a value taken, written as the digits of value / unit and the unit,
//   reads back as the same value;
// - the text is handed over in storage of its exact size, so a read past
//   it is caught by the sanitizers.
#include "input/cache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The plain reading; false for a text that is no memory size.
bool plain_reading(const std::string &text, FilePos *bytes) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        i++;
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return false;
    unsigned __int128 n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        if (n > (static_cast<unsigned __int128>(1) << 50))
            return false;
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
    }
    int shift = 0;
    if (i < text.size()) {
        char u = text[i];
        if (u == 'k' || u == 'K')
            shift = 10;
        else if (u == 'm' || u == 'M')
            shift = 20;
        else if (u == 'g' || u == 'G')
            shift = 30;
        if (shift != 0)
            i++;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        i++;
    if (i != text.size())
        return false;
    unsigned __int128 value = n << shift;
    if (value > (static_cast<unsigned __int128>(1) << 60))
        return false;
    *bytes = static_cast<FilePos>(value);
    return true;
}

// The reader on text, in storage of its exact size (with its NUL).
bool reader(const std::string &text, FilePos *bytes) {
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    bool ok = cache_parse_memory_size(copy, bytes);
    std::free(copy);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0; // an environment value ends at its first NUL
    FilePos want = -7;
    bool want_ok = plain_reading(text, &want);
    FilePos got = -7;
    bool got_ok = reader(text, &got);
    if (got_ok != want_ok || got != want)
        std::abort();
    if (!got_ok)
        return 0;
    const char *units[] = {"", "K", "M", "G"};
    for (int k = 3; k >= 0; k--) {
        FilePos unit = FilePos{1} << (10 * k);
        if (got % unit != 0)
            continue;
        std::string again = std::to_string(got / unit) + units[k];
        FilePos back = -7;
        if (!reader(again, &back) || back != got)
            std::abort();
        break;
    }
    return 0;
}
