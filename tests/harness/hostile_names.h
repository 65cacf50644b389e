// File names that a shell would split, expand or run if they were not
// quoted, for every test that hands names to a shell or a template: each
// is a valid single path component (no "/" and no NUL).
#pragma once

#include <string>
#include <vector>

namespace harness {

inline const std::vector<std::string> HOSTILE_NAMES = {
    "plain",
    "a b",
    "two  blanks",
    "it's",
    "q\"uote",
    "$HOME",
    "${PATH}",
    "${HOME}x",
    "`touch pwned`",
    "$(touch pwned)",
    "back\\slash",
    "tail\\",
    "semi;colon",
    "x;touch pwned",
    "a&&touch pwned",
    "pipe|cat",
    "new\nline",
    "tab\there",
    "-n",
    "*",
    "?",
    "%s",
    "100%",
    "#hash",
    "~tilde",
    "''",
    "'\\''",
    "\\n\\t",
    "!bang",
    "<in>out",
};

} // namespace harness
