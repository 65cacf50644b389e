// Long option names: the table's lookup by name and by unique prefix, and
// the parser taking them from arguments and from VORN, with their values.
#include "app/option_actions.h"
#include "charset/charset.h"
#include "commands/option_commands.h"
#include "input/log_file.h"
#include "options/long_options.h"
#include "search/tags.h"
#include "terminal/output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Parses the texts in order as start-up does, each from writable storage
// that lives to the end of the test (a text option keeps its value in
// place); returns the messages and whether every parse succeeded.
struct Parsed {
    bool ok = true;
    std::string messages;
};

std::vector<std::vector<char>> kept;

Parsed parse(const std::vector<std::string> &texts) {
    Parsed p;
    testing::internal::CaptureStderr();
    for (const auto &t : texts) {
        kept.emplace_back(t.begin(), t.end());
        kept.back().push_back('\0');
        if (parse_option_string(kept.back().data()) != 0) {
            p.ok = false;
            break;
        }
    }
    out_flush();
    p.messages = testing::internal::GetCapturedStderr();
    return p;
}

class LongOptions : public testing::Test {
  protected:
    void SetUp() override {
        register_option_routines();
        init_charset();
        set_option_defaults();
        if (option_awaiting_value()) {
            char none[] = "";
            parse_option_string(none);
        }
    }
};

TEST_F(LongOptions, TableNamesAreDistinctAndTheirLettersAreOptions) {
    std::set<std::string> names;
    for (const LongOption *o = long_option_rows(); o->name != nullptr; o++) {
        EXPECT_TRUE(names.insert(o->name).second) << o->name;
        EXPECT_GE(std::strlen(o->name), 2u) << o->name;
        if (o->letter == '\0')
            continue;
        const OptionSpec *spec = lookup_option(static_cast<unsigned char>(o->letter));
        ASSERT_NE(spec, nullptr) << o->name;
        int kind = spec->kind & OPTK_MASK;
        // The help and the manual show a value exactly for the options
        // that take one.
        EXPECT_EQ(o->value_name != nullptr, kind == OPTK_INTEGER || kind == OPTK_TEXT) << o->name;
    }
}

TEST_F(LongOptions, LookupByNameAndUniquePrefix) {
    struct Case {
        const char *typed;
        LongLookup result;
        char letter;
    } cases[] = {
        {"chop-long-lines", LongLookup::found, 'S'},
        {"chop", LongLookup::found, 'S'},
        {"line-numbers", LongLookup::found, 'n'},
        {"LINE-NUMBERS", LongLookup::found, 'N'},
        {"LINE", LongLookup::found, 'N'}, // case tells the two apart
        {"tag", LongLookup::found, 't'},  // an exact name outranks longer ones
        {"tags", LongLookup::found, 'T'},
        {"ta", LongLookup::ambiguous, 0},
        {"Chop", LongLookup::unknown, 0},
        {"chop-long-linesx", LongLookup::unknown, 0},
        {"frobnicate", LongLookup::unknown, 0},
        {"mouse", LongLookup::found, 'W'},
        {"incsearch", LongLookup::found, 'A'},
        {"inc", LongLookup::found, 'A'},
    };
    for (const Case &c : cases) {
        const LongOption *row = nullptr;
        EXPECT_EQ(find_long_option(c.typed, std::strlen(c.typed), &row), c.result) << c.typed;
        EXPECT_EQ(row != nullptr ? row->letter : 0, c.letter) << c.typed;
    }
}

TEST_F(LongOptions, SetTheirLettersOptions) {
    struct Case {
        std::vector<std::string> texts;
        int *var;
        int expected;
    } cases[] = {
        {{"--chop-long-lines"}, &options.chop_long_lines, 1},
        {{"--chop"}, &options.chop_long_lines, 1},
        {{"--no-init"}, &options.no_init, 1},
        {{"--line-numbers"}, &options.line_numbers, 0},
        {{"--LINE-NUMBERS"}, &options.line_numbers, 2},
        {{"--ignore-case"}, &options.ignore_case, 1},
        {{"--IGNORE-CASE"}, &options.ignore_case, 2},
        {{"--raw-control-chars"}, &options.pass_colours, 1},
        {{"--squeeze-blank-lines"}, &options.squeeze_blank_lines, 1},
        {{"--tabs=4"}, &options.tab_stops, 4},
        {{"--tabs", "4"}, &options.tab_stops, 4},
        {{"--tabs", "-4"}, &options.tab_stops, -4},
        {{"--window=-3"}, &options.window_size, -3},
        {{"--mouse"}, &options.mouse_wheel, 1},
        {{"--incsearch"}, &options.incremental_search, 1},
        // In one text, as VORN has them: words apart, values after blanks.
        {{"-e --tabs 3 -i"}, &options.tab_stops, 3},
        {{"-e --tabs 3 -i"}, &options.ignore_case, 1},
        {{"--tabs=5$-s"}, &options.squeeze_blank_lines, 1},
        {{"-s\t--chop"}, &options.chop_long_lines, 1},
        // "--" and one letter keeps its meaning; inside a word "--" is two
        // minus signs as before.
        {{"--e"}, &options.quit_at_eof, 1},
        {{"-s--ei"}, &options.ignore_case, 1},
    };
    for (auto &c : cases) {
        set_option_defaults();
        std::string shown;
        for (auto &t : c.texts)
            shown += t + " ";
        Parsed p = parse(c.texts);
        EXPECT_EQ(*c.var, c.expected) << shown << p.messages;
        EXPECT_FALSE(option_awaiting_value()) << shown;
    }
}

TEST_F(LongOptions, TextValues) {
    EXPECT_TRUE(parse({"--log-file=pipe.log"}).ok);
    EXPECT_STREQ(log_file_name(), "pipe.log");
    // The next argument is the value, whatever it begins with.
    EXPECT_TRUE(parse({"--log-file", "-e"}).ok);
    EXPECT_STREQ(log_file_name(), "-e");
    EXPECT_EQ(options.quit_at_eof, 0);
    EXPECT_TRUE(parse({"--tags-file=my tags$-e"}).ok);
    EXPECT_STREQ(tags_path, "my tags");
    EXPECT_EQ(options.quit_at_eof, 1);
    EXPECT_TRUE(parse({"--tag", "main"}).ok);
    EXPECT_STREQ(initial_tag, "main");
    initial_tag = nullptr;
    // A name at the end of VORN takes the first argument.
    EXPECT_TRUE(parse({"-s --log-file"}).ok);
    EXPECT_TRUE(option_awaiting_value());
    EXPECT_TRUE(parse({"first.log"}).ok);
    EXPECT_STREQ(log_file_name(), "first.log");
    EXPECT_EQ(options.squeeze_blank_lines, 1);
}

TEST_F(LongOptions, FaultsNameTheWord) {
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"--frobnicate", "There is no --frobnicate flag (\"vorn -\\?\" for help)\n"},
        {"-e --frob=1", "There is no --frob flag (\"vorn -\\?\" for help)\n"},
        {"--x4", "There is no --x4 flag (\"vorn -\\?\" for help)\n"},
        {"--ta", "Option --ta is ambiguous (\"vorn -\\?\" for help)\n"},
        {"--\x1b[2J", "There is no --^[[2J flag (\"vorn -\\?\" for help)\n"},
        {"--chop=yes", "No value is allowed after --chop-long-lines\n"},
        {"--tabs=", "Number is required after --tabs\n"},
        {"--tab=4x", "Number is required after --tabs\n"},
        {"--tabs=99999999999", "Number is too large after --tabs\n"},
        {"--log-file=", "String is required after --log-file\n"},
        {"--prompt=$", "String is required after --prompt\n"},
    };
    for (const Case &c : cases) {
        set_option_defaults();
        Parsed p = parse({c.text});
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.messages, c.message) << c.text;
        EXPECT_EQ(options.tab_stops, 8) << c.text;
        EXPECT_FALSE(option_awaiting_value()) << c.text;
    }
    // The number that the next argument should hold.
    Parsed p = parse({"--tabs", "four"});
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.messages, "Number is required after --tabs\n");
    EXPECT_FALSE(option_awaiting_value());
}

TEST_F(LongOptions, WaitingAtTheEndIsReportedByItsName) {
    parse({"--tabs"});
    ASSERT_TRUE(option_awaiting_value());
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_option_awaiting_value(), 1); // a number: status 1
    out_flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Number is required after --tabs\n");
    parse({"4"});
    parse({"--log"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_option_awaiting_value(), 0); // a string: status 0, as -o
    out_flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "String is required after --log-file\n");
    parse({"x.log"});
    parse({"-o"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_option_awaiting_value(), 0);
    out_flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "String is required after -o\n");
}

} // namespace
