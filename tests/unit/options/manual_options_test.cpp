// The manual page and the help file list exactly the option letters of the
// option table, and the manual page lists them in the table's order, so that
// a new option cannot go undocumented; both list exactly the long names of
// the long option table, each beside its letter and with its value.
#include "commands/option_commands.h"
#include "options/long_options.h"

#include "unit/manual_text.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string DOCS = std::string(TEST_SOURCE_DIR) + "/../docs/";

// Every character that names an option: the table's letters and the upper
// case of its three-state letters.
std::set<char> table_letters() {
    std::set<char> letters;
    for (int c = 1; c < 256; c++)
        if (lookup_option(c) != nullptr)
            letters.insert(static_cast<char>(c));
    return letters;
}

// The option letter of a word such as -a, -bN or -kfile; 0 for any other word
// (--help, +command, a value).
char letter_of(const std::string &word) {
    if (word.size() < 2 || word[0] != '-' || word[1] == '-')
        return 0;
    return word[1];
}

std::string letters_text(const std::set<char> &letters) {
    return std::string(letters.begin(), letters.end());
}

TEST(ManualOptions, PageListsEveryLetterOfTheTableInItsOrder) {
    std::string page = manual_text::read_file(DOCS + "zvorn.1");
    ASSERT_FALSE(page.empty());
    auto tags = manual_text::page_tags(manual_text::page_section(page, ".SH OPTIONS"));
    std::set<char> listed;
    const OptionSpec *previous = nullptr;
    for (const auto &words : tags) {
        char first = 0;
        for (const auto &w : words) {
            // A tag's words after the option are its value (-b n, -k file).
            if (char c = w.size() == 2 ? letter_of(w) : 0; c != 0) {
                listed.insert(c);
                if (first == 0)
                    first = c;
            }
        }
        if (first == 0)
            continue;
        const OptionSpec *entry = lookup_option(first);
        ASSERT_NE(entry, nullptr) << "the page lists -" << first << ", which is no option";
        EXPECT_GT(entry, previous) << "-" << first << " is out of the table's order";
        previous = entry;
    }
    EXPECT_EQ(letters_text(listed), letters_text(table_letters()));
}

TEST(ManualOptions, HelpFileListsEveryLetterOfTheTable) {
    std::string help = manual_text::read_file(DOCS + "zvorn.gb");
    ASSERT_FALSE(help.empty());
    // An option line: the key column (options separated by two blanks, a
    // capital form marked "(C)"), two or more blanks, the description.
    const std::regex option_line("^  (-[^- ]\\S*(?:  -\\S+)*)(?: \\(C\\))? {2,}\\S.*");
    std::set<char> listed;
    for (const auto &line : manual_text::help_section(help, "OPTIONS")) {
        std::smatch m;
        if (!std::regex_match(line, m, option_line))
            continue;
        std::istringstream words(m[1].str());
        for (std::string w; words >> w;)
            if (char c = letter_of(w); c != 0)
                listed.insert(c);
    }
    EXPECT_EQ(letters_text(listed), letters_text(table_letters()));
}

// The long names that are options, each with its row.
std::map<std::string, const LongOption *> long_names() {
    std::map<std::string, const LongOption *> names;
    for (const LongOption *o = long_option_rows(); o->name != nullptr; o++)
        if (o->letter != '\0') // a name still waiting for its option is not documented
            names[o->name] = o;
    return names;
}

std::string names_text(const std::set<std::string> &names) {
    std::string text;
    for (const auto &n : names)
        text += n + " ";
    return text;
}

TEST(ManualOptions, PageListsEveryLongNameBesideItsLetter) {
    std::string page = manual_text::read_file(DOCS + "zvorn.1");
    auto table = long_names();
    std::set<std::string> listed;
    for (const auto &words :
         manual_text::page_tags(manual_text::page_section(page, ".SH OPTIONS"))) {
        char first = 0;
        for (const auto &w : words) {
            if (first == 0 && w.size() == 2)
                first = letter_of(w);
            if (w.size() < 4 || w.compare(0, 2, "--") != 0)
                continue;
            std::size_t equals = w.find('=');
            std::string name = w.substr(2, equals == std::string::npos ? equals : equals - 2);
            listed.insert(name);
            auto row = table.find(name);
            ASSERT_NE(row, table.end())
                << "the page lists --" << name << ", which is no long option";
            // --LINE-NUMBERS stands beside -n, -N: the same entry of the table.
            EXPECT_EQ(lookup_option(static_cast<unsigned char>(row->second->letter)),
                      lookup_option(first))
                << "--" << name << " beside -" << first;
            EXPECT_EQ(equals != std::string::npos, row->second->value_name != nullptr) << name;
        }
    }
    std::set<std::string> names;
    for (const auto &[name, row] : table)
        names.insert(name);
    EXPECT_EQ(names_text(listed), names_text(names));
}

TEST(ManualOptions, HelpFileListsEveryLongNameWithItsLetter) {
    std::string help = manual_text::read_file(DOCS + "zvorn.gb");
    auto table = long_names();
    // "  --tabs=N                 -xN": the name, its value, the letter and
    // the letter's value.
    const std::regex row_line("^  --([^= ]+)(?:=(\\S+))? {2,}-(\\S)(\\S*)$");
    std::set<std::string> listed;
    for (const auto &line : manual_text::help_section(help, "LONG OPTIONS")) {
        std::smatch m;
        if (!std::regex_match(line, m, row_line))
            continue;
        std::string name = m[1].str();
        listed.insert(name);
        auto row = table.find(name);
        ASSERT_NE(row, table.end()) << "the help lists --" << name << ", which is no long option";
        EXPECT_EQ(m[3].str(), std::string(1, row->second->letter)) << line;
        const char *value = row->second->value_name;
        EXPECT_EQ(m[2].str(), value != nullptr ? value : "") << line;
        EXPECT_EQ(m[4].length() != 0, value != nullptr) << line;
    }
    std::set<std::string> names;
    for (const auto &[name, row] : table)
        names.insert(name);
    EXPECT_EQ(names_text(listed), names_text(names));
}

TEST(ManualOptions, HelpFileFitsEightyColumnsInPlainText) {
    std::string help = manual_text::read_file(DOCS + "zvorn.gb");
    int number = 0;
    for (const auto &line : manual_text::split_lines(manual_text::without_overstrike(help))) {
        number++;
        EXPECT_LE(line.size(), 79u) << "line " << number;
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "line " << number << " byte " << int(c);
    }
    // The help file runs to a few hundred lines: fewer means it was not read.
    EXPECT_GT(number, 150);
}

} // namespace
