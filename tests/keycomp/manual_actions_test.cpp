// The manual page of vornkey lists exactly the action names of each section's
// name table, each in its own section, so that a new action cannot go
// undocumented and a removed one does not linger; a command's names (from
// the command rows) stand together in one entry.
#include "keycomp/key_text.h"

#include "base/command_rows.h"

#include "../unit/manual_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

const std::string PAGE = std::string(TEST_SOURCE_DIR) + "/../docs/vornkey.1";

std::set<std::string> table_names(const KeyName *names) {
    std::set<std::string> out;
    for (const KeyName *n = names; n->name != nullptr; n++)
        out.insert(n->name);
    return out;
}

// The names a section's tags give: every word of a tag, the comma-separated
// aliases included.
std::set<std::string> listed_names(const std::string &heading) {
    std::string page = manual_text::read_file(PAGE);
    std::set<std::string> out;
    for (const auto &words : manual_text::page_tags(manual_text::page_section(page, heading)))
        for (const auto &w : words)
            out.insert(w);
    return out;
}

std::string joined(const std::set<std::string> &names) {
    std::string s;
    for (const auto &n : names)
        s += n + " ";
    return s;
}

TEST(ManualActions, CommandSectionListsEveryCommandName) {
    EXPECT_EQ(joined(listed_names(".SH \"COMMAND ACTIONS\"")),
              joined(table_names(KEYTEXT_COMMAND_NAMES)));
}

TEST(ManualActions, EachCommandsNamesShareOneEntry) {
    std::string page = manual_text::read_file(PAGE);
    std::vector<std::set<std::string>> entries;
    for (const auto &words :
         manual_text::page_tags(manual_text::page_section(page, ".SH \"COMMAND ACTIONS\"")))
        entries.emplace_back(words.begin(), words.end());
    for (const CommandNames &row : COMMAND_NAMES) {
        std::set<std::string> names;
        for (const char *n : row.names)
            if (n != nullptr)
                names.insert(n);
        if (names.empty())
            continue;
        int found = 0;
        for (const auto &e : entries)
            found += e == names;
        EXPECT_EQ(found, 1) << joined(names) << "(code " << row.code << ")";
    }
}

TEST(ManualActions, LineEditSectionListsEveryLineEditName) {
    EXPECT_EQ(joined(listed_names(".SH \"LINE-EDITING ACTIONS\"")),
              joined(table_names(KEYTEXT_EDIT_NAMES)));
}

} // namespace
