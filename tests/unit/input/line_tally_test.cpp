// The count of raw lines as a stream arrives: for random texts of short,
// long and exactly cut-length lines, fed in pieces of random sizes, every
// mark and the state after every feed must be those of a plain walk over
// the raw line parts (cut as the forward raw line reader cuts them).
#include "input/line_tally.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

// The raw line parts of text[0 .. known) as far as they are decided by those
// bytes: a part ends at its newline, or after TALLY_PART_MAX bytes when the
// byte after them is there and is not a newline. The line starts reached
// (with the parts before them) go into starts, when given; the last part
// start and the parts before it are returned.
struct Walk {
    long long part_start = 0;
    long long parts = 0;
};

// The walk goes on from w (a walk of fewer bytes).
Walk walk_parts(const std::string &text, std::size_t known, std::map<long long, long long> *starts,
                Walk w = Walk{}) {
    for (;;) {
        std::size_t s = static_cast<std::size_t>(w.part_start);
        std::size_t look = known - s < TALLY_PART_MAX + 1 ? known - s : TALLY_PART_MAX + 1;
        const void *nl = std::memchr(text.data() + s, '\n', look);
        if (nl != nullptr) {
            w.part_start = static_cast<const char *>(nl) - text.data() + 1;
            w.parts++;
            if (starts != nullptr)
                (*starts)[w.part_start] = w.parts;
        } else if (look == TALLY_PART_MAX + 1) {
            w.part_start += TALLY_PART_MAX;
            w.parts++;
        } else {
            return w;
        }
    }
}

// Lines of random lengths: mostly short, some several parts long, and many
// right at the lengths where a cut begins (1022 to 1025 bytes, twice that).
std::string random_text(std::mt19937 &rng, std::size_t size) {
    const int edges[] = {0, 1, 511, 512, 513, 1021, 1022, 1023, 1024, 1025, 2045, 2046, 2047, 2048};
    std::string text;
    while (text.size() < size) {
        std::size_t length;
        switch (rng() % 4) {
        case 0:
            length = static_cast<std::size_t>(edges[rng() % (sizeof edges / sizeof edges[0])]);
            break;
        case 1:
            length = rng() % 6000;
            break;
        default:
            length = rng() % 100;
        }
        text.append(length, static_cast<char>('a' + rng() % 26));
        if (rng() % 50 != 0) // now and then two lines run into one
            text += '\n';
    }
    if (rng() % 2)
        text.append(rng() % 3000, 'z'); // no newline at the end
    return text;
}

TEST(LineTally, MarksAndStateMatchAPlainWalkOfTheParts) {
    std::mt19937 rng(2026);
    int marks_checked = 0;
    for (int round = 0; round < 40; round++) {
        std::string text = random_text(rng, 300000 + rng() % 700000);
        std::map<long long, long long> starts;
        walk_parts(text, text.size(), &starts);
        LineTally t{};
        tally_reset(&t);
        std::size_t fed = 0;
        Walk w;
        while (fed < text.size()) {
            std::size_t n = rng() % 4 == 0   ? 1 + rng() % 40
                            : rng() % 4 == 0 ? 1 + rng() % 70000
                                             : 1 + rng() % 9000;
            if (n > text.size() - fed)
                n = text.size() - fed;
            tally_feed(&t, reinterpret_cast<const unsigned char *>(text.data()) + fed,
                       static_cast<int>(n));
            fed += n;
            w = walk_parts(text, fed, nullptr, w);
            ASSERT_EQ(t.fed, static_cast<FilePos>(fed));
            ASSERT_EQ(t.part_start, w.part_start) << "round " << round << " after " << fed;
            ASSERT_EQ(t.parts, w.parts) << "round " << round << " after " << fed;
        }
        ASSERT_FALSE(t.broken);
        marks_checked += t.mark_count;
        for (int i = 0; i < t.mark_count; i++) {
            auto at = starts.find(t.marks[i].pos);
            ASSERT_NE(at, starts.end()) << "mark at " << t.marks[i].pos << " begins no line";
            ASSERT_EQ(t.marks[i].parts, at->second) << "mark at " << t.marks[i].pos;
            if (i > 0) {
                ASSERT_GE(t.marks[i].pos - t.marks[i - 1].pos, TALLY_MARK_SPACING);
            }
        }
        tally_release(&t);
    }
    EXPECT_GT(marks_checked, 200);
}

// A stream with more marks due than the limit keeps at most that many:
// every other one goes and the spacing doubles, so the marks left are still
// line starts with their right counts, spread over the whole stream.
TEST(LineTally, MarksBeyondTheLimitAreThinnedOut) {
    std::mt19937 rng(28);
    std::string text = random_text(rng, 3000000);
    std::map<long long, long long> starts;
    walk_parts(text, text.size(), &starts);
    LineTally t{};
    tally_reset(&t);
    t.mark_limit = 8;
    for (std::size_t at = 0; at < text.size(); at += 5000)
        tally_feed(&t, reinterpret_cast<const unsigned char *>(text.data()) + at,
                   static_cast<int>(std::min<std::size_t>(5000, text.size() - at)));
    ASSERT_FALSE(t.broken);
    EXPECT_LE(t.mark_count, 8);
    EXPECT_GE(t.mark_count, 4);
    EXPECT_GE(t.spacing, 8 * TALLY_MARK_SPACING);
    for (int i = 0; i < t.mark_count; i++) {
        auto at = starts.find(t.marks[i].pos);
        ASSERT_NE(at, starts.end()) << "mark at " << t.marks[i].pos << " begins no line";
        EXPECT_EQ(t.marks[i].parts, at->second) << "mark at " << t.marks[i].pos;
        if (i > 0) {
            EXPECT_GE(t.marks[i].pos - t.marks[i - 1].pos, t.spacing / 2);
        }
    }
    EXPECT_GT(t.marks[t.mark_count - 1].pos, static_cast<FilePos>(text.size()) - 2 * t.spacing);
    tally_release(&t);
}

TEST(LineTally, LookupsAndBreaking) {
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += "0123456789abcdefghijklmnopqrstuvwxyz\n"; // 37 bytes
    LineTally t{};
    tally_reset(&t);
    for (std::size_t at = 0; at < text.size(); at += 4096)
        tally_feed(&t, reinterpret_cast<const unsigned char *>(text.data()) + at,
                   static_cast<int>(std::min<std::size_t>(4096, text.size() - at)));
    ASSERT_GE(t.mark_count, 3);
    const TallyMark first = t.marks[0];
    const TallyMark second = t.marks[1];
    EXPECT_EQ(first.pos % 37, 0);
    EXPECT_EQ(first.parts, first.pos / 37);
    EXPECT_EQ(tally_mark_from(&t, 0), 0);
    EXPECT_EQ(tally_mark_from(&t, first.pos), 0);
    EXPECT_EQ(tally_mark_from(&t, first.pos + 1), 1);
    EXPECT_EQ(tally_mark_from(&t, t.marks[t.mark_count - 1].pos + 1), t.mark_count);
    EXPECT_EQ(tally_mark_upto(&t, first.pos - 1, 1LL << 40), -1);
    EXPECT_EQ(tally_mark_upto(&t, second.pos, 1LL << 40), 1);
    EXPECT_EQ(tally_mark_upto(&t, second.pos - 1, 1LL << 40), 0);
    // A limit on the parts stops as early as a limit on the position.
    EXPECT_EQ(tally_mark_upto(&t, 1LL << 40, second.parts), 1);
    EXPECT_EQ(tally_mark_upto(&t, 1LL << 40, second.parts - 1), 0);
    tally_break(&t);
    EXPECT_EQ(tally_mark_from(&t, 0), t.mark_count);
    EXPECT_EQ(tally_mark_upto(&t, 1LL << 40, 1LL << 40), -1);
    // Nothing more is counted once broken.
    FilePos fed = t.fed;
    tally_feed(&t, reinterpret_cast<const unsigned char *>(text.data()), 100);
    EXPECT_EQ(t.fed, fed);
    tally_release(&t);
}

} // namespace
