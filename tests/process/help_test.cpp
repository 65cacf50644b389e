// The help option with standard output not a terminal: the help file is
// copied as it is, whichever way it was found, and the status says whether
// there was one.
#include "harness/process.h"
#include "pager_process.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

using pager_process::zvorn;

namespace {

TEST(HelpIntoAPipe, CopiesTheHelpFile) {
    harness::TempDir dir;
    std::string help = std::string("first help line\n\x1b[7m no terminal strings\nlast\n");
    std::string path = dir.write("help with 'quotes' and blanks.gb", help);
    for (const char *arg : {"--help", "-?"}) {
        SCOPED_TRACE(arg);
        auto r = zvorn({arg}, {{"VORNHELP", path}});
        EXPECT_EQ(r.out, help) << r.describe();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
    }
    // A reader that stops early ends the copy quietly.
    harness::ProcessOptions o;
    o.argv = {"/bin/sh", "-c", "\"$ZVORN\" --help | head -c 5"};
    o.term = "xterm";
    o.env = {{"ZVORN", ZVORN_BIN}, {"VORNHELP", path}};
    auto r = harness::run(o);
    EXPECT_EQ(r.out, "first") << r.describe();
    EXPECT_EQ(r.err, "");
}

TEST(HelpIntoAPipe, MissingHelpFile) {
    harness::TempDir dir;
    for (const std::string &value : {dir.file("missing.gb"), std::string(), dir.path()}) {
        SCOPED_TRACE(value);
        auto r = zvorn({"--help"}, {{"VORNHELP", value}});
        EXPECT_EQ(r.out, "") << r.describe();
        EXPECT_EQ(r.err, "Cannot find help file\n");
        EXPECT_EQ(r.exit_code, 1);
    }
}

// Without VORNHELP, a program run from its build tree finds the help file
// installed under its prefix, or else the source tree's.
TEST(HelpIntoAPipe, FoundFromTheBuildTree) {
    std::string expected_path = access(HELP_INSTALLED, R_OK) == 0 ? HELP_INSTALLED : HELP_SOURCE;
    auto expected = harness::read_file(expected_path);
    ASSERT_TRUE(expected.has_value()) << expected_path;
    auto r = zvorn({"--help"});
    EXPECT_EQ(r.out, *expected) << r.describe();
    EXPECT_EQ(r.exit_code, 0);
}

// With -H the help option does nothing: the pager goes on and copies its
// input.
TEST(HelpIntoAPipe, DisabledByH) {
    auto r = zvorn({"-H?"}, {}, harness::stdin_bytes("input\n"));
    EXPECT_EQ(r.out, "input\n") << r.describe();
    EXPECT_EQ(r.exit_code, 0);
}

} // namespace
