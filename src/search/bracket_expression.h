// The extent of a bracket expression of a basic regular expression, for the
// passes that read a pattern without compiling it (its cost, its literal,
// its RE2 form). Header only: the filter module has no other search code.
#pragma once

// The byte after the "]" that closes the bracket expression whose "[" is at
// p, or nullptr when it is not closed. A "]" first (after any "^") is a
// member, and so is everything inside "[:" ":]", "[=" "=]" and "[." ".]";
// *collating, when given, tells whether a collating element ("[." ".]")
// was met.
inline const char *bracket_expression_end(const char *p, bool *collating = nullptr) {
    if (collating != nullptr)
        *collating = false;
    const char *q = p + 1;
    if (*q == '^')
        q++;
    if (*q == ']')
        q++;
    while (*q != '\0' && *q != ']') {
        if (*q == '[' && (q[1] == ':' || q[1] == '=' || q[1] == '.')) {
            char kind = q[1];
            if (kind == '.' && collating != nullptr)
                *collating = true;
            q += 2;
            while (*q != '\0' && !(*q == kind && q[1] == ']'))
                q++;
            if (*q == '\0')
                return nullptr;
            q += 2;
        } else {
            q++;
        }
    }
    return *q == ']' ? q + 1 : nullptr;
}
