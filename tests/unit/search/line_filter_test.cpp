// The line filter: the RE2 form of a basic regular expression must accept
// every line the system's regexec matches with that expression, and should
// turn down the lines it cannot match; in the C locale and in a UTF-8 one,
// where characters beyond ASCII take several bytes. The test program links
// the RE2 side in (unit/re2_filter_registered.cpp); the module built for the
// pager is loaded and tried here too.
#include "search/line_filter.h"

#include "input/paths.h"
#include "search/re2_filter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>
#include <regex.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
    int locales; // BOTH, or only C or UTF8: what a byte beyond ASCII is
    const char *pattern;
    std::vector<const char *> matching; // regexec matches them: so must the filter
    std::vector<const char *> other;    // regexec does not: the filter should not either
};

constexpr int C = 1;
constexpr int UTF8 = 2;
constexpr int BOTH = C | UTF8;

const Case cases[] = {
    {BOTH, "[0-9]\\{3\\}", {"ab123", "9999"}, {"12 3", "abc"}},
    {BOTH, "^ab*c$", {"ac", "abbbc"}, {"xac", "abd"}},
    {BOTH, "*a", {"x*a"}, {"xa"}},     // a leading star is a literal
    {BOTH, "\\(*a\\)", {"*a"}, {"a"}}, // so is one after a group's start
    {BOTH, "a^b", {"xa^b"}, {"ab"}},   // "^" inside is a literal
    {BOTH, "a$b", {"a$b"}, {"ab"}},    // "$" inside is a literal
    {BOTH, "\\(ab\\)*c\\{2\\}", {"ababcc", "cc"}, {"abc"}},
    {BOTH, "\\(a*\\)*b", {"b", "aab"}, {"a"}}, // a repeated group
    {BOTH, "x\\{2,\\}y\\{,1\\}", {"xx", "xxxy"}, {"xy"}},
    {BOTH, "\\(a\\|bc\\)d", {"ad", "bcd"}, {"bd"}},
    {C, "\xc3\xa9\xc3\xa9\\|\xc3\xa9", {"x\xc3\xa9"}, {"x"}}, // a prefix beyond ASCII
    {BOTH, "[]a]", {"]"}, {"b"}},
    {BOTH, "[^]a]", {"b"}, {"]]", "aaa"}},
    {BOTH, "[[:digit:]x-z]", {"7", "y"}, {"a"}},
    {BOTH, "[\\]", {"a\\b"}, {"ab"}}, // a backslash in brackets is itself
    {BOTH, "\\.\\*\\[", {"a.*[b"}, {"a.*b"}},
    {BOTH, "a\\+b\\?c", {"aac", "abc"}, {"bc"}},
    {BOTH, "\\<wo\\>", {"a wo b"}, {}},
    {BOTH, "\\bx\\B", {"xy"}, {}},
    {BOTH, "\\w\\W\\s\\S", {"a. b"}, {"ab c"}},
    {BOTH, "\\`ab\\'", {"ab"}, {"xab"}},
    {UTF8,
     "a.c",
     {"abc", "a\xc3\xa9"
             "c"},
     {"ac"}},
    {UTF8, "[^a]z", {"\xc3\xa9z", "bz"}, {"az"}},
    {UTF8, "[[:alpha:]]\\{2\\}", {"ab", "\xc3\xa9\xc3\xa9"}, {"1 2"}},
};

class LineFilterTest : public testing::TestWithParam<const char *> {
  protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, GetParam()), nullptr); }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

bool regexec_matches(const char *pattern, const char *line) {
    regex_t re;
    if (regcomp(&re, pattern, 0) != 0)
        return false;
    bool m = regexec(&re, line, 0, nullptr, 0) == 0;
    regfree(&re);
    return m;
}

long filter_find(const LineFilter *f, const std::string &text) {
    return line_filter_find(f, text.data(), text.size());
}

TEST_P(LineFilterTest, AcceptsEveryLineRegexecMatchesAndTurnsDownOthers) {
    bool utf8 = std::strcmp(GetParam(), "C") != 0;
    for (const Case &c : cases) {
        if ((c.locales & (utf8 ? UTF8 : C)) == 0)
            continue;
        SCOPED_TRACE(c.pattern);
        LineFilter *f = line_filter_compile(c.pattern);
        ASSERT_NE(f, nullptr) << "every pattern of the table has a filter";
        for (const char *line : c.matching) {
            ASSERT_TRUE(regexec_matches(c.pattern, line)) << "table: " << line;
            EXPECT_GE(filter_find(f, line), 0) << line;
            // Among other lines of a window (that do not match), on the line
            // where it lies.
            if (regexec_matches(c.pattern, "zz"))
                continue;
            std::string window = std::string("zz\n") + line + "\nzz\n";
            long at = filter_find(f, window);
            EXPECT_GE(at, 3) << line;
            EXPECT_LE(at, 3 + static_cast<long>(std::strlen(line))) << line;
        }
        for (const char *line : c.other) {
            ASSERT_FALSE(regexec_matches(c.pattern, line)) << "table: " << line;
            // Where the rewriting widens (word boundaries and characters
            // beyond ASCII in UTF-8) a line may be accepted needlessly.
            bool high = false;
            for (const char *p = c.pattern; *p != '\0'; p++)
                high = high || *p == '[' || *p == '.' || *p == '\\';
            if (!utf8 || !high) {
                EXPECT_LT(filter_find(f, line), 0) << line;
            }
        }
        line_filter_free(f);
    }
}

TEST_P(LineFilterTest, BackReferencesAndCollatingElementsHaveNoFilter) {
    for (const char *p : {"\\(a\\)\\1", "[[.a.]]", "\\n"})
        EXPECT_EQ(line_filter_compile(p), nullptr) << p;
}

// Random patterns over a small alphabet against random lines: never a line
// that regexec matches and the filter does not.
TEST_P(LineFilterTest, RandomPatternsNeverLoseALine) {
    const char *pieces[] = {"a",   "b",    ".",    "*",   "\\+",     "\\?", "^",
                            "$",   "[ab]", "[^a]", "\\(", "\\)",     "\\|", "\\{1,2\\}",
                            "\\<", "\\>",  "\\w",  " ",   "\xc3\xa9"};
    const char *letters[] = {"a", "b", " ", "\xc3\xa9", "c"};
    std::mt19937 rng(26);
    int filtered = 0;
    for (int round = 0; round < 3000; round++) {
        std::string pattern;
        for (int k = 1 + static_cast<int>(rng() % 6); k > 0; k--)
            pattern += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        regex_t re;
        if (regcomp(&re, pattern.c_str(), 0) != 0)
            continue;
        LineFilter *f = line_filter_compile(pattern.c_str());
        if (f != nullptr)
            filtered++;
        for (int t = 0; t < 20 && f != nullptr; t++) {
            std::string line;
            for (int k = static_cast<int>(rng() % 8); k > 0; k--)
                line += letters[rng() % (sizeof letters / sizeof letters[0])];
            if (regexec(&re, line.c_str(), 0, nullptr, 0) == 0) {
                ASSERT_GE(filter_find(f, line), 0) << "pattern " << pattern << " line " << line;
            }
        }
        regfree(&re);
        line_filter_free(f);
    }
    EXPECT_GT(filtered, 500);
}

INSTANTIATE_TEST_SUITE_P(Locales, LineFilterTest, testing::Values("C", "C.UTF-8"));

// A pager run from this build tree asks for the module built here, and that
// module loads: a table of this version, its own (not the linked code's),
// that filters as the linked code does. Neither a missing module nor a file
// that is none gives a table.
TEST(LineFilterModule, TheModuleOfTheBuildTreeLoadsAndFilters) {
    EXPECT_STREQ(filter_module_path(), FILTER_MODULE);
    const Re2FilterTable *linked = zvorn_re2_filter_table(RE2_FILTER_VERSION);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(zvorn_re2_filter_table(RE2_FILTER_VERSION + 1), nullptr);
    const Re2FilterTable *loaded = line_filter_load(FILTER_MODULE);
    ASSERT_NE(loaded, nullptr) << FILTER_MODULE;
    EXPECT_NE(loaded, linked);
    EXPECT_EQ(loaded->version, RE2_FILTER_VERSION);
    const std::string text = "ab 12\nab 1234\n12345 ab";
    for (const char *p : {"[0-9]\\{4\\}", "^ab", "b$", "zz", "\\(ab\\|1\\) 1"}) {
        Re2FilterPattern *a = loaded->compile(p, 1 << 20);
        Re2FilterPattern *b = linked->compile(p, 1 << 20);
        ASSERT_NE(a, nullptr) << p;
        ASSERT_NE(b, nullptr) << p;
        EXPECT_EQ(loaded->find(a, text.data(), text.size()),
                  linked->find(b, text.data(), text.size()))
            << p;
        loaded->release(a);
        linked->release(b);
    }
    EXPECT_EQ(loaded->compile("\\(a\\)\\1", 1 << 20), nullptr);

    EXPECT_EQ(line_filter_load("/nonexistent/zvorn-re2.so"), nullptr);
    char name[] = "/tmp/line_filter_test_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "not a module\n", 13), 13);
    close(fd);
    EXPECT_EQ(line_filter_load(name), nullptr);
    unlink(name);
}

} // namespace
