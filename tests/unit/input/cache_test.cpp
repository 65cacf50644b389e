// The input cache over temporary files and pipes made by each test: block
// boundaries, the ring's reuse order, pipes that lose or keep their blocks,
// follow mode, the pushed-back byte, the log file, pass-through reads, and
// reads broken off by signals.
#include "commands/option_commands.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/log_file.h"
#include "terminal/keyboard.h"
#include "terminal/out_buffer.h"
#include "terminal/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes that differ from block to block, so a byte from the wrong block shows.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; i++)
        s[i] = static_cast<char>((i * 131 + (i / CACHE_BLOCK_SIZE) * 17 + 1) & 0xFF);
    return s;
}

int byte_at(const std::string &s, FilePos pos) {
    return static_cast<unsigned char>(s[static_cast<std::size_t>(pos)]);
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string read_whole_fd(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

std::string file_contents(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY);
    std::string s = read_whole_fd(fd);
    close(fd);
    return s;
}

void write_all(int fd, const std::string &data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w <= 0)
            return;
        done += static_cast<std::size_t>(w);
    }
}

// Reads the current input forward with cache_next_char until its end.
std::string read_to_end() {
    std::string out;
    for (int c; (c = cache_next_char()) != END_OF_INPUT;)
        out.push_back(static_cast<char>(c));
    return out;
}

class CacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        options.buffer_count = 10;
        options.auto_buffers = 1;
        follow_mode = 0;
        pushed_back_byte = -1;
        pending_signals = 0;
        log_reset();
        main_thread = pthread_self();
        // Each test has its own entry; entries stay in the list, so that a
        // cache kept by its entry stays reachable.
        entry = file_list_find_or_add(
            ::testing::UnitTest::GetInstance()->current_test_info()->name(), nullptr);
        current_file = entry;
    }

    void TearDown() override {
        follow_mode = 0;
        cache_detach();
        current_file = nullptr;
        for (auto &t : threads)
            t.join();
        for (int fd : fds)
            close(fd);
        for (auto &p : paths)
            unlink(p.c_str());
        set_signal_handlers(0);
        pending_signals = 0;
    }

    std::string temp_path() {
        char name[] = "/tmp/zvorn_cache_XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        paths.push_back(name);
        return name;
    }

    // A temporary file holding data, attached as a file opened by name.
    std::string attach_file(const std::string &data) {
        std::string path = temp_path();
        int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        write_all(fd, data);
        close(fd);
        cache_attach(open(path.c_str(), O_RDONLY), 0);
        return path;
    }

    // A pipe whose writer sends data and closes it; the read end is returned.
    int feed_pipe(const std::string &data) {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        fds.push_back(p[0]);
        threads.emplace_back([data, w = p[1]] {
            write_all(w, data);
            close(w);
        });
        return p[0];
    }

    // A pipe the cache reads as a preprocessor's stream (closed here).
    void attach_pipe(const std::string &data) { cache_attach(feed_pipe(data), CACHE_BORROWED_FD); }

    bool open_log() {
        std::string path = temp_path();
        log_path = path;
        return log_open(path.c_str(), LogOpen::overwrite);
    }

    FileEntry *entry = nullptr;
    pthread_t main_thread{};
    std::vector<std::thread> threads;
    std::vector<int> fds;
    std::vector<std::string> paths;
    std::string log_path;
};

TEST_F(CacheTest, EmptyInputs) {
    attach_file("");
    EXPECT_EQ(cache_length(), 0);
    EXPECT_EQ(cache_next_char(), END_OF_INPUT);
    EXPECT_EQ(cache_tell(), 0);
    EXPECT_EQ(cache_seek(0), 0);
    EXPECT_EQ(cache_seek(1), 1);
    EXPECT_EQ(cache_prev_char(), END_OF_INPUT);
    EXPECT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_tell(), 0);
    cache_detach();

    attach_pipe("");
    EXPECT_EQ(cache_length(), NO_POS);
    EXPECT_EQ(cache_next_char(), END_OF_INPUT);
    EXPECT_EQ(cache_length(), 0);
    EXPECT_EQ(cache_seek(1), 1);
    EXPECT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_seek_begin(), 0);
    EXPECT_EQ(cache_prev_char(), END_OF_INPUT);
}

// The same walk over a file and over a pipe, with two buffers for the file.
TEST_F(CacheTest, BlockBoundariesBothWays) {
    const std::string data = pattern(3 * CACHE_BLOCK_SIZE + 5);
    const FilePos len = static_cast<FilePos>(data.size());
    for (int piped = 0; piped < 2; piped++) {
        SCOPED_TRACE(piped ? "pipe" : "file");
        options.buffer_count = 2;
        if (piped)
            attach_pipe(data);
        else
            attach_file(data);
        EXPECT_EQ(read_to_end(), data);
        EXPECT_EQ(cache_tell(), len);
        EXPECT_EQ(cache_length(), len);
        std::string backward;
        for (int c; (c = cache_prev_char()) != END_OF_INPUT;)
            backward.insert(backward.begin(), static_cast<char>(c));
        EXPECT_EQ(backward, data);
        EXPECT_EQ(cache_tell(), 0);

        for (FilePos pos : {FilePos{0}, FilePos{1022}, FilePos{1023}, FilePos{1024}, FilePos{2047},
                            FilePos{2048}, len - 1}) {
            ASSERT_EQ(cache_seek(pos), 0) << pos;
            EXPECT_EQ(cache_next_char(), byte_at(data, pos)) << pos;
            EXPECT_EQ(cache_tell(), pos + 1);
        }
        // Offset 1023 moves on to offset 0 of the next block, and back.
        ASSERT_EQ(cache_seek(1023), 0);
        EXPECT_EQ(cache_next_char(), byte_at(data, 1023));
        EXPECT_EQ(cache_tell(), 1024);
        EXPECT_EQ(cache_prev_char(), byte_at(data, 1023));
        EXPECT_EQ(cache_tell(), 1023);
        EXPECT_EQ(cache_prev_char(), byte_at(data, 1022));

        ASSERT_EQ(cache_seek(len), 0);
        EXPECT_EQ(cache_next_char(), END_OF_INPUT);
        EXPECT_EQ(cache_tell(), len);
        EXPECT_EQ(cache_seek(len + 1), 1);
        ASSERT_EQ(cache_seek(0), 0);
        EXPECT_EQ(cache_prev_char(), END_OF_INPUT);
        EXPECT_EQ(cache_tell(), 0);
        cache_detach();
    }
}

// With option -B off a pipe keeps only option -b buffers: the oldest blocks
// are gone and the first block still held is the new beginning.
TEST_F(CacheTest, PipeWithoutAutomaticBuffersLosesOldestBlocks) {
    options.buffer_count = 3;
    options.auto_buffers = 0;
    const std::string data = pattern(10000); // blocks 0..9
    attach_pipe(data);
    EXPECT_EQ(read_to_end(), data);
    EXPECT_EQ(cache_buffer_count(), 3);
    EXPECT_EQ(cache_seek(0), 1);
    EXPECT_EQ(cache_seek(6 * CACHE_BLOCK_SIZE + 10), 1);
    ASSERT_EQ(cache_seek_begin(), 0);
    EXPECT_EQ(cache_tell(), 7 * CACHE_BLOCK_SIZE);
    EXPECT_EQ(cache_prev_char(), END_OF_INPUT);
    EXPECT_EQ(cache_tell(), 7 * CACHE_BLOCK_SIZE);
    EXPECT_EQ(cache_next_char(), byte_at(data, 7 * CACHE_BLOCK_SIZE));
}

// The buffer reused is the least recently used one: touching block 1 saves
// it, so block 2 is the one that goes.
TEST_F(CacheTest, ReuseFollowsRecentUse) {
    options.buffer_count = 3;
    options.auto_buffers = 0;
    const std::string data = pattern(5000);
    attach_pipe(data);
    ASSERT_EQ(cache_seek(3100), 0); // reads blocks 0..3; block 0's buffer went to block 3
    EXPECT_EQ(cache_seek(0), 1);
    ASSERT_EQ(cache_seek(1024), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 1024));
    ASSERT_EQ(cache_seek(4096), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 4096)); // block 4 takes block 2's buffer
    EXPECT_EQ(cache_seek(2048), 1);
    EXPECT_EQ(cache_seek(1024), 0);
    EXPECT_EQ(cache_seek(3072), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 3072));
}

// The buffer of the block a pipe is being read in can be reused for a block
// that is gone; the bytes of that block that were read are lost then, but
// the pipe is still read on from where it was.
TEST_F(CacheTest, PipeReadsOnAfterItsPartBlockWasReused) {
    options.buffer_count = 3;
    options.auto_buffers = 0;
    const std::string data = pattern(6000);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fds.push_back(p[0]);
    cache_attach(p[0], CACHE_BORROWED_FD);
    write_all(p[1], data.substr(0, 3572));
    ASSERT_EQ(cache_seek(2058), 0); // blocks 0, 1, 2
    ASSERT_EQ(cache_seek(0), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 0));
    ASSERT_EQ(cache_seek(3072), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 3072)); // block 3 takes block 1's buffer
    ASSERT_EQ(cache_seek(2048), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 2048));
    ASSERT_EQ(cache_seek(1), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 1)); // block 3 is now the oldest
    write_all(p[1], data.substr(3572));
    close(p[1]);
    std::string expected = data.substr(2);
    std::fill_n(expected.begin() + (1024 - 2), 1024, '?');        // block 1, gone
    std::fill_n(expected.begin() + (3072 - 2), 3572 - 3072, '?'); // its buffer went to block 1
    std::string got;
    for (int c; got.size() <= expected.size() && (c = cache_next_char()) != END_OF_INPUT;)
        got.push_back(static_cast<char>(c));
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(cache_length(), 6000);
}

TEST_F(CacheTest, PipeSeeksForwardAndFindsItsEnd) {
    const std::string data = pattern(10000);
    attach_pipe(data);
    EXPECT_EQ(cache_length(), NO_POS);
    ASSERT_EQ(cache_seek(5000), 0);
    EXPECT_EQ(cache_tell(), 5000);
    EXPECT_EQ(cache_next_char(), byte_at(data, 5000));
    EXPECT_EQ(cache_length(), NO_POS);
    EXPECT_EQ(cache_seek(20000), 1);
    EXPECT_EQ(cache_length(), 10000);
    ASSERT_EQ(cache_seek(10000), 0);
    EXPECT_EQ(cache_next_char(), END_OF_INPUT);
    ASSERT_EQ(cache_seek(0), 0);
    ASSERT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_tell(), 10000);
    EXPECT_EQ(cache_prev_char(), byte_at(data, 9999));
}

// With option -B on (the default) all of a long pipe stays, in about one
// buffer per block.
TEST_F(CacheTest, PipeWithAutomaticBuffersKeepsEverything) {
    const std::string data = pattern(300000);
    attach_pipe(data);
    ASSERT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_tell(), 300000);
    EXPECT_LE(cache_buffer_count(), 300000 / CACHE_BLOCK_SIZE + 1);
    ASSERT_EQ(cache_seek(0), 0);
    EXPECT_EQ(read_to_end(), data);
}

// Option -b 0 with -B off still reads through one buffer.
TEST_F(CacheTest, NoBufferLimitStillGetsOneBuffer) {
    options.buffer_count = 0;
    options.auto_buffers = 0;
    const std::string data = pattern(5000);
    attach_file(data);
    EXPECT_EQ(read_to_end(), data);
    ASSERT_EQ(cache_seek(10), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 10));
    EXPECT_EQ(cache_buffer_count(), 1);
    cache_detach();
    attach_pipe(data);
    EXPECT_EQ(read_to_end(), data);
    EXPECT_EQ(cache_buffer_count(), 1);
}

// Random moves over a file with few buffers: the index must always find the
// buffer that holds a block after buffers changed hands.
TEST_F(CacheTest, RandomMovesOverFewBuffers) {
    options.buffer_count = 5;
    const std::string data = pattern(64 * CACHE_BLOCK_SIZE + 77);
    attach_file(data);
    unsigned seed = 12345;
    auto next_random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    for (int i = 0; i < 5000; i++) {
        FilePos pos = next_random() % data.size();
        ASSERT_EQ(cache_seek(pos), 0);
        if (next_random() & 1) {
            ASSERT_EQ(cache_next_char(), byte_at(data, pos)) << pos;
        } else if (pos > 0) {
            ASSERT_EQ(cache_prev_char(), byte_at(data, pos - 1)) << pos;
        }
    }
    EXPECT_EQ(cache_buffer_count(), 5);
}

// A random walk over a pipe with a fixed number of buffers, beside a model of
// the ring: the most recently used block first; a block not held takes a new
// buffer while there are fewer than option -b, else the last one; a block
// that is gone reads as '?' and its buffer does not move. Every byte read and
// the set of blocks held must be the model's. The whole input waits in the
// pipe, so each read brings a whole block.
TEST_F(CacheTest, PipeRingMatchesLeastRecentlyUsedModel) {
    constexpr std::size_t BUFFERS = 40;
    constexpr FilePos BLOCKS = 200;
    options.buffer_count = BUFFERS;
    options.auto_buffers = 0;
    const std::string data = pattern(static_cast<std::size_t>(BLOCKS * CACHE_BLOCK_SIZE));
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    if (fcntl(p[1], F_SETPIPE_SZ, 1 << 20) < static_cast<int>(data.size())) {
        close(p[0]);
        close(p[1]);
        GTEST_SKIP() << "pipe cannot hold the whole input";
    }
    write_all(p[1], data);
    close(p[1]);
    fds.push_back(p[0]);
    cache_attach(p[0], CACHE_BORROWED_FD);

    struct Held {
        FilePos block;
        bool has_data;
    };
    std::vector<Held> ring; // front = most recently used
    FilePos blocks_read = 0;
    auto find = [&ring](FilePos block) {
        for (std::size_t i = 0; i < ring.size(); i++)
            if (ring[i].block == block)
                return static_cast<int>(i);
        return -1;
    };
    auto take = [&ring](FilePos block) {
        if (ring.size() == BUFFERS)
            ring.pop_back();
        ring.push_back({block, false});
        return static_cast<int>(ring.size()) - 1;
    };
    // The byte the cache must give for pos, with the model updated as the
    // fill would update the ring.
    auto access = [&](FilePos pos) {
        FilePos block = pos / CACHE_BLOCK_SIZE;
        int i = find(block);
        if (i < 0 || !ring[static_cast<std::size_t>(i)].has_data) {
            if (i < 0)
                i = take(block);
            if (block != blocks_read)
                return int{'?'};
            ring[static_cast<std::size_t>(i)].has_data = true;
            blocks_read++;
        }
        Held h = ring[static_cast<std::size_t>(i)];
        ring.erase(ring.begin() + i);
        ring.insert(ring.begin(), h);
        return byte_at(data, pos);
    };
    unsigned seed = 99;
    auto next_random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    int gone_bytes = 0;
    for (int step = 0; step < 3000; step++) {
        unsigned op = next_random() % 10;
        unsigned count = next_random() % 3000 + 1;
        if (op < 6) {
            for (unsigned i = 0; i < count && cache_tell() < BLOCKS * CACHE_BLOCK_SIZE - 1; i++) {
                FilePos pos = cache_tell();
                int expected = access(pos);
                gone_bytes += expected == '?' && byte_at(data, pos) != '?';
                ASSERT_EQ(cache_next_char(), expected) << "step " << step << " pos " << pos;
            }
        } else if (op < 8) {
            for (unsigned i = 0; i < count; i++) {
                FilePos pos = cache_tell();
                if (pos % CACHE_BLOCK_SIZE == 0 &&
                    (pos == 0 || find(pos / CACHE_BLOCK_SIZE - 1) < 0)) {
                    ASSERT_EQ(cache_prev_char(), END_OF_INPUT) << "step " << step;
                    ASSERT_EQ(cache_tell(), pos);
                    break;
                }
                ASSERT_EQ(cache_prev_char(), access(pos - 1)) << "step " << step << " pos " << pos;
            }
        } else if (blocks_read > 0) {
            FilePos pos = next_random() % static_cast<unsigned>(blocks_read * CACHE_BLOCK_SIZE);
            FilePos before = cache_tell();
            int expected = find(pos / CACHE_BLOCK_SIZE) >= 0 ? 0 : 1;
            ASSERT_EQ(cache_seek(pos), expected) << "step " << step << " pos " << pos;
            ASSERT_EQ(cache_tell(), expected == 0 ? pos : before);
        }
    }
    EXPECT_GT(gone_bytes, 0); // the walk did run into blocks that were gone
    EXPECT_GT(blocks_read, BLOCKS / 2);
    for (FilePos b = 0; b < blocks_read; b++)
        EXPECT_EQ(cache_seek(b * CACHE_BLOCK_SIZE), find(b) >= 0 ? 0 : 1) << "block " << b;
    EXPECT_EQ(cache_buffer_count(), static_cast<int>(BUFFERS));
}

TEST_F(CacheTest, SparseFileBeyondFourGiB) {
    std::string path = temp_path();
    const FilePos size = (FilePos{5} << 30) + 3;
    int w = open(path.c_str(), O_WRONLY);
    if (ftruncate(w, size - 1) != 0 || pwrite(w, "Z", 1, size - 1) != 1) {
        close(w);
        GTEST_SKIP() << "no sparse file of 5 GiB here";
    }
    close(w);
    cache_attach(open(path.c_str(), O_RDONLY), 0);
    EXPECT_EQ(cache_length(), size);
    ASSERT_EQ(cache_seek(size - 1), 0);
    EXPECT_EQ(cache_next_char(), 'Z');
    EXPECT_EQ(cache_next_char(), END_OF_INPUT);
    ASSERT_EQ(cache_seek(FilePos{1} << 32), 0);
    EXPECT_EQ(cache_next_char(), 0);
    EXPECT_EQ(cache_prev_char(), 0);
    EXPECT_EQ(cache_tell(), FilePos{1} << 32);
    ASSERT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_tell(), size);
    EXPECT_EQ(cache_prev_char(), 'Z');
}

// Following: the wait at the end ends as soon as the file grows, and an
// interrupt ends it with END_OF_INPUT.
TEST_F(CacheTest, FollowModeWaitsForGrowthUntilInterrupted) {
    set_signal_handlers(1);
    std::string path = attach_file("abc");
    EXPECT_EQ(read_to_end(), "abc");
    follow_mode = 1;
    EXPECT_EQ(cache_length(), NO_POS);
    threads.emplace_back([path] {
        sleep_ms(1300);
        int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        write_all(fd, "de");
        close(fd);
    });
    auto start = Clock::now();
    EXPECT_EQ(cache_next_char(), 'd');
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000));
    EXPECT_EQ(cache_next_char(), 'e');

    pthread_t target = main_thread;
    threads.emplace_back([target] {
        sleep_ms(300);
        pthread_kill(target, SIGINT);
    });
    start = Clock::now();
    EXPECT_EQ(cache_next_char(), END_OF_INPUT);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(pending_signals & PENDING_INTERRUPT);
    EXPECT_EQ(cache_tell(), 5);
    follow_mode = 0;
    pending_signals = 0;
    EXPECT_EQ(cache_length(), 5);
}

// A window-size change breaks off the wait for a pipe but is no end: the
// read is made again, so finding the end reads all of it. An interrupt ends
// the read with the length still unknown.
TEST_F(CacheTest, ResizeRetriesTheReadAndInterruptEndsIt) {
    set_signal_handlers(1);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fds.push_back(p[0]);
    cache_attach(p[0], CACHE_BORROWED_FD);
    write_all(p[1], std::string(100, 'x'));
    pthread_t target = main_thread;
    threads.emplace_back([target, w = p[1]] {
        sleep_ms(200);
        pthread_kill(target, SIGWINCH);
        sleep_ms(200);
        write_all(w, std::string(50, 'y'));
        close(w);
    });
    ASSERT_EQ(cache_seek_end(), 0);
    EXPECT_TRUE(pending_signals & PENDING_RESIZE);
    EXPECT_EQ(cache_tell(), 150);
    EXPECT_EQ(cache_length(), 150);
    EXPECT_EQ(cache_prev_char(), 'y');
    cache_detach();
    threads.back().join();
    threads.pop_back();
    pending_signals = 0;

    int q[2];
    ASSERT_EQ(pipe(q), 0);
    fds.push_back(q[0]);
    fds.push_back(q[1]);
    cache_attach(q[0], CACHE_BORROWED_FD);
    threads.emplace_back([target] {
        sleep_ms(200);
        pthread_kill(target, SIGINT);
    });
    EXPECT_EQ(cache_seek_end(), 1);
    EXPECT_TRUE(pending_signals & PENDING_INTERRUPT);
    EXPECT_EQ(cache_length(), NO_POS);
    pending_signals = 0;
    threads.emplace_back([target] {
        sleep_ms(200);
        pthread_kill(target, SIGINT);
    });
    EXPECT_EQ(cache_next_char(), END_OF_INPUT);
    EXPECT_EQ(cache_tell(), 0);
    pending_signals = 0;
    write_all(q[1], "z");
    EXPECT_EQ(cache_next_char(), 'z');
}

// A byte pushed back comes first, and reaches the log file too.
TEST_F(CacheTest, PushedBackByteComesFirstAndIsLogged) {
    open_log();
    cache_unget_byte('a');
    attach_pipe("bc");
    EXPECT_EQ(read_to_end(), "abc");
    EXPECT_EQ(file_contents(log_path), "abc");
    ASSERT_EQ(cache_seek(0), 0);
    EXPECT_EQ(read_to_end(), "abc");

    int errors = error_count;
    cache_unget_byte('x');
    EXPECT_EQ(error_count, errors);
    cache_unget_byte('y');
    EXPECT_EQ(error_count, errors + 1);
    EXPECT_EQ(pushed_back_byte, 'y');
    cache_unget_byte(-1);
    EXPECT_EQ(pushed_back_byte, -1);
    log_finish();
    EXPECT_FALSE(log_is_open());
}

// A log started late gets the blocks still held, in order, and one warning.
TEST_F(CacheTest, LogCatchUpSkipsMissingBlocks) {
    options.buffer_count = 2;
    options.auto_buffers = 0;
    const std::string data = pattern(5000); // blocks 0..4, 3 and 4 held at the end
    attach_pipe(data);
    ASSERT_EQ(cache_seek_end(), 0);
    open_log();
    int errors = error_count;
    log_catch_up();
    EXPECT_EQ(error_count, errors + 1);
    EXPECT_EQ(file_contents(log_path), data.substr(3 * CACHE_BLOCK_SIZE));
    log_finish();
    EXPECT_FALSE(log_is_open());
    EXPECT_EQ(log_file_name(), nullptr);
}

// Finishing the log reads the rest of the pipe into it.
TEST_F(CacheTest, LogFinishReadsTheRestOfThePipe) {
    const std::string data = pattern(3000);
    attach_pipe(data);
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(cache_next_char(), byte_at(data, i));
    open_log();
    log_catch_up();
    log_finish();
    EXPECT_FALSE(log_is_open());
    EXPECT_TRUE(log_finish_was_attempted());
    EXPECT_EQ(file_contents(log_path), data);
    EXPECT_EQ(cache_tell(), 3000);
}

// Files under /proc report size 0 but have content.
TEST_F(CacheTest, ProcFileOfSizeZeroIsReadToItsEnd) {
    const char *path = "/proc/self/limits";
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size != 0) {
        if (fd >= 0)
            close(fd);
        GTEST_SKIP() << path << " is not a file of size 0 here";
    }
    std::string expected = read_whole_fd(fd);
    close(fd);
    ASSERT_FALSE(expected.empty());
    cache_attach(open(path, O_RDONLY), 0);
    EXPECT_TRUE(cache_input_flags() & CACHE_SEEKABLE);
    EXPECT_EQ(cache_length(), NO_POS);
    EXPECT_EQ(read_to_end(), expected);
    EXPECT_EQ(cache_length(), static_cast<FilePos>(expected.size()));
    ASSERT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_tell(), static_cast<FilePos>(expected.size()));
    cache_discard();
    std::string through;
    unsigned char buf[100];
    for (int n; (n = cache_read_through(buf, sizeof buf)) > 0;)
        through.append(reinterpret_cast<char *>(buf), static_cast<std::size_t>(n));
    EXPECT_EQ(through, expected);
}

// Passing a long pipe on keeps no more than a buffer or two, and byte reads
// can take over where pass-through reads stopped.
TEST_F(CacheTest, PassThroughReadsKeepNothing) {
    const std::string data = pattern(2000000 + 333);
    attach_pipe(data);
    std::string out;
    for (int i = 0; i < 10; i++)
        out.push_back(static_cast<char>(cache_next_char()));
    std::vector<unsigned char> buf(1500);
    for (int i = 0; i < 20; i++) {
        int n = cache_read_through(buf.data(), static_cast<int>(buf.size()));
        ASSERT_GT(n, 0);
        out.append(reinterpret_cast<char *>(buf.data()), static_cast<std::size_t>(n));
    }
    for (int i = 0; i < 3000; i++)
        out.push_back(static_cast<char>(cache_next_char()));
    buf.resize(65536);
    for (int n; (n = cache_read_through(buf.data(), static_cast<int>(buf.size()))) > 0;)
        out.append(reinterpret_cast<char *>(buf.data()), static_cast<std::size_t>(n));
    EXPECT_EQ(out.size(), data.size());
    EXPECT_TRUE(out == data);
    EXPECT_LE(cache_buffer_count(), 5);
    EXPECT_EQ(cache_length(), static_cast<FilePos>(data.size()));
    EXPECT_EQ(cache_take_read_error(), 0);
}

TEST_F(CacheTest, PassThroughReadsOfAFileStartAtThePosition) {
    const std::string data = pattern(5000);
    attach_file(data);
    ASSERT_EQ(cache_seek(1500), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 1500)); // block 1 is now held
    unsigned char buf[700];
    std::string out;
    for (int n; (n = cache_read_through(buf, sizeof buf)) > 0;)
        out.append(reinterpret_cast<char *>(buf), static_cast<std::size_t>(n));
    EXPECT_EQ(out, data.substr(1501));
    EXPECT_EQ(cache_tell(), 5000);
    ASSERT_EQ(cache_seek(4999), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 4999));
}

TEST_F(CacheTest, ReadErrorIsReportedAndEndsTheInput) {
    // A directory opened for reading fails each read with EISDIR.
    int fd = open("/tmp", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int errors = error_count;
    cache_attach(fd, 0);
    EXPECT_EQ(cache_next_char(), END_OF_INPUT);
    EXPECT_EQ(error_count, errors + 1);
    EXPECT_EQ(cache_take_read_error(), 1);
    EXPECT_EQ(cache_take_read_error(), 0);
    unsigned char buf[10];
    EXPECT_EQ(cache_read_through(buf, sizeof buf), 0);
}

// Standard input survives a change of file with its buffers and descriptor.
TEST_F(CacheTest, RetainedInputContinuesWhereItWas) {
    const std::string data = pattern(4000);
    int fd = feed_pipe(data);
    cache_attach(fd, CACHE_RETAIN);
    ASSERT_EQ(cache_seek(2000), 0);
    cache_detach();
    EXPECT_EQ(current_cache, nullptr);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    cache_attach(-1, CACHE_RETAIN);
    EXPECT_EQ(cache_tell(), 2000);
    ASSERT_EQ(cache_seek(0), 0);
    EXPECT_EQ(read_to_end(), data);
}

TEST_F(CacheTest, GrowAddsBuffersAndNeverShrinks) {
    attach_file(pattern(100));
    EXPECT_EQ(cache_grow(25), 25);
    EXPECT_EQ(cache_buffer_count(), 25);
    EXPECT_EQ(cache_grow(5), 25);
    EXPECT_EQ(read_to_end(), pattern(100));
}

TEST_F(CacheTest, DiscardRereadsAFileThatChanged) {
    std::string path = attach_file("old text");
    EXPECT_EQ(read_to_end(), "old text");
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    write_all(fd, "new, longer text");
    close(fd);
    cache_discard();
    EXPECT_EQ(cache_tell(), 0);
    EXPECT_EQ(cache_length(), 16);
    EXPECT_EQ(read_to_end(), "new, longer text");
}

// One move of a walk over the input: a seek, or a read of count bytes
// forward or backward; Feed writes the rest of a pipe's data.
enum class Move { Seek, Forward, Backward, Feed };
struct WalkOp {
    Move move;
    FilePos arg;
};

// What one move saw: the seek's result, the bytes read (in input order),
// whether the read met END_OF_INPUT, and the position and the ring's order
// of blocks after it.
struct WalkStep {
    int seek_result = 0;
    std::string bytes;
    bool hit_end = false;
    FilePos tell = NO_POS;
    std::vector<FilePos> ring;
    bool operator==(const WalkStep &) const = default;
};

std::vector<FilePos> ring_blocks() {
    std::vector<FilePos> v(static_cast<std::size_t>(cache_ring_blocks(nullptr, 0)));
    cache_ring_blocks(v.data(), static_cast<int>(v.size()));
    return v;
}

// Reads count bytes with the byte operations.
void read_bytes(WalkStep &step, Move move, FilePos count) {
    for (FilePos i = 0; i < count; i++) {
        int c = move == Move::Forward ? cache_next_char() : cache_prev_char();
        if (c == END_OF_INPUT) {
            step.hit_end = true;
            return;
        }
        if (move == Move::Forward)
            step.bytes.push_back(static_cast<char>(c));
        else
            step.bytes.insert(step.bytes.begin(), static_cast<char>(c));
    }
}

// Reads count bytes through spans, taking only as many of each as needed.
void read_spans(WalkStep &step, Move move, FilePos count) {
    FilePos got = 0;
    while (got < count) {
        const unsigned char *bytes = nullptr;
        int n = move == Move::Forward ? cache_peek_forward(&bytes) : cache_peek_backward(&bytes);
        if (n == END_OF_INPUT) {
            step.hit_end = true;
            return;
        }
        EXPECT_GE(n, 1);
        EXPECT_LE(n, CACHE_BLOCK_SIZE);
        int take = static_cast<int>(std::min<FilePos>(n, count - got));
        if (move == Move::Forward) {
            step.bytes.append(reinterpret_cast<const char *>(bytes),
                              static_cast<std::size_t>(take));
            cache_advance(take);
        } else {
            step.bytes.insert(0, reinterpret_cast<const char *>(bytes + n - take),
                              static_cast<std::size_t>(take));
            cache_retreat(take);
        }
        got += take;
    }
}

// The same walks with byte reads and with spans over the same inputs give
// the same bytes, the same ends, positions and order of the ring, also
// where blocks of a pipe are gone (bytes read as '?', seeks refused). A
// pipe holds its whole input from the start (the rest of it comes at Feed
// when first_part is smaller), so that every walk sees the same reads.
class CacheSpanTest : public CacheTest {
  protected:
    struct Input {
        const char *name;
        bool piped;
        int buffers;
        int automatic;
        std::size_t size;
        std::size_t first_part; // a pipe gets the rest at Feed
    };

    std::vector<WalkStep> walk(const Input &in, const std::vector<WalkOp> &ops, bool spans) {
        options.buffer_count = in.buffers;
        options.auto_buffers = in.automatic;
        const std::string data = pattern(in.size);
        int writer = -1;
        if (in.piped) {
            int p[2];
            EXPECT_EQ(pipe(p), 0);
            fds.push_back(p[0]);
            writer = p[1];
            write_all(writer, data.substr(0, in.first_part));
            if (in.first_part >= data.size()) {
                close(writer);
                writer = -1;
            }
            cache_attach(p[0], CACHE_BORROWED_FD);
        } else {
            attach_file(data);
        }
        std::vector<WalkStep> steps;
        for (const WalkOp &op : ops) {
            WalkStep step;
            if (op.move == Move::Seek) {
                step.seek_result = cache_seek(op.arg);
            } else if (op.move == Move::Feed) {
                if (writer != -1) {
                    write_all(writer, data.substr(in.first_part));
                    close(writer);
                    writer = -1;
                }
            } else if (spans) {
                read_spans(step, op.move, op.arg);
            } else {
                read_bytes(step, op.move, op.arg);
            }
            step.tell = cache_tell();
            step.ring = ring_blocks();
            steps.push_back(step);
        }
        if (writer != -1)
            close(writer);
        cache_detach();
        return steps;
    }

    void compare(const Input &in, const std::vector<WalkOp> &ops) {
        SCOPED_TRACE(in.name);
        std::vector<WalkStep> by_bytes = walk(in, ops, false);
        std::vector<WalkStep> by_spans = walk(in, ops, true);
        ASSERT_EQ(by_bytes.size(), by_spans.size());
        for (std::size_t i = 0; i < by_bytes.size(); i++) {
            const WalkStep &a = by_bytes[i];
            const WalkStep &b = by_spans[i];
            EXPECT_EQ(a.seek_result, b.seek_result) << "step " << i;
            EXPECT_TRUE(a.bytes == b.bytes) << "step " << i << ": " << a.bytes.size()
                                            << " bytes by byte, " << b.bytes.size() << " by span";
            EXPECT_EQ(a.hit_end, b.hit_end) << "step " << i;
            EXPECT_EQ(a.tell, b.tell) << "step " << i;
            EXPECT_EQ(a.ring, b.ring) << "step " << i;
        }
    }
};

TEST_F(CacheSpanTest, RandomWalksMatchByteReads) {
    const Input inputs[] = {
        {"file, 2 buffers", false, 2, 1, 6 * CACHE_BLOCK_SIZE + 300, 0},
        {"file, 10 buffers", false, 10, 1, 6 * CACHE_BLOCK_SIZE + 300, 0},
        {"pipe, automatic buffers", true, 10, 1, 6 * CACHE_BLOCK_SIZE + 300,
         6 * CACHE_BLOCK_SIZE + 300},
        {"pipe, -B off, 3 buffers", true, 3, 0, 9 * CACHE_BLOCK_SIZE + 300,
         9 * CACHE_BLOCK_SIZE + 300},
    };
    const FilePos len_hint = 6 * CACHE_BLOCK_SIZE;
    const FilePos places[] = {0,    1,    1022, 1023, 1024,     1025,
                              2047, 2048, 3000, 4596, len_hint, 99999};
    const FilePos counts[] = {1, 2, 700, 1023, 1024, 1025, 2049, 5000};
    std::mt19937 rng(7);
    for (int round = 0; round < 6; round++) {
        std::vector<WalkOp> ops;
        for (int k = 0; k < 80; k++) {
            unsigned r = rng() % 10;
            if (r < 3)
                ops.push_back({Move::Seek, places[rng() % std::size(places)]});
            else if (r < 4)
                ops.push_back({Move::Seek, static_cast<FilePos>(rng() % (len_hint + 400))});
            else if (r < 7)
                ops.push_back({Move::Forward, counts[rng() % std::size(counts)]});
            else
                ops.push_back({Move::Backward, counts[rng() % std::size(counts)]});
        }
        for (const Input &in : inputs)
            compare(in, ops);
    }
}

// The walk of PipeReadsOnAfterItsPartBlockWasReused: bytes of blocks that
// are gone come one '?' at a time, and the pipe is read on after them.
TEST_F(CacheSpanTest, LostBlocksOfAPipeReadAsQuestionMarks) {
    const Input in = {"pipe, part block reused", true, 3, 0, 6000, 3572};
    const std::vector<WalkOp> ops = {
        {Move::Seek, 2058}, {Move::Seek, 0},        {Move::Forward, 1},    {Move::Seek, 3072},
        {Move::Forward, 1}, {Move::Seek, 2048},     {Move::Forward, 1},    {Move::Seek, 1},
        {Move::Forward, 1}, {Move::Feed, 0},        {Move::Forward, 7000}, {Move::Backward, 3000},
        {Move::Seek, 5000}, {Move::Backward, 5000}, {Move::Seek, 6000},    {Move::Forward, 10},
    };
    compare(in, ops);
    // The bytes themselves, as the byte reads give them.
    std::vector<WalkStep> steps = walk(in, ops, true);
    std::string expected = pattern(6000).substr(2);
    std::fill_n(expected.begin() + (1024 - 2), 1024, '?');
    std::fill_n(expected.begin() + (3072 - 2), 3572 - 3072, '?');
    EXPECT_TRUE(steps[10].bytes == expected);
}

TEST_F(CacheSpanTest, SpansStopAtTheEndsAndAtBlockBoundaries) {
    const std::string data = pattern(2 * CACHE_BLOCK_SIZE + 10);
    attach_file(data);
    const unsigned char *bytes = nullptr;
    ASSERT_EQ(cache_seek(1000), 0);
    ASSERT_EQ(cache_peek_forward(&bytes), 24);
    EXPECT_EQ(bytes[0], byte_at(data, 1000));
    EXPECT_EQ(cache_tell(), 1000); // peeking does not move
    ASSERT_EQ(cache_peek_backward(&bytes), 1000);
    EXPECT_EQ(bytes[999], byte_at(data, 999));
    EXPECT_EQ(bytes[0], byte_at(data, 0));
    cache_advance(24);
    EXPECT_EQ(cache_tell(), 1024);
    // From offset 0 the backward span is the whole block before.
    ASSERT_EQ(cache_peek_backward(&bytes), CACHE_BLOCK_SIZE);
    EXPECT_EQ(bytes[1023], byte_at(data, 1023));
    ASSERT_EQ(cache_seek(2 * CACHE_BLOCK_SIZE + 4), 0);
    EXPECT_EQ(cache_peek_forward(&bytes), 6);
    cache_advance(6);
    EXPECT_EQ(cache_peek_forward(&bytes), END_OF_INPUT);
    EXPECT_EQ(cache_tell(), 2 * CACHE_BLOCK_SIZE + 10);
    ASSERT_EQ(cache_seek(0), 0);
    EXPECT_EQ(cache_peek_backward(&bytes), END_OF_INPUT);
    EXPECT_EQ(cache_tell(), 0);
    ASSERT_EQ(cache_seek(1), 0);
    EXPECT_EQ(cache_peek_backward(&bytes), 1);
    cache_retreat(1);
    EXPECT_EQ(cache_tell(), 0);
    cache_detach();
    attach_file("");
    EXPECT_EQ(cache_peek_forward(&bytes), END_OF_INPUT);
    EXPECT_EQ(cache_peek_backward(&bytes), END_OF_INPUT);
}

// Bytes read ahead of what the buffers took are handed out only as the
// buffers take them: a pending interrupt still stops the reading, the log
// file gets exactly the input, and a named pipe that is closed and opened
// again goes on with them.
TEST_F(CacheTest, BytesReadAheadAreTakenInOrder) {
    // The first part is in the pipe before the first read, which takes it
    // all; the second comes while the log file is open.
    const std::string data = pattern(120000);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fds.push_back(p[0]);
    write_all(p[1], data.substr(0, 60000));
    cache_attach(p[0], CACHE_BORROWED_FD);
    ASSERT_EQ(cache_seek(3000), 0);
    open_log();
    log_catch_up();
    pending_signals = PENDING_INTERRUPT;
    ASSERT_EQ(cache_seek(3072), 0); // where the buffers end
    EXPECT_EQ(cache_next_char(), END_OF_INPUT);
    EXPECT_EQ(cache_seek(50000), 1);
    pending_signals = 0;
    ASSERT_EQ(cache_seek(50000), 0);
    EXPECT_EQ(cache_next_char(), byte_at(data, 50000));
    write_all(p[1], data.substr(60000));
    close(p[1]);
    ASSERT_EQ(cache_seek(0), 0);
    EXPECT_EQ(read_to_end(), data);
    log_finish();
    EXPECT_TRUE(file_contents(log_path) == data);
}

TEST_F(CacheTest, NamedPipeOpenedAgainGoesOnWhereItWas) {
    std::string path = temp_path();
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Open for reading and writing: it keeps the pipe's data while the
    // reader is closed, and opening the reader does not wait.
    int writer = open(path.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const std::string data = pattern(9000);
    write_all(writer, data.substr(0, 5000));
    cache_attach(open(path.c_str(), O_RDONLY), 0);
    std::string got;
    for (int i = 0; i < 100; i++)
        got.push_back(static_cast<char>(cache_next_char()));
    cache_detach();
    current_file = entry;
    cache_attach(open(path.c_str(), O_RDONLY), 0);
    EXPECT_EQ(cache_tell(), 100);
    write_all(writer, data.substr(5000));
    close(writer);
    got += read_to_end();
    EXPECT_TRUE(got == data);
    ASSERT_EQ(cache_seek(0), 0);
    EXPECT_EQ(read_to_end(), data);
}

TEST(CacheHelpers, SeekabilityAndSize) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_EQ(fd_is_seekable(p[0]), 0);
    close(p[0]);
    close(p[1]);
    char name[] = "/tmp/zvorn_cache_XXXXXX";
    int fd = mkstemp(name);
    write_all(fd, "12345");
    EXPECT_EQ(fd_is_seekable(fd), 1);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 1);
    EXPECT_EQ(file_size_of(fd), 5);
    close(fd);
    unlink(name);
}

} // namespace

// Reading a file backward: every byte comes right across block boundaries
// with few buffers, the ring holds the blocks most recently read in the
// order a byte-by-byte fill leaves them, and the blocks below the first one
// read backward come from one read of a window ending with it: bytes of the
// file changed inside that window afterwards are not seen until the input is
// read again from its start, while bytes beyond the window are read anew.
TEST_F(CacheTest, ReadingBackwardTakesAWindowBehindInOneRead) {
    options.buffer_count = 3;
    const FilePos size = 300 * CACHE_BLOCK_SIZE + 123;
    std::string data = pattern(static_cast<std::size_t>(size));
    std::string path = attach_file(data);
    ASSERT_EQ(cache_seek(size), 0);
    FilePos pos = size - 1;
    for (; pos >= 300 * CACHE_BLOCK_SIZE - 1; pos--)
        ASSERT_EQ(cache_prev_char(), byte_at(data, pos)) << pos;
    // The window read for block 299 holds blocks 236 to 299.
    int fd = open(path.c_str(), O_WRONLY);
    std::string changed(static_cast<std::size_t>(size), 'x');
    ASSERT_EQ(pwrite(fd, changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
    close(fd);
    for (; pos >= 236 * CACHE_BLOCK_SIZE; pos--)
        ASSERT_EQ(cache_prev_char(), byte_at(data, pos)) << pos;
    FilePos blocks[3];
    ASSERT_EQ(cache_ring_blocks(blocks, 3), 3);
    EXPECT_EQ(blocks[0], 236);
    EXPECT_EQ(blocks[1], 237);
    EXPECT_EQ(blocks[2], 238);
    EXPECT_EQ(cache_prev_char(), 'x'); // block 235 lies before the window
    cache_discard();
    ASSERT_EQ(cache_seek(size), 0);
    EXPECT_EQ(cache_prev_char(), 'x');
}

// An interrupt pending when a backward fill would read ends it as it ends
// any read; once cleared, reading backward goes on with the right bytes.
TEST_F(CacheTest, InterruptStopsAReadBehind) {
    options.buffer_count = 2;
    const FilePos size = 200 * CACHE_BLOCK_SIZE;
    const std::string data = pattern(static_cast<std::size_t>(size));
    attach_file(data);
    ASSERT_EQ(cache_seek(size - 10), 0);
    ASSERT_EQ(cache_next_char(), byte_at(data, size - 10));
    ASSERT_EQ(cache_seek(size - CACHE_BLOCK_SIZE), 0);
    pending_signals = PENDING_INTERRUPT;
    EXPECT_EQ(cache_prev_char(), END_OF_INPUT);
    pending_signals = 0;
    ASSERT_EQ(cache_seek(size - CACHE_BLOCK_SIZE), 0);
    for (FilePos pos = size - CACHE_BLOCK_SIZE - 1; pos >= size - 100 * CACHE_BLOCK_SIZE; pos--)
        ASSERT_EQ(cache_prev_char(), byte_at(data, pos)) << pos;
}

// A pass over a file with cache_peek_pass (or backward, cache_peek_pass_back)
// hands out the file's bytes without
// putting them into buffers, and once it ends the ring holds what reading
// the same bytes through the buffers would have left: the same blocks in the
// same order, and as many buffers. Cases differ in what the ring held before
// (nothing, blocks inside the range passed, blocks after it), in the limit
// of buffers, and in how far the pass goes (into the middle of a block, to
// the end, fewer blocks than there are buffers).
TEST_F(CacheTest, PassesLeaveTheRingAsReadingThroughBuffersWould) {
    const FilePos size = 400 * CACHE_BLOCK_SIZE + 300;
    const std::string data = pattern(static_cast<std::size_t>(size));
    struct Case {
        int buffers;
        std::vector<FilePos> before; // positions read first
        FilePos from, to;
        bool back;
    } cases[] = {
        {10, {}, 0, 200 * CACHE_BLOCK_SIZE + 17, false},
        {10, {5, 3000, 150000}, 100, size, false},
        {3, {390 * CACHE_BLOCK_SIZE}, 2000, 380 * CACHE_BLOCK_SIZE - 1, false},
        {10, {0, 1024, 2048}, 500, 4 * CACHE_BLOCK_SIZE + 9, false},
        {0, {70000}, 65000, 300000, false},
        {10, {size - 1, 100000}, 3000, size, true},
        {4, {}, 0, 250 * CACHE_BLOCK_SIZE + 5, true},
        {10, {150000}, 148000, 152000, true},
    };
    for (const Case &k : cases) {
        std::vector<FilePos> expected_ring, ring;
        int expected_count = 0;
        for (int passing = 0; passing < 2; passing++) {
            cache_detach();
            options.buffer_count = k.buffers;
            attach_file(data);
            for (FilePos p : k.before) {
                ASSERT_EQ(cache_seek(p), 0);
                ASSERT_EQ(cache_next_char(), byte_at(data, p));
            }
            // Forward from `from` to `to`, or backward from `to` to `from`.
            FilePos pos = k.back ? k.to : k.from;
            ASSERT_EQ(cache_seek(pos), 0);
            while (k.back ? pos > k.from : pos < k.to) {
                const unsigned char *bytes;
                int n =
                    passing ? (k.back ? cache_peek_pass_back(&bytes) : cache_peek_pass(&bytes)) : 0;
                if (n == 0)
                    n = k.back ? cache_peek_backward(&bytes) : cache_peek_forward(&bytes);
                ASSERT_GT(n, 0) << pos;
                FilePos room = k.back ? pos - k.from : k.to - pos;
                if (n > room) {
                    if (k.back)
                        bytes += n - room;
                    n = static_cast<int>(room);
                }
                FilePos first = k.back ? pos - n : pos;
                ASSERT_EQ(std::string(reinterpret_cast<const char *>(bytes), n),
                          data.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(n)))
                    << pos;
                if (k.back) {
                    cache_retreat(n);
                    pos -= n;
                } else {
                    cache_advance(n);
                    pos += n;
                }
            }
            cache_end_pass();
            EXPECT_EQ(cache_tell(), k.back ? k.from : k.to);
            std::vector<FilePos> &out = passing ? ring : expected_ring;
            out.resize(static_cast<std::size_t>(cache_ring_blocks(nullptr, 0)));
            cache_ring_blocks(out.data(), static_cast<int>(out.size()));
            if (!passing)
                expected_count = cache_buffer_count();
        }
        EXPECT_EQ(ring, expected_ring) << "to " << k.to;
        EXPECT_EQ(cache_buffer_count(), expected_count);
        FilePos end = k.back ? k.from : k.to;
        if (end < size) {
            EXPECT_EQ(cache_next_char(), byte_at(data, end));
        }
    }
}

namespace {

// A pipe kept beyond a small memory budget: the blocks beyond it go to a
// temporary file and come back from there.
class CacheSpillTest : public CacheTest {
  protected:
    static constexpr FilePos BUDGET = 256 * 1024;

    void SetUp() override {
        CacheTest::SetUp();
        const char *tmpdir = std::getenv("TMPDIR");
        saved_tmpdir = tmpdir != nullptr ? std::optional<std::string>(tmpdir) : std::nullopt;
        cache_set_memory_budget(BUDGET);
    }

    void TearDown() override {
        CacheTest::TearDown();
        cache_set_memory_budget(NO_POS);
        if (saved_tmpdir)
            setenv("TMPDIR", saved_tmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    std::optional<std::string> saved_tmpdir;
};

TEST(CacheMemorySize, ParsesNumbersWithTheirUnits) {
    struct Case {
        const char *text;
        bool ok;
        FilePos bytes;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"4096", true, 4096},
        {"64k", true, 64 << 10},
        {"64K", true, 64 << 10},
        {"512M", true, FilePos{512} << 20},
        {"3G", true, FilePos{3} << 30},
        {" 8m ", true, 8 << 20},
        {"", false, 0},
        {"M", false, 0},
        {"-1", false, 0},
        {"12x", false, 0},
        {"1.5G", false, 0},
        {"4MB", false, 0},
        {"99999999999999999999", false, 0},
        {"2000000000G", false, 0},
    };
    for (const Case &c : cases) {
        FilePos bytes = -7;
        EXPECT_EQ(cache_parse_memory_size(c.text, &bytes), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(bytes, c.bytes) << c.text;
        else
            EXPECT_EQ(bytes, -7) << c.text;
    }
}

// Every byte of a pipe many times the budget reads back as it came, forward
// and backward and at random places, while the buffers stay within the
// budget; the log file and the blocks handed to a late log get the same
// bytes in the same order.
TEST_F(CacheSpillTest, EveryByteComesBackFromTheTemporaryFile) {
    const std::string data = pattern(3 << 20);
    const auto len = static_cast<FilePos>(data.size());
    ASSERT_TRUE(open_log());
    attach_pipe(data);
    ASSERT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_tell(), len);
    EXPECT_GT(cache_spilled_bytes(), len - BUDGET);
    EXPECT_LE(cache_kept_bytes(), static_cast<std::size_t>(BUDGET));
    ASSERT_EQ(cache_seek(0), 0);
    EXPECT_EQ(read_to_end(), data);
    std::string backward;
    for (int c; (c = cache_prev_char()) != END_OF_INPUT;)
        backward.push_back(static_cast<char>(c));
    EXPECT_EQ(cache_tell(), 0);
    EXPECT_EQ(std::string(backward.rbegin(), backward.rend()), data);
    std::mt19937 rng(28);
    for (int trial = 0; trial < 300; trial++) {
        FilePos at = static_cast<FilePos>(rng() % data.size());
        ASSERT_EQ(cache_seek(at), 0) << at;
        for (int k = 0; k < 2000 && at + k < len; k++)
            ASSERT_EQ(cache_next_char(), byte_at(data, at + k)) << at + k;
    }
    EXPECT_LE(cache_kept_bytes(), static_cast<std::size_t>(BUDGET));
    log_finish();
    EXPECT_EQ(file_contents(log_path), data);
    // A log begun now gets every block from the buffers or the file.
    ASSERT_TRUE(open_log());
    int errors = error_count;
    log_catch_up();
    EXPECT_EQ(error_count, errors);
    log_finish();
    EXPECT_EQ(file_contents(log_path), data);
}

// With automatic allocation off the budget plays no part: no temporary file,
// and the oldest blocks are lost as before.
TEST_F(CacheSpillTest, AutomaticAllocationOffUsesNoTemporaryFile) {
    options.auto_buffers = 0;
    options.buffer_count = 10;
    const std::string data = pattern(1 << 20);
    attach_pipe(data);
    ASSERT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_spilled_bytes(), 0);
    EXPECT_EQ(cache_buffer_count(), 10);
    EXPECT_NE(cache_seek(0), 0);
}

// Automatic allocation turned off while a pipe is beyond its budget: what
// the file took stays readable, later blocks are lost as with -B off, and
// the end still reads as it came.
TEST_F(CacheSpillTest, AutomaticAllocationTurnedOffLater) {
    const std::string data = pattern(2 << 20);
    const auto len = static_cast<FilePos>(data.size());
    attach_pipe(data);
    ASSERT_EQ(cache_seek(len / 2), 0);
    options.auto_buffers = 0; // writes of the file may still be under way
    ASSERT_EQ(cache_seek_end(), 0);
    FilePos kept = cache_spilled_bytes();
    ASSERT_GT(kept, 0);
    ASSERT_EQ(cache_seek(len - 20000), 0);
    EXPECT_EQ(read_to_end(), data.substr(data.size() - 20000));
    for (FilePos i = 0; i < kept; i += 997) {
        ASSERT_EQ(cache_seek(i), 0) << i;
        ASSERT_EQ(cache_next_char(), byte_at(data, i)) << i;
    }
}

// Without a budget everything stays in memory, as the budget 0 says.
TEST_F(CacheSpillTest, NoBudgetKeepsAllInMemory) {
    cache_set_memory_budget(0);
    const std::string data = pattern(1 << 20);
    attach_pipe(data);
    ASSERT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_spilled_bytes(), 0);
    EXPECT_GE(cache_kept_bytes(), data.size());
    char note[80];
    EXPECT_EQ(cache_memory_note(note, sizeof note), 0);
}

// A temporary folder where no file can be made: the message once, then the
// oldest buffers are taken again within the budget, and the end of the pipe
// still reads as it came.
TEST_F(CacheSpillTest, NoTemporaryFileDropsTheOldestInputOnce) {
    setenv("TMPDIR", "/proc", 1);
    const std::string data = pattern(2 << 20);
    const auto len = static_cast<FilePos>(data.size());
    int errors = error_count;
    testing::internal::CaptureStderr();
    attach_pipe(data);
    ASSERT_EQ(cache_seek_end(), 0);
    out_flush();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error_count, errors + 1);
    EXPECT_NE(said.find("Temporary file full: the oldest input is dropped"), std::string::npos)
        << said;
    EXPECT_EQ(cache_spilled_bytes(), 0);
    EXPECT_LE(cache_kept_bytes(), static_cast<std::size_t>(BUDGET));
    EXPECT_NE(cache_seek(0), 0);
    ASSERT_EQ(cache_seek(len - 100000), 0);
    EXPECT_EQ(read_to_end(), data.substr(data.size() - 100000));
    char note[80];
    EXPECT_GT(cache_memory_note(note, sizeof note), 0);
    EXPECT_STREQ(note, "memory 256K, tmp 0K, full");
}

// A file that cannot grow beyond a limit (ulimit -f): what it took stays
// readable, the rest of the budget's overflow is dropped, and nothing is
// written beyond the limit (which would end the program). The blocks taken
// back from the file then take the buffers of the end, which are lost.
TEST_F(CacheSpillTest, FullTemporaryFileKeepsWhatItTook) {
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string data = pattern(3 << 20);
    attach_pipe(data);
    testing::internal::CaptureStderr();
    int errors = error_count;
    ASSERT_EQ(cache_seek_end(), 0);
    out_flush();
    std::string said = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(error_count, errors + 1) << said;
    FilePos kept = cache_spilled_bytes();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 1 << 20);
    const auto len = static_cast<FilePos>(data.size());
    ASSERT_EQ(cache_seek(len - 50000), 0);
    EXPECT_EQ(read_to_end(), data.substr(data.size() - 50000));
    ASSERT_EQ(cache_seek(0), 0);
    std::string start;
    for (FilePos i = 0; i < kept; i++)
        start.push_back(static_cast<char>(cache_next_char()));
    EXPECT_EQ(start, data.substr(0, static_cast<std::size_t>(kept)));
    EXPECT_LE(cache_kept_bytes(), static_cast<std::size_t>(BUDGET));
}

} // namespace
