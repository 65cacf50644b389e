// The help file and the manual page list every key of the built-in command
// and line-edit tables, and every command key they list is bound, so that a
// new default key cannot go undocumented and a removed one does not linger.
#include "base/command_rows.h"
#include "base/key_codes.h"
#include "commands/key_tables.h"

#include "unit/key_table_state.h"
#include "unit/manual_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string HELP = std::string(TEST_SOURCE_DIR) + "/../docs/zvorn.gb";
const std::string PAGE = std::string(TEST_SOURCE_DIR) + "/../docs/zvorn.1";

// Words that stand for text typed after a key.
const std::set<std::string> PLACEHOLDERS = {"letter", "command", "file", "tag", "ab", "pattern"};

using Lookup = std::function<int(const std::string &)>;

int command_code(const std::string &keys) {
    return lookup_command(reinterpret_cast<const unsigned char *>(keys.c_str()), nullptr);
}

int edit_code(const std::string &keys) {
    return lookup_edit_key(reinterpret_cast<const unsigned char *>(keys.c_str()), nullptr);
}

// The keys the documents name rather than spell: what common terminals
// send for them.
const std::pair<const char *, const char *> NAMED_KEYS[] = {
    {"\x1b[H", "HOME"},  {"\x1bOH", "HOME"},  {"\x1b[1~", "HOME"}, {"\x1b[7~", "HOME"},
    {"\x1b[F", "END"},   {"\x1bOF", "END"},   {"\x1b[4~", "END"},  {"\x1b[8~", "END"},
    {"\x1b[C", "RIGHT"}, {"\x1bOC", "RIGHT"}, {"\x1b[D", "LEFT"},  {"\x1bOD", "LEFT"},
    {"\x1b[<", "WHEEL"}, // the first bytes of a mouse report
};

// A key sequence in the help file's notation: ^X for control keys, ESC-x,
// the names of the keys that send ^M, ^I, a blank and ESC ^H, and the names
// of NAMED_KEYS.
std::string notation(const std::string &keys) {
    for (const auto &[sequence, name] : NAMED_KEYS)
        if (keys == sequence)
            return name;
    std::string out;
    for (std::size_t i = 0; i < keys.size(); i++) {
        unsigned char c = static_cast<unsigned char>(keys[i]);
        if (c == 0x1B && i + 1 < keys.size()) {
            out += "ESC-";
            if (keys[i + 1] == '\b' || keys[i + 1] == '\t') {
                out += keys[i + 1] == '\b' ? "BACKSPACE" : "TAB";
                i++;
            }
        } else if (c == '\r') {
            out += "RETURN";
        } else if (c == '\t') {
            out += "TAB";
        } else if (c == ' ') {
            out += "SPACE";
        } else if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += static_cast<char>(c ^ 0x40);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Every key sequence the tables bind, found by trying every byte after each
// prefix, with the code bound to it.
void bound_keys(const Lookup &lookup, const std::string &prefix,
                std::vector<std::pair<std::string, int>> &out) {
    for (int c = 1; c < 256; c++) {
        std::string keys = prefix + static_cast<char>(c);
        int code = lookup(keys);
        if (code == CMD_PREFIX && keys.size() < 4)
            bound_keys(lookup, keys, out);
        else if (code != CMD_UNBOUND && code != CMD_PREFIX)
            out.emplace_back(keys, code);
    }
}

// The words of the key columns of the help-file sections, with the
// placeholders for typed text taken off. A key line holds its keys from
// column 2, an asterisk or a blank at column 20, and its description from
// column 23.
std::set<std::string> listed_keys(const std::vector<std::string> &sections) {
    std::string help = manual_text::read_file(HELP);
    std::set<std::string> keys;
    for (const auto &heading : sections) {
        for (const auto &line : manual_text::help_section(help, heading)) {
            if (line.size() <= 23 || line.compare(0, 2, "  ") != 0 || line[2] == ' ' ||
                line[19] != ' ' || (line[20] != ' ' && line[20] != '*') || line[21] != ' ' ||
                line[22] != ' ' || line[23] == ' ')
                continue;
            std::istringstream words(line.substr(2, 18));
            for (std::string w; words >> w;) {
                if (PLACEHOLDERS.count(w) != 0)
                    continue;
                if (w.size() > 7 && w.compare(w.size() - 7, 7, "pattern") == 0)
                    w.erase(w.size() - 7);
                keys.insert(w);
            }
        }
    }
    return keys;
}

// The words of the tags of a manual page section, placeholders left out.
std::set<std::string> page_keys(const std::string &heading) {
    std::string page = manual_text::read_file(PAGE);
    std::set<std::string> keys;
    for (const auto &words : manual_text::page_tags(manual_text::page_section(page, heading)))
        for (const auto &w : words)
            if (PLACEHOLDERS.count(w) == 0)
                keys.insert(w);
    return keys;
}

const std::vector<std::string> COMMAND_SECTIONS = {"LEAVING AND HELP",
                                                   "MOVING",
                                                   "JUMPING",
                                                   "SEARCHING",
                                                   "MARKS AND BRACKETS",
                                                   "FILES",
                                                   "SHELL, PIPE AND EDITOR",
                                                   "OPTIONS WHILE RUNNING"};

// The keys a document lists for commands and for line editing.
struct Document {
    const char *name;
    std::set<std::string> (*command_keys)();
    std::set<std::string> (*edit_keys)();
};

const Document DOCUMENTS[] = {
    {"the help file", [] { return listed_keys(COMMAND_SECTIONS); },
     [] { return listed_keys({"EDITING THE COMMAND LINE"}); }},
    {"the manual page", [] { return page_keys(".SH COMMANDS"); },
     [] { return page_keys(".SH \"EDITING THE COMMAND LINE\""); }},
};

std::vector<std::pair<std::string, int>> built_in(const Lookup &lookup) {
    key_table_state::use_built_in_keys();
    std::vector<std::pair<std::string, int>> bound;
    bound_keys(lookup, "", bound);
    return bound;
}

// The default keys of the command rows (or the line-editing rows), each
// with its code.
template <std::size_t N>
std::vector<std::pair<std::string, int>> row_keys(const CommandKeys (&rows)[N]) {
    std::vector<std::pair<std::string, int>> keys;
    for (const CommandKeys &row : rows)
        for (const DefaultKey &k : row.keys)
            if (k.keys != nullptr)
                keys.emplace_back(k.keys, row.code);
    return keys;
}

TEST(ManualKeys, EveryBuiltInCommandKeyIsListed) {
    auto bound = row_keys(COMMAND_KEYS);
    ASSERT_GT(bound.size(), 50u);
    // The built-in table binds exactly the keys of the rows.
    auto looked_up = built_in(command_code);
    EXPECT_EQ(std::set(looked_up.begin(), looked_up.end()), std::set(bound.begin(), bound.end()));
    for (const auto &doc : DOCUMENTS) {
        std::set<std::string> listed = doc.command_keys();
        for (const auto &[keys, code] : bound) {
            // The digits begin a number and P takes one; both show as N.
            if (code == CMD_DIGIT || code == CMD_GOTO_BYTE)
                continue;
            EXPECT_EQ(listed.count(notation(keys)), 1u)
                << notation(keys) << " (code " << code << ") is missing from " << doc.name;
        }
    }
}

TEST(ManualKeys, EveryListedCommandKeyIsBound) {
    std::set<std::string> known;
    for (const auto &b : built_in(command_code))
        known.insert(notation(b.first));
    // Keys typed after a command rather than bound to one: the second
    // quote of '' and the marks ^ and $, the second ! of !!, the option
    // forms -+ and --, the search modifiers * and @.
    const std::set<std::string> typed = {"''", "'^", "'$", "!!", "-+", "--", "*", "@"};
    for (const auto &doc : DOCUMENTS) {
        std::size_t checked = 0;
        for (const auto &w : doc.command_keys()) {
            if (typed.count(w) == 0) {
                EXPECT_EQ(known.count(w), 1u)
                    << w << " is listed in " << doc.name << " but not bound";
                checked++;
            }
        }
        // A reading that found no key lines would check nothing.
        EXPECT_GT(checked, 50u) << "keys read from " << doc.name;
    }
}

TEST(ManualKeys, EveryBuiltInLineEditKeyIsListed) {
    auto bound = row_keys(EDIT_KEYS);
    auto looked_up = built_in(edit_code);
    EXPECT_EQ(std::set(looked_up.begin(), looked_up.end()), std::set(bound.begin(), bound.end()));
    ASSERT_GT(bound.size(), 10u);
    for (const auto &doc : DOCUMENTS) {
        std::set<std::string> listed = doc.edit_keys();
        for (const auto &[keys, code] : bound)
            EXPECT_EQ(listed.count(notation(keys)), 1u)
                << notation(keys) << " (code " << code << ") is missing from " << doc.name;
    }
}

} // namespace
