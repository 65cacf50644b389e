// Character classes, the named sets and their selection from the
// environment, the definition language, VORNBINFMT and printable forms.
#include "charset/charset.h"

#include "base/types.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

void set_env(const char *name, const char *value) {
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
}

// Runs init_charset with exactly these three variables.
void init_with(const char *charset, const char *chardef, const char *binfmt) {
    set_env("VORNCHARSET", charset);
    set_env("VORNCHARDEF", chardef);
    set_env("VORNBINFMT", binfmt);
    init_charset();
}

// The classes of a definition as a 256-letter string in the definition's
// own letters, so that expectations read like definitions.
std::string classes_of(const char *definition, int *result = nullptr) {
    unsigned char classes[256];
    int r = chardef_to_classes(definition, classes);
    if (result != nullptr)
        *result = r;
    std::string s;
    for (unsigned char c : classes)
        s += c == CLASS_NORMAL ? '.' : c == CLASS_CONTROL ? 'c' : c == CLASS_BINARY ? 'b' : '?';
    return s;
}

std::string run(int count, char letter) {
    return std::string(static_cast<std::size_t>(count), letter);
}

TEST(Charset, DefinitionsExpandToTheirClasses) {
    struct Case {
        const char *definition;
        std::string expected;
    } cases[] = {
        {"", run(256, '.')},
        {"8bcccbcc18b95.b", run(8, 'b') + "cccbcc" + run(18, 'b') + run(95, '.') + run(129, 'b')},
        // The ascii set without its final letter: 127 onwards ordinary.
        {"8bcccbcc18b95.", run(8, 'b') + "cccbcc" + run(18, 'b') + run(95 + 129, '.')},
        // A count of 0 or none means one value; a trailing count is ignored.
        {"0b.c", "b.c" + run(253, 'c')},
        {"3c12", run(256, 'c')},
        {"12", run(256, '.')},
        {"256b", run(256, 'b')},
    };
    for (const Case &c : cases) {
        int result = -1;
        EXPECT_EQ(classes_of(c.definition, &result), c.expected) << c.definition;
        EXPECT_EQ(result, CHARDEF_OK) << c.definition;
    }
}

TEST(Charset, BadDefinitionsAreReported) {
    struct Case {
        const char *definition;
        int expected;
    } cases[] = {
        {"257.", CHARDEF_TOO_LONG},
        {"256.b", CHARDEF_TOO_LONG},
        {"99999999999999999999.", CHARDEF_TOO_LONG},
        {"8x", CHARDEF_BAD_LETTER},
        {"8b-", CHARDEF_BAD_LETTER},
        {"B", CHARDEF_BAD_LETTER},
    };
    for (const Case &c : cases) {
        int result = -1;
        classes_of(c.definition, &result);
        EXPECT_EQ(result, c.expected) << c.definition;
    }
}

TEST(Charset, HanziIsTheDefaultAndHasItsWorkedOutClasses) {
    init_with(nullptr, nullptr, nullptr);
    std::string expected = run(8, 'b') + "ccc" + "b" + "cc" + run(13, 'b') + "." + run(4, 'b') +
                           run(95, '.') + run(33, 'b') + run(96, '.');
    std::string got;
    for (int c = 0; c < 256; c++)
        got += char_class[c] == CLASS_NORMAL ? '.' : char_class[c] == CLASS_CONTROL ? 'c' : 'b';
    EXPECT_EQ(got, expected);
    EXPECT_EQ(char_class[0x1b], CLASS_NORMAL); // escape sequences reach the terminal
    EXPECT_STREQ(printable_form(0x01), "^A");
    EXPECT_STREQ(printable_form(0x1b), "\x1b");
    EXPECT_STREQ(printable_form('a'), "a");
    EXPECT_STREQ(printable_form(0x90), "<90>");
    EXPECT_TRUE(is_binary_char(0x00));
    EXPECT_FALSE(is_binary_char(0x0a));
    EXPECT_TRUE(is_control_char(0x0a));
    EXPECT_TRUE(is_control_char(0x7f));
    EXPECT_FALSE(is_control_char(0xb0));
    EXPECT_FALSE(is_control_char(0x1b));
    EXPECT_EQ(binary_attr, ATTR_STANDOUT);
}

TEST(Charset, NamedSetsAreFoundByExactName) {
    for (const CharsetEntry &entry : charset_table) {
        int result = -1;
        classes_of(entry.definition, &result);
        EXPECT_EQ(result, CHARDEF_OK) << entry.name;
    }
    init_with("latin1", nullptr, nullptr);
    EXPECT_EQ(char_class[0xe9], CLASS_NORMAL);
    EXPECT_EQ(char_class[0x85], CLASS_BINARY);
    EXPECT_STREQ(printable_form(0x85), "<85>");
    EXPECT_EQ(binary_attr, ATTR_STANDOUT);

    // The ascii set: ESC and DEL take their special forms.
    init_with("ascii", nullptr, nullptr);
    EXPECT_STREQ(printable_form(0x1b), "ESC");
    EXPECT_STREQ(printable_form(0x7f), "^?");
    EXPECT_STREQ(printable_form(0xe9), "<E9>");

    // VORNCHARSET wins; VORNCHARDEF (even a bad one) is not looked at.
    init_with("koi8-r", "8x", nullptr);
    EXPECT_EQ(char_class[0x7f], CLASS_BINARY);
    EXPECT_EQ(char_class[0x80], CLASS_NORMAL);
    EXPECT_EQ(char_class[0xff], CLASS_NORMAL);

    // An empty VORNCHARSET counts as unset.
    init_with("", "8bcccbcc18b95.", nullptr);
    EXPECT_EQ(char_class[0x7f], CLASS_NORMAL);
    EXPECT_EQ(char_class[0x00], CLASS_BINARY);
}

TEST(CharsetDeathTest, BadSettingsEndTheProgram) {
    EXPECT_EXIT(init_with("HANZI", nullptr, nullptr), testing::ExitedWithCode(1),
                "invalid charset name");
    EXPECT_EXIT(init_with(nullptr, "257.", nullptr), testing::ExitedWithCode(1),
                "chardef longer than 256");
    EXPECT_EXIT(init_with(nullptr, "8x", nullptr), testing::ExitedWithCode(1), "invalid chardef");
}

// The terminal's encoding from the locale variables, the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty: a name that says UTF-8 is
// taken at its word (the locale itself is read when a pattern is first
// compiled); C, POSIX and no name are the C locale; any other name is read
// now, and one that is not installed is the C locale.
TEST(Charset, TerminalEncodingFromTheLocaleVariables) {
    struct Case {
        const char *all, *ctype, *lang;
        int utf8;
    } cases[] = {
        {nullptr, nullptr, "C.UTF-8", 1},
        {nullptr, nullptr, "en_US.utf8", 1},
        {nullptr, nullptr, "xx_YY.UTF-8@euro", 1},
        {nullptr, nullptr, "C", 0},
        {nullptr, nullptr, "POSIX", 0},
        {nullptr, nullptr, nullptr, 0},
        {"", "", "C.UTF-8", 1},
        {"C", nullptr, "C.UTF-8", 0},
        {nullptr, "POSIX", "C.UTF-8", 0},
        {nullptr, "C.UTF-8", "C", 1},
        {nullptr, nullptr, "xx_YY.GB18030", 0},
        {nullptr, nullptr, "xx_YY", 0},
        {nullptr, nullptr, "C.UTF-16", 0},
    };
    for (const Case &c : cases) {
        set_env("LC_ALL", c.all);
        set_env("LC_CTYPE", c.ctype);
        set_env("LANG", c.lang);
        init_terminal_encoding();
        charset_locale_ready();
        EXPECT_EQ(terminal_utf8, c.utf8)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
        std::setlocale(LC_CTYPE, "C");
    }
    set_env("LC_ALL", nullptr);
    set_env("LC_CTYPE", nullptr);
    set_env("LANG", nullptr);
    init_terminal_encoding();
    terminal_utf8 = 0;
}

TEST(Charset, BinaryFormatCheck) {
    struct Case {
        const char *format;
        int safe;
    } cases[] = {
        {"<%X>", 1}, {"", 1},      {"plain text", 1}, {"100%% [%02x]", 1}, {"%-+ #0123o", 1},
        {"%c", 1},   {"%i%%", 1},  {"%s", 0},         {"%n", 0},           {"%p", 0},
        {"%x%x", 0}, {"%5.2x", 0}, {"%.2x", 0},       {"%lx", 0},          {"%hhx", 0},
        {"%*x", 0},  {"%1$x", 0},  {"%1234x", 0},     {"%5-x", 0},         {"abc%", 0},
        {"%", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(binary_format_is_safe(c.format), c.safe) << c.format;
}

// The caret form needs a character after the caret: with NUL ordinary and
// "@" not, "@" takes the binary form rather than showing as a lone "^".
TEST(Charset, CaretFormNeverEndsAtItsCaret) {
    init_with(nullptr, ".64b.", nullptr);
    EXPECT_STREQ(printable_form(0x40), "<40>");
    EXPECT_STREQ(printable_form(0x01), "^A");
    EXPECT_STREQ(printable_form(0x00), "");
    init_with(nullptr, nullptr, nullptr);
}

TEST(Charset, BinaryFormatFromTheEnvironment) {
    struct Case {
        const char *binfmt;
        int byte;
        const char *form;
        int attr;
    } cases[] = {
        {"*u[%02x]", 0x9b, "[9b]", ATTR_UNDERLINE},
        {"*u[%02x]", 0x85, "[85]", ATTR_UNDERLINE},
        {"*u[%02x]", 0x01, "^A", ATTR_UNDERLINE}, // below 0x80 still the caret form
        {"(%o)", 0x85, "(205)", ATTR_STANDOUT},
        {"*d", 0x85, "", ATTR_BOLD}, // an empty format takes no column
        {"*k%d", 0x85, "133", ATTR_BLINK},
        {"*s%c", 0x85, "\x85", ATTR_STANDOUT},
        {"*zX%u", 0x85, "X133", ATTR_NORMAL},
        {"*", 0x85, "<85>", ATTR_STANDOUT}, // the prefix without its letter
        {"", 0x85, "<85>", ATTR_STANDOUT},
        {"*u%s", 0x85, "<85>", ATTR_UNDERLINE}, // unsafe: default format, prefix kept
        {"%x%x", 0x85, "<85>", ATTR_STANDOUT},
        {"abcdefghijklmnopqrstuvwxyz%X", 0x85, "abcdefghijklmno", ATTR_STANDOUT},
        {"%-8X|", 0x85, "85      |", ATTR_STANDOUT},
    };
    for (const Case &c : cases) {
        init_with("latin1", nullptr, c.binfmt);
        EXPECT_STREQ(printable_form(c.byte), c.form) << c.binfmt;
        EXPECT_EQ(binary_attr, c.attr) << c.binfmt;
    }
    init_with(nullptr, nullptr, nullptr);
}

} // namespace
