// The vornkey program run as a process: exact key files for small inputs,
// error reports and statuses, arguments, default paths in the home directory,
// and failures to read or write.
#include "harness/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using harness::ProcessOptions;
using harness::ProcessResult;

// Runs the real vornkey binary in a temporary home directory and checks its exit status, its two
// output streams and the files it leaves there. Most tests go through vornkey(), or through
// compile() for a single input text, and then read the result's home directory, which is still
// there after the process has ended. Expected files come from key_file(), with bytes() supplying
// the section contents. Failure cases also check that no output file remains.
constexpr const char *USAGE = "usage: vornkey [-o output] [input]\n";
constexpr const char *NO_HOME = "cannot find $HOME - using current directory\n";

// Takes ints so that NULs and values above 127, such as 27 | 0x80 = 155, can be listed without
// narrowing errors; the cast keeps the low eight bits.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// A whole key file holding the given command and line-edit sections (each
// below 64 bytes, so the high length digit is 0).
std::string key_file(const std::string &command, const std::string &edit = "") {
    // The leading std::string makes each + append a character, so a size of 3 becomes the byte 3
    // and '\0' a real NUL. A section of 64 bytes or more would get a wrong low digit here.
    return std::string("\0M+G", 4) + "c" + static_cast<char>(command.size()) + '\0' + command +
           "e" + static_cast<char>(edit.size()) + '\0' + edit + "xEnd";
}

// Runs vornkey with args in a fresh HOME, which is also its working directory
// and holds the given files.
ProcessResult vornkey(std::vector<std::string> args, harness::FileList files = {},
                      ProcessOptions options = {}) {
    // The argv and home_files of the options passed in are overwritten; other settings, such as
    // cwd, env and input, are kept. A test that needs its own argv calls harness::run itself.
    options.argv = {VORNKEY_BIN};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.home_files = std::move(files);
    return harness::run(options);
}

// Compiles text with "-o out in" and returns the result.
ProcessResult compile(const std::string &text) {
    return vornkey({"-o", "out", "in"}, {{"in", text}});
}

TEST(Vornkey, EmptyInputGivesFourteenBytes) {
    ProcessResult r = compile("");
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.home.read("out"), std::string("\0M+Gc\0\0e\0\0xEnd", 14));
}

TEST(Vornkey, ExactOutputOfBindings) {
    struct Case {
        const char *what;
        std::string text;
        std::string file;
    };
    // An entry is the key's bytes, a NUL and an action code: "\e[A forw-line" gives 1B 5B 41 00
    // 0C. With an extra string the code has 0x80 set and the string follows with its own NUL. A
    // stop mark is the two bytes 00 67, with no key before it.
    const Case cases[] = {
        {"escape key", "\\e[A forw-line\n", key_file(bytes({0x1B, '[', 'A', 0, 12}))},
        {"extra string with a blank", "x shell ls -l\n",
         key_file("x" + bytes({0, 27 | 0x80}) + "ls -l" + bytes({0}))},
        {"control keys", "^x quit\n^X quit\n", key_file(bytes({0x18, 0, 24, 0x18, 0, 24}))},
        {"octal and \\b", "\\101 quit\n\\b quit\n", key_file(bytes({'A', 0, 24, 0x0D, 0, 24}))},
        {"escaped #", "\\# quit # a comment\n", key_file(bytes({'#', 0, 24}))},
        {"binding before any section line goes to commands", "q quit\n#line-edit\n^A home\n",
         key_file(bytes({'q', 0, 24}), bytes({1, 0, 9}))},
        {"stop mark in the current section", "q quit\n#stop\n#line-edit\n#stop\n",
         key_file(bytes({'q', 0, 24, 0, 0x67}), bytes({0, 0x67}))},
        {"section lines by their prefix", "#line-editor keys\n\\el left\n#commands\nh help\n",
         key_file(bytes({'h', 0, 19}), bytes({0x1B, 'l', 0, 4}))},
        {"#commentary is a comment", "#line-edit\n#commentary\n\\eb word-right\n",
         key_file("", bytes({0x1B, 'b', 0, 5}))},
        {"no final newline", "q quit", key_file(bytes({'q', 0, 24}))},
    };
    for (const Case &c : cases) {
        ProcessResult r = compile(c.text);
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.describe();
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.home.read("out"), c.file) << c.what;
    }
}

TEST(Vornkey, LongSectionUsesTheHighLengthDigit) {
    // 20 entries of 6 bytes: 120 = 56 + 64.
    std::string text, section;
    for (int i = 0; i < 20; i++) {
        // Counting from 100 keeps each key at four characters, so an entry is 4 + 1 + 1 = 6 bytes.
        std::string key = "k" + std::to_string(100 + i);
        text += key + " forw-line\n";
        section += key + bytes({0, 12});
    }
    ProcessResult r = compile(text);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // Spelled out because key_file() cannot express a high digit other than 0.
    EXPECT_EQ(r.home.read("out"),
              std::string("\0M+Gc", 5) + bytes({56, 1}) + section + std::string("e\0\0xEnd", 7));
}

TEST(Vornkey, ErrorsAreCountedAndNoFileIsWritten) {
    struct Case {
        const char *what;
        std::string text;
        std::string err;
    };
    // The total counts messages, not lines. A key may have 16 characters and each one beyond that
    // is reported: 18 characters give two messages for one line, 17 give one. Section lines count
    // in the line numbers too, and an action name is looked up in the current section's table
    // alone.
    const Case cases[] = {
        {"18-character key", "abcdefghijklmnopqr quit\n",
         "line 1: command too long\nline 1: command too long\n2 errors; no output produced\n"},
        {"missing action", "q quit\nx\n", "line 2: missing action\n1 errors; no output produced\n"},
        {"a NUL from an escape", "q quit\n\\0 quit\n",
         "line 2: NUL byte not allowed\n1 errors; no output produced\n"},
        {"edit name in the command section", "h left\n",
         "line 1: unknown action\n1 errors; no output produced\n"},
        {"every bad line is reported", "a\n#line-edit\nb quit\nc home\nabcdefghijklmnopq up\n",
         "line 1: missing action\nline 3: unknown action\nline 5: command too long\n"
         "3 errors; no output produced\n"},
    };
    for (const Case &c : cases) {
        ProcessResult r = compile(c.text);
        EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.describe();
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_FALSE(r.home.exists("out")) << c.what;
    }
}

TEST(Vornkey, FullSectionEndsTheRunAtOnce) {
    std::string text;
    // Each stop mark takes two bytes, so 250 of them fill the section's 500 bytes exactly, which
    // is still accepted.
    for (int i = 0; i < 250; i++)
        text += "#stop\n";
    ProcessResult exactly_full = compile(text);
    EXPECT_EQ(exactly_full.exit_code, 0) << exactly_full.describe();
    EXPECT_EQ(exactly_full.home.read("out").value_or("").size(), 14u + 500u);

    // The overflow is fatal: it comes instead of "missing action" for the lone x, the overlong key
    // two lines later is never reported, and there is no closing error count.
    ProcessResult r = compile(text + "x\nq quit\nabcdefghijklmnopqr quit\n");
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "line 251: too many commands\n");
    EXPECT_FALSE(r.home.exists("out"));
}

TEST(Vornkey, ArgumentForms) {
    struct Case {
        std::vector<std::string> args;
        const char *output;
    };
    // A repeated -o takes the last value, and its value may be attached or separate.
    const Case cases[] = {
        {{"-o", "out", "in"}, "out"},
        {{"-oout", "in"}, "out"},
        {{"-o", "first", "-o", "out", "in"}, "out"},
        {{"-o", "out"}, "out"}, // input from the home directory
        {{"in"}, ".zvorn"},
    };
    const std::string text = "q quit\n";
    for (const Case &c : cases) {
        // Both possible inputs hold the same text, so one expected file serves the explicit and
        // the default input.
        ProcessResult r = vornkey(c.args, {{"in", text}, {".zvornkey", text}});
        EXPECT_EQ(r.exit_code, 0) << c.args[0] << "\n" << r.describe();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.home.read(c.output), key_file(bytes({'q', 0, 24}))) << c.args[0];
    }
}

TEST(Vornkey, StandardInputIsReadForADash) {
    ProcessOptions options;
    options.input = harness::stdin_bytes("\\e[A forw-line\n");
    ProcessResult r = vornkey({"-o", "out", "-"}, {}, options);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.home.read("out"), key_file(bytes({0x1B, '[', 'A', 0, 12})));
}

TEST(Vornkey, UsageErrors) {
    // Options must come before the input name, and a lone "-" counts as an input, so "in" after it
    // is one too many.
    const std::vector<std::vector<std::string>> cases = {
        {"-o"},      {"in", "-o", "out"},       {"-x"}, {"--"}, {"in", "other"},
        {"-", "in"}, {"-o", "out", "-q", "in"},
    };
    for (const auto &args : cases) {
        // The input is valid, so the arguments alone can cause the failure. Both the named and the
        // default output are checked below.
        ProcessResult r = vornkey(args, {{"in", "q quit\n"}});
        EXPECT_EQ(r.exit_code, 1) << args[0] << "\n" << r.describe();
        EXPECT_EQ(r.err, USAGE) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.home.exists("out"));
        EXPECT_FALSE(r.home.exists(".zvorn"));
    }
}

TEST(Vornkey, VersionLooksAtTheSecondCharacterOnly) {
    // The first element names its type so that the loop's list type can be deduced; the bare
    // braces after it then convert to it. No input file exists in these runs, so the version must
    // be printed before any input is opened.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-V"}, {"-Vxyz"}, {"-o", "out", "-V", "ignored", "args"}}) {
        ProcessResult r = vornkey(args);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.out, "vornkey  version 290\n");
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.home.exists("out"));
    }
}

TEST(Vornkey, DefaultsLiveInTheHomeDirectory) {
    harness::TempDir elsewhere;
    ProcessOptions options;
    // With the working directory apart from HOME, a default path taken relative to the current
    // directory would miss the input or leave .zvorn in the wrong place.
    options.cwd = elsewhere.path();
    ProcessResult r = vornkey({}, {{".zvornkey", "q quit\n"}}, options);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.home.read(".zvorn"), key_file(bytes({'q', 0, 24})));
    EXPECT_FALSE(elsewhere.exists(".zvorn"));
}

TEST(Vornkey, WithoutHomeTheCurrentDirectoryIsUsed) {
    // Unset and empty alike; the message comes once for each default path.
    ProcessOptions unset;
    unset.set_home = false;
    ProcessOptions empty;
    empty.env = {{"HOME", ""}};
    for (const ProcessOptions &options : {unset, empty}) {
        // No cwd is set, so the program starts in the directory that holds the files, and the
        // fallback still finds .zvornkey there.
        ProcessResult r = vornkey({}, {{".zvornkey", "q quit\n"}}, options);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.err, std::string(NO_HOME) + NO_HOME);
        EXPECT_EQ(r.home.read(".zvorn"), key_file(bytes({'q', 0, 24})));

        // The output path is not worked out when there is no output.
        ProcessResult bad = vornkey({}, {{".zvornkey", "x\n"}}, options);
        EXPECT_EQ(bad.exit_code, 1);
        EXPECT_EQ(bad.err,
                  std::string(NO_HOME) + "line 1: missing action\n1 errors; no output produced\n");

        // The message shows the path the fallback builds, "./" and the default name.
        ProcessResult missing = vornkey({}, {}, options);
        EXPECT_EQ(missing.exit_code, 1);
        EXPECT_EQ(missing.err, std::string(NO_HOME) + "./.zvornkey: No such file or directory\n");

        // With both paths given, HOME is not consulted and its absence goes unreported.
        ProcessResult given = vornkey({"-o", "out", "in"}, {{"in", "q quit\n"}}, options);
        EXPECT_EQ(given.exit_code, 0);
        EXPECT_EQ(given.err, "");
    }
}

TEST(Vornkey, InputThatCannotBeRead) {
    ProcessResult missing = vornkey({"-o", "out", "nothere"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "nothere: No such file or directory\n");
    EXPECT_FALSE(missing.home.exists("out"));

    // A directory opens but cannot be read: that is no empty input.
    ProcessResult directory = vornkey({"-o", "out", "dir"}, {{"dir/file", ""}});
    // If the read error were taken for end of file, this run would succeed and write the 14-byte
    // empty key file.
    EXPECT_EQ(directory.exit_code, 1);
    EXPECT_EQ(directory.err, "dir: Is a directory\n");
    EXPECT_FALSE(directory.home.exists("out"));
}

TEST(Vornkey, OutputThatCannotBeOpened) {
    ProcessResult r = vornkey({"-o", "nodir/out", "in"}, {{"in", "q quit\n"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "nodir/out: No such file or directory\n");
}

TEST(Vornkey, ExistingOutputIsReplaced) {
    // The new file has 14 + 3 = 17 bytes, so without truncation 83 of the old z's would remain
    // behind it.
    ProcessResult r =
        vornkey({"-o", "out", "in"}, {{"in", "q quit\n"}, {"out", std::string(100, 'z')}});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.home.read("out"), key_file(bytes({'q', 0, 24})));
}

TEST(Vornkey, FullDeviceIsAFailure) {
    struct stat before;
    // Checks that the device exists; otherwise the run could create an ordinary file under that
    // name.
    ASSERT_EQ(stat("/dev/full", &before), 0);
    ProcessResult r = vornkey({"-o", "/dev/full", "in"}, {{"in", "q quit\n"}});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "/dev/full: No space left on device\n");
    // Only a regular file is removed after a failed write.
    struct stat after;
    // A program with enough rights that removed whatever it failed to write would have deleted the
    // device node here.
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
}

TEST(Vornkey, FailedWriteRemovesThePartialFile) {
    // A file size limit of zero makes the write fail with EFBIG; the signal
    // that would kill the program is ignored so that it sees the error.
    ProcessOptions options;
    // An ignored signal stays ignored across exec, and exec puts vornkey in the shell's place, so
    // the status seen is its own. Without the trap, SIGXFSZ would end it before it could report or
    // clean up.
    options.argv = {"/bin/sh", "-c",
                    std::string("trap '' XFSZ; ulimit -f 0; exec '") + VORNKEY_BIN + "' -o out in"};
    options.home_files = {{"in", "q quit\n"}};
    ProcessResult r = harness::run(options);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "out: File too large\n");
    EXPECT_FALSE(r.home.exists("out"));
}

} // namespace
