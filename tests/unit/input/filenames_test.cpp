// File names through input/paths, input/shell_words, input/preprocessor and
// input/binary_sniff: "%" and "#" expansion, shell quoting through one and
// two shell levels, glob and completion, reading command output, the
// preprocessor's open and close steps, the bad-file test, the binary test and
// home files.

#include "charset/charset.h"
#include "commands/option_commands.h"
#include "harness/hostile_names.h"
#include "input/cache.h"
#include "input/file_list.h"

#include "input/binary_sniff.h"
#include "input/paths.h"
#include "input/preprocessor.h"
#include "input/shell_words.h"
#include "unit/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using test_files::clear_list;
using test_files::read_all;

namespace {

using harness::HOSTILE_NAMES;

// The shells the two-level tests run through: none (the system's command
// interpreter only), then every usable SHELL.
std::vector<std::string> shells() {
    std::vector<std::string> v = {""};
    for (const char *s : {"/bin/sh", "/bin/dash", "/bin/bash"}) {
        if (access(s, X_OK) == 0)
            v.push_back(s);
    }
    return v;
}

void set_shell(const std::string &shell) {
    if (shell.empty())
        unsetenv("SHELL");
    else
        setenv("SHELL", shell.c_str(), 1);
}

std::string take(char *s) {
    EXPECT_NE(s, nullptr);
    std::string r = s != nullptr ? s : "<none>";
    std::free(s);
    return r;
}

void write_all(const std::string &path, const std::string &bytes, mode_t mode = 0644) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    chmod(path.c_str(), mode);
}

// Each test runs in a fresh directory of its own, which is also the working
// directory, with the environment variables of this module cleared.
class FileNames : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test_files::enter_new_dir("/tmp/zvorn-filenames-", dir, old_cwd));
        for (const char *v :
             {"SHELL", "VORNOPEN", "VORNCLOSE", "VORNHELP", "VORNCHARSET", "VORNCHARDEF"})
            unsetenv(v);
        setenv("LC_ALL", "C", 1); // the shell sorts its matches byte by byte
        clear_list();
        options.open_any_file = 0;
        cache_unget_byte(-1);
    }
    void TearDown() override {
        clear_list();
        cache_unget_byte(-1);
        unsetenv("SHELL");
        unsetenv("VORNOPEN");
        unsetenv("VORNCLOSE");
        EXPECT_EQ(chdir(old_cwd), 0);
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    // A script that records its arguments, NUL-terminated after their count,
    // in log, then runs the rest of body.
    std::string script(const std::string &name, const std::string &log, const std::string &body) {
        std::string p = path(name);
        write_all(p, "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> '" + log + "'\n" + body, 0755);
        return p;
    }
    void set_current(const char *current, const char *previous) {
        clear_list();
        if (current != nullptr)
            current_file = file_list_find_or_add(current, nullptr);
        if (previous != nullptr)
            previous_file = file_list_find_or_add(previous, nullptr);
    }
    std::string dir;
    char old_cwd[4096];
};

std::string args_log(const std::vector<std::string> &args) {
    std::string r = std::to_string(args.size());
    r.push_back('\0');
    for (auto &a : args) {
        r += a;
        r.push_back('\0');
    }
    return r;
}

TEST_F(FileNames, SymbolExpansion) {
    struct Case {
        const char *current;
        const char *previous;
        const char *text;
        const char *plain;
        const char *for_shell;
    } cases[] = {
        {nullptr, nullptr, "x % y # z", "x % y # z", "x % y # z"},
        {"cur", nullptr, "%.bak", "cur.bak", "'cur'.bak"},
        {"cur", nullptr, "% and #", "% and #", "% and #"}, // no previous file: all unchanged
        {"cur", "prev", "%:#:%%", "cur:prev:curcur", "'cur':'prev':'cur''cur'"},
        {"-", nullptr, "%", "-", "'-'"},
        {"it's", nullptr, "%", "it's", "'it'\\''s'"},
        {"a b", "c", "", "", ""},
    };
    for (auto &c : cases) {
        set_current(c.current, c.previous);
        EXPECT_EQ(take(expand_file_symbols(c.text)), c.plain) << c.text;
        EXPECT_EQ(take(expand_file_symbols_for_shell(c.text)), c.for_shell) << c.text;
    }
}

// "%" and "#" in a shell command are quoted for the place they stand in:
// bare, inside single or double quotes, inside a word, inside command
// substitutions, after a backslash; each names its file as one word for
// every shell, whatever the name holds.
TEST_F(FileNames, SymbolsQuotedByTheirPlaceInShellText) {
    const std::string previous = "p'r\"e$v `x`";
    struct Shape {
        const char *command;
        std::string (*expected)(const std::string &current, const std::string &previous);
    } shapes[] = {
        {"printf \"$F\" %",
         [](const std::string &c, const std::string &) { return "[" + c + "]"; }},
        {"printf \"$F\" \"%\"",
         [](const std::string &c, const std::string &) { return "[" + c + "]"; }},
        {"printf \"$F\" '%'",
         [](const std::string &c, const std::string &) { return "[" + c + "]"; }},
        {"printf \"$F\" \"a%b\" x%y 'c%d'",
         [](const std::string &c, const std::string &) {
             return "[a" + c + "b][x" + c + "y][c" + c + "d]";
         }},
        {"printf \"$F\" \\% \"\\%\"",
         [](const std::string &c, const std::string &) { return "[" + c + "][" + c + "]"; }},
        {"printf \"$F\" \"#\" '#' #",
         [](const std::string &, const std::string &p) {
             return "[" + p + "][" + p + "][" + p + "]";
         }},
        {"x=$(printf \"$G\" %); printf \"$F\" \"$x\" \"$(printf \"$G\" \"%\")\"",
         [](const std::string &c, const std::string &) { return "[" + c + "][" + c + "]"; }},
        {"x=`printf \"$G\" %`; y=`printf \"$G\" '%'`; printf \"$F\" \"$x\" \"$y\"",
         [](const std::string &c, const std::string &) { return "[" + c + "][" + c + "]"; }},
    };
    for (const char *shell : {"/bin/sh", "/bin/dash", "/bin/bash"}) {
        if (access(shell, X_OK) != 0)
            continue;
        for (const std::string &name : HOSTILE_NAMES) {
            // A command substitution drops trailing newlines; no name ends
            // in one.
            // All shapes in one command, each on a line of its own.
            set_current(name.c_str(), previous.c_str());
            std::string text;
            std::string expected;
            for (const Shape &shape : shapes) {
                text += std::string(shape.command) + "; echo\n";
                expected += shape.expected(name, previous) + "\n";
            }
            std::string command = take(expand_file_symbols_for_shell(text.c_str()));
            harness::ProcessOptions o;
            o.argv = {shell, "-c", command};
            o.env = {{"F", "[%s]"}, {"G", "%s"}};
            o.cwd = dir;
            harness::ProcessResult r = harness::run(o);
            EXPECT_EQ(r.out, expected) << shell << ": " << command;
        }
    }
    EXPECT_NE(access(path("pwned").c_str(), F_OK), 0) << "a name was run as a command";
}

// A quoted name reaches the command as the very same bytes, through the
// system's interpreter alone and through a second level of SHELL.
TEST_F(FileNames, QuotedNamesSurviveBothShellLevels) {
    for (auto &shell : shells()) {
        set_shell(shell);
        for (auto &name : HOSTILE_NAMES) {
            char *q = shell_quote(name.c_str());
            std::string command = std::string("printf '%s|' ") + q + " " + q;
            std::free(q);
            FILE *stream = shell_read_pipe("%s", command.c_str(), nullptr);
            ASSERT_NE(stream, nullptr);
            std::string out;
            int c;
            while ((c = std::fgetc(stream)) != EOF)
                out.push_back(static_cast<char>(c));
            pclose(stream);
            EXPECT_EQ(out, name + "|" + name + "|") << "SHELL=" << shell;
        }
    }
    EXPECT_NE(access(path("pwned").c_str(), F_OK), 0) << "a name was run as a command";
}

TEST_F(FileNames, ShellReadPipeFillsOnlyTwoArguments) {
    for (auto &shell : shells()) {
        set_shell(shell);
        FILE *stream = shell_read_pipe("printf '[%%d]' 7; echo ' %s-%s-%s 100%'", "A", "B");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(take(read_pipe_line(stream)), "[%d] A-B- 100%") << "SHELL=" << shell;
        pclose(stream);
        stream = shell_read_pipe("echo '%s'", nullptr, nullptr);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(take(read_pipe_line(stream)), "");
        pclose(stream);
    }
}

TEST_F(FileNames, ReadPipeLineTakesOnlyTheFirstLine) {
    std::string longline(1000, 'x');
    longline += "end";
    std::string command = "printf '" + longline + "\\nsecond\\n\\nlast'";
    FILE *stream = shell_read_pipe("%s", command.c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(take(read_pipe_line(stream)), longline);
    EXPECT_EQ(take(read_pipe_line(stream)), "second");
    EXPECT_EQ(take(read_pipe_line(stream)), "");
    EXPECT_EQ(take(read_pipe_line(stream)), "last");
    EXPECT_EQ(take(read_pipe_line(stream)), "");
    pclose(stream);
}

// The number of read system calls the process made so far; -1 when the
// kernel does not tell.
long read_calls() {
    std::FILE *f = std::fopen("/proc/self/io", "r");
    if (f == nullptr)
        return -1;
    long calls = -1;
    char key[32];
    long value;
    while (std::fscanf(f, "%31s %ld", key, &value) == 2) {
        if (std::string(key) == "syscr:")
            calls = value;
    }
    std::fclose(f);
    return calls;
}

// A long first line is read in blocks, not a byte per read; the next line
// still waits in the stream.
TEST_F(FileNames, ReadPipeLineReadsInBlocks) {
    FILE *stream =
        shell_read_pipe("%s", "head -c 1000000 /dev/zero | tr '\\000' x; echo; echo next", nullptr);
    ASSERT_NE(stream, nullptr);
    long before = read_calls();
    if (before < 0) {
        pclose(stream);
        GTEST_SKIP() << "no read counts in /proc/self/io";
    }
    std::string line = take(read_pipe_line(stream));
    long calls = read_calls() - before;
    EXPECT_EQ(line, std::string(1000000, 'x'));
    EXPECT_LT(calls, 10000);
    EXPECT_EQ(take(read_pipe_line(stream)), "next");
    pclose(stream);
}

TEST_F(FileNames, GlobExpandsThroughTheShell) {
    write_all(path("a.txt"), "");
    write_all(path("b.txt"), "");
    write_all(path("c.log"), "");
    write_all(path("back\\n.txt"), "");
    setenv("ZVORN_TEST_WORD", "from-env", 1);
    for (auto &shell : shells()) {
        set_shell(shell);
        set_current(nullptr, nullptr);
        EXPECT_EQ(take(glob("*.txt")), "a.txt b.txt back\\n.txt") << shell;
        EXPECT_EQ(take(glob("*.none")), "*.none");
        EXPECT_EQ(take(glob("$ZVORN_TEST_WORD")), "from-env");
        EXPECT_EQ(take(glob("c.log  a.txt")), "c.log a.txt");
        EXPECT_EQ(take(glob("")), "");
        // "%" and "#" put their names in as literal words, whatever they hold.
        for (auto &name : HOSTILE_NAMES) {
            if (name.find('\n') != std::string::npos)
                continue; // one name per line is how the shell's answer comes back
            set_current(name.c_str(), "prev");
            EXPECT_EQ(take(glob("%")), name) << "SHELL=" << shell;
            EXPECT_EQ(take(glob("#.x")), "prev.x");
        }
    }
    EXPECT_NE(access(path("pwned").c_str(), F_OK), 0) << "a name was run as a command";
}

TEST_F(FileNames, GlobFallsBackWhenTheShellCannotRun) {
    setenv("SHELL", "/nonexistent/shell", 1);
    set_current("cur", nullptr);
    EXPECT_EQ(take(glob("%.c *")), "cur.c *");
}

TEST_F(FileNames, Completion) {
    write_all(path("pre_one"), "");
    write_all(path("pre_two"), "");
    write_all(path("solo_x"), "");
    write_all(path("solo"), "");
    for (auto &shell : shells()) {
        set_shell(shell);
        set_current(nullptr, nullptr);
        EXPECT_EQ(take(complete_file_name("pre_")), "pre_one pre_two") << shell;
        EXPECT_EQ(take(complete_file_name("solo_")), "solo_x");
        EXPECT_EQ(complete_file_name("zz"), nullptr);
        // The shell's answer is compared with the expanded pattern.
        set_current("nomatch_q", nullptr);
        EXPECT_EQ(complete_file_name("%"), nullptr);
        set_current("solo", nullptr);
        EXPECT_EQ(take(complete_file_name("%_")), "solo_x");
        set_current("it's;touch pwned", nullptr);
        EXPECT_EQ(complete_file_name("%"), nullptr);
    }
    EXPECT_NE(access(path("pwned").c_str(), F_OK), 0);
}

TEST_F(FileNames, PreprocessorNormalMode) {
    std::string log = path("open.log");
    std::string replacement = path("replacement file");
    write_all(replacement, "R");
    std::string pre = script("pre", log, "printf '%s\\n' \"$ZVORN_TEST_REPLY\"\n");
    // The "%s" bare, in single quotes, in double quotes, and in a command
    // substitution inside double quotes: the name arrives as itself each time.
    const std::string templates[] = {
        pre + " %s",
        pre + " '%s'",
        pre + " \"%s\"",
        pre + " \"$(printf %'s' %s)\"",
    };
    for (auto &shell : shells()) {
        set_shell(shell);
        for (const std::string &t : templates) {
            setenv("VORNOPEN", t.c_str(), 1);
            for (auto &name : HOSTILE_NAMES) {
                unlink(log.c_str());
                setenv("ZVORN_TEST_REPLY", replacement.c_str(), 1);
                int fd = 99;
                FILE *pipe = reinterpret_cast<FILE *>(1);
                EXPECT_EQ(take(preprocess_open(name.c_str(), &fd, &pipe)), replacement);
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(pipe, nullptr);
                // A command substitution drops the trailing newlines.
                std::string got = name;
                if (t.find("$(") != std::string::npos)
                    while (!got.empty() && got.back() == '\n')
                        got.pop_back();
                EXPECT_EQ(read_all(log), args_log({got})) << "SHELL=" << shell << " VORNOPEN=" << t;
            }
        }
        // An empty first line means that the file itself is opened.
        setenv("ZVORN_TEST_REPLY", "", 1);
        int fd;
        FILE *pipe;
        EXPECT_EQ(preprocess_open("x", &fd, &pipe), nullptr);
        EXPECT_EQ(pipe, nullptr);
    }
    // Standard input never goes through the preprocessor.
    unlink(log.c_str());
    int fd;
    FILE *pipe;
    EXPECT_EQ(preprocess_open("-", &fd, &pipe), nullptr);
    EXPECT_EQ(read_all(log), "<missing>");
    EXPECT_NE(access(path("pwned").c_str(), F_OK), 0);
}

TEST_F(FileNames, PreprocessorPipeModeAndClose) {
    std::string log = path("open.log");
    std::string close_log = path("close.log");
    std::string pre = script("pre", log, "printf 'XYZ'\n");
    std::string silent = script("silent", log, "");
    std::string post = script("post", close_log, "");
    for (auto &shell : shells()) {
        set_shell(shell);
        for (auto &name : HOSTILE_NAMES) {
            // The close template quotes its names itself, each differently.
            setenv("VORNCLOSE", (post + " \"%s\" '%s'").c_str(), 1);
            unlink(log.c_str());
            unlink(close_log.c_str());
            setenv("VORNOPEN", ("|" + pre + " %s").c_str(), 1);
            int fd = -1;
            FILE *pipe = nullptr;
            char *rep = preprocess_open(name.c_str(), &fd, &pipe);
            ASSERT_NE(rep, nullptr);
            EXPECT_STREQ(rep, "-");
            ASSERT_NE(pipe, nullptr);
            EXPECT_EQ(fd, fileno(pipe));
            // The first byte went back into the cache; the rest is in the pipe.
            EXPECT_EQ(pushed_back_byte, 'X');
            cache_unget_byte(-1);
            char rest[8] = {};
            EXPECT_EQ(read(fd, rest, sizeof rest), 2);
            EXPECT_STREQ(rest, "YZ");
            EXPECT_EQ(read_all(log), args_log({name})) << "SHELL=" << shell;
            preprocess_close(rep, name.c_str(), pipe);
            std::free(rep);
            EXPECT_EQ(read_all(close_log), args_log({name, "-"})) << "SHELL=" << shell;

            // A pipe-mode command that writes nothing leaves the file itself.
            setenv("VORNOPEN", ("|" + silent + " %s").c_str(), 1);
            fd = 5;
            EXPECT_EQ(preprocess_open(name.c_str(), &fd, &pipe), nullptr);
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(pipe, nullptr);
            EXPECT_EQ(pushed_back_byte, -1);
        }
        // The close step with a normal-mode replacement name.
        setenv("VORNCLOSE", (post + " %s %s").c_str(), 1);
        unlink(close_log.c_str());
        preprocess_close("/tmp/it's $x", "a;b", nullptr);
        EXPECT_EQ(read_all(close_log), args_log({"a;b", "/tmp/it's $x"}));
    }
    EXPECT_NE(access(path("pwned").c_str(), F_OK), 0);
}

TEST_F(FileNames, BadFileMessage) {
    write_all(path("regular"), "text");
    mkdir(path("dir").c_str(), 0755);
    struct Case {
        std::string name;
        int open_any_file;
        const char *expected; // none: may be opened
    } cases[] = {
        {"regular", 0, nullptr},
        {"dir", 0, "dir is a directory"},
        {"dir", 1, nullptr},
        {"/dev/null", 0, "/dev/null is not a regular file"},
        {"/dev/null", 1, nullptr},
        {"missing", 0, "missing: No such file or directory"},
        {"missing", 1, "missing: No such file or directory"},
        {"regular/x", 0, "regular/x: Not a directory"},
    };
    for (auto &c : cases) {
        options.open_any_file = c.open_any_file;
        char *m = bad_file_message(c.name.c_str());
        if (c.expected == nullptr) {
            EXPECT_EQ(m, nullptr) << c.name << " -f " << c.open_any_file << ": " << m;
        } else {
            EXPECT_EQ(take(m), c.expected);
        }
    }
    options.open_any_file = 0;
}

TEST_F(FileNames, LooksBinary) {
    init_charset();
    ASSERT_TRUE(is_binary_char(0x01));
    ASSERT_FALSE(is_binary_char('\t'));
    ASSERT_FALSE(is_binary_char(0xA1));
    struct Case {
        std::string bytes;
        int expected;
        off_t offset_after; // where the descriptor is left
    } cases[] = {
        {"", 0, 0},
        {"plain text\n", 0, 11},
        {"tab\tline\r\n\x1b[1m\xa1\xa2", 0, 16},
        {std::string("\x01") + "rest", 1, 5},
        {std::string(63, 'a') + "\x01", 1, 64},
        {std::string(64, 'a') + "\x01", 0, 64}, // only the first 64 bytes count
        {std::string("ten bytes!"), 0, 10},
    };
    for (auto &c : cases) {
        write_all(path("f"), c.bytes);
        int fd = open(path("f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, 7, SEEK_SET), 7); // tested from the start, wherever it is
        EXPECT_EQ(looks_binary(fd), c.expected) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), c.offset_after);
        close(fd);
    }
    // A pipe is never binary.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "\x01\x02", 2), 2);
    EXPECT_EQ(looks_binary(p[0]), 0);
    char two[2];
    EXPECT_EQ(read(p[0], two, 2), 2); // and nothing was taken from it
    close(p[0]);
    close(p[1]);
}

TEST_F(FileNames, HomeFilePath) {
    std::string old_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(home_file_path(".zvorn"), nullptr);
    write_all(path(".zvorn"), "keys");
    EXPECT_EQ(take(home_file_path(".zvorn")), dir + "/.zvorn");
    // A named pipe is found without waiting for a writer.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    EXPECT_EQ(take(home_file_path("fifo")), dir + "/fifo");
    setenv("HOME", "", 1);
    EXPECT_EQ(home_file_path(".zvorn"), nullptr);
    unsetenv("HOME");
    EXPECT_EQ(home_file_path(".zvorn"), nullptr);
    setenv("HOME", old_home.c_str(), 1);
}

// The help file: VORNHELP when set (and only it), else the installed file,
// else the source tree's file for a program run from its build tree; none
// when the file chosen cannot be read.
TEST_F(FileNames, HelpFilePick) {
    std::string help = path("help.gb");
    std::string other = path("other.gb");
    write_all(help, "help\n");
    write_all(other, "other\n");
    std::string missing = path("missing.gb");
    struct Case {
        const char *what;
        const char *vornhelp, *installed, *source;
        int from_build_tree;
        const char *expected; // none: no help file
    };
    const std::vector<Case> cases = {
        {"VORNHELP first", help.c_str(), other.c_str(), other.c_str(), 1, help.c_str()},
        {"VORNHELP missing is not passed over", missing.c_str(), other.c_str(), other.c_str(), 1,
         nullptr},
        {"VORNHELP empty", "", other.c_str(), other.c_str(), 1, nullptr},
        {"VORNHELP a directory", dir.c_str(), other.c_str(), nullptr, 1, nullptr},
        {"installed", nullptr, help.c_str(), other.c_str(), 1, help.c_str()},
        {"installed missing, build tree", nullptr, missing.c_str(), other.c_str(), 1,
         other.c_str()},
        {"installed missing, not the build tree", nullptr, missing.c_str(), other.c_str(), 0,
         nullptr},
        {"no source tree", nullptr, missing.c_str(), nullptr, 1, nullptr},
        {"source missing", nullptr, missing.c_str(), missing.c_str(), 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char *got = help_file_pick(c.vornhelp, c.installed, c.source, c.from_build_tree);
        if (c.expected == nullptr)
            EXPECT_EQ(got, nullptr) << got;
        else
            EXPECT_EQ(take(got), c.expected);
    }
}

TEST_F(FileNames, HelpFilePath) {
    std::string help = path("help.gb");
    write_all(help, "help\n");
    setenv("VORNHELP", help.c_str(), 1);
    EXPECT_EQ(take(help_file_path()), help);
    setenv("VORNHELP", path("missing").c_str(), 1);
    EXPECT_EQ(help_file_path(), nullptr);
    // This test runs from the build tree, so a help file is always found:
    // the installed one, or the source tree's.
    unsetenv("VORNHELP");
    std::string found = take(help_file_path());
    EXPECT_EQ(access(found.c_str(), R_OK), 0) << found;
    EXPECT_EQ(found.substr(found.size() - 9), "/zvorn.gb");
}

} // namespace
