// The line-number cache: counts forward and backward from checkpoints, the
// checkpoints left behind, the pool's eviction, long lines, the -n switch,
// interrupts, and the line number of a screen row.
#include "search/line_numbers.h"

#include "base/util.h"
#include "commands/option_commands.h"
#include "display/positions.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/raw_lines.h"
#include "search/parallel_count.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, FilePos>> checkpoints() {
    int lines[LINE_CHECKPOINTS * 2];
    FilePos positions[LINE_CHECKPOINTS * 2];
    int n = line_checkpoint_list(lines, positions, LINE_CHECKPOINTS * 2);
    std::vector<std::pair<int, FilePos>> v;
    for (int i = 0; i < n && i < LINE_CHECKPOINTS * 2; i++)
        v.emplace_back(lines[i], positions[i]);
    return v;
}

// A file on disk made the current input.
class LineNumbers : public ::testing::Test {
  protected:
    std::string path;
    FileEntry *entry = nullptr;

    void open_text(const std::string &text) {
        char name[] = "/tmp/zvorn_lines_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        path = name;
        entry = file_list_find_or_add(name, nullptr);
        current_file = entry;
        int rfd = open(name, O_RDONLY);
        ASSERT_GE(rfd, 0);
        cache_attach(rfd, 0);
        forget_line_numbers();
    }

    void SetUp() override {
        options.line_numbers = 1;
        pending_signals = 0;
        line_count_announced = 0;
    }

    void TearDown() override {
        pending_signals = 0;
        if (entry != nullptr) {
            cache_detach();
            current_file = nullptr;
            file_list_remove(entry);
        }
        if (!path.empty())
            unlink(path.c_str());
    }
};

std::string ten_by_ten() {
    std::string s;
    for (int i = 0; i < 10; i++)
        s += "line " + std::to_string(i) + "...\n"; // 10 bytes each
    return s;
}

TEST_F(LineNumbers, TenLinesOfTenBytes) {
    open_text(ten_by_ten());
    EXPECT_EQ(line_number_at(0), 1);
    EXPECT_EQ(line_number_at(-5), 1);
    EXPECT_EQ(line_number_at(NO_POS), 0);
    EXPECT_EQ(line_number_at(55), 6);
    EXPECT_EQ(line_number_at(60), 7);
    EXPECT_EQ(line_position(7), 60);
    EXPECT_EQ(line_position(1), 0);
    EXPECT_EQ(line_position(-3), 0);
    EXPECT_EQ(line_position(11), 100); // the position after the last line
    EXPECT_EQ(line_position(12), NO_POS);
    EXPECT_EQ(line_number_at(100), 11);
    EXPECT_EQ(line_number_at(150), 0); // the input ends before 150
}

TEST_F(LineNumbers, CountsLeaveCheckpointsAndCountBackward) {
    open_text(ten_by_ten());
    EXPECT_EQ(line_number_at(55), 6);
    EXPECT_EQ(checkpoints(), (std::vector<std::pair<int, FilePos>>{{7, 60}}));
    // Nearer to 60 than to 0: one line backward from (7, 60).
    EXPECT_EQ(line_number_at(55), 6);
    EXPECT_EQ(checkpoints(), (std::vector<std::pair<int, FilePos>>{{6, 50}, {7, 60}}));
    // An exact hit needs no reading: a seek failure would give 0.
    cache_detach();
    EXPECT_EQ(line_number_at(50), 6);
    EXPECT_EQ(line_position(7), 60);
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    cache_attach(fd, 0);
    // Ties of line_position go backward: line 3 is as near to 1 as to 5.
    forget_line_numbers();
    add_line_checkpoint(5, 40);
    EXPECT_EQ(line_position(3), 20);
    EXPECT_EQ(checkpoints(), (std::vector<std::pair<int, FilePos>>{{3, 20}, {5, 40}}));
}

TEST_F(LineNumbers, OffSwitchOnlyStopsLineNumbers) {
    open_text(ten_by_ten());
    options.line_numbers = 0;
    EXPECT_EQ(line_number_at(0), 0);
    EXPECT_EQ(line_number_at(55), 0);
    EXPECT_EQ(row_line_number(SLOT_FIRST_ROW), 0);
    EXPECT_EQ(line_position(4), 30);
}

TEST_F(LineNumbers, LongLineCountsInPartsOf1023) {
    open_text(std::string(3000, 'x'));
    EXPECT_EQ(line_position(2), 1023);
    EXPECT_EQ(line_position(3), 2046);
    EXPECT_EQ(line_number_at(2500), 3);
    EXPECT_EQ(line_number_at(1023), 2);
    EXPECT_EQ(line_number_at(1022), 1);
}

TEST_F(LineNumbers, PoolKeepsFortyNineAndNeverDropsTheHead) {
    open_text(ten_by_ten());
    for (int line = 2; line <= 61; line++)
        add_line_checkpoint(line, 10 * (line - 1));
    auto v = checkpoints();
    ASSERT_EQ(v.size(), static_cast<std::size_t>(LINE_CHECKPOINTS - 1));
    EXPECT_EQ(v.back(), (std::pair<int, FilePos>{61, 600}));
    for (std::size_t i = 1; i < v.size(); i++) {
        EXPECT_LT(v[i - 1].second, v[i].second);
        EXPECT_LT(v[i - 1].first, v[i].first);
        // Every checkpoint still agrees with the evenly spaced lines.
        EXPECT_EQ(v[i].second, 10 * (v[i].first - 1));
    }
    // The head is still there: a count from the start of the file works and
    // finds nothing before it.
    EXPECT_GT(v.front().second, 0);
    EXPECT_EQ(line_number_at(5), 1);
    EXPECT_EQ(line_position(2), 10);
    // Nothing is added for the head's line or for positions at or before 0.
    std::size_t before = checkpoints().size();
    add_line_checkpoint(1, 500);
    add_line_checkpoint(9, 0);
    add_line_checkpoint(9, -4);
    EXPECT_EQ(checkpoints().size(), before);
    forget_line_numbers();
    EXPECT_TRUE(checkpoints().empty());
}

// Lookups in random order on a file of varied line lengths, with the pool
// evicting all the time, always agree with a plain count.
TEST_F(LineNumbers, RandomLookupsAgreeWithAPlainCount) {
    std::mt19937 rng(42);
    std::string text;
    std::vector<FilePos> starts;
    for (int i = 0; i < 3000; i++) {
        starts.push_back(static_cast<FilePos>(text.size()));
        text += std::string(rng() % 40, 'a') + "\n";
    }
    open_text(text);
    for (int k = 0; k < 400; k++) {
        int line = 1 + static_cast<int>(rng() % starts.size());
        FilePos end = line < static_cast<int>(starts.size()) ? starts[line]
                                                             : static_cast<FilePos>(text.size());
        FilePos pos = starts[line - 1] + static_cast<FilePos>(rng()) % (end - starts[line - 1]);
        ASSERT_EQ(line_number_at(pos), line) << "pos " << pos;
        int n = 1 + static_cast<int>(rng() % starts.size());
        ASSERT_EQ(line_position(n), starts[n - 1]) << "line " << n;
        ASSERT_LE(checkpoints().size(), static_cast<std::size_t>(LINE_CHECKPOINTS - 1));
    }
}

// A count over a large file leaves checkpoints spread along it, each at a
// line start with that line's number, so that a lookup in the middle
// afterwards counts only from the nearest of them. Lines of random length,
// some longer than a raw line part.
TEST_F(LineNumbers, ALongCountLeavesCheckpointsAlongTheWay) {
    std::mt19937 rng(26);
    std::string text;
    std::vector<FilePos> starts; // starts[k]: where line k + 1 begins
    std::vector<int> numbers;    // numbers[k]: its line number (parts counted)
    int number = 1;
    while (text.size() < 12 * 1024 * 1024) {
        starts.push_back(static_cast<FilePos>(text.size()));
        numbers.push_back(number);
        std::size_t len = rng() % 50 == 0 ? rng() % 5000 : rng() % 120;
        text += std::string(len, 'x') + "\n";
        number += len == 0 ? 1 : static_cast<int>((len + 1022) / 1023);
    }
    open_text(text);
    const auto end = static_cast<FilePos>(text.size());
    const int last_line = numbers.back();
    // The end of the input counts as the start of the line after the last.
    starts.push_back(end);
    numbers.push_back(number);
    ASSERT_EQ(line_number_at(end - 1), last_line);
    auto list = checkpoints();
    EXPECT_GE(list.size(), 20u);
    FilePos previous = 0;
    for (auto [line, pos] : list) {
        auto k = std::lower_bound(starts.begin(), starts.end(), pos) - starts.begin();
        ASSERT_LT(static_cast<std::size_t>(k), starts.size());
        ASSERT_EQ(starts[static_cast<std::size_t>(k)], pos) << "a checkpoint off a line start";
        EXPECT_EQ(numbers[static_cast<std::size_t>(k)], line) << "at " << pos;
        EXPECT_LT(pos - previous, end / 16) << "checkpoints far apart";
        previous = pos;
    }
    // Backward too, from the end toward the start.
    forget_line_numbers();
    ASSERT_EQ(line_position(last_line), starts[starts.size() - 2]);
    ASSERT_EQ(line_number_at(starts[10]), numbers[10]);
    for (auto [line, pos] : checkpoints()) {
        auto k = std::lower_bound(starts.begin(), starts.end(), pos) - starts.begin();
        ASSERT_EQ(starts[static_cast<std::size_t>(k)], pos);
        EXPECT_EQ(numbers[static_cast<std::size_t>(k)], line) << "at " << pos;
    }
    EXPECT_GE(checkpoints().size(), 20u);
}

// Counts shared out among threads give what one pass gives: line numbers,
// line positions and the checkpoints they leave, on lines of random length
// (a few longer than a raw line part and than a piece's chunk), and an
// interrupt part-way ends both alike, leaving no wrong checkpoint.
TEST_F(LineNumbers, ParallelCountsAgreeWithOnePass) {
    std::mt19937 rng(2026);
    std::string text;
    while (text.size() < 6 * 1024 * 1024) {
        std::size_t len = rng() % 200 == 0 ? rng() % 150000 : rng() % 100;
        text += std::string(len, 'y') + "\n";
    }
    text += "no newline at the end";
    open_text(text);
    const auto end = static_cast<FilePos>(text.size());
    std::vector<FilePos> places;
    for (int k = 0; k < 12; k++)
        places.push_back(static_cast<FilePos>(rng()) % end);
    places.push_back(end - 1);
    auto one_pass = [&](FilePos pos) {
        parallel_count_settings(end * 2, 1);
        forget_line_numbers();
        int n = line_number_at(pos);
        parallel_count_settings(0, 0);
        return n;
    };
    auto all_checkpoints_right = [&]() {
        auto list = checkpoints();
        for (auto [line, pos] : list)
            ASSERT_EQ(one_pass(pos), line) << "checkpoint at " << pos;
    };
    for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        for (FilePos pos : places) {
            int want = one_pass(pos);
            parallel_count_settings(256 * 1024, threads);
            forget_line_numbers();
            ASSERT_EQ(line_number_at(pos), want) << "at " << pos;
            auto list = checkpoints();
            EXPECT_GE(list.size(), pos > end / 2 ? 8u : 1u);
            all_checkpoints_right();
            // The line's position, counted to by its number.
            parallel_count_settings(end * 2, 1);
            forget_line_numbers();
            FilePos start = line_position(want);
            parallel_count_settings(256 * 1024, threads);
            forget_line_numbers();
            EXPECT_EQ(line_position(want), start) << "line " << want;
        }
        // An interrupt after a few pieces: no number, and what checkpoints
        // there are (the head) stay right.
        parallel_count_settings(256 * 1024, threads, 3);
        forget_line_numbers();
        pending_signals = 0;
        EXPECT_EQ(line_number_at(end - 1), 0);
        EXPECT_NE(pending_signals & PENDING_INTERRUPT, 0);
        pending_signals = 0;
        all_checkpoints_right();
    }
    parallel_count_settings(0, 0);
}

// A bracket scan shared out among threads stops in the piece of the byte
// that one pass would stop at, with that pass's depth at the piece's
// start, and counts the lines before it as one pass does.
TEST_F(LineNumbers, ParallelBracketScanFindsThePieceOfThePartner) {
    std::mt19937 rng(5);
    std::string text = "top {\n{{{{{{{{{{{{{{{{{{{{\n";
    // Braces nesting deeper (two opening for one closing), then closing
    // ones only, so that the partner lies far on.
    while (text.size() < 5 * 1024 * 1024) {
        bool late = text.size() > 4 * 1024 * 1024;
        std::size_t len = rng() % 100;
        std::string line(len, 'b');
        for (char &c : line) {
            unsigned r = rng() % 3000;
            if (late)
                c = r < 10 ? '}' : c;
            else
                c = r < 2 ? '{' : r == 2 ? '}' : c;
        }
        text += line + "\n";
    }
    open_text(text);
    const FilePos from = 5; // after the brace of the first line
    // One pass.
    long depth = 0;
    FilePos partner = NO_POS;
    for (std::size_t i = static_cast<std::size_t>(from); i < text.size(); i++) {
        if (text[i] == '}' && depth <= 0) {
            partner = static_cast<FilePos>(i);
            break;
        }
        depth += text[i] == '{' ? 1 : text[i] == '}' ? -1 : 0;
    }
    ASSERT_NE(partner, NO_POS);
    for (int threads : {2, 7}) {
        parallel_count_settings(64 * 1024, threads);
        BracketScan scan;
        ASSERT_EQ(parallel_bracket_forward(from, 0, '{', '}', 0, 0, &scan), 1);
        ASSERT_TRUE(scan.found);
        ASSERT_LE(scan.resume, partner);
        EXPECT_GT(scan.resume, 4 * 1024 * 1024);
        ASSERT_GE(scan.line_start, 0);
        // On from the resume place with its depth: the same partner.
        long d = scan.depth;
        FilePos got = NO_POS;
        for (auto i = static_cast<std::size_t>(scan.resume); i < text.size(); i++) {
            if (text[i] == '}' && d <= 0) {
                got = static_cast<FilePos>(i);
                break;
            }
            d += text[i] == '{' ? 1 : text[i] == '}' ? -1 : 0;
        }
        EXPECT_EQ(got, partner) << threads << " threads";
        // The lines before the resume place's line, counted from line 1.
        forget_line_numbers();
        parallel_count_settings(0, 1);
        EXPECT_EQ(line_number_at(scan.line_start), 1 + static_cast<int>(scan.parts));
    }
    parallel_count_settings(0, 0);
}

// Backward the same: from a closing brace near the end, the pieces nearest
// to it are looked at first, and the pass from the resume place with its
// depth finds the partner one pass from the brace finds. A depth the pass
// brought along is taken on.
TEST_F(LineNumbers, ParallelBracketScanBackwardFindsThePieceOfThePartner) {
    std::mt19937 rng(9);
    std::string text = "{\n";
    while (text.size() < 5 * 1024 * 1024) {
        bool early = text.size() < 1024 * 1024;
        std::size_t len = rng() % 100;
        std::string line(len, 'b');
        for (char &c : line) {
            unsigned r = rng() % 3000;
            if (early)
                c = r < 10 ? '{' : r < 14 ? '}' : c;
            else
                c = r < 2 ? '}' : r == 2 ? '{' : c;
        }
        text += line + "\n";
    }
    text += "}}}}}}}}}}}}}}}}}}}}\n}\n";
    open_text(text);
    const auto from = static_cast<FilePos>(text.size() - 2); // on the last brace
    auto one_pass = [&](FilePos below, long depth) {
        for (FilePos i = below - 1; i >= 0; i--) {
            char c = text[static_cast<std::size_t>(i)];
            if (c == '{' && depth <= 0)
                return i;
            depth += c == '}' ? 1 : c == '{' ? -1 : 0;
        }
        return static_cast<FilePos>(NO_POS);
    };
    const FilePos partner = one_pass(from, 0);
    ASSERT_NE(partner, NO_POS);
    ASSERT_LT(partner, 1024 * 1024);
    for (int threads : {2, 7}) {
        parallel_count_settings(64 * 1024, threads);
        for (int depth_at : {0, 3}) {
            BracketScan scan;
            ASSERT_EQ(parallel_bracket_backward(from, '}', '{', depth_at, &scan), 1);
            FilePos expected = one_pass(from, depth_at);
            ASSERT_EQ(scan.found, expected != NO_POS);
            if (!scan.found)
                continue;
            ASSERT_GT(scan.resume, expected);
            // In the piece of the partner: not the whole way back again.
            const FilePos piece = from / (threads * 16) + 2 * 64 * 1024;
            EXPECT_LT(scan.resume - expected, piece) << threads << " threads";
            EXPECT_EQ(one_pass(scan.resume, scan.depth), expected)
                << threads << " threads, depth " << depth_at;
        }
    }
    // A partner that is not there.
    parallel_count_settings(64 * 1024, 3);
    BracketScan none;
    ASSERT_EQ(parallel_bracket_backward(from, '}', '{', 1000000, &none), 1);
    EXPECT_FALSE(none.found);
    parallel_count_settings(0, 0);
}

TEST_F(LineNumbers, InterruptEndsTheCount) {
    open_text(ten_by_ten());
    pending_signals = PENDING_INTERRUPT;
    EXPECT_EQ(line_number_at(55), 0);
    EXPECT_EQ(line_position(7), NO_POS);
    EXPECT_TRUE(checkpoints().empty());
    // A count that had shown its progress message keeps the flag for the
    // interrupt handling; a suspend alone does not.
    line_count_announced = 1;
    EXPECT_EQ(line_number_at(55), 0);
    EXPECT_EQ(line_count_announced, 1);
    pending_signals = PENDING_STOP;
    EXPECT_EQ(line_number_at(55), 0);
    EXPECT_EQ(line_count_announced, 0);
    pending_signals = 0;
    EXPECT_EQ(line_number_at(55), 6);
}

TEST_F(LineNumbers, InterruptAfterTheMessageTurnsNumbersOff) {
    screen_dirty = 0;
    options.line_numbers = 2;
    EXPECT_EQ(line_count_interrupted(), 0); // no message shown: nothing happens
    EXPECT_EQ(options.line_numbers, 2);
    line_count_announced = 1;
    EXPECT_EQ(line_count_interrupted(), 1);
    EXPECT_EQ(options.line_numbers, 0);
    EXPECT_EQ(screen_dirty, 1);
    EXPECT_EQ(line_count_announced, 0);
    screen_dirty = 0;
    options.line_numbers = 1;
    line_count_announced = 1;
    EXPECT_EQ(line_count_interrupted(), 1);
    EXPECT_EQ(options.line_numbers, 0);
    EXPECT_EQ(screen_dirty, 0); // only the -N column needs a repaint
}

TEST_F(LineNumbers, RowLineNumberAtTheEnd) {
    open_text(ten_by_ten());
    term_rows = 24;
    size_position_table();
    forget_positions();
    // Rows 0..9 show the ten lines; the rows below are empty.
    for (FilePos p = 0; p <= 100; p += 10)
        push_position_bottom(p);
    for (int i = 0; i < 13; i++)
        push_position_bottom(NO_POS);
    EXPECT_EQ(row_line_number(SLOT_FIRST_ROW), 1);
    EXPECT_EQ(row_line_number(5), 6);
    EXPECT_EQ(row_line_number(10), 10); // the position after the last line
    EXPECT_EQ(row_line_number(15), 10); // empty rows: the input length
    EXPECT_EQ(row_line_number(SLOT_LAST_ROW), 10);
    EXPECT_EQ(row_position_or_length(SLOT_MID_ROW), 100);
    EXPECT_EQ(row_position_or_length(12), 100);
    forget_positions();
}

// Counting one raw line at a time, as a plain loop over the line readers:
// forward while the position is below stop_pos (or the line below
// stop_line), backward while above. The place reached, or {0, NO_POS} when
// a line could not be read.
std::pair<int, FilePos> plain_count(int line, FilePos pos, bool forward, FilePos stop_pos,
                                    int stop_line) {
    while (forward ? (stop_pos != NO_POS ? pos < stop_pos : line < stop_line)
                   : (stop_pos != NO_POS ? pos > stop_pos : line > stop_line)) {
        pos = forward ? read_raw_line_forward(pos, nullptr) : read_raw_line_backward(pos, nullptr);
        if (pos == NO_POS)
            return {0, NO_POS};
        line += forward ? 1 : -1;
    }
    return {line, pos};
}

// Short and long lines (cut into parts of 1023 bytes, from the front going
// forward and from the end going backward), CR-LF ends, blank lines, a run
// of short lines that puts many line ends in each block, and no final
// newline.
std::string mixed_text() {
    std::mt19937 rng(11);
    std::string text;
    const int lengths[] = {0, 1021, 1022, 1023, 1024, 1025, 2046, 2047, 2048, 3000, 0, 5};
    for (int n : lengths)
        text += std::string(static_cast<std::size_t>(n), 'x') + "\n";
    for (int i = 0; i < 600; i++)
        text += std::string(rng() % 30, 'a' + static_cast<char>(i % 26)) + (i % 3 ? "\n" : "\r\n");
    text += std::string(1500, 'y') + "\n" + std::string(2500, 'z');
    return text;
}

// Every lookup counts from a known checkpoint; the number found and the
// checkpoints left must be those of the plain loop from the same place.
class LineCountEquivalence : public LineNumbers {
  protected:
    std::string text;
    int last_line = 0; // the line number of the position after the end, counted forward

    void open(bool piped) {
        text = mixed_text();
        options.buffer_count = 10;
        options.auto_buffers = 1; // a pipe keeps all it read
        if (piped) {
            int p[2];
            ASSERT_EQ(pipe(p), 0);
            ASSERT_LT(text.size(), 65536u);
            ASSERT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
            close(p[1]);
            entry = file_list_find_or_add("line count pipe", nullptr);
            current_file = entry;
            cache_attach(p[0], CACHE_BORROWED_FD);
            pipe_fd = p[0];
            ASSERT_EQ(cache_seek_end(), 0);
        } else {
            open_text(text);
        }
        auto end = plain_count(1, 0, true, static_cast<FilePos>(text.size()), 0);
        ASSERT_EQ(end.second, static_cast<FilePos>(text.size()));
        last_line = end.first;
        forget_line_numbers();
    }

    void TearDown() override {
        LineNumbers::TearDown();
        if (pipe_fd >= 0)
            close(pipe_fd);
    }

    // The checkpoints that the plain count leaves: the given one and the
    // one for the place reached.
    std::vector<std::pair<int, FilePos>> expected_checkpoints(std::pair<int, FilePos> given,
                                                              std::pair<int, FilePos> reached) {
        forget_line_numbers();
        if (given.second != NO_POS)
            add_line_checkpoint(given.first, given.second);
        add_line_checkpoint(reached.first, reached.second);
        return checkpoints();
    }

    // line_number_at(target) from the head alone (forward), or with a
    // checkpoint at the end of the input nearer to target (backward).
    void check_number(FilePos target, bool from_end) {
        const FilePos len = static_cast<FilePos>(text.size());
        std::pair<int, FilePos> given{0, NO_POS};
        std::pair<int, FilePos> reached;
        int want;
        if (from_end) {
            given = {last_line, len};
            reached = plain_count(last_line, len, false, target, 0);
            want = reached.first;
        } else {
            reached = plain_count(1, 0, true, target, 0);
            want = reached.second > target ? reached.first - 1 : reached.first;
        }
        auto want_list = expected_checkpoints(given, reached);
        forget_line_numbers();
        if (from_end)
            add_line_checkpoint(given.first, given.second);
        ASSERT_EQ(line_number_at(target), want)
            << "pos " << target << (from_end ? " from the end" : "");
        ASSERT_EQ(checkpoints(), want_list) << "pos " << target;
    }

    // line_position(n) likewise, forward from the head or backward from the end.
    void check_position(int n, bool from_end) {
        const FilePos len = static_cast<FilePos>(text.size());
        std::pair<int, FilePos> given{0, NO_POS};
        std::pair<int, FilePos> reached = from_end ? plain_count(last_line, len, false, NO_POS, n)
                                                   : plain_count(1, 0, true, NO_POS, n);
        if (from_end)
            given = {last_line, len};
        auto want_list = expected_checkpoints(given, reached);
        forget_line_numbers();
        if (from_end)
            add_line_checkpoint(given.first, given.second);
        ASSERT_EQ(line_position(n), reached.second)
            << "line " << n << (from_end ? " from the end" : "");
        ASSERT_EQ(checkpoints(), want_list) << "line " << n;
    }

    void check_all() {
        const FilePos len = static_cast<FilePos>(text.size());
        std::vector<FilePos> targets;
        for (FilePos p = 1; p <= len; p += 13)
            targets.push_back(p);
        for (FilePos p : {FilePos{1022}, FilePos{1023}, FilePos{1024}, FilePos{2047}, FilePos{2048},
                          len - 2500, len - 2499, len - 1, len})
            targets.push_back(p);
        for (FilePos p : targets) {
            check_number(p, false);
            if (p > len / 2)
                check_number(p, true);
        }
        for (int n = 2; n <= last_line; n++) {
            check_position(n, false);
            if (n > last_line / 2)
                check_position(n, true);
        }
    }

    int pipe_fd = -1;
};

TEST_F(LineCountEquivalence, FileCountsMatchThePlainLoop) {
    open(false);
    check_all();
}

TEST_F(LineCountEquivalence, PipeCountsMatchThePlainLoop) {
    open(true);
    check_all();
}

} // namespace

namespace {

// A few megabytes of lines of every length from empty to several times a raw
// line, so that counts pass over many large reads, forward and backward, and
// lines cross the ends of those reads. At the start of a file line both
// directions agree: every line before it counts as its parts of up to
// RAW_LINE_MAX bytes. Places are asked for in random order, so that counts
// start from checkpoints on either side, with few buffers and with many.
TEST_F(LineNumbers, LargeInputsCountAsTheirLinesInParts) {
    std::mt19937 rng(777);
    std::string text;
    std::vector<FilePos> starts;  // the start of every file line
    std::vector<int> first_parts; // the line number of its first part
    int number = 1;
    while (text.size() < (3u << 20)) {
        std::size_t length = rng() % 8 == 0 ? rng() % 5000 : rng() % 120;
        starts.push_back(static_cast<FilePos>(text.size()));
        first_parts.push_back(number);
        text.append(length, static_cast<char>('a' + rng() % 26));
        text += '\n';
        number += length == 0 ? 1 : static_cast<int>((length + RAW_LINE_MAX - 1) / RAW_LINE_MAX);
    }
    for (int buffers : {10, 300}) {
        options.buffer_count = buffers;
        open_text(text);
        for (int trial = 0; trial < 400; trial++) {
            std::size_t i = rng() % starts.size();
            if (trial % 2 == 0) {
                ASSERT_EQ(line_number_at(starts[i]), first_parts[i]) << "at " << starts[i];
            } else {
                ASSERT_EQ(line_position(first_parts[i]), starts[i]) << "line " << first_parts[i];
            }
        }
        EXPECT_EQ(line_number_at(static_cast<FilePos>(text.size())), number);
    }
}

} // namespace

namespace {

// A thread that writes text into the pipe's end w and closes it.
std::thread feed_pipe(int w, const std::string &text) {
    return std::thread([&text, w] {
        write_all(w, text.data(), text.size());
        close(w);
    });
}

// What a run of lookups on a pipe saw: each answer, the checkpoints left,
// the blocks of the ring in order and the position afterwards.
struct PipeLookups {
    std::vector<long long> answers;
    std::vector<std::vector<std::pair<int, FilePos>>> checkpoint_lists;
    std::vector<std::vector<FilePos>> rings;
    std::vector<FilePos> positions;
    bool stepped = false; // the input could step over counted lines
    FilePos spilled = 0;  // the bytes its temporary file held at the end
};

// Runs the same random lookups on text through a pipe (fed by a thread):
// first while only part of it was read, then after its end was read. A
// lookup far ahead reads the pipe on as it counts. Last come lookups of the
// places in marks: a run that counts as it reads first adds the marks it
// can step from (which depend on the sizes of the pipe's reads), so that a
// count ending right at one is compared too.
PipeLookups pipe_lookups(const std::string &text, bool count_on_read, int buffers, bool keep_all,
                         std::vector<FilePos> &marks) {
    PipeLookups seen;
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    std::thread writer = feed_pipe(p[1], text);
    options.buffer_count = buffers;
    options.auto_buffers = keep_all ? 1 : 0;
    cache_count_lines_on_read(count_on_read);
    FileEntry *entry = file_list_find_or_add("counted pipe", nullptr);
    current_file = entry;
    cache_attach(p[0], CACHE_BORROWED_FD);
    cache_count_lines_on_read(true);
    forget_line_numbers();
    std::mt19937 rng(99);
    const auto len = static_cast<FilePos>(text.size());
    // Reads a few bytes here and there, as the screen would, so that blocks
    // come to the front of the ring out of order between the counts.
    auto wander = [&](FilePos within) {
        for (int i = 0, n = static_cast<int>(rng() % 4); i < n; i++) {
            FilePos at = static_cast<FilePos>(rng() % static_cast<unsigned>(within));
            if (cache_seek(at) != 0)
                continue; // lost with option -B off
            for (int k = 0; k < 3000; k++)
                if ((i % 2 ? cache_prev_char() : cache_next_char()) == END_OF_INPUT)
                    break;
        }
    };
    auto note = [&](long long answer) {
        seen.answers.push_back(answer);
        seen.checkpoint_lists.push_back(checkpoints());
        std::vector<FilePos> ring(static_cast<std::size_t>(cache_ring_blocks(nullptr, 0)));
        cache_ring_blocks(ring.data(), static_cast<int>(ring.size()));
        seen.rings.push_back(ring);
        seen.positions.push_back(cache_tell());
    };
    // The pipe read up to the start of a block, an earlier block brought to
    // the front, and the reading taken up where it stopped: the blocks read
    // then do not follow those read before in the ring.
    const FilePos stop = 200 * CACHE_BLOCK_SIZE;
    EXPECT_EQ(cache_seek(stop), 0);
    if (cache_seek(100 * CACHE_BLOCK_SIZE) == 0) { // not when option -B off lost it
        EXPECT_NE(cache_next_char(), END_OF_INPUT);
    }
    EXPECT_EQ(cache_seek(stop), 0);
    for (int k = 0; k < 70000; k++)
        EXPECT_NE(cache_next_char(), END_OF_INPUT);
    note(line_number_at(stop + 68000));
    // The pipe read on in steps, with blocks brought to the front between
    // them, and a count through all of it after each.
    for (int step = 3; step <= 6; step++) {
        EXPECT_EQ(cache_seek(len * step / 12), 0);
        note(line_number_at(len * step / 12 - 7));
        wander(len * step / 12);
    }
    // Lookups within what was read, then one line far beyond.
    for (int k = 0; k < 30; k++) {
        if (k % 7 == 0)
            forget_line_numbers();
        wander(len / 3);
        note(line_number_at(static_cast<FilePos>(rng() % static_cast<unsigned>(len / 3))));
    }
    note(line_position(static_cast<int>(len / 40)));
    seen.stepped = cache_counted_mark(0, NO_POS) != NO_POS;
    EXPECT_EQ(cache_seek_end(), 0);
    for (int k = 0; k < 60; k++) {
        if (k % 9 == 0)
            forget_line_numbers();
        wander(len);
        FilePos pos = static_cast<FilePos>(rng() % static_cast<unsigned>(len + 1));
        if (k % 3 == 2)
            note(line_position(1 + static_cast<int>(rng() % static_cast<unsigned>(len / 30))));
        else
            note(line_number_at(pos));
    }
    note(line_number_at(len));
    if (count_on_read) {
        for (FilePos from = 0; from < len; from += len / 8) {
            FilePos mark = cache_counted_mark(from, NO_POS);
            if (mark != NO_POS)
                marks.push_back(mark);
        }
    }
    for (FilePos mark : marks) {
        forget_line_numbers();
        wander(len);
        note(line_number_at(mark));
        forget_line_numbers();
        note(line_position(static_cast<int>(seen.answers.back())));
    }
    seen.spilled = cache_spilled_bytes();
    cache_detach();
    current_file = nullptr;
    file_list_remove(entry);
    writer.join();
    close(p[0]);
    return seen;
}

// The same answers, checkpoints and positions; and the same rings unless
// one of the inputs was kept partly in a temporary file.
void expect_same_lookups(const PipeLookups &a, const PipeLookups &b, bool same_rings = true) {
    ASSERT_EQ(a.answers.size(), b.answers.size());
    for (std::size_t i = 0; i < a.answers.size(); i++) {
        ASSERT_EQ(a.answers[i], b.answers[i]) << "lookup " << i;
        ASSERT_EQ(a.checkpoint_lists[i], b.checkpoint_lists[i]) << "lookup " << i;
        if (same_rings) {
            ASSERT_EQ(a.rings[i], b.rings[i]) << "lookup " << i;
        }
        ASSERT_EQ(a.positions[i], b.positions[i]) << "lookup " << i;
    }
}

// A pipe counts its lines as they are read, and a count forward steps over
// them: the numbers, the checkpoints, the order of the blocks in the ring and
// the position afterwards are those of reading every line. With option -B
// off the pipe loses blocks, and then nothing is stepped over.
TEST_F(LineNumbers, PipeCountedAsReadMatchesReadingEveryLine) {
    std::mt19937 rng(5);
    std::string text;
    // Short lines first, so that every read of the pipe leaves a mark there.
    while (text.size() < (3u << 20)) {
        bool long_ones = text.size() > (1u << 20);
        std::size_t length = long_ones && rng() % 10 == 0 ? rng() % 4000 : rng() % 90;
        text.append(length, static_cast<char>('a' + rng() % 26));
        text += '\n';
    }
    text.append(1500, 'q'); // a last line without a newline, cut into parts
    std::vector<FilePos> marks;
    PipeLookups stepped = pipe_lookups(text, true, 10, true, marks);
    PipeLookups read = pipe_lookups(text, false, 10, true, marks);
    EXPECT_TRUE(stepped.stepped);
    EXPECT_FALSE(read.stepped);
    EXPECT_GE(marks.size(), 4u);
    expect_same_lookups(stepped, read);

    std::vector<FilePos> no_marks;
    PipeLookups lossy = pipe_lookups(text, true, 300, false, no_marks);
    PipeLookups lossy_read = pipe_lookups(text, false, 300, false, no_marks);
    EXPECT_FALSE(lossy.stepped);
    EXPECT_TRUE(no_marks.empty());
    expect_same_lookups(lossy, lossy_read);
}

// A pipe kept beyond a small memory budget, most of it in a temporary file,
// keeps its count of lines: the counts step over what the file holds, and
// the numbers, checkpoints and positions are those of reading every line of
// the pipe held in memory.
TEST_F(LineNumbers, PipeBeyondItsBudgetCountsAsInMemory) {
    std::mt19937 rng(28);
    std::string text;
    while (text.size() < (3u << 20)) {
        std::size_t length = rng() % 10 == 0 ? rng() % 3000 : rng() % 90;
        text.append(length, static_cast<char>('a' + rng() % 26));
        text += '\n';
    }
    std::vector<FilePos> marks;
    cache_set_memory_budget(256 * 1024);
    PipeLookups spilled = pipe_lookups(text, true, 10, true, marks);
    cache_set_memory_budget(0);
    PipeLookups read = pipe_lookups(text, false, 10, true, marks);
    cache_set_memory_budget(NO_POS);
    EXPECT_TRUE(spilled.stepped);
    EXPECT_GT(spilled.spilled, 2 << 20);
    EXPECT_EQ(read.spilled, 0);
    EXPECT_GE(marks.size(), 4u);
    expect_same_lookups(spilled, read, false);
}

// An interrupt stops a count over a counted pipe as it stops any count.
TEST_F(LineNumbers, InterruptStopsACountOverACountedPipe) {
    const std::string line = "a line of the pipe, forty bytes long...\n";
    ASSERT_EQ(line.size(), 40u);
    std::string text;
    for (int i = 0; i < 60000; i++)
        text += line;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::thread writer = feed_pipe(p[1], text);
    options.auto_buffers = 1;
    entry = file_list_find_or_add("interrupted pipe", nullptr);
    current_file = entry;
    cache_attach(p[0], CACHE_BORROWED_FD);
    forget_line_numbers();
    ASSERT_EQ(cache_seek_end(), 0);
    const auto len = static_cast<FilePos>(text.size());
    ASSERT_NE(cache_counted_mark(0, NO_POS), NO_POS);
    pending_signals = PENDING_INTERRUPT;
    EXPECT_EQ(line_number_at(len - 10), 0);
    EXPECT_EQ(line_position(50000), NO_POS);
    EXPECT_TRUE(checkpoints().empty());
    pending_signals = 0;
    EXPECT_EQ(line_number_at(len - 10), 60000);
    EXPECT_EQ(line_position(50000), 49999 * 40);
    writer.join();
    cache_detach();
    current_file = nullptr;
    file_list_remove(entry);
    entry = nullptr;
    close(p[0]);
}

} // namespace
