// The copy: with standard output not a terminal, every named file (or
// standard input) is copied unchanged, names that cannot be opened are
// reported on standard error and skipped, and failures of the copy itself
// give status 1.
#include "harness/encodings.h"
#include "harness/process.h"
#include "pager_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using pager_process::zvorn;

namespace {

// Runs a shell script with the pager's path as $0 and args as $1...
harness::ProcessResult shell(const std::string &script, std::vector<std::string> args = {},
                             harness::Stdin input = harness::stdin_null()) {
    harness::ProcessOptions o;
    o.argv = {"/bin/sh", "-c", script, ZVORN_BIN};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.term = "xterm";
    o.input = std::move(input);
    o.timeout = std::chrono::milliseconds(100000);
    return harness::run(o);
}

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto &c : s)
        c = static_cast<char>(gen() & 0xff);
    return s;
}

std::string text_lines(int count) {
    std::string s;
    for (int i = 0; i < count; i++)
        s += "line " + std::to_string(i) + " of a text that runs over many blocks\n";
    return s;
}

TEST(CopyRoad, SeveralFilesInOrder) {
    harness::TempDir dir;
    std::vector<std::string> contents = {
        "alpha\n",
        "",
        "no newline\r\x1b[1mbold\x1b[m \xa1\xa2 \xff",
        text_lines(5000), // about 250 KB, past every block and write size
        "z",
    };
    std::vector<std::string> args;
    std::string expected;
    for (std::size_t i = 0; i < contents.size(); i++) {
        args.push_back(dir.write("f" + std::to_string(i), contents[i]));
        expected += contents[i];
    }
    auto r = zvorn(args);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == expected)
        << "output differs: " << r.out.size() << " bytes for " << expected.size();
}

// Into a regular file the kernel copies (copy_file_range); appended to one
// (which it cannot) the bytes are read and written: either way byte for
// byte, several files in order, a large one past every step of either way.
TEST(CopyRoad, IntoARegularFileByteForByte) {
    harness::TempDir dir;
    std::string big = random_bytes(3 * 1024 * 1024 + 17, 26);
    big[0] = 'x'; // text at its start, so that it is not asked about as binary
    std::string a = dir.write("a", "first\n");
    std::string b = dir.write("b", big);
    std::string c = dir.write("c", "last");
    std::string out = dir.file("out");
    auto r = shell("\"$0\" -f \"$1\" \"$2\" \"$3\" > \"$4\"", {a, b, c, out});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    auto got = harness::read_file(out);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == "first\n" + big + "last") << "output differs: " << got->size();
    r = shell("echo before > \"$3\"; \"$0\" -f \"$1\" \"$2\" >> \"$3\"", {a, b, out});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    got = harness::read_file(out);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == "before\nfirst\n" + big) << "output differs: " << got->size();
}

// In a UTF-8 locale the files are copied in their own bytes, never
// converted; a UTF-8 file and GB files are text, not asked about as binary,
// while a file whose first bytes are no text of any set still is.
TEST(CopyRoad, ByteForByteInAUtf8Locale) {
    harness::TempDir dir;
    std::vector<std::string> contents = {
        "UTF-8 \xe2\x80\x90 ångström 文本\n",
        harness::encode("中文世界\n", "GB2312"),
        harness::encode("丂镕〇\n", "GBK"),
        harness::encode("€😀\n", "GB18030"),
    };
    std::vector<std::string> args;
    std::string expected;
    for (std::size_t i = 0; i < contents.size(); i++) {
        args.push_back(dir.write("f" + std::to_string(i), contents[i]));
        expected += contents[i];
    }
    auto r = zvorn(args, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == expected) << "output differs: " << r.out;
    std::string binary = dir.write("binary", std::string("\x80\x00\x01zz", 5));
    r = zvorn({binary}, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("may be a binary file"), std::string::npos) << r.describe();
}

TEST(CopyRoad, EveryByteValueWithOptionF) {
    harness::TempDir dir;
    std::string bytes = random_bytes(3 * 1024 * 1024 + 77, 7);
    for (int i = 0; i < 256; i++)
        bytes.push_back(static_cast<char>(i));
    std::string f = dir.write("bytes", bytes);
    auto r = zvorn({"-f", f, f});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == bytes) << "output differs: " << r.out.size() << " bytes for "
                                << bytes.size();
}

TEST(CopyRoad, NamesThatCannotBeOpenedAreSkipped) {
    harness::TempDir dir;
    std::string a = dir.write("a", "A\n");
    std::string b = dir.write("b", "B\n");
    std::string sub = dir.mkdir("sub");
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string missing = dir.file("missing");
    auto r = zvorn({missing, a, sub, "/dev/null", fifo, b, dir.file("gone")});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, "A\nB\n");
    EXPECT_EQ(r.err, missing + ": No such file or directory\n" + sub + " is a directory\n" +
                         "/dev/null is not a regular file\n" + fifo + " is not a regular file\n" +
                         dir.file("gone") + ": No such file or directory\n");
    // Nothing at all can be opened: no output, status 1.
    r = zvorn({missing, sub});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, missing + ": No such file or directory\n" + sub + " is a directory\n");
}

TEST(CopyRoad, StandardInputDashAndRepeatedNames) {
    harness::TempDir dir;
    std::string a = dir.write("a", "A\n");
    std::string b = dir.write("b", "B\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
    } cases[] = {
        {{}, "piped\n", "piped\n"},      {{}, "", ""},
        {{a, "-", b}, "in", "A\ninB\n"}, {{a, a, b, a}, "unused", "A\nB\n"},
        {{"-", "-"}, "once", "once"},    {{"-", a, "-"}, "S", "SA\n"},
    };
    for (auto &c : cases) {
        auto r = zvorn(c.args, {}, harness::stdin_bytes(c.input));
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.out, c.out) << r.describe();
        EXPECT_EQ(r.err, "");
    }
    // A large pipe, binary bytes and all (pipes are never asked about).
    std::string big = random_bytes(5 * 1024 * 1024 + 3, 11);
    auto r = zvorn({}, {}, harness::stdin_bytes(big));
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(r.out == big) << "output differs: " << r.out.size() << " bytes for " << big.size();
}

// The copy keeps nothing of a pipe: 400 MB pass with a small resident set.
TEST(CopyRoad, MemoryStaysBoundedOnALongPipe) {
    auto r = shell("head -c 400000000 /dev/zero | \"$0\" | wc -c");
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out.substr(r.out.find_first_not_of(' ')), "400000000\n");
    struct rusage usage;
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 150 * 1024) << "peak resident set in KiB";
}

TEST(CopyRoad, SparseFileBeyondFourGiB) {
    harness::TempDir dir;
    std::string big = dir.file("big");
    const off_t size = (off_t{1} << 32) + 13;
    int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    // The mark straddles 2^32, so a 32-bit position anywhere shows here.
    ASSERT_EQ(pwrite(fd, "MARK-AT-4G:end", 14, size - 14), 14);
    ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
    close(fd);
    // A position cut to 32 bits would bring bytes from the start of the file
    // in place of the mark.
    auto r = shell("\"$0\" -f \"$1\" | { head -c 4; tail -c 14; }", {big});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "headMARK-AT-4G:end");
    EXPECT_EQ(r.err, "");
}

// Files under /proc report a size of 0 but have content.
TEST(CopyRoad, ProcFiles) {
    auto version = harness::read_file("/proc/version");
    ASSERT_TRUE(version.has_value());
    ASSERT_FALSE(version->empty());
    auto r = zvorn({"/proc/version"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, *version);
    r = zvorn({"/proc/cpuinfo"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_GT(r.out.size(), 100u);
    EXPECT_EQ(r.out.rfind("processor", 0), 0u) << harness::escape_bytes(r.out, 200);
    EXPECT_EQ(r.out.back(), '\n');
}

// With no terminal to ask, a file that looks binary is not copied, with a
// message, and the status is 1; the others are copied, and the data on
// standard input is never taken for an answer.
TEST(CopyRoad, BinaryFileWithoutATerminal) {
    harness::TempDir dir;
    std::string bin = dir.write("bin", std::string("\x01\x02 binary\n", 10));
    std::string a = dir.write("a", "A\n");
    std::string refused =
        "\"" + bin + "\" may be a binary file: not copied, there is no terminal to ask\n";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {{bin, a}, "", "A\n", refused, 1},
        {{a, bin, a}, "y\n", "A\n", refused, 1},
        {{bin, "-"}, "hello\n", "hello\n", refused, 1},
        {{"-f", bin, a}, "n", std::string("\x01\x02 binary\nA\n", 12), "", 0},
    };
    for (auto &c : cases) {
        auto r = zvorn(c.args, {}, harness::stdin_bytes(c.input));
        EXPECT_EQ(r.exit_code, c.status) << r.describe();
        EXPECT_EQ(r.out, c.out) << r.describe();
        EXPECT_EQ(r.err, c.err) << r.describe();
    }
}

// The copy uses no terminal: a terminal without capabilities gives no
// warnings there.
TEST(CopyRoad, NoTerminalWarnings) {
    harness::TempDir dir;
    std::string a = dir.write("a", "A\n");
    for (const char *term : {"dumb", "zv-no-such-terminal"}) {
        harness::ProcessOptions o;
        o.argv = {ZVORN_BIN, a};
        o.term = term;
        auto r = harness::run(o);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.out, "A\n");
        EXPECT_EQ(r.err, "") << term;
    }
}

TEST(CopyRoad, WriteAndReadErrors) {
    harness::TempDir dir;
    std::string a = dir.write("a", text_lines(100));
    // No room on the output: reported, status 1.
    auto r = shell("exec \"$0\" \"$1\" > /dev/full", {a});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "write error: No space left on device\n");

    // A reader that stops early ends the copy quietly, as it ends any filter.
    std::string big = dir.write("big", text_lines(200000));
    r = shell("{ \"$0\" \"$1\"; echo \"status $?\" >&2; } | head -c 5", {big});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "line ");
    EXPECT_EQ(r.err, "status 141\n");

    // A directory forced open with -f cannot be read: reported, the other
    // files are copied, status 1.
    std::string sub = dir.mkdir("sub");
    std::string b = dir.write("b", "B\n");
    r = zvorn({"-f", sub, b});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, "B\n");
    EXPECT_EQ(r.err, "read error\n");
}

} // namespace
