// The bound on what compiling a pattern may cost: ordinary patterns pass,
// deeply repeated ones and huge expansions are refused, and the walk reads
// brackets, groups and intervals as regcomp does.
#include "search/pattern_cost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

TEST(PatternCost, OrdinaryPatternsPass) {
    for (const char *p :
         {"", "word", "^a.*b$", "[0-9]\\{4\\}-[0-9]\\{2\\}", "\\(ab\\)*c\\1", "x\\|y\\|z",
          "a*\\?\\+", "\\(\\(a*\\)\\+\\)\\?", "[]*+?]\\+", "[[:alpha:]*]*", "*star first",
          "\\(*\\)", "a\\{1,10000\\}", "\\(ab\\{1,98\\}\\)\\{1,100\\}", "unclosed\\(a*",
          "[unclosed*", "a\\{bad\\}", "trailing\\"}) {
        EXPECT_FALSE(pattern_too_costly(p)) << p;
    }
}

TEST(PatternCost, DeepRepetitionAndHugeExpansionsAreRefused) {
    struct Case {
        std::string pattern;
        bool costly;
    };
    const Case cases[] = {
        // Chained operators over one atom: six pass, seven do not.
        {"a*\\?" + repeat("\\+", 4), false},
        {"a*\\?" + repeat("\\+", 5), true},
        // Groups around a single repeated item nest the repetition.
        {repeat("\\(", 5) + "a*" + repeat("\\)\\+", 5), false},
        {repeat("\\(", 6) + "a*" + repeat("\\)\\+", 6), true},
        // So do groups with several items inside.
        {repeat("\\(", 7) + "a*b*" + repeat("\\)\\+", 7), true},
        // An alternative does not reset what an enclosing operator repeats.
        {repeat("\\(", 7) + "a*\\|b" + repeat("\\)\\+", 7), true},
        // Sequences of repeated atoms do not add up in depth.
        {repeat("a*\\?\\+", 50), false},
        // Expansion: an interval's copies multiply what it repeats.
        {"a\\{1,10001\\}", true},
        {"a\\{10001,\\}", true},
        {"a\\{,10001\\}", true},
        {"a\\{,9999\\}", false},
        {"\\(ab\\{1,200\\}\\)\\{1,200\\}", true},
        {"\\(a\\{1,100\\}\\)\\{1,100\\}", false},
        {repeat("\\(", 14) + "a" + repeat("\\)\\+", 14), true},
        // Brackets are one atom whatever they hold.
        {"[\\(\\(\\(\\(\\(\\(\\(]*", false},
        {"[[:digit:]\\{]\\{1,99999\\}", true},
        // Nesting deeper than the walk keeps counts as costly.
        {repeat("\\(", 70) + "a" + repeat("\\)", 70), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pattern_too_costly(c.pattern.c_str()), c.costly) << c.pattern;
}

} // namespace
