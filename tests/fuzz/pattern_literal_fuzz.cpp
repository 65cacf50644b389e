// fuzz-links: zvorn_core
// Feeds arbitrary patterns and texts to the literal finder of the search's
// window scan: whenever a pattern compiles and matches a line of the text,
// the matched part contains the literal found, and the pattern compiled for
// newline-separated text matches that line inside the whole text too (so
// the window scan never passes over a line the line-by-line search would find).
// Input: the pattern, a NUL, then the text (its lines that end with a
// newline are checked). Patterns the cost bound refuses are never compiled
// by the pager and are passed over here; every other one must compile in
// well under the run's time limit.
#include "search/pattern_cost.h"
#include "search/scan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(bytes, '\0', size);
    if (nul == nullptr)
        return 0;
    std::string pattern(bytes, static_cast<const char *>(nul));
    std::string text(static_cast<const char *>(nul) + 1, bytes + size);
    if (pattern.size() > 200 || text.find('\0') != std::string::npos)
        return 0;
    if (pattern_too_costly(pattern.c_str()))
        return 0;
    regex_t exact;
    if (regcomp(&exact, pattern.c_str(), 0) != 0)
        return 0;
    regex_t lines;
    if (regcomp(&lines, pattern.c_str(), REG_NEWLINE) != 0)
        std::abort(); // what compiles without REG_NEWLINE compiles with it
    char literal[LITERAL_ROOM];
    int n = pattern_literal(pattern.c_str(), literal, LITERAL_ROOM);
    if (n < 0 || n >= LITERAL_ROOM || static_cast<int>(std::strlen(literal)) != n)
        std::abort();
    // The lines of the text that end with a newline, as the window scan's
    // windows hold them.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break;
        std::string line = text.substr(start, end - start);
        regmatch_t m;
        if (regexec(&exact, line.c_str(), 1, &m, 0) == 0) {
            std::string matched = line.substr(static_cast<std::size_t>(m.rm_so),
                                              static_cast<std::size_t>(m.rm_eo - m.rm_so));
            if (n > 0 && matched.find(literal) == std::string::npos)
                std::abort(); // the literal would have passed over this line
            regmatch_t w;
            w.rm_so = static_cast<regoff_t>(start);
            w.rm_eo = static_cast<regoff_t>(end + 1);
            // Patterns that do not fit windows never take the window's regex.
            if (pattern_fits_windows(pattern.c_str()) &&
                regexec(&lines, text.c_str(), 1, &w, REG_STARTEND | REG_NOTEOL) != 0)
                std::abort(); // the window's regex would have passed over it
        }
        start = end + 1;
    }
    regfree(&exact);
    regfree(&lines);
    return 0;
}
