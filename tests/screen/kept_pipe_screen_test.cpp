// Screen tests of a pipe kept beyond its memory budget (VORNMEMORY): moves
// across the part held in the temporary file show what the same pipe shows
// when all of it is in memory, the log file gets every byte, the status says
// how the pipe is kept, a temporary folder where no file can be made is said
// once, and the pager's peak memory stays within the budget.
#include "harness/process.h"
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

constexpr char FULL[] = "Temporary file full: the oldest input is dropped";

// The pager reading text from a pipe, with VORNMEMORY set to budget.
std::unique_ptr<Screen> pager_on_pipe(const TempDir &dir, const std::string &text,
                                      const std::string &budget,
                                      const std::vector<std::string> &args = {},
                                      const harness::EnvList &env = {}) {
    ScreenOptions o = pager_screen::pager_options(args, dir.path());
    o.env = env;
    o.env.emplace_back("VORNMEMORY", budget);
    o.input = harness::stdin_pipe(text);
    auto s = pager_screen::start_screen(o);
    s->close_stdin();
    return s;
}

// VmHWM of the process in kB, or -1.
long peak_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The text rows after each of keys, in turn.
std::vector<std::string> screens_after(Screen &s, const std::vector<std::string> &keys) {
    std::vector<std::string> seen;
    for (const std::string &k : keys) {
        SCOPED_TRACE("key " + k);
        s.type(k);
        std::string rows;
        for (int r = 0; r < s.rows() - 1; r++)
            rows += s.row(r) + "\n";
        seen.push_back(rows);
    }
    return seen;
}

// G, g, searches both ways, a mark and its return, and a percentage jump,
// all across the part of the pipe in the temporary file, show the rows the
// same pipe shows held in memory; the log file gets the pipe's bytes.
TEST(KeptPipeScreen, MovesAcrossTheTemporaryFileShowAsInMemory) {
    TempDir dir;
    const std::string text = numbered_lines(60000);
    const std::vector<std::string> keys = {
        "G", "g", "/line 30000\r", "ma", "?line 7\r", "'a", "50p", "G", "k", "20p", "g",
    };
    auto memory = pager_on_pipe(dir, text, "0");
    std::vector<std::string> want = screens_after(*memory, keys);
    memory->type_nowait("q");
    ASSERT_FALSE(memory->wait_exit().timed_out);

    std::string log = dir.file("log");
    auto kept = pager_on_pipe(dir, text, "64K", {"-o", log});
    std::vector<std::string> seen = screens_after(*kept, keys);
    for (std::size_t i = 0; i < keys.size(); i++)
        EXPECT_EQ(seen[i], want[i]) << "after key " << i << " (" << keys[i] << ")";
    EXPECT_EQ(top_line(*kept), 1) << kept->dump();
    kept->type("=");
    EXPECT_TRUE(kept->contains("[memory 64K, tmp ")) << kept->dump();
    kept->type("\r");
    kept->type_nowait("q");
    ASSERT_FALSE(kept->wait_exit().timed_out);
    EXPECT_EQ(harness::read_file(log), std::optional<std::string>(text));
}

// A temporary folder where no file can be made: the message once, the end
// of the pipe is shown, and its lost beginning is said as for a pipe that
// keeps few buffers.
TEST(KeptPipeScreen, NoTemporaryFileIsSaidOnceAndTheEndIsShown) {
    TempDir dir;
    auto s = pager_on_pipe(dir, numbered_lines(60000), "64K", {}, {{"TMPDIR", "/proc"}});
    s->type("G");
    ASSERT_TRUE(s->contains(FULL)) << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(22), "line 60000") << s->dump();
    s->type("g");
    EXPECT_TRUE(s->contains("Cannot seek to beginning of file")) << s->dump();
    EXPECT_FALSE(s->contains(FULL)) << s->dump();
    s->type("\r");
    // The lowest block still held, which may begin within a line.
    ASSERT_EQ(s->row(1).rfind("line ", 0), 0u) << s->dump();
    EXPECT_GT(std::stoi(s->row(1).substr(5)), 50000) << s->dump();
    s->type("=");
    EXPECT_TRUE(s->contains("tmp 0K, full]")) << s->dump();
    s->type("\r");
    s->type_nowait("q");
    ASSERT_FALSE(s->wait_exit().timed_out);
}

// The pager's own peak memory (VmHWM) after G through a pipe of 16 MB: with
// a budget of 2 MB it stays within the budget and 8 MB (what the chunk
// thread keeps mapped ahead, and the rest) of the pager on a small pipe,
// where holding the pipe in memory takes its size.
TEST(KeptPipeScreen, TheBudgetBoundsThePeakMemory) {
    TempDir dir;
    std::string chunk;
    for (int i = 0; i < 1000; i++)
        chunk += "a line of a long pipe, kept within its budget " + std::to_string(i) + "\n";
    std::string big;
    while (big.size() < (16u << 20))
        big += chunk;
    auto small = pager_on_pipe(dir, numbered_lines(100), "2M");
    small->type("G");
    long base = peak_kb(small->pid());
    small->type_nowait("q");
    ASSERT_FALSE(small->wait_exit().timed_out);
    ASSERT_GT(base, 0);

    auto kept = pager_on_pipe(dir, big, "2M");
    kept->type("G");
    EXPECT_TRUE(kept->contains("kept within its budget 999")) << kept->dump();
    long within = peak_kb(kept->pid());
    kept->type_nowait("q");
    ASSERT_FALSE(kept->wait_exit().timed_out);
    EXPECT_LE(within, base + (2 + 8) * 1024) << "base " << base;

    auto all = pager_on_pipe(dir, big, "0");
    all->type("G");
    long whole = peak_kb(all->pid());
    all->type_nowait("q");
    ASSERT_FALSE(all->wait_exit().timed_out);
    EXPECT_GE(whole, base + 12 * 1024) << "base " << base;
    std::printf("peak kB: base %ld, within the budget %ld, all in memory %ld\n", base, within,
                whole);
}

} // namespace
