// Start-up of the pager as a process: option errors, the help and version
// mappings, and how arguments split into options and file names.
#include "harness/process.h"
#include "pager_process.h"

#include <gtest/gtest.h>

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
        {{"+"}, {}, "+: No such file or directory\n", 0}, // "+" alone is a file name
        {{}, {{"VORN", "-Q -W"}}, "There is no -W flag (\"vorn -\\?\" for help)\n", 1},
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
    auto r = zvorn({"--version"});
    EXPECT_EQ(r.err, "zvorn  version 290\n") << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_code, 0);
    r = zvorn({"-V"});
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

} // namespace
