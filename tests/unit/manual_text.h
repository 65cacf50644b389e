// Reading the manual pages and the help file back as a user sees them: the
// tags of a manual page's section and the key column of a help-file section,
// so that tests can compare what the documents list with the programs' own
// tables. Header-only; used by the pager's and by vornkey's tests.
#pragma once

#include "harness/process.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace manual_text {

inline std::string read_file(const std::string &path) {
    return harness::read_file(path).value_or("");
}

inline std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines after the one that reads exactly heading, up to the first line
// for which ends_section is true.
template <typename EndsSection>
std::vector<std::string> lines_under(const std::vector<std::string> &lines,
                                     const std::string &heading, EndsSection ends_section) {
    std::vector<std::string> out;
    bool inside = false;
    for (const auto &line : lines) {
        if (inside && ends_section(line))
            break;
        if (line == heading)
            inside = true;
        else if (inside)
            out.push_back(line);
    }
    return out;
}

// The roff source lines of section ".SH name" (or ".SS name"), up to the next
// heading of the same level or above.
inline std::vector<std::string> page_section(const std::string &page, const std::string &heading) {
    bool sub = heading.rfind(".SS", 0) == 0;
    return lines_under(split_lines(page), heading, [sub](const std::string &line) {
        return line.rfind(".SH", 0) == 0 || (sub && line.rfind(".SS", 0) == 0);
    });
}

// A tag line as plain words: font changes and the zero-width escape removed,
// the roff minus and apostrophe turned into their characters, quotes and
// commas taken as separators, and the macro name dropped.
inline std::vector<std::string> tag_words(const std::string &line) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); i++) {
        if (line.compare(i, 2, "\\f") == 0 && i + 2 < line.size()) {
            i += 2;
            plain += ' ';
        } else if (line.compare(i, 2, "\\-") == 0) {
            plain += '-';
            i++;
        } else if (line.compare(i, 4, "\\(aq") == 0) {
            plain += '\'';
            i += 3;
        } else if (line.compare(i, 2, "\\&") == 0) {
            i++;
        } else if (line[i] == '"' || line[i] == ',') {
            plain += ' ';
        } else {
            plain += line[i];
        }
    }
    std::vector<std::string> words;
    std::istringstream in(plain);
    for (std::string w; in >> w;)
        if (w[0] != '.')
            words.push_back(w);
    return words;
}

// The tag lines (the line after each ".TP") of a section, as words.
inline std::vector<std::vector<std::string>> page_tags(const std::vector<std::string> &section) {
    std::vector<std::vector<std::string>> tags;
    for (std::size_t i = 0; i + 1 < section.size(); i++)
        if (section[i] == ".TP")
            tags.push_back(tag_words(section[i + 1]));
    return tags;
}

// The text with overstruck characters (c, backspace, c) made plain.
inline std::string without_overstrike(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\b' && !out.empty())
            out.pop_back();
        else
            out += c;
    }
    return out;
}

// The lines of a help-file section: after the heading line that reads
// exactly heading, up to the next heading (a line that begins in the first
// column).
inline std::vector<std::string> help_section(const std::string &help, const std::string &heading) {
    return lines_under(split_lines(without_overstrike(help)), heading,
                       [](const std::string &line) { return !line.empty() && line[0] != ' '; });
}

} // namespace manual_text
