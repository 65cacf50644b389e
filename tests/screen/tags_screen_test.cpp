// Screen tests of tags: a small C source tree indexed by the real tags
// generator (Universal Ctags), the pager started with -t on a tag, the tags
// file of -T, the tag commands at run time, and every failure at start-up
// (message, then status 1) and at run time (the file shown before stays).
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using harness::WaitResult;

namespace {

// main.c: path_sep on line 5 (its pattern has an escaped "/"), main on line 7.
constexpr char MAIN_C[] = "#include <stdio.h>\n"
                          "#include \"loop.h\"\n"
                          "\n"
                          "/* the path a/b is escaped in patterns */\n"
                          "static const char *path_sep = \"a/b\";\n"
                          "\n"
                          "int main(void)\n"
                          "{\n"
                          "    mainloop();\n"
                          "    return 0;\n"
                          "}\n";
// loop.c: mainloop, whose name begins with main, on line 3.
constexpr char LOOP_C[] = "#include \"loop.h\"\n"
                          "\n"
                          "int mainloop(void)\n"
                          "{\n"
                          "    return 1;\n"
                          "}\n";

// 1 when the process pid is blocked waiting for input on descriptor 0: in
// read() on it, or in poll() on one pollfd for it (as /proc shows the
// system call and its arguments).
bool waits_on_stdin(pid_t pid) {
    std::string base = "/proc/" + std::to_string(pid);
    std::ifstream in(base + "/syscall");
    long call = -1;
    std::string first, second;
    if (!(in >> call >> first >> second))
        return false;
    if (call == SYS_read)
        return std::stoull(first, nullptr, 0) == 0;
    if ((call != SYS_poll && call != SYS_ppoll) || std::stoull(second, nullptr, 0) != 1)
        return false;
    int mem = open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return false;
    struct pollfd p = {};
    ssize_t n = pread(mem, &p, sizeof p, static_cast<off_t>(std::stoull(first, nullptr, 0)));
    close(mem);
    return n == static_cast<ssize_t>(sizeof p) && p.fd == 0;
}

// Waits until the program waits for input on its standard input. The short
// waits in between let the harness deliver typed keys and read the output.
bool wait_reading_stdin(Screen &s) {
    auto deadline = std::chrono::steady_clock::now() + harness::SCREEN_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waits_on_stdin(s.pid()))
            return true;
        s.try_wait_idle(std::chrono::milliseconds(2));
    }
    return false;
}

class TagsScreen : public ::testing::Test {
  protected:
    TempDir dir;

    void SetUp() override {
        dir.write("main.c", MAIN_C);
        dir.write("loop.c", LOOP_C);
        dir.write("loop.h", "int mainloop(void);\n");
        // helper, defined in both files, on different lines.
        dir.write("a.c", "static int helper(void) { return 'a'; }\n");
        dir.write("b.c", "\n\nstatic int helper(void) { return 'b'; }\n");
        if (harness::run_process({.argv = {"ctags", "--version"}}).exit_code != 0)
            GTEST_SKIP() << "no tags generator (universal-ctags) installed";
    }

    // Runs the tags generator in the tree with args; fails the test unless
    // it made the tags file out.
    void ctags(std::vector<std::string> args, const std::string &out = "tags") {
        if (out.find('/') != std::string::npos)
            dir.mkdir(out.substr(0, out.rfind('/')));
        harness::ProcessOptions o;
        o.argv = {"ctags", "-o", out};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.cwd = dir.path();
        harness::ProcessResult r = harness::run(o);
        ASSERT_EQ(r.exit_code, 0) << r.describe();
        ASSERT_TRUE(dir.exists(out));
    }

    std::string tags_file(const std::string &name = "tags") { return dir.read(name).value_or(""); }

    std::unique_ptr<Screen> start(const std::vector<std::string> &args) {
        return pager_screen::start_pager(args, dir.path());
    }

    // Starts the pager with args, which is to fail at start-up: the message
    // shows (on the bottom row, after the tag's file was opened, where it
    // waits for RETURN), and the status is 1.
    void expect_start_failure(const std::vector<std::string> &args, const std::string &message) {
        Screen s(pager_screen::pager_options(args, dir.path()));
        WaitResult r = s.try_wait_idle(harness::SCREEN_TIMEOUT);
        if (r == WaitResult::ready) {
            EXPECT_EQ(s.row(23), message + "  (press RETURN)") << s.dump();
            s.type_nowait("\r");
        } else {
            EXPECT_EQ(r, WaitResult::exited) << s.dump();
            EXPECT_TRUE(s.contains(message)) << s.dump();
        }
        harness::ExitStatus st = s.wait_exit();
        EXPECT_EQ(st.exit_code, 1) << st.describe() << s.dump();
        EXPECT_FALSE(s.alt_screen());
    }
};

// -t opens the tag's file with the defining line on the top row.
TEST_F(TagsScreen, StartsAtTheDefinition) {
    struct Case {
        const char *what;
        std::vector<std::string> ctags_args;
        const char *tag;
        const char *top_row;
        const char *file;
    };
    const std::vector<Case> cases = {
        {"a function by its pattern",
         {"main.c", "loop.c", "loop.h"},
         "main",
         "int main(void)",
         "main.c"},
        {"a prefix of a tag listed first",
         {"--sort=no", "loop.c", "main.c"},
         "main",
         "int main(void)",
         "main.c"},
        {"the longer tag", {"main.c", "loop.c"}, "mainloop", "int mainloop(void)", "loop.c"},
        {"a line number",
         {"--excmd=number", "main.c", "loop.c"},
         "main",
         "int main(void)",
         "main.c"},
        {"an escaped \"/\"",
         {"main.c"},
         "path_sep",
         "static const char *path_sep = \"a/b\";",
         "main.c"},
        {"the first of several lines",
         {"--sort=no", "b.c", "a.c"},
         "helper",
         "static int helper(void) { return 'b'; }",
         "b.c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ctags(c.ctags_args);
        auto s = start({"-t", c.tag});
        EXPECT_EQ(s->row(0), c.top_row) << s->dump() << tags_file();
        EXPECT_NE(s->row(23).find(c.file), std::string::npos) << s->dump();
    }
    // The generator really wrote what the cases are about.
    ctags({"--excmd=number", "main.c"});
    EXPECT_NE(tags_file().find("main\tmain.c\t7;\""), std::string::npos) << tags_file();
    ctags({"main.c"});
    EXPECT_NE(tags_file().find("a\\/b"), std::string::npos) << tags_file();
}

// With -t a file shorter than the screen is painted whole at once: the rows
// after its end show "~", where a file opened by name leaves them as they were.
TEST_F(TagsScreen, ShortFirstScreenIsPaintedWhole) {
    ctags({"main.c"});
    auto s = start({"-t", "main"});
    EXPECT_EQ(s->row(0), "int main(void)") << s->dump();
    EXPECT_EQ(s->row(4), "}") << s->dump();
    for (int r = 5; r < 23; r++)
        EXPECT_EQ(s->row(r), "~") << "row " << r << "\n" << s->dump();

    auto plain = start({"main.c"});
    EXPECT_EQ(plain->row(0), "") << plain->dump();
    EXPECT_EQ(plain->row(22), "}") << plain->dump();
}

// Every failure at start-up ends with status 1 after its message.
TEST_F(TagsScreen, StartUpFailures) {
    expect_start_failure({"-t", "main"}, "No tags file");
    ctags({"main.c", "loop.c"});
    expect_start_failure({"-t", "mai"}, "No such tag in tags file");
    expect_start_failure({"-t", "main", "main.c"}, "No filenames allowed with -t option");
    expect_start_failure({"-T", "missing.tags", "-t", "main"}, "No tags file");

    dir.write("bad.tags", "gone\tmain.c\t/^int gone(void)$/;\"\tf\n"
                          "middle\tmain.c\t/^mainloop();$/;\"\tf\n"
                          "far\tmain.c\t500;\"\tf\n"
                          "end\tmain.c\t12;\"\tf\n"
                          "zero\tmain.c\t0;\"\tf\n"
                          "lost\tnothere.c\t1;\"\tf\n");
    for (const char *tag : {"gone", "middle", "far", "end", "zero"}) {
        SCOPED_TRACE(tag);
        expect_start_failure({"-T", "bad.tags", "-t", tag}, "Tag not found");
    }
    expect_start_failure({"-Tbad.tags", "-tlost"}, "nothere.c: No such file or directory");
}

// -T names another tags file; "_T" reports the one in use.
TEST_F(TagsScreen, OtherTagsFile) {
    ctags({"loop.c"}, "sub/other.tags");
    auto s = start({"-T", "sub/other.tags", "-t", "mainloop"});
    EXPECT_EQ(s->row(0), "int mainloop(void)") << s->dump();
    s->type("_T");
    EXPECT_EQ(s->row(23), "Tags file \"sub/other.tags\"  (press RETURN)") << s->dump();

    auto d = start({"main.c"});
    d->type("_T");
    EXPECT_EQ(d->row(23), "Tags file \"tags\"  (press RETURN)") << d->dump();
}

// At run time "-t" goes to a tag in another file; "-T" is expanded as a
// file name first.
TEST_F(TagsScreen, TagAtRunTime) {
    ctags({"main.c", "loop.c"});
    ctags({"b.c"}, "sub/b.tags");
    auto s = start({"main.c"});
    s->type("-tmainloop\r");
    EXPECT_EQ(s->row(0), "int mainloop(void)") << s->dump();
    EXPECT_NE(s->row(23).find("loop.c"), std::string::npos) << s->dump();
    s->type("-t  path_sep\r");
    EXPECT_EQ(s->row(0), "static const char *path_sep = \"a/b\";") << s->dump();

    s->type("-T  sub/*.tags\r");
    s->type("_T");
    EXPECT_EQ(s->row(23), "Tags file \"sub/b.tags\"  (press RETURN)") << s->dump();
    s->type("\r-thelper\r");
    EXPECT_EQ(s->row(0), "static int helper(void) { return 'b'; }") << s->dump();
    EXPECT_NE(s->row(23).find("b.c"), std::string::npos) << s->dump();
}

// At run time a failed tag leaves the file shown before: at once when the
// lookup fails, after a return to it when the tag's line is not found.
TEST_F(TagsScreen, FailuresAtRunTimeKeepTheFile) {
    dir.write("tags", "gone\tmain.c\t/^int gone(void)$/;\"\tf\n"
                      "far\tmain.c\t500;\"\tf\n"
                      "lost\tnothere.c\t1;\"\tf\n");
    std::string long_file = dir.write("long.txt", pager_screen::numbered_lines(100));
    auto s = start({"long.txt"});
    s->type("10j");
    ASSERT_EQ(pager_screen::top_line(*s), 11) << s->dump();
    struct Case {
        const char *keys;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"-tgone\r", "Tag not found"},
        {"-tfar\r", "Tag not found"},
        {"-tnosuch\r", "No such tag in tags file"},
        {"-tlost\r", "nothere.c: No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        s->type(c.keys);
        EXPECT_EQ(s->row(23), std::string(c.message) + "  (press RETURN)") << s->dump();
        s->type("\r");
        EXPECT_EQ(pager_screen::top_line(*s), 11) << s->dump();
        s->type("=");
        EXPECT_EQ(s->row(23).rfind("long.txt", 0), 0u) << s->dump();
        s->type("\r");
    }
    // The tags file vanished.
    std::remove(dir.file("tags").c_str());
    s->type("-tgone\r");
    EXPECT_EQ(s->row(23), "No tags file  (press RETURN)") << s->dump();
}

// An interrupt stops the scan for the tag's line quietly: here the tag's
// file is standard input, a pipe that holds no such line, and the scan waits
// for more when the interrupt comes. The file shown before comes back,
// without "Tag not found".
TEST_F(TagsScreen, InterruptStopsTheScan) {
    dir.write("tags", "wait\t-\t/^never here$/;\"\tf\n");
    dir.write("long.txt", pager_screen::numbered_lines(100));
    ScreenOptions o = pager_screen::pager_options({"long.txt"}, dir.path());
    o.input = harness::stdin_pipe(pager_screen::numbered_lines(50, "piped"));
    Screen s(o);
    ASSERT_TRUE(s.wait_idle());
    s.type("10j");
    s.type_nowait("-twait\r");
    ASSERT_TRUE(wait_reading_stdin(s)) << s.dump();
    s.signal(SIGINT);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(pager_screen::top_line(s), 11) << s.dump();
    // Not even for a moment: a message would be cleared at once by the
    // pending interrupt.
    EXPECT_EQ(s.raw_since_key().find("Tag not found"), std::string::npos) << s.dump();
    s.type("=");
    EXPECT_EQ(s.row(23).rfind("long.txt", 0), 0u) << s.dump();
}

} // namespace
