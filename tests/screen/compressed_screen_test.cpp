// Compressed files without a VORNOPEN: a file that begins with the magic of
// gzip, bzip2, xz or zstd is shown through its decompressor from PATH; a
// missing decompressor says so; a VORNOPEN of the user's outranks it.
#include "harness/process.h"
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <string>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::top_line;

namespace {

constexpr const char *TOOLS[] = {"gzip", "bzip2", "xz", "zstd"};

// Compresses the file plain into plain + "." + tool with the tool itself;
// "" when the tool is not installed.
std::string compress(const std::string &plain, const std::string &tool) {
    std::string packed = plain + "." + tool;
    auto r = harness::run_process(
        {.argv = {"/bin/sh", "-c", "\"$0\" -c <\"$1\" >\"$2\"", tool, plain, packed}});
    if (r.exit_code != 0)
        return "";
    return packed;
}

ScreenOptions pager_on(const std::string &file, const TempDir &dir, harness::EnvList env = {}) {
    ScreenOptions o = pager_screen::pager_options({file}, dir.path());
    o.env = std::move(env);
    return o;
}

TEST(Compressed, EachKindIsShownDecompressed) {
    TempDir dir;
    // A name that a shell would take apart, and that looks like an option.
    std::string plain = dir.write("-a file 'x'", numbered_lines(100));
    for (const char *tool : TOOLS) {
        SCOPED_TRACE(tool);
        std::string packed = compress(plain, tool);
        if (packed.empty()) {
            ADD_FAILURE() << tool << " is not installed (test.sh installs it)";
            continue;
        }
        Screen s(pager_on(packed, dir));
        ASSERT_TRUE(s.wait_idle());
        EXPECT_EQ(top_line(s), 1) << s.dump();
        EXPECT_EQ(s.row(22), "line 23") << s.dump();
        EXPECT_FALSE(s.contains("binary")) << s.dump();
        s.type("G");
        EXPECT_EQ(s.row(22), "line 100") << s.dump();
        s.type_nowait("q");
        EXPECT_EQ(s.wait_exit().exit_code, 0);
    }
}

// Without the decompressor on PATH the pager says so and treats the file as
// any other: it looks binary, so it asks.
TEST(Compressed, MissingDecompressorSaysSo) {
    TempDir dir;
    std::string plain = dir.write("text", numbered_lines(5));
    std::string packed = compress(plain, "gzip");
    ASSERT_FALSE(packed.empty());
    std::string empty_path = dir.mkdir("no-programs");
    Screen s(pager_on(packed, dir, {{"PATH", empty_path}}));
    ASSERT_TRUE(s.wait_idle());
    // The message names the file in front (the row may cut it).
    EXPECT_TRUE(s.contains("\"" + packed + "\" is compressed, but gzip is not on PATH"))
        << s.dump();
    EXPECT_TRUE(s.contains("may be a binary file")) << s.dump();
    s.type_nowait("n");
    EXPECT_FALSE(s.wait_exit().timed_out);
}

// The user's VORNOPEN wins, an empty one too (it turns preprocessing off).
TEST(Compressed, UsersPreprocessorWins) {
    TempDir dir;
    std::string plain = dir.write("text", numbered_lines(5));
    std::string packed = compress(plain, "gzip");
    ASSERT_FALSE(packed.empty());
    {
        Screen s(pager_on(packed, dir, {{"VORNOPEN", "|echo mine %s"}}));
        ASSERT_TRUE(s.wait_idle());
        EXPECT_NE(pager_screen::row_showing(s, "mine " + packed), -1) << s.dump();
        s.type_nowait("q");
        EXPECT_FALSE(s.wait_exit().timed_out);
    }
    {
        Screen s(pager_on(packed, dir, {{"VORNOPEN", ""}}));
        ASSERT_TRUE(s.wait_idle());
        EXPECT_TRUE(s.contains("may be a binary file")) << s.dump();
        s.type_nowait("n");
        EXPECT_FALSE(s.wait_exit().timed_out);
    }
}

// Standard output not a terminal: the file's own bytes are copied.
TEST(Compressed, CopyRoadCopiesTheCompressedBytes) {
    TempDir dir;
    std::string plain = dir.write("text", numbered_lines(5));
    std::string packed = compress(plain, "gzip");
    ASSERT_FALSE(packed.empty());
    auto r = harness::run_process({.argv = {ZVORN_BIN, "-f", packed}, .term = "xterm"});
    EXPECT_EQ(r.out, harness::read_file(packed).value_or("")) << r.describe();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
}

} // namespace
