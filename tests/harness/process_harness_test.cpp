// Tests of the process harness, run on system programs (sh, cat, env, pwd,
// sleep) and the fixture: byte-exact capture, exit statuses, the sources of
// standard input including several megabytes through a pipe, the clean
// environment, working directory, timeouts, and temporary directories.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "harness/process.h"

namespace {

using harness::ProcessOptions;
using harness::ProcessResult;
using harness::run;
using harness::run_process;
using namespace std::chrono_literals;

// Runs small programs through run or run_process and compares the returned outputs, status and
// error text with values fixed in the test; temporary directories and byte escaping are checked
// directly. run serves where the program should start and end in time, since it reports a failure
// to do so by itself. run_process serves where a timeout or failed start is the expected outcome.
// Bulk data come from pattern_bytes, so a run can be compared with the same bytes it was given.
// The environment test changes the test process's own variables and unsets them at its end.
const std::string FIXTURE = std::string(FIXTURE_DIR) + "/termfixture";

// Deterministic bytes covering every value, NUL and high bytes included.
std::string pattern_bytes(size_t size) {
    std::string data(size, '\0');
    unsigned state = 12345;
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps without error, so the same size gives the same bytes in each
        // run. The first step turns 12345 into 0xD3DC167E.
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat quickly. From
        // 0xD3DC167E the first byte is 0xDC.
        data[i] = static_cast<char>(state >> 16);
    }
    return data;
}

// Splits at newlines without adding an empty line for a final one: "a\n\nb\n" gives "a", "" and
// "b", and empty text gives no lines.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

TEST(ProcessHarness, CapturesBothOutputsByteForByte) {
    ProcessResult r =
        run({.argv = {"sh", "-c", "printf 'a\\000b\\377\\200\\n'; printf 'e\\000\\376\\033' >&2"}});
    // The explicit lengths 6 and 4 are needed because the literals contain NUL, at which a plain
    // string conversion would stop.
    EXPECT_EQ(r.out, std::string("a\0b\xff\x80\n", 6));
    EXPECT_EQ(r.err, std::string("e\0\xfe\x1b", 4));
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
}

TEST(ProcessHarness, LargeOutputOnBothStreamsAtOnce) {
    harness::TempDir dir;
    std::string data = pattern_bytes(4'000'000);
    std::string file = dir.write("data", data);
    // The second "sh" becomes $0 and the file $1. Both copies run at once and exceed what a pipe
    // holds, so the harness has to read the two streams together; reading one to its end first
    // would leave a cat blocked.
    ProcessResult r = run({.argv = {"sh", "-c", "cat \"$1\" >&2 & cat \"$1\"; wait", "sh", file}});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // Comparing inside EXPECT_TRUE keeps megabytes of binary data out of a failure message.
    EXPECT_TRUE(r.out == data) << "stdout differs, " << r.out.size() << " bytes";
    EXPECT_TRUE(r.err == data) << "stderr differs, " << r.err.size() << " bytes";
}

TEST(ProcessHarness, ExitStatusesAndSignals) {
    struct Case {
        const char *script;
        int exit_code;
        int signal;
    };
    // $$ is the shell itself, so the signal hits the process the harness started and the exit code
    // stays -1.
    const Case cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 3, 0},
        {"exit 255", 255, 0},
        {"kill -KILL $$", -1, SIGKILL},
        {"kill -TERM $$", -1, SIGTERM},
        {"kill -SEGV $$", -1, SIGSEGV},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        ProcessResult r = run({.argv = {"sh", "-c", c.script}});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        EXPECT_EQ(r.signal, c.signal) << r.describe();
    }
    ProcessResult three = run({.argv = {"sh", "-c", "exit 3"}});
    EXPECT_EQ(three.describe(), "exit 3\nstdout: \"\"\nstderr: \"\"");
}

TEST(ProcessHarness, StandardInputFromEachSource) {
    harness::TempDir dir;
    std::string file = dir.write("in", "file bytes\n");
    struct Case {
        const char *name;
        harness::Stdin input;
        std::string link; // what descriptor 0 names; "" when closed
    };
    const Case cases[] = {
        {"null", harness::stdin_null(), "/dev/null"},
        {"file", harness::stdin_file(file), file},
        {"bytes", harness::stdin_bytes("x"), "pipe:["},
        {"closed", harness::stdin_closed(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // readlink is started directly, so /proc/self/fd/0 names what the harness gave it. A
        // pipe's name ends in a varying number, hence the comparison by prefix; with descriptor 0
        // closed the link is absent and readlink fails.
        ProcessResult r = run({.argv = {"readlink", "/proc/self/fd/0"}, .input = c.input});
        if (c.link.empty()) {
            EXPECT_NE(r.exit_code, 0) << r.describe();
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.out.substr(0, c.link.size()), c.link) << r.describe();
        }
    }
    EXPECT_EQ((run({.argv = {"cat"}, .input = harness::stdin_file(file)}).out), "file bytes\n");
    // The default input and an empty pipe must both give end of file at once, or cat would wait
    // until the timeout.
    EXPECT_EQ((run({.argv = {"cat"}}).out), "");
    EXPECT_EQ((run({.argv = {"cat"}, .input = harness::stdin_bytes("")}).out), "");
}

TEST(ProcessHarness, SeveralMegabytesThroughThePipe) {
    std::string data = pattern_bytes(8'000'000);
    // cat writes while it still has input to read, so the harness must go on reading output
    // between its writes or both sides would block on full pipes.
    ProcessResult r = run({.argv = {"cat"}, .input = harness::stdin_bytes(data)});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out.size(), data.size());
    EXPECT_TRUE(r.out == data);
    ProcessResult to_err =
        run({.argv = {"sh", "-c", "cat >&2"}, .input = harness::stdin_bytes(data)});
    EXPECT_TRUE(to_err.err == data) << to_err.err.size();
    // A program that never reads its input must not block the harness.
    ProcessResult ignores =
        run({.argv = {"sh", "-c", "echo done"}, .input = harness::stdin_bytes(data)});
    // The shell ends with its input unread, so the harness cannot deliver all of it; output and
    // exit status must be unaffected.
    EXPECT_EQ(ignores.out, "done\n");
    EXPECT_EQ(ignores.exit_code, 0);
}

TEST(ProcessHarness, EnvironmentIsBuiltFromNothing) {
    setenv("VORN", "-e", 1);
    setenv("VORNTEST", "leaked", 1);
    setenv("EDITOR", "leaked", 1);
    // These three depend on how the tests themselves were started, so names_of leaves them out
    // before the exact comparison.
    const std::set<std::string> passed = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    auto names_of = [&](const ProcessResult &r) {
        std::set<std::string> names;
        for (const auto &line : lines_of(r.out)) {
            std::string name = line.substr(0, line.find('='));
            if (!passed.count(name))
                names.insert(name);
        }
        return names;
    };

    ProcessResult plain = run({.argv = {"env"}});
    // Comparing whole sets catches a leaked variable as well as a missing one.
    EXPECT_EQ(names_of(plain), (std::set<std::string>{"PATH", "HOME"})) << plain.out;
    EXPECT_NE(plain.out.find("HOME=" + plain.home.path() + "\n"), std::string::npos);
    EXPECT_NE(plain.out.find("PATH=/usr/local/bin:/usr/bin:/bin\n"), std::string::npos);

    ProcessResult more = run({.argv = {"env"},
                              .term = "vt100",
                              .env = {{"VORN", "-i"}, {"PATH", "/bin"}, {"LC_ALL", "C"}}});
    EXPECT_EQ(names_of(more), (std::set<std::string>{"PATH", "HOME", "TERM", "VORN", "LC_ALL"}))
        << more.out;
    EXPECT_NE(more.out.find("TERM=vt100\n"), std::string::npos);
    EXPECT_NE(more.out.find("VORN=-i\n"), std::string::npos);
    EXPECT_NE(more.out.find("PATH=/bin\n"), std::string::npos);

    ProcessResult homeless = run({.argv = {"env"}, .set_home = false});
    EXPECT_EQ(names_of(homeless), (std::set<std::string>{"PATH"})) << homeless.out;
    unsetenv("VORN");
    unsetenv("VORNTEST");
    unsetenv("EDITOR");
}

TEST(ProcessHarness, WorkingDirectoryAndHomeFiles) {
    // No cwd is given, so the shell starts in the temporary HOME and the relative names find the
    // files written there.
    ProcessResult r =
        run({.argv = {"sh", "-c", "pwd; cat .zvorn sub/dir/f"},
             .home_files = {{".zvorn", std::string("k\0\xff", 3)}, {"sub/dir/f", "F"}}});
    EXPECT_EQ(r.out, r.home.path() + "\n" + std::string("k\0\xff", 3) + "F") << r.describe();
    harness::TempDir dir;
    EXPECT_EQ((run({.argv = {"pwd"}, .cwd = dir.path()}).out), dir.path() + "\n");

    ProcessResult bad = run_process({.argv = {"pwd"}, .cwd = "/nonexistent/dir"});
    EXPECT_EQ(bad.exit_code, 127);
    EXPECT_NE(bad.error.find("cannot change to directory \"/nonexistent/dir\""), std::string::npos)
        << bad.error;
}

TEST(ProcessHarness, ProgramsAreFoundOrReported) {
    ProcessResult missing = run_process({.argv = {"no-such-program-here"}});
    EXPECT_EQ(missing.error, "cannot find program \"no-such-program-here\" in PATH");
    EXPECT_NONFATAL_FAILURE(run({.argv = {"no-such-program-here"}}), "could not be run");
    // The file exists but is not executable, so the lookup succeeds and the start itself fails,
    // which gives 127.
    ProcessResult not_exec = run_process({.argv = {"/etc/passwd"}});
    EXPECT_NE(not_exec.error.find("cannot execute \"/etc/passwd\""), std::string::npos);
    EXPECT_EQ(not_exec.exit_code, 127);
    // The fixture has no terminal here: the child starts a session of its own.
    ProcessResult no_tty = run({.argv = {FIXTURE}});
    EXPECT_EQ(no_tty.exit_code, 1);
    // 34 is the length of the expected prefix; the system's error text after it is not compared.
    EXPECT_EQ(no_tty.err.substr(0, 34), "termfixture: cannot open /dev/tty:");
}

TEST(ProcessHarness, TimeoutKillsAHangingProgram) {
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = run_process({.argv = {"sleep", "100"}, .timeout = 1s});
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.signal, SIGKILL);
    // The upper bound shows that sleep was cut off long before its 100 seconds, the lower one that
    // the timeout was not shortened.
    EXPECT_LT(took, 10s);
    EXPECT_GE(took, 1s);
    EXPECT_NE(r.describe().find("timed out"), std::string::npos);

    // A background child keeping the output open is killed as well.
    ProcessResult bg =
        run_process({.argv = {"sh", "-c", "sleep 100 & echo started; exit 0"}, .timeout = 1s});
    // The shell has exited, but sleep inherited its standard output, so end of file never comes
    // and the run counts as timed out. What was printed before is kept.
    EXPECT_TRUE(bg.timed_out);
    EXPECT_EQ(bg.out, "started\n");
    EXPECT_NONFATAL_FAILURE((run({.argv = {"sleep", "100"}, .timeout = 300ms})),
                            "ran past its timeout of 300 ms");
}

TEST(ProcessHarness, ProcessesLeftBehindAreKilled) {
    // Here sleep holds neither output, so the run ends normally with the shell, which has printed
    // the pid of sleep.
    ProcessResult r = run({.argv = {"sh", "-c", "sleep 100 >/dev/null 2>&1 & echo $!"}});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    ASSERT_FALSE(r.out.empty());
    std::string stat =
        harness::read_file("/proc/" + r.out.substr(0, r.out.size() - 1) + "/stat").value_or("");
    size_t paren = stat.rfind(')');
    // The state letter stands two characters after the last ")": in "123 (sleep) Z 1" it is Z. A
    // killed process that nobody has reaped yet counts as gone, as does a missing stat file.
    bool gone = stat.empty() || (paren != std::string::npos && paren + 2 < stat.size() &&
                                 (stat[paren + 2] == 'Z' || stat[paren + 2] == 'X'));
    EXPECT_TRUE(gone) << stat;
}

TEST(ProcessHarness, TempDirWritesReadsAndRemovesEverything) {
    std::string path;
    {
        // The inner scope ends the lives of dir and moved before the final check that the path has
        // disappeared.
        harness::TempDir dir;
        path = dir.path();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path[0], '/');
        std::string f = dir.write("a/b/c.bin", std::string("\0\x80", 2), 0600);
        EXPECT_EQ(f, path + "/a/b/c.bin");
        EXPECT_EQ(dir.read("a/b/c.bin"), std::string("\0\x80", 2));
        struct stat st {};
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(dir.exists("a/b"));
        EXPECT_FALSE(dir.exists("nothing"));
        EXPECT_FALSE(dir.read("nothing").has_value());
        std::string locked = dir.mkdir("locked");
        dir.write("locked/f", "x");
        // Without write permission on the directory, an ordinary user cannot delete the file in
        // it, so removal has to cope with that.
        chmod(locked.c_str(), 0500);
        EXPECT_TRUE(harness::append_file(dir.file("a/log"), "1"));
        EXPECT_TRUE(harness::append_file(dir.file("a/log"), "2"));
        EXPECT_EQ(harness::read_file(dir.file("a/log")), "12");
        harness::TempDir moved = std::move(dir);
        EXPECT_EQ(moved.path(), path);
        EXPECT_TRUE(dir.path().empty());
    }
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0) << path << " was not removed";
}

TEST(ProcessHarness, EscapedBytesForMessages) {
    EXPECT_EQ(harness::escape_bytes(std::string("a\0\x1b\n\r\t\\\xff", 8)),
              "a\\x00\\e\\n\\r\\t\\\\\\xff");
    // The limit of 3 counts input bytes, and the number in parentheses is the full length, 6.
    EXPECT_EQ(harness::escape_bytes("abcdef", 3), "abc...(6 bytes)");
}

} // namespace
