// The input preprocessor when copying to standard output: VORNOPEN in its normal and its
// pipe mode and VORNCLOSE, with file names that a shell would take apart,
// through the system's interpreter alone and through a second level of SHELL.
#include "harness/hostile_names.h"
#include "harness/process.h"
#include "pager_process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

using pager_process::zvorn;

namespace {

std::vector<std::string> shells() {
    std::vector<std::string> v = {""};
    for (const char *s : {"/bin/sh", "/bin/bash"}) {
        if (access(s, X_OK) == 0)
            v.push_back(s);
    }
    return v;
}

// What the logging scripts record for one run: the count, then each
// argument, each ended by a NUL.
std::string args_log(const std::vector<std::string> &args) {
    std::string r = std::to_string(args.size());
    r.push_back('\0');
    for (auto &a : args) {
        r += a;
        r.push_back('\0');
    }
    return r;
}

// A directory holding one file per hostile name and the scripts: "open"
// (normal mode: writes a transformed copy and prints its name), "pipe" (pipe
// mode: prints a transformed copy), "close" (removes a replacement file it is
// given). Each records its arguments in its own log.
struct NamedFiles {
    harness::TempDir dir;
    std::vector<std::string> files;
    std::string expected_normal;
    std::string expected_pipe;
    std::string open_log, pipe_log, close_log;

    NamedFiles() {
        open_log = dir.file("open.log");
        pipe_log = dir.file("pipe.log");
        close_log = dir.file("close.log");
        std::string names_dir = dir.mkdir("names");
        for (std::size_t i = 0; i < harness::HOSTILE_NAMES.size(); i++) {
            std::string content = "content " + std::to_string(i) + "\n";
            files.push_back(dir.write("names/" + harness::HOSTILE_NAMES[i], content));
            expected_normal += "N:" + content;
            expected_pipe += "P:" + content;
        }
        std::string log_args = "printf '%s\\0' \"$#\" \"$@\" >> ";
        dir.write("open",
                  "#!/bin/sh\n" + log_args + "'" + open_log + "'\n" + "out=$(mktemp '" +
                      dir.path() +
                      "/rep.XXXXXX') || exit 1\n"
                      "sed 's/^/N:/' \"$1\" > \"$out\"\n"
                      "printf '%s\\n' \"$out\"\n",
                  0755);
        dir.write("pipe", "#!/bin/sh\n" + log_args + "'" + pipe_log + "'\nsed 's/^/P:/' \"$1\"\n",
                  0755);
        dir.write("close",
                  "#!/bin/sh\n" + log_args + "'" + close_log +
                      "'\n"
                      "case $2 in '" +
                      dir.path() + "'/rep.*) rm -f \"$2\";; esac\n",
                  0755);
    }
    std::string script(const char *name) const { return dir.file(name); }
    // The replacement files still in the directory.
    int replacements_left() const {
        int n = 0;
        if (DIR *d = opendir(dir.path().c_str()); d != nullptr) {
            while (dirent *e = readdir(d))
                n += std::string(e->d_name).rfind("rep.", 0) == 0;
            closedir(d);
        }
        return n;
    }
};

TEST(Preprocessor, NormalModeWithHostileNames) {
    for (auto &shell : shells()) {
        NamedFiles s;
        harness::EnvList env = {{"VORNOPEN", s.script("open") + " %s"},
                                {"VORNCLOSE", s.script("close") + " %s %s"}};
        if (!shell.empty())
            env.push_back({"SHELL", shell});
        auto r = zvorn(s.files, env);
        EXPECT_EQ(r.exit_code, 0) << "SHELL=" << shell << " " << r.describe();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, s.expected_normal) << "SHELL=" << shell;
        std::string opened;
        for (auto &f : s.files)
            opened += args_log({f});
        EXPECT_EQ(s.dir.read("open.log").value_or("<none>"), opened) << "SHELL=" << shell;
        // Every close got the name and the replacement, which it removed.
        auto closed = s.dir.read("close.log").value_or("<none>");
        for (auto &f : s.files)
            EXPECT_NE(closed.find(std::string("2") + '\0' + f + '\0' + s.dir.path() + "/rep."),
                      std::string::npos)
                << harness::escape_bytes(f);
        EXPECT_EQ(s.replacements_left(), 0) << "a replacement was not removed";
        EXPECT_FALSE(s.dir.exists("pwned")) << "a name was run as a command";
        EXPECT_FALSE(s.dir.exists("names/pwned"));
    }
}

TEST(Preprocessor, PipeModeWithHostileNames) {
    for (auto &shell : shells()) {
        NamedFiles s;
        harness::EnvList env = {{"VORNOPEN", "|" + s.script("pipe") + " %s"},
                                {"VORNCLOSE", s.script("close") + " %s %s"}};
        if (!shell.empty())
            env.push_back({"SHELL", shell});
        auto r = zvorn(s.files, env);
        EXPECT_EQ(r.exit_code, 0) << "SHELL=" << shell << " " << r.describe();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, s.expected_pipe) << "SHELL=" << shell;
        std::string opened, closed;
        for (auto &f : s.files) {
            opened += args_log({f});
            closed += args_log({f, "-"});
        }
        EXPECT_EQ(s.dir.read("pipe.log").value_or("<none>"), opened) << "SHELL=" << shell;
        EXPECT_EQ(s.dir.read("close.log").value_or("<none>"), closed) << "SHELL=" << shell;
        EXPECT_FALSE(s.dir.exists("pwned")) << "a name was run as a command";
        EXPECT_FALSE(s.dir.exists("names/pwned"));
    }
}

// A preprocessor with nothing to say leaves the file itself, and the close
// step is not run for it; standard input never goes through it.
TEST(Preprocessor, NoReplacementMeansTheFileItself) {
    harness::TempDir dir;
    std::string a = dir.write("a", "A\n");
    std::string log = dir.file("close.log");
    std::string close_cmd = "echo closed >> '" + log + "'";
    struct Case {
        std::string vornopen;
    } cases[] = {
        {"echo"},                // normal mode, an empty line
        {"true %s"},             // normal mode, no output at all
        {"|true %s"},            // pipe mode, no output
        {"/nonexistent/pre %s"}, // cannot be started
        {"|/nonexistent/pre %s"},
    };
    for (auto &c : cases) {
        auto r = zvorn({a, "-"}, {{"VORNOPEN", c.vornopen}, {"VORNCLOSE", close_cmd}},
                       harness::stdin_bytes("stdin\n"));
        EXPECT_EQ(r.exit_code, 0) << c.vornopen << " " << r.describe();
        EXPECT_EQ(r.out, "A\nstdin\n") << c.vornopen;
        EXPECT_FALSE(dir.exists("close.log")) << c.vornopen;
    }
}

// The output of a pipe-mode preprocessor is read like a pipe, whole and in
// order, its first byte included.
TEST(Preprocessor, PipeModeLongOutput) {
    harness::TempDir dir;
    std::string a = dir.write("a", "x");
    auto r = zvorn({a}, {{"VORNOPEN", "|seq 1 300000; : %s"}});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    std::string expected;
    for (int i = 1; i <= 300000; i++)
        expected += std::to_string(i) + "\n";
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes for " << expected.size();
}

// A reader that stops early still lets the close step run before the
// program ends.
TEST(Preprocessor, BrokenPipeRunsTheCloseStep) {
    harness::TempDir dir;
    std::string a = dir.write("a", "x");
    std::string log = dir.file("close.log");
    harness::ProcessOptions o;
    o.argv = {"/bin/sh", "-c", "{ \"$0\" \"$1\"; echo \"status $?\" >&2; } | head -c 3", ZVORN_BIN,
              a};
    o.term = "xterm";
    o.env = {{"VORNOPEN", "|yes; : %s"}, {"VORNCLOSE", "echo closed %s >> '" + log + "'"}};
    auto r = harness::run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "y\ny");
    EXPECT_EQ(r.err, "status 141\n");
    EXPECT_EQ(dir.read("close.log").value_or("<none>"), "closed " + a + "\n");
}

} // namespace
