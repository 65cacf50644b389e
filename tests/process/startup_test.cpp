// Start-up of the pager as a process: option errors, the help and version
// mappings, and how arguments split into options and file names.
#include "harness/process.h"
#include "pager_process.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using pager_process::zvorn;

namespace {

TEST(StartUp, Errors) {
    struct Case {
        std::vector<std::string> args;
        harness::EnvList env;
        std::string err;
        int status;
    } cases[] = {
        {{"-Z"}, {}, "There is no -Z flag (\"vorn -\\?\" for help)\n", 1},
        {{"-x"}, {}, "Number is required after -x\n", 1},
        {{"-x", "4"}, {}, "Number is required after -x\n", 1},
        {{"-e+"}, {}, "String is required after -+\n", 1},
        {{}, {{"VORN", "+"}}, "String is required after -+\n", 1},
        {{"-o"}, {}, "String is required after -o\n", 0},
        {{"+"}, {}, "+: No such file or directory\n", 1}, // "+" alone is a file name
        {{}, {{"VORN", "-Q -K"}}, "There is no -K flag (\"vorn -\\?\" for help)\n", 1},
        {{"-t"}, {}, "String is required after -t\n", 0},
    };
    for (auto &c : cases) {
        auto r = zvorn(c.args, c.env);
        EXPECT_EQ(r.err, c.err) << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
        EXPECT_EQ(r.exit_code, c.status) << r.describe();
    }
}

TEST(StartUp, Version) {
    // By its long name on standard output, for "zvorn --version | head";
    // anywhere among the options.
    for (auto args : {std::vector<std::string>{"--version"}, {"-e", "--vers", "file"}}) {
        auto r = zvorn(args);
        EXPECT_EQ(r.out, "zvorn  version 290\n") << r.describe();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
    }
    auto r = zvorn({"-V"});
    EXPECT_EQ(r.err, "zvorn  version 290\n") << r.describe();
    EXPECT_EQ(r.exit_code, 0);
}

TEST(StartUp, ArgumentsSplitIntoOptionsAndNames) {
    harness::TempDir dir;
    std::string file = dir.write("file", "FILE\n");
    std::string minus_i = dir.write("-i", "MINUS-I\n");
    std::string log = dir.file("log");
    std::string help = dir.write("--help", "HELP\n");
    // -e file -i: -i after the first name is a name too.
    auto r = zvorn({"-e", file, minus_i});
    EXPECT_EQ(r.out, "FILE\nMINUS-I\n") << r.describe();
    EXPECT_EQ(r.exit_code, 0);
    // -o log file: log is the value of -o, file the only name.
    r = zvorn({"-o", log, file});
    EXPECT_EQ(r.out, "FILE\n") << r.describe();
    // --help as the second argument is a file name.
    r = zvorn({file, help});
    EXPECT_EQ(r.out, "FILE\nHELP\n") << r.describe();
    // a, b, a: two entries.
    std::string b = dir.write("b", "B\n");
    r = zvorn({file, b, file});
    EXPECT_EQ(r.out, "FILE\nB\n") << r.describe();
    // VORN's -o as its last characters takes the first argument, even one
    // beginning with "-", as its value.
    r = zvorn({"-i", file}, {{"VORN", "-o"}});
    EXPECT_EQ(r.out, "FILE\n") << r.describe();
    EXPECT_EQ(r.exit_code, 0);
}

// A long option that is not known, or whose value is wrong, ends the
// start-up before anything is opened or written: no log file appears, in the
// working directory least of all.
TEST(StartUp, BadLongOptionsCreateNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--frobnicate"}, "There is no --frobnicate flag (\"vorn -\\?\" for help)\n"},
        {{"--follow"}, "There is no --follow flag (\"vorn -\\?\" for help)\n"},
        {{"--number", "f"}, "There is no --number flag (\"vorn -\\?\" for help)\n"},
        {{"-o", "made.log", "--frobnicate"},
         "There is no --frobnicate flag (\"vorn -\\?\" for help)\n"},
        {{"--log-file=made.log", "--tabs"}, "Number is required after --tabs\n"},
        {{"--log-file", "made.log", "--tabs=x"}, "Number is required after --tabs\n"},
    };
    for (const auto &c : cases) {
        harness::TempDir dir;
        harness::ProcessOptions o;
        o.argv = {ZVORN_BIN};
        o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
        o.term = "xterm";
        o.cwd = dir.path();
        o.input = harness::stdin_bytes("piped\n");
        auto r = harness::run(o);
        EXPECT_EQ(r.err, c.err) << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_EQ(harness::run_process({.argv = {"ls", "-A", dir.path()}}).out, "") << c.args[0];
    }
}

// "--" alone ends the options: what follows are names, whatever they begin
// with; the value an option waits for is taken first.
TEST(StartUp, DoubleMinusEndsTheOptions) {
    harness::TempDir dir;
    std::string name = dir.write("-name", "MINUS NAME\n");
    std::string other = dir.write("--chop", "CHOP\n");
    auto r = zvorn({"-e", "--", name, other});
    EXPECT_EQ(r.out, "MINUS NAME\nCHOP\n") << r.describe();
    EXPECT_EQ(r.exit_code, 0);
    harness::ProcessOptions o;
    o.argv = {ZVORN_BIN, "--", "-name", "--chop"};
    o.term = "xterm";
    o.cwd = dir.path();
    r = harness::run(o);
    EXPECT_EQ(r.out, "MINUS NAME\nCHOP\n") << r.describe();
    EXPECT_EQ(r.err, "");
    // The value of a long option may be "--" itself; the next one ends.
    r = zvorn({"--tags-file", "--", "--", name});
    EXPECT_EQ(r.out, "MINUS NAME\n") << r.describe();
    EXPECT_EQ(r.exit_code, 0);
}

TEST(StartUp, CopyRoadWritesNoTerminalStrings) {
    harness::TempDir dir;
    std::string a = dir.write("a", "alpha\n");
    std::string b = dir.write("b", std::string("be\x1b[1mta\n\xd6\xd0", 11));
    harness::ProcessOptions o;
    o.argv = {ZVORN_BIN, a, b};
    o.term = "xterm";
    auto r = harness::run(o);
    EXPECT_EQ(r.out, "alpha\n" + std::string("be\x1b[1mta\n\xd6\xd0", 11)) << r.describe();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(StartUp, StandardInputIsCopiedWithoutNames) {
    auto r = zvorn({}, {}, harness::stdin_bytes("piped\ninput"));
    EXPECT_EQ(r.out, "piped\ninput") << r.describe();
    EXPECT_EQ(r.exit_code, 0);
}

// Reads a descriptor to its end.
std::string read_all(int fd) {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        got.append(buf, static_cast<std::size_t>(n));
    return got;
}

// Standard output a pipe and standard input a terminal, with no names: there
// is nothing to copy. (The process harness never gives a terminal as input.)
TEST(StartUp, CopyRoadWithATerminalAsInputAndNoNames) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(slave, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {master, slave, out[0], out[1], err[0], err[1]})
            close(fd);
        alarm(20); // a hang ends the child instead of the test run
        char *const argv[] = {const_cast<char *>(ZVORN_BIN), nullptr};
        char *const envp[] = {const_cast<char *>("TERM=xterm"),
                              const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
        execve(ZVORN_BIN, argv, envp);
        _exit(127);
    }
    close(slave);
    close(out[1]);
    close(err[1]);
    std::string got_out = read_all(out[0]);
    std::string got_err = read_all(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(out[0]);
    close(err[0]);
    close(master);
    EXPECT_EQ(got_err, "Missing filename (\"vorn -\\?\" for help)\n");
    EXPECT_EQ(got_out, "");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
