// The matcher and the highlight list over real inputs: the ranges of the
// list (merging, clipping, the covered span), the literal every match of a
// pattern contains, case folding, backspace sequences, long lines searched
// whole, the recording of every match of a line, and a randomized
// comparison of the window scan, with the line filter and without it, with
// the line-by-line search.
#include "search/highlight.h"
#include "search/line_filter.h"
#include "search/match.h"
#include "search/parallel_scan.h"
#include "search/scan.h"

#include "charset/charset.h"
#include "commands/option_commands.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "search/line_numbers.h"
#include "search/re2_filter.h"

#include "terminal/keyboard.h"
#include "unit/line_input.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <regex.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using line_input::run;
using line_input::TempInput;

namespace {

using Ranges = std::vector<std::pair<FilePos, FilePos>>;

Ranges list_ranges() {
    Ranges r;
    for (const HighlightRange *h = highlight_first(); h != nullptr; h = h->next)
        r.emplace_back(h->start, h->end);
    return r;
}

class Search : public testing::Test {
  protected:
    void SetUp() override {
        line_input::reset_line_forming();
        pending_signals = 0;
        clear_highlights();
        highlights_hidden = 0;
        match_use_window_scan(1);
    }
    void TearDown() override {
        pending_signals = 0;
        clear_highlights();
        match_release();
        match_use_window_scan(1);
    }
    // Compiles pattern with option -i at fold.
    void pattern(const char *text, int fold = 0) {
        options.ignore_case = fold;
        ASSERT_EQ(match_compile(text), 0) << text;
    }
    // The start of the count-th qualifying line from `from`, or the result
    // of search_lines when it is not 0 (as a negative number less 1000).
    FilePos find(FilePos from, int flags, int count = 1) {
        FilePos found = NO_POS;
        int r = search_lines(from, NO_POS, flags, count, &found, nullptr);
        return r == 0 ? found : -1000 - r;
    }
};

TEST_F(Search, RangesAreKeptSortedAndClippedToTheirNeighbours) {
    struct Case {
        const char *what;
        Ranges inserts;
        Ranges expected;
    };
    const Case cases[] = {
        {"in any order", {{20, 30}, {0, 5}, {10, 12}}, {{0, 5}, {10, 12}, {20, 30}}},
        {"overlapping the one before", {{0, 10}, {5, 15}}, {{0, 10}, {10, 15}}},
        {"overlapping the one after", {{10, 20}, {5, 15}}, {{5, 10}, {10, 20}}},
        {"between two, clipped at both ends",
         {{0, 10}, {20, 30}, {5, 25}},
         {{0, 10}, {10, 20}, {20, 30}}},
        {"inside another: dropped", {{0, 10}, {2, 8}}, {{0, 10}}},
        {"the same twice", {{3, 4}, {3, 4}}, {{3, 4}}},
        {"empty", {{7, 7}}, {}},
    };
    for (const Case &c : cases) {
        clear_highlights();
        for (auto [s, e] : c.inserts)
            highlight_insert(s, e);
        EXPECT_EQ(list_ranges(), c.expected) << c.what;
    }
}

TEST_F(Search, IsHighlightedAsksForOverlapAndHonoursHidingAndOptionG) {
    highlight_insert(10, 20);
    highlight_insert(30, 31);
    EXPECT_EQ(is_highlighted(9, 10, HighlightScope::shown_only), 0);
    EXPECT_EQ(is_highlighted(10, 11, HighlightScope::shown_only), 1);
    EXPECT_EQ(is_highlighted(19, 20, HighlightScope::shown_only), 1);
    EXPECT_EQ(is_highlighted(20, 21, HighlightScope::shown_only), 0);
    EXPECT_EQ(is_highlighted(0, 11, HighlightScope::shown_only), 1);
    EXPECT_EQ(is_highlighted(21, NO_POS, HighlightScope::shown_only), 1);
    EXPECT_EQ(is_highlighted(31, NO_POS, HighlightScope::shown_only), 0);
    // Looked up backward after forward: the hint must not hide earlier ranges.
    EXPECT_EQ(is_highlighted(30, 31, HighlightScope::shown_only), 1);
    EXPECT_EQ(is_highlighted(12, 13, HighlightScope::shown_only), 1);
    highlights_hidden = 1;
    EXPECT_EQ(is_highlighted(12, 13, HighlightScope::shown_only), 0);
    EXPECT_EQ(is_highlighted(12, 13, HighlightScope::even_hidden), 1);
    highlights_hidden = 0;
    options.highlight_mode = 0;
    EXPECT_EQ(is_highlighted(12, 13, HighlightScope::even_hidden), 0);
    options.highlight_mode = 2;
    covered_start = 0;
    covered_end = 100;
    clear_highlights();
    EXPECT_EQ(highlight_count(), 0);
    EXPECT_EQ(covered_start, NO_POS);
    EXPECT_EQ(covered_end, NO_POS);
}

TEST(PatternLiteral, FindsTheLongestRunEveryMatchContains) {
    const std::pair<const char *, const char *> cases[] = {
        {"abc", "abc"},
        {"ab*c", "a"}, // b is optional; c alone is shorter than a... both length 1, first kept
        {"xy.abcd", "abcd"},
        {"[abc]def", "def"},
        {"[]x]yz", "yz"},
        {"[[:digit:]]x[0-9]", "x"},
        {"^foo$", "foo"},
        {"a\\.b", "a.b"},
        {"\\(abc\\)de", "de"}, // inside a group: not relied on
        {"abc\\|def", ""},     // alternation
        {"ab\\{2\\}c", "a"},
        {"ab\\?cd", "cd"},
        {"a\\wbc", "bc"}, // a class escape breaks the run
        {"[0-9][0-9]", ""},
        {".*", ""},
        {"\xb0\xa1\xb0\xa2", "\xb0\xa1\xb0\xa2"},
        {"abc[", ""}, // does not compile anyway
    };
    for (auto [pattern, literal] : cases) {
        char out[LITERAL_ROOM];
        int n = pattern_literal(pattern, out, LITERAL_ROOM);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), literal) << pattern;
    }
}

TEST_F(Search, CaseFoldingFollowsOptionIAndTheCapitalsOfThePattern) {
    TempInput in("Word\nword\nWORD\n");
    struct Case {
        int fold;
        const char *pattern;
        std::vector<FilePos> lines; // starts of the matching lines
    };
    const Case cases[] = {
        {0, "word", {5}},        {0, "Word", {0}},
        {1, "word", {0, 5, 10}}, {1, "Word", {0}}, // a capital makes it exact
        {2, "Word", {0, 5, 10}}, {2, "WORD", {0, 5, 10}},
    };
    for (const Case &c : cases) {
        pattern(c.pattern, c.fold);
        std::vector<FilePos> got;
        for (int n = 1; n <= 3; n++) {
            FilePos f = find(0, FIND_FORWARD, n);
            if (f >= 0)
                got.push_back(f);
        }
        EXPECT_EQ(got, c.lines) << "-i " << c.fold << " " << c.pattern;
    }
}

TEST_F(Search, HighBitBytesAreMatchedByteForByteAndNeverFolded) {
    // 0xC1 would fold in a Latin-1 locale; double-byte text must not.
    TempInput in("\xc1\xe1\n\xe1\xe1\n");
    pattern("\xe1\xe1", 2);
    EXPECT_EQ(find(0, FIND_FORWARD), 3);
}

TEST_F(Search, UnderlinedWordMatchesWithBackspacesRemovedAndHighlightsItsRawBytes) {
    // "x _\bo_\bk y": the underlined "ok" is six raw bytes at 2..7.
    TempInput in("x _\bo_\bk y\n");
    options.backspace_mode = 0;
    options.highlight_mode = 1;
    pattern("ok");
    EXPECT_EQ(find(0, FIND_FORWARD), 0);
    EXPECT_EQ(list_ranges(), (Ranges{{2, 8}}));
    // Bold by overstrike too.
    clear_highlights();
    options.backspace_mode = 1;
    EXPECT_EQ(find(0, FIND_FORWARD), -1001) << "with -u 1 the backspaces stay";
}

TEST_F(Search, EveryMatchOfALineIsRecordedAndOnlyTheFirstCanBeginTheLine) {
    TempInput in("aaa\nbab\n");
    options.highlight_mode = 1;
    pattern("^a");
    EXPECT_EQ(find(0, FIND_FORWARD), 0);
    EXPECT_EQ(list_ranges(), (Ranges{{0, 1}}));
    pattern("b");
    EXPECT_EQ(find(0, FIND_FORWARD), 4);
    EXPECT_EQ(list_ranges(), (Ranges{{4, 5}, {6, 7}}));
    // An empty match makes no range and the search goes on a byte further.
    pattern("a*");
    EXPECT_EQ(find(4, FIND_FORWARD), 4);
    EXPECT_EQ(list_ranges(), (Ranges{{5, 6}}));
}

TEST_F(Search, ALongLineIsOneLineWhereverItsMatchLies) {
    // A word placed in a long line between a short line before and after:
    // found from either end as that line, its first byte reported, and
    // highlighted when the matches near it are collected.
    struct Case {
        const char *what;
        std::size_t line_len;
        std::size_t at; // where the word begins in the line
        const char *word;
    };
    const Case cases[] = {
        {"across byte 1023", 3000, 1021, "XYZ"},
        {"across byte 2047", 3000, 2045, "XYZ"},
        {"across byte 65535", 70000, 65533, "XYZW"},
        {"at the line's last byte", 5000, 4999, "Q"},
        {"at the line's first byte", 5000, 0, "XYZ"},
        {"past a window of the window scan", 200000, 150000, "XYZ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = run(c.line_len, 'a');
        line.replace(c.at, std::strlen(c.word), c.word);
        const std::string before = "top line\n";
        TempInput in(before + line + "\nend\n");
        const auto line_pos = static_cast<FilePos>(before.size());
        const auto word_pos = line_pos + static_cast<FilePos>(c.at);
        const auto word_end = word_pos + static_cast<FilePos>(std::strlen(c.word));
        const auto end = static_cast<FilePos>(before.size() + line.size() + 5);
        std::string anchored =
            std::string(c.word) + (c.at + std::strlen(c.word) == c.line_len ? "$" : "");
        for (int fast = 0; fast < 2; fast++) {
            match_use_window_scan(fast);
            options.highlight_mode = 1;
            pattern(anchored.c_str());
            EXPECT_EQ(find(0, FIND_FORWARD), line_pos) << "window scan " << fast;
            EXPECT_EQ(search_found_match(), word_pos);
            EXPECT_EQ(list_ranges(), (Ranges{{word_pos, word_end}}));
            EXPECT_EQ(find(end, 0), line_pos);
            EXPECT_EQ(search_found_match(), word_pos);
            EXPECT_EQ(find(line_pos + 1 + static_cast<FilePos>(c.line_len), 0), line_pos);
            // Not found again from the line after it, nor before the line.
            EXPECT_EQ(find(line_pos + static_cast<FilePos>(c.line_len) + 1, FIND_FORWARD), -1001);
            EXPECT_EQ(find(line_pos, 0), -1001);
            options.highlight_mode = 2;
            clear_highlights();
            collect_matches(word_pos > 10 ? word_pos - 10 : 0, word_pos + 10);
            EXPECT_EQ(list_ranges(), (Ranges{{word_pos, word_end}}));
        }
    }
    options.highlight_mode = 2;
}

// Collecting the matches near a place deep in a line of megabytes reads a
// part of it around the place: the matches there are those of the whole
// line, and neither end of the part counts as an end of the line.
TEST_F(Search, MatchesDeepInAHugeLineAreCollectedFromAPartOfIt) {
    std::string line = run(3 * 1024 * 1024, 'a');
    for (std::size_t at = 5; at + 2 < line.size(); at += 997)
        line.replace(at, 2, "ok");
    TempInput in(line + "\n");
    options.highlight_mode = 2;
    for (const char *p : {"ok", "^a", "a$", "ka*o"}) {
        SCOPED_TRACE(p);
        pattern(p);
        clear_highlights();
        const FilePos from = 2 * 1024 * 1024, to = from + 3000;
        collect_matches(from, to);
        // The whole line's matches, by regexec over all of it.
        regex_t re;
        ASSERT_EQ(regcomp(&re, p, 0), 0);
        Ranges every;
        regmatch_t m;
        m.rm_so = 0;
        m.rm_eo = static_cast<regoff_t>(line.size());
        int eflags = REG_STARTEND;
        while (regexec(&re, line.c_str(), 1, &m, eflags) == 0) {
            if (m.rm_eo > m.rm_so)
                every.emplace_back(m.rm_so, m.rm_eo);
            regoff_t next = m.rm_eo > m.rm_so ? m.rm_eo : m.rm_eo + 1;
            if (next > static_cast<regoff_t>(line.size()))
                break;
            m.rm_so = next;
            m.rm_eo = static_cast<regoff_t>(line.size());
            eflags = REG_STARTEND | REG_NOTBOL;
        }
        regfree(&re);
        // Every range recorded is one of them, and each of them near the
        // place is recorded.
        Ranges got = list_ranges();
        for (auto r : got)
            EXPECT_TRUE(std::find(every.begin(), every.end(), r) != every.end())
                << "not a match: " << r.first << ".." << r.second;
        for (auto [a, b] : every) {
            if (b > from && a < to) {
                EXPECT_TRUE(std::find(got.begin(), got.end(), std::make_pair(a, b)) != got.end())
                    << "missing: " << a << ".." << b;
            }
        }
    }
}

TEST_F(Search, SeveralMatchesInOneLongLineAreOneLineForTheCount) {
    // Three matches in a 4000-byte line, one in the line after it: the
    // second line found is the short one, and the long line's matches are
    // all highlighted, those across the old cuts too.
    std::string line = run(4000, 'b');
    for (std::size_t at : {100, 1022, 3000})
        line.replace(at, 2, "ok");
    TempInput in(line + "\nok\n");
    options.highlight_mode = 1;
    pattern("ok");
    EXPECT_EQ(find(0, FIND_FORWARD, 1), 0);
    EXPECT_EQ(list_ranges(), (Ranges{{100, 102}, {1022, 1024}, {3000, 3002}}));
    EXPECT_EQ(find(0, FIND_FORWARD, 2), 4001);
    EXPECT_EQ(find(0, FIND_FORWARD, 3), -1001);
    // Backward the line's last match is the one shown.
    EXPECT_EQ(find(4004, 0, 2), 0);
    EXPECT_EQ(search_found_match(), 3000);
    // From inside the line, its rest (forward) or the part before (backward)
    // is a line of its own, which the file line does not begin (or end).
    EXPECT_EQ(find(500, FIND_FORWARD, 1), 500);
    EXPECT_EQ(search_found_match(), 1022);
    EXPECT_EQ(find(2000, 0, 1), 0);
    EXPECT_EQ(search_found_match(), 1022);
    EXPECT_EQ(find(1022, 0, 1), 0);
    EXPECT_EQ(search_found_match(), 100);
    pattern("^b");
    EXPECT_EQ(find(500, FIND_FORWARD, 1), -1001) << "no line start inside a line";
    pattern("b$");
    EXPECT_EQ(find(3999, 0, 1), -1001) << "nor a line end";
    pattern("ok");
    options.highlight_mode = 2;
    clear_highlights();
    // Near the end of the line: its earlier matches are not recorded, the
    // next line's are (in the margin).
    collect_matches(2900, 3100);
    EXPECT_EQ(list_ranges(), (Ranges{{3000, 3002}, {4001, 4003}}));
}

TEST_F(Search, InvertedSearchFindsTheFirstLineWithoutTheLetter) {
    TempInput in("axe\nbox\nday\nfix\n");
    pattern("x");
    EXPECT_EQ(find(0, FIND_FORWARD | FIND_INVERTED), 8);
    EXPECT_EQ(find(16, FIND_INVERTED), 8);
}

TEST_F(Search, ACountBeyondTheMatchesReturnsTheMissingNumber) {
    TempInput in("one\ntwo\none\n");
    pattern("one");
    EXPECT_EQ(find(0, FIND_FORWARD, 2), 8);
    EXPECT_EQ(find(0, FIND_FORWARD, 3), -1001);
    EXPECT_EQ(find(0, FIND_FORWARD, 5), -1003);
}

// Every line holds the pattern's literal, which the pattern then rejects,
// and a NUL (or, with -u at 0, a backspace), which makes it a line for the
// line-by-line search. The window scan once ran the pattern over every literal of the
// rest of its window again for every such line going forward, and over
// every line of the last piece of its window going backward; now it runs it
// over a line at most once or twice for each line read. The line found is
// the line-by-line search's.
TEST_F(Search, LinesTheExactRoadMustReadDoNotMakeTheFastRoadLookAgain) {
    struct Case {
        const char *line;
        int u;
    } cases[] = {{"ab\0\n", 1}, {"ab\b\n", 0}};
    constexpr int LINES = 8192;
    for (const Case &c : cases) {
        std::string text;
        for (int i = 0; i < LINES; i++)
            text.append(c.line, 4);
        text += "abc\n";
        TempInput in(text);
        options.backspace_mode = c.u;
        pattern("abd*c");
        const auto last = static_cast<FilePos>(text.size() - 4);
        unsigned long runs = scan_regex_runs();
        EXPECT_EQ(find(0, FIND_FORWARD), last) << c.u;
        EXPECT_LE(scan_regex_runs() - runs, 2ul * LINES) << c.u;
        runs = scan_regex_runs();
        EXPECT_EQ(find(last, FIND_BACKWARD), -1001) << c.u;
        EXPECT_LE(scan_regex_runs() - runs, 2ul * LINES) << c.u;
        EXPECT_EQ(find(static_cast<FilePos>(text.size()), FIND_BACKWARD), last) << c.u;
    }
}

// Searching backward for the n-th of many short matching lines reads them
// one by one; for each the window scan looks for the last candidate before
// it in a piece that grows from the end, not in a piece of kilobytes every
// time, which ran the pattern over some five hundred lines for each line
// read.
TEST_F(Search, ManyCandidatesAreFoundBackwardWithoutLookingAtAPieceEachTime) {
    constexpr int LINES = 8192;
    std::string text;
    for (int i = 0; i < LINES; i++)
        text += "ab 1234\n";
    TempInput in(text);
    pattern("ab 1");
    unsigned long runs = scan_regex_runs();
    EXPECT_EQ(find(static_cast<FilePos>(text.size()), FIND_BACKWARD, LINES), 0);
    EXPECT_LE(scan_regex_runs() - runs, 20ul * LINES);
    EXPECT_EQ(find(static_cast<FilePos>(text.size()), FIND_BACKWARD, LINES + 1), -1001);
}

TEST_F(Search, CollectingCoversASpanAndExtendsIt) {
    std::string text;
    for (int i = 0; i < 400; i++)
        text += "line " + std::to_string(i) + " hit\n";
    TempInput in(text);
    options.highlight_mode = 2;
    pattern("hit");
    collect_matches(0, 100);
    EXPECT_EQ(covered_start, 0);
    ASSERT_NE(covered_end, NO_POS);
    EXPECT_GE(covered_end, 100 + 3 * 1024);
    int count = highlight_count();
    EXPECT_GT(count, 200);
    // Ranges are where "hit" is, and nothing else.
    for (const HighlightRange *h = highlight_first(); h != nullptr; h = h->next)
        EXPECT_EQ(text.substr(static_cast<std::size_t>(h->start), 3), "hit");
    // A request inside the span adds nothing; one past it extends it.
    collect_matches(50, 80);
    EXPECT_EQ(highlight_count(), count);
    FilePos end = covered_end;
    collect_matches(end, end + 10);
    EXPECT_EQ(covered_start, 0);
    EXPECT_TRUE(covered_end == NO_POS || covered_end > end);
    EXPECT_GT(highlight_count(), count);
}

TEST_F(Search, PagingFarKeepsTheListNearWhatIsRead) {
    std::string text;
    for (int i = 0; i < 40000; i++)
        text += "row " + std::to_string(i) + " hit\n";
    TempInput in(text);
    options.highlight_mode = 2;
    pattern("hit");
    // As line reading asks while paging forward through the whole input.
    for (FilePos pos = 0; pos < static_cast<FilePos>(text.size()); pos += 80) {
        collect_matches(pos, pos + 3 * 1024);
        ASSERT_EQ(is_highlighted(pos, NO_POS, HighlightScope::shown_only), 1);
    }
    EXPECT_LT(highlight_count(), 30000);
    // The ranges still stand exactly on the matches near the end.
    FilePos last = static_cast<FilePos>(text.rfind("hit"));
    collect_matches(last - 100, last + 10);
    EXPECT_EQ(is_highlighted(last, last + 1, HighlightScope::shown_only), 1);
    EXPECT_EQ(is_highlighted(last - 1, last, HighlightScope::shown_only), 0);
}

TEST_F(Search, AnInterruptStopsTheSearchAndLeavesTheSpan) {
    TempInput in(run(200000, 'a') + "\n" + "zzz\n");
    pattern("zzz");
    pending_signals = PENDING_INTERRUPT;
    EXPECT_EQ(search_lines(0, NO_POS, FIND_FORWARD, 1, nullptr, nullptr), -1);
    options.highlight_mode = 2;
    collect_matches(0, 10);
    EXPECT_EQ(covered_start, NO_POS);
    pending_signals = 0;
}

// Random text of lines: short and long ones (long_share percent beyond a
// raw line part),
// digits, capitals, underlined and bold words, an occasional NUL, with or
// without a final newline.
std::string random_text(std::mt19937 &rng, int long_share) {
    static const char *words[] = {"alpha", "Beta", "gamma", "x1y", "7x8", "ab", "a", "ZZ", "q_q"};
    std::uniform_int_distribution<int> pick(0, 99);
    std::string s;
    int lines = 1 + pick(rng) * 3;
    for (int l = 0; l < lines; l++) {
        int kind = pick(rng);
        int len = kind < long_share ? 900 + pick(rng) * 30 : pick(rng);
        std::string line;
        while (static_cast<int>(line.size()) < len) {
            int r = pick(rng);
            if (r < 40)
                line += words[r % 9];
            else if (r < 45)
                line += "_\bu_\bn";
            else if (r < 48)
                line += "b\bbo\bo";
            else if (r == 48)
                line += '\0';
            else
                line += static_cast<char>('a' + r % 26);
            if (pick(rng) < 70)
                line += ' ';
        }
        s += line;
        if (l + 1 < lines || pick(rng) < 80)
            s += '\n';
    }
    return s;
}

// The scan shared out among threads finds what one pass finds, forward and
// backward, with and without a literal, ignoring case or not, on lines of
// random length (some longer than a thread's window), with the line numbers
// it leaves; an interrupt part-way ends the search.
TEST_F(Search, TheParallelScanFindsWhatOnePassFinds) {
    std::mt19937 rng(2612);
    std::string text;
    std::vector<FilePos> marks; // where "needle" or "Needle 42" lies
    while (text.size() < 3 * 1024 * 1024) {
        std::size_t len = rng() % 3000 == 0 ? 200000 + rng() % 200000 : rng() % 90;
        std::string line(len, 'q');
        if (rng() % 500 == 0 && len > 12) {
            line.replace(len / 2, 9, rng() % 2 ? "needle 42" : "Needle 42");
            marks.push_back(static_cast<FilePos>(text.size() + len / 2));
        }
        text += line + "\n";
    }
    ASSERT_GE(marks.size(), 3u);
    TempInput in(text);
    const auto end = static_cast<FilePos>(text.size());
    struct Try {
        const char *pattern;
        int fold;
    };
    const Try tries[] = {
        {"needle", 0}, {"needle", 1}, {"[0-9]\\{2\\}", 0}, {"e 4[0-9]$", 0}, {"dle [0-9]", 2}};
    options.line_numbers = 1;
    for (const Try &t : tries) {
        pattern(t.pattern, t.fold);
        for (int forward = 0; forward < 2; forward++) {
            for (int count = 1; count <= 3; count++) {
                SCOPED_TRACE(testing::Message() << t.pattern << " -i " << t.fold << " forward "
                                                << forward << " count " << count);
                int flags = forward ? FIND_FORWARD : FIND_BACKWARD;
                FilePos from = forward ? 0 : end;
                parallel_scan_settings(end * 2, 1);
                forget_line_numbers();
                FilePos want = find(from, flags, count);
                int want_line = want >= 0 ? line_number_at(want) : 0;
                for (int threads : {2, 5}) {
                    parallel_scan_settings(64 * 1024, threads);
                    forget_line_numbers();
                    ASSERT_EQ(find(from, flags, count), want) << threads << " threads";
                    if (want >= 0) {
                        ASSERT_EQ(line_number_at(want), want_line);
                    }
                }
            }
        }
    }
    // Interrupted after a few pieces: the search gives up.
    pattern("no such text");
    parallel_scan_settings(64 * 1024, 3, 2);
    EXPECT_EQ(find(0, FIND_FORWARD), -1000 - (-1));
    EXPECT_NE(pending_signals & PENDING_INTERRUPT, 0);
    pending_signals = 0;
    parallel_scan_settings(0, 0);
}

// A pipe beyond its memory budget is scanned on every core over the part in
// its temporary file and in one pass after it: it finds the lines, with the
// line numbers, that one pass finds. An interrupt part-way through the file
// ends the search (the file was scanned in parallel).
TEST_F(Search, AKeptPipesTemporaryFileIsScannedInParallel) {
    std::mt19937 rng(28);
    std::string text;
    while (text.size() < 3 * 1024 * 1024) {
        std::string line(rng() % 120, 'q');
        if (rng() % 700 == 0 && line.size() > 12)
            line.replace(line.size() / 2, 9, rng() % 2 ? "needle 42" : "Needle 42");
        text += line + "\n";
    }
    text += "the last needle 42\n";
    const auto end = static_cast<FilePos>(text.size());
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::thread writer([&text, w = p[1]] {
        for (std::size_t done = 0; done < text.size();) {
            ssize_t n = write(w, text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        close(w);
    });
    options.auto_buffers = 1;
    cache_set_memory_budget(256 * 1024);
    FileEntry *entry = file_list_find_or_add("kept pipe", nullptr);
    current_file = entry;
    cache_attach(p[0], CACHE_BORROWED_FD);
    ASSERT_EQ(cache_seek_end(), 0);
    writer.join();
    FilePos spilled = 0;
    ASSERT_GE(cache_spill_descriptor(&spilled), 0);
    EXPECT_GT(spilled, end - 512 * 1024);
    EXPECT_EQ(text[static_cast<std::size_t>(spilled - 1)], '\n');
    options.line_numbers = 1;
    for (const char *t : {"needle", "e 4[0-9]$", "no such text"}) {
        pattern(t, 1);
        for (int forward = 0; forward < 2; forward++) {
            for (int count = 1; count <= 2; count++) {
                SCOPED_TRACE(testing::Message()
                             << t << " forward " << forward << " count " << count);
                int flags = forward ? FIND_FORWARD : FIND_BACKWARD;
                FilePos from = forward ? 0 : spilled;
                parallel_scan_settings(end * 2, 1);
                forget_line_numbers();
                FilePos want = find(from, flags, count);
                int want_line = want >= 0 ? line_number_at(want) : 0;
                parallel_scan_settings(64 * 1024, 3);
                forget_line_numbers();
                ASSERT_EQ(find(from, flags, count), want);
                if (want >= 0) {
                    ASSERT_EQ(line_number_at(want), want_line);
                }
            }
        }
    }
    pattern("no such text");
    parallel_scan_settings(64 * 1024, 3, 2);
    EXPECT_EQ(find(0, FIND_FORWARD), -1000 - (-1));
    pending_signals = 0;
    parallel_scan_settings(0, 0);
    cache_detach();
    close(p[0]);
    current_file = nullptr;
    file_list_remove(entry);
    cache_set_memory_budget(NO_POS);
}

// In the "utf-8" set a search that ignores case folds characters beyond
// ASCII too, and some fold to ASCII letters (the Kelvin sign to "k", the long
// s to "s", the sharp s to "ss"): the window scan, which folds ASCII only,
// finds their lines as the line-by-line search does.
TEST_F(Search, FoldingBeyondAsciiToAsciiLettersIsFoundOnTheFastRoad) {
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "plain line " + std::to_string(i) + "\n";
    text += "the \xe2\x84\xaa"
            "elvin sign, a lo\xc5\xbf"
            "s, a gro\xc3\x9f"
            "e\n";
    for (int i = 0; i < 3000; i++)
        text += "more text " + std::to_string(i) + "\n";
    TempInput in(text);
    charset_is_utf8 = 1;
    const auto at = static_cast<FilePos>(text.find("the \xe2"));
    for (const char *p : {"kelvin", "loss", "grosse"}) {
        for (int fast = 0; fast < 2; fast++) {
            match_use_window_scan(fast);
            pattern(p, 1);
            EXPECT_EQ(find(0, FIND_FORWARD), at) << p << " window scan " << fast;
            EXPECT_EQ(find(static_cast<FilePos>(text.size()), 0), at)
                << p << " window scan " << fast;
        }
    }
    charset_is_utf8 = 0;
}

TEST_F(Search, TheFastRoadGivesTheResultsOfTheExactRoad) {
    const char *patterns[] = {
        "alpha",     "beta", "Beta", "[0-9]x[0-9]", "^a",   "a$",         "un",     "bo",
        "g.*a",      "^$",   "x1y",  "q_q",         "ZZ z", "[A-Z][A-Z]", "^ab ",   "a b",
        "\\(ab\\)*", "mm*a", "ph",   "zz",          "\\`a", "a\\'",       "\\`x1y", "[0-9]\\'",
    };
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<int> pick(0, 1 << 30);
    for (int round = 0; round < 40; round++) {
        // Every third input is mostly long lines, searched in parts.
        std::string text = random_text(rng, round % 3 == 0 ? 40 : 3);
        TempInput in(text);
        // Line starts, for choosing start positions and for line numbers.
        std::vector<FilePos> starts{0};
        for (std::size_t i = 0; i < text.size(); i++)
            if (text[i] == '\n')
                starts.push_back(static_cast<FilePos>(i + 1));
        for (int trial = 0; trial < 30; trial++) {
            const char *p = patterns[pick(rng) % (sizeof patterns / sizeof patterns[0])];
            options.ignore_case = pick(rng) % 3;
            options.backspace_mode = pick(rng) % 2;
            options.line_numbers = 1;
            ASSERT_EQ(match_compile(p), 0);
            bool forward = pick(rng) % 2 == 0;
            int flags = forward ? FIND_FORWARD : FIND_BACKWARD;
            int count = 1 + pick(rng) % 4;
            FilePos from;
            int where = pick(rng) % 4;
            if (where == 0)
                from = forward ? 0 : static_cast<FilePos>(text.size());
            else if (where == 3)
                from = pick(rng) % static_cast<int>(text.size() + 1); // anywhere, even mid-line
            else
                from = starts[static_cast<std::size_t>(pick(rng)) % starts.size()];
            FilePos fast_found = NO_POS, exact_found = NO_POS;
            forget_line_numbers();
            match_use_window_scan(1);
            int fast = search_lines(from, NO_POS, flags, count, &fast_found, nullptr);
            int fast_line = fast == 0 ? line_number_at(fast_found) : 0;

            forget_line_numbers();
            match_use_window_scan(0);
            int exact = search_lines(from, NO_POS, flags, count, &exact_found, nullptr);
            int exact_line = exact == 0 ? line_number_at(exact_found) : 0;
            SCOPED_TRACE(testing::Message()
                         << "round " << round << " pattern " << p << " -i " << options.ignore_case
                         << " -u " << options.backspace_mode << " from " << from
                         << (forward ? " forward" : " backward") << " count " << count);
            ASSERT_EQ(fast, exact);
            if (exact == 0) {
                ASSERT_EQ(fast_found, exact_found);
                ASSERT_EQ(fast_line, exact_line);
            }

            // Without the filter module (none loaded), the window scan finds
            // the same.
            match_release();
            line_filter_register(nullptr);
            ASSERT_EQ(match_compile(p), 0);
            FilePos bare_found = NO_POS;
            forget_line_numbers();
            match_use_window_scan(1);
            int bare = search_lines(from, NO_POS, flags, count, &bare_found, nullptr);
            int bare_line = bare == 0 ? line_number_at(bare_found) : 0;
            match_release();
            line_filter_register(zvorn_re2_filter_table(RE2_FILTER_VERSION));
            ASSERT_EQ(bare, exact) << "without the filter";
            if (exact == 0) {
                ASSERT_EQ(bare_found, exact_found) << "without the filter";
                ASSERT_EQ(bare_line, exact_line) << "without the filter";
            }
        }
    }
}

} // namespace
