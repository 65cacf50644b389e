// Screen tests of leaving the pager for a while: shell commands ("!", "!!",
// the interactive shell), "%" and "#" in them, the terminal's modes while a
// command runs and afterwards, the current file shown anew after a command
// changed it, pipes ("|" with "." and with letter marks, the interrupt key
// while a pipe command runs), the editor ("v"), and the help ("h", -H, -?,
// --help).
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <termios.h>
#include <unistd.h>

using harness::Screen;
using harness::ScreenOptions;
using harness::TempDir;
using pager_screen::numbered_lines;
using pager_screen::numbered_range;
using pager_screen::top_line;

namespace {

constexpr char INTERRUPT[] = "\x03"; // the pty's interrupt character
constexpr char LITERAL[] = "\x16";   // the line editor's literal-next key (^V)

// The shells the commands run through: SHELL unset (the system's
// interpreter), then each installed shell named by SHELL.
std::vector<std::string> shells() {
    std::vector<std::string> v = {""};
    for (const char *s : {"/bin/sh", "/bin/dash", "/bin/bash"})
        if (access(s, X_OK) == 0)
            v.push_back(s);
    return v;
}

harness::EnvList shell_env(const std::string &shell) {
    if (shell.empty())
        return {};
    return {{"SHELL", shell}};
}

bool raw_modes(const Screen &s) {
    termios t = s.tty_modes();
    return (t.c_lflag & (ICANON | ECHO)) == 0;
}

bool user_modes(const Screen &s) {
    termios t = s.tty_modes();
    return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
}

const char DONE_SHELL[] = "!done  (press RETURN)";
const char DONE_PIPE[] = "|done  (press RETURN)";

class ShellScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string long_file = dir.write("long.txt", numbered_lines(200));
    std::string help_file = dir.write("help.txt", numbered_lines(5, "help"));

    std::unique_ptr<Screen> start(std::vector<std::string> args, harness::EnvList env = {},
                                  int rows = 24) {
        ScreenOptions o = pager_screen::pager_options(args, dir.path(), rows, 80);
        o.env = std::move(env);
        return pager_screen::start_screen(o);
    }

    std::string file(const std::string &name) const { return dir.read(name).value_or("<none>"); }
};

// "!" runs the command through each shell, shows "!done" on the user's
// screen under the command and its output, and the pager's screen comes back
// with the file where it was. "!!" runs the same command again.
TEST_F(ShellScreen, CommandRunsAndTheScreenComesBack) {
    for (const std::string &shell : shells()) {
        SCOPED_TRACE("SHELL=" + shell);
        std::remove(dir.file("out.txt").c_str());
        auto s = start({long_file}, shell_env(shell));
        s->type("5j");
        s->type("!echo ran >> out.txt; echo visible-output\r");
        EXPECT_EQ(s->row(23), DONE_SHELL) << s->dump();
        EXPECT_FALSE(s->alt_screen()) << s->dump();
        EXPECT_EQ(s->row(21), "!echo ran >> out.txt; echo visible-output") << s->dump();
        EXPECT_EQ(s->row(22), "visible-output") << s->dump();
        EXPECT_EQ(file("out.txt"), "ran\n");
        EXPECT_TRUE(raw_modes(*s));
        s->type("\r");
        EXPECT_TRUE(s->alt_screen()) << s->dump();
        EXPECT_EQ(top_line(*s), 6) << s->dump();
        s->type("!!\r");
        EXPECT_EQ(s->row(23), DONE_SHELL) << s->dump();
        EXPECT_EQ(file("out.txt"), "ran\nran\n");
        // The key that answers the message is the next command.
        s->type("j");
        EXPECT_EQ(top_line(*s), 7) << s->dump();
    }
}

// "!" with nothing typed starts an interactive shell in the user's modes;
// leaving it brings the pager back in its own. (bash waits for a key in a
// way the harness does not count as idle, so the test waits for its prompt.)
TEST_F(ShellScreen, EmptyCommandStartsAnInteractiveShell) {
    for (const std::string &shell : shells()) {
        SCOPED_TRACE("SHELL=" + shell);
        std::remove(dir.file("pid.txt").c_str());
        auto s = start({long_file}, shell_env(shell));
        s->type_nowait("!\r");
        ASSERT_TRUE(s->wait_until(
            [](const Screen &t) {
                return !t.alt_screen() && t.row(22) == "!" && !t.row(23).empty();
            },
            "the shell's prompt"));
        s->type_nowait("echo $$ > pid.txt; stty -a > modes.txt; exit\r");
        ASSERT_TRUE(s->wait_for_text(DONE_SHELL));
        ASSERT_TRUE(s->wait_idle());
        EXPECT_NE(file("pid.txt"), "<none>");
        EXPECT_NE(file("modes.txt").find(" icanon"), std::string::npos) << file("modes.txt");
        s->type("\r");
        EXPECT_TRUE(raw_modes(*s));
        EXPECT_EQ(top_line(*s), 1) << s->dump();
    }
}

// While a command runs the terminal is in the user's modes (the command
// reads them itself, and the test sees them while the command waits for a
// line); afterwards it is in the pager's modes again.
TEST_F(ShellScreen, TerminalModesWhileACommandRuns) {
    auto s = start({long_file});
    ASSERT_TRUE(raw_modes(*s));
    s->type("!stty -a > modes.txt; read answer; echo \"$answer\" > answer.txt\r");
    EXPECT_TRUE(user_modes(*s));
    std::string modes = file("modes.txt");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
    // The command reads the keyboard, not the pager's input.
    s->type("typed line\r");
    EXPECT_EQ(file("answer.txt"), "typed line\n");
    EXPECT_EQ(s->row(23), DONE_SHELL) << s->dump();
    EXPECT_TRUE(raw_modes(*s));
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
}

// A terminal resized while a command ran is measured again afterwards.
TEST_F(ShellScreen, ResizeDuringACommand) {
    auto s = start({long_file});
    s->type("!read answer\r");
    // The command's read goes on through the change of size, so the size is
    // changed without waiting and the line then ends the command.
    s->resize_nowait(30, 100);
    s->type("\r");
    // The done message comes at the bottom row of the new size already, and
    // the pager's screen afterwards has the new size too.
    EXPECT_EQ(s->row(29), DONE_SHELL) << s->dump();
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    EXPECT_EQ(s->row(28), "line 29") << s->dump();
    EXPECT_EQ(s->cursor().row, 29) << s->dump();
}

// A terminal resized while the help runs: "End of help" comes on the bottom
// row of the new size, not in the middle of the screen.
TEST_F(ShellScreen, ResizeDuringTheHelp) {
    auto s = start({long_file}, {{"VORNHELP", help_file}}, 12);
    s->type("h");
    ASSERT_EQ(s->row(6), "help 1") << s->dump();
    s->resize(20, 60);
    s->type("q");
    EXPECT_EQ(s->row(19), "End of help  (press RETURN)") << s->dump();
    EXPECT_EQ(s->row(11).find("press RETURN"), std::string::npos) << s->dump();
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    EXPECT_EQ(s->row(18), "line 19") << s->dump();
}

// The message that ends a command, a pipe or the help is answered on the
// user's screen; nothing of it stays there for what the shell writes after
// the pager ends, while the command's output does.
TEST_F(ShellScreen, AnsweredMessageLeavesNothingOnTheUserScreen) {
    struct Case {
        const char *keys;
        const char *message;
        const char *output; // a row the command wrote; none for the help
    };
    // clang-format off
    const Case cases[] = {
        {"|.cat -A | head -3\r", DONE_PIPE,                     "line 3$"},
        {"!echo hi\r",            DONE_SHELL,                    "hi"},
        {"hq",                    "End of help  (press RETURN)", nullptr},
    };
    // clang-format on
    for (const char *term : {"xterm", "tmux-256color"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(term) + " " + c.keys);
            ScreenOptions o = pager_screen::pager_options({}, dir.path());
            o.argv = {"/bin/sh", "-c", std::string(ZVORN_BIN) + " long.txt; echo rc=$?"};
            o.term = term;
            o.env = {{"VORNHELP", help_file}};
            auto s = pager_screen::start_screen(o);
            s->type(c.keys);
            ASSERT_TRUE(s->contains(c.message)) << s->dump();
            s->type("\r");
            ASSERT_TRUE(s->alt_screen()) << s->dump();
            s->type_nowait("q");
            harness::ExitStatus st = s->wait_exit();
            EXPECT_EQ(st.exit_code, 0) << st.describe();
            EXPECT_FALSE(s->contains("press RETURN")) << s->dump();
            EXPECT_NE(pager_screen::row_showing(*s, "rc=0"), -1) << s->dump();
            if (c.output != nullptr) {
                EXPECT_NE(pager_screen::row_showing(*s, c.output), -1) << s->dump();
            }
        }
    }
}

// The keyboard reaches the command also when the pager reads a pipe.
TEST_F(ShellScreen, CommandReadsTheKeyboardWhenTheInputIsAPipe) {
    ScreenOptions o = pager_screen::pager_options({}, dir.path());
    o.input = harness::stdin_bytes(numbered_lines(50));
    auto s = pager_screen::start_screen(o);
    s->type("!read answer; echo \"$answer\" > answer.txt\r");
    s->type("from the keyboard\r");
    EXPECT_EQ(file("answer.txt"), "from the keyboard\n");
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    s->type("j");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
}

// "%" and "#" put in the current and previous file's names as one literal
// word each, whatever they hold, through every shell: bare, in double or
// single quotes, in a command substitution.
TEST_F(ShellScreen, FileNamesInCommandsStayLiteral) {
    const std::vector<std::string> names = {
        "a b",
        "it's",
        "q\"uote",
        "$HOME",
        "`touch pwned`",
        "$(touch pwned)",
        "back\\slash",
        "semi;colon",
        "new\nline",
        "*",
        "-n",
        "!bang",
    };
    std::string first = dir.write("first.txt", "first file\n");
    for (const std::string &shell : shells()) {
        for (const std::string &name : names) {
            SCOPED_TRACE("SHELL=" + shell + " name " + harness::escape_bytes(name));
            std::string path = dir.write(name, "contents of " + name + "\n");
            std::remove(dir.file("out.txt").c_str());
            auto s = start({"first.txt", name}, shell_env(shell));
            s->type(":n");
            s->type("!cat -- % \"%\" '%' # \"$(echo '#')\" > out.txt\r");
            EXPECT_EQ(s->row(23), DONE_SHELL) << s->dump();
            std::string contents = "contents of " + name + "\n";
            EXPECT_EQ(file("out.txt"), contents + contents + contents + "first file\nfirst file\n");
            EXPECT_FALSE(dir.exists("pwned"));
            std::remove(path.c_str());
        }
    }
}

// The typed command reaches the shell once and unchanged: its quotes, "$",
// backquotes, backslashes, ";" and a newline typed literally all mean what
// they mean to that shell.
TEST_F(ShellScreen, CommandTextReachesTheShellUnchanged) {
    for (const std::string &shell : shells()) {
        SCOPED_TRACE("SHELL=" + shell);
        std::string sub = "t" + std::to_string(shell.size());
        dir.mkdir(sub);
        auto s = start({long_file}, shell_env(shell));
        s->type("!cd " + sub + ";touch \"dq $#\" '$x' `echo bq` 'b\\c' semi\\;colon 'new" +
                LITERAL + "\nline';touch a\r");
        EXPECT_EQ(s->row(23), DONE_SHELL) << s->dump();
        for (const char *made : {"dq 0", "$x", "bq", "b\\c", "semi;colon", "new\nline", "a"})
            EXPECT_TRUE(dir.exists(sub + "/" + made)) << harness::escape_bytes(made);
    }
}

// A shell that cannot be started leaves the pager running in its own modes
// with a message saying why.
TEST_F(ShellScreen, MissingShellIsReported) {
    auto s = start({long_file}, {{"SHELL", "/no/such/shell"}});
    s->type("!echo hi\r");
    ASSERT_TRUE(s->running());
    EXPECT_EQ(s->row(23), "/no/such/shell: No such file or directory  (press RETURN)") << s->dump();
    EXPECT_TRUE(raw_modes(*s));
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    s->type("j");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
}

// A command killed by a signal gives the terminal back all the same.
TEST_F(ShellScreen, CommandEndedByASignal) {
    auto s = start({long_file});
    s->type("!kill -9 $$\r");
    ASSERT_TRUE(s->running());
    EXPECT_EQ(s->row(23), DONE_SHELL) << s->dump();
    EXPECT_TRUE(raw_modes(*s));
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
}

// The current file is closed while the command runs: what the command wrote
// into it is shown afterwards.
TEST_F(ShellScreen, FileChangedByACommandIsShownAnew) {
    std::string f = dir.write("f.txt", numbered_lines(100, "old"));
    auto s = start({"f.txt"});
    s->type("!printf 'new 1\\nnew 2\\n' > %\r");
    s->type("\r");
    EXPECT_EQ(s->row(0), "new 1") << s->dump();
    EXPECT_EQ(s->row(1), "new 2") << s->dump();
    EXPECT_EQ(s->row(2), "~") << s->dump();
}

// "|" with RETURN at "|mark: " sends exactly the lines on the screen.
TEST_F(ShellScreen, PipeTheScreen) {
    auto s = start({long_file});
    s->type("10j");
    s->type("|");
    EXPECT_EQ(s->row(23), "|mark:") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(23), "!") << s->dump();
    s->type("cat > out.txt\r");
    EXPECT_EQ(s->row(23), DONE_PIPE) << s->dump();
    EXPECT_EQ(file("out.txt"), numbered_range(11, 33));
    s->type("\r");
    EXPECT_EQ(top_line(*s), 11) << s->dump();
    EXPECT_TRUE(raw_modes(*s));
    // "." typed as the mark is the same.
    s->type("|.wc -l > count.txt\r");
    EXPECT_EQ(file("count.txt").find("23"), file("count.txt").size() - 3) << file("count.txt");
}

// A letter mark: above the screen, from its line through the top line; below
// the top line, from the top line through its line, which is sent whole also
// when the last row shows nothing.
TEST_F(ShellScreen, PipeToALetterMark) {
    auto s = start({long_file});
    s->type("10j");
    s->type("ma"); // line 11
    s->type("5j"); // top line 16
    s->type("|acat > above.txt\r");
    EXPECT_EQ(s->row(23), DONE_PIPE) << s->dump();
    EXPECT_EQ(file("above.txt"), numbered_range(11, 16));
    s->type("\r");
    s->type("4jmb"); // line 20
    s->type("15k");  // top line 5
    s->type("|bcat > below.txt\r");
    EXPECT_EQ(file("below.txt"), numbered_range(5, 20));
    s->type("\r");

    // Ten lines on a screen of 24 rows: the last row shows nothing.
    std::string short_file = dir.write("short.txt", numbered_lines(10));
    auto t = start({short_file});
    t->type("Jmc"); // forced on past the end: line 2 at the top
    t->type("k");
    ASSERT_EQ(top_line(*t), 1) << t->dump();
    t->type("|ccat > short_out.txt\r");
    EXPECT_EQ(t->row(23), DONE_PIPE) << t->dump();
    EXPECT_EQ(file("short_out.txt"), numbered_range(1, 2));
}

// The line at the end of the section is sent whole, even a very long one,
// and a command that reads only part of it does not stop the pager.
TEST_F(ShellScreen, PipeSendsTheLastLineWholeAndSurvivesAReaderThatStops) {
    std::string big_line(200000, 'x');
    std::string f = dir.write("long_line.txt", "first\n" + big_line + "\n" + numbered_lines(50));
    auto s = start({"-S", f}); // chopped: one row per line
    s->type("jmak");
    s->type("|awc -c > count.txt\r");
    EXPECT_EQ(std::stol(file("count.txt")), static_cast<long>(6 + big_line.size() + 1));
    s->type("\r");
    s->type("|.head -c 1 > head.txt\r");
    EXPECT_EQ(file("head.txt"), "f");
    EXPECT_EQ(s->row(23), DONE_PIPE) << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(0).substr(0, 5), "first") << s->dump();
}

// A mark that is not set abandons "|" with the marks' message; a mark in
// another file is refused after the command was typed. Neither says
// "|done", and nothing runs.
TEST_F(ShellScreen, PipeRefusedForMarksThatDoNotServe) {
    std::string other = dir.write("other.txt", numbered_lines(30, "other"));
    auto s = start({long_file, other});
    s->type("|z");
    EXPECT_EQ(s->row(23), "Mark not set  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(23).find("!"), std::string::npos) << s->dump();
    s->type("ma:n");
    s->type("|atouch ran.txt\r");
    EXPECT_EQ(s->row(23), "Mark not in current file  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_FALSE(s->contains("|done")) << s->dump();
    EXPECT_FALSE(dir.exists("ran.txt"));
    EXPECT_EQ(top_line(*s, "other"), 1) << s->dump();
}

// The interrupt key while a pipe command runs ends the command, not the
// pager, which takes its terminal back.
TEST_F(ShellScreen, InterruptWhileAPipeCommandRuns) {
    auto s = start({long_file});
    s->type("|.cat > out.txt; read answer < /dev/tty; touch after.txt\r");
    ASSERT_TRUE(user_modes(*s)) << s->dump();
    s->type(INTERRUPT);
    ASSERT_TRUE(s->running()) << s->dump();
    EXPECT_EQ(s->row(23), DONE_PIPE) << s->dump();
    EXPECT_FALSE(dir.exists("after.txt"));
    EXPECT_EQ(file("out.txt"), numbered_range(1, 23));
    EXPECT_TRUE(raw_modes(*s));
    s->type("\r");
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    s->type("j");
    EXPECT_EQ(top_line(*s), 2) << s->dump();
}

// "v" starts the editor with the line and the file's name as one word; what
// it wrote is shown afterwards.
TEST_F(ShellScreen, EditorGetsTheLineAndTheQuotedName) {
    std::string editor = dir.write("editor.sh",
                                   "#!/bin/sh\n"
                                   "for a; do printf '[%s]\\n' \"$a\"; done > args.txt\n"
                                   "printf 'edited\\n' > \"$2\"\n",
                                   0755);
    for (const std::string &shell : shells()) {
        SCOPED_TRACE("SHELL=" + shell);
        std::string name = "it's a $file; `x`.txt";
        dir.write(name, numbered_lines(100));
        harness::EnvList env = shell_env(shell);
        env.push_back({"VISUAL", editor});
        auto s = start({name}, env);
        s->type("20j");
        s->type("v");
        EXPECT_EQ(file("args.txt"), "[+32]\n[" + name + "]\n");
        EXPECT_TRUE(s->alt_screen());
        // The file is shorter than the place it was shown at: its end is shown.
        EXPECT_EQ(s->row(22), "edited") << s->dump();
        EXPECT_EQ(s->row(23), "it's a $file; `x`.txt (END)") << s->dump();
        EXPECT_TRUE(raw_modes(*s));
    }
    // EDITOR when VISUAL is unset, and VORNEDIT's template.
    dir.write("plain.txt", numbered_lines(10));
    auto s = start({"plain.txt"}, {{"EDITOR", editor}, {"VORNEDIT", "%E -x %f"}});
    s->type("v");
    EXPECT_EQ(file("args.txt"), "[-x]\n[plain.txt]\n");
}

// "v" refuses standard input and a file shown through VORNOPEN.
TEST_F(ShellScreen, EditorRefusals) {
    ScreenOptions o = pager_screen::pager_options({}, dir.path());
    o.input = harness::stdin_bytes(numbered_lines(50));
    o.env = {{"VISUAL", "/bin/true"}};
    auto s = pager_screen::start_screen(o);
    s->type("v");
    EXPECT_EQ(s->row(23), "Cannot edit standard input  (press RETURN)") << s->dump();

    std::string shown = dir.write("shown.txt", "replacement\n");
    auto t = start({long_file}, {{"VORNOPEN", "echo " + shown}, {"VISUAL", "/bin/true"}});
    ASSERT_EQ(t->row(22), "replacement") << t->dump();
    t->type("v");
    EXPECT_EQ(t->row(23), "Cannot edit file processed with VORNOPEN  (press RETURN)") << t->dump();
}

// "h" shows the help file with the help prompt (the help command disabled
// there); "End of help" follows, and the file comes back.
TEST_F(ShellScreen, HelpCommand) {
    auto s = start({long_file}, {{"VORNHELP", help_file}});
    s->type("10j");
    s->type("h");
    EXPECT_EQ(s->row(18), "help 1") << s->dump();
    EXPECT_EQ(s->row(23), "HELP -- END -- Press g to see it again, or q when done") << s->dump();
    int bells = s->bell_count();
    s->type("h");
    EXPECT_EQ(s->bell_count(), bells + 1);
    s->type("q");
    EXPECT_EQ(s->row(23), "End of help  (press RETURN)") << s->dump();
    s->type("\r");
    EXPECT_EQ(top_line(*s), 11) << s->dump();

    // Without VORNHELP the build tree's help file is found.
    auto t = start({long_file});
    t->type("h");
    EXPECT_EQ(t->row(23).rfind("HELP -- ", 0), 0u) << t->dump();
    t->type("q\r");
    EXPECT_EQ(top_line(*t), 1) << t->dump();
}

// The pager and its help file may have any names: each goes to the shell as
// one literal word.
TEST_F(ShellScreen, HelpWithNamesHoldingBlanksAndQuotes) {
    std::string bin_dir = dir.mkdir("it's a \"bin\" $dir");
    std::string program = bin_dir + "/zvorn copy";
    std::filesystem::copy_file(ZVORN_BIN, program);
    std::string help = dir.write("help `file` 'one'.txt", numbered_lines(5, "odd help"));
    ScreenOptions o = pager_screen::pager_options({long_file}, dir.path());
    o.argv[0] = program;
    o.env = {{"VORNHELP", help}};
    auto s = pager_screen::start_screen(o);
    s->type("h");
    EXPECT_EQ(s->row(18), "odd help 1") << s->dump();
    s->type("q");
    EXPECT_EQ(s->row(23), "End of help  (press RETURN)") << s->dump();
}

TEST_F(ShellScreen, HelpRefused) {
    // -H: the bell and nothing else.
    auto s = start({"-H", long_file}, {{"VORNHELP", help_file}});
    s->type("h");
    EXPECT_EQ(s->bell_count(), 1);
    EXPECT_EQ(top_line(*s), 1) << s->dump();
    // A VORNHELP that names no file.
    auto t = start({long_file}, {{"VORNHELP", dir.file("missing.txt")}});
    t->type("h");
    EXPECT_EQ(t->row(23), "Cannot find help file  (press RETURN)") << t->dump();
    t->type("\r");
    EXPECT_EQ(top_line(*t), 1) << t->dump();
}

// -? and --help at start-up show the help in the terminal and end with
// status 0; with -H, -? does nothing special.
TEST_F(ShellScreen, HelpAtStartUp) {
    for (const char *arg : {"--help", "-?"}) {
        SCOPED_TRACE(arg);
        auto s = start({arg}, {{"VORNHELP", help_file}});
        EXPECT_EQ(s->row(18), "help 1") << s->dump();
        EXPECT_EQ(s->row(23).rfind("HELP -- ", 0), 0u) << s->dump();
        s->type_nowait("q");
        harness::ExitStatus st = s->wait_exit();
        EXPECT_EQ(st.exit_code, 0) << st.describe();
        EXPECT_FALSE(s->contains("End of help")) << s->dump();
        EXPECT_TRUE(user_modes(*s));
    }
    auto s = start({"-H?", long_file}, {{"VORNHELP", help_file}});
    EXPECT_EQ(top_line(*s), 1) << s->dump();
}

} // namespace
