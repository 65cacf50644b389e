// The option parser and the run-time option commands.
#include "app/option_actions.h"
#include "charset/charset.h"
#include "commands/option_commands.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/log_file.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"
#include "terminal/pushback.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Parses each text as one option string, from a writable copy.
void parse(std::vector<std::string> texts) {
    for (auto &t : texts) {
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        // A fault such as an unknown letter ends the process here with status 1, where
        // parse_option_string returns 1 instead, so a text with such a fault has to run inside
        // EXPECT_EXIT.
        parse_option_text(buf.data());
    }
}

// Runs change_option and returns what it wrote to standard error.
std::string change(int c, const char *value, int request) {
    testing::internal::CaptureStderr();
    std::string v = value;
    std::vector<char> buf(v.begin(), v.end());
    buf.push_back('\0');
    change_option(c, buf.data(), request);
    // The message may still sit in the program's own output buffer, so it is flushed before the
    // capture ends; otherwise the returned string could lack it.
    out_flush();
    return testing::internal::GetCapturedStderr();
}

// The routines of -b, -o, -l and the others run as in the program.
const bool routines_registered = (register_option_routines(), true);

// Each test starts from the default options. State outside them, such as initial_command_given or
// screen_dirty, is set by the tests that check it.
class Options : public testing::Test {
  protected:
    void SetUp() override { set_option_defaults(); }
};

// Other tests lean on these values: after a refused number they expect 8 in tab_stops and -1 in
// window_size and back_scroll_limit as proof that nothing was stored.
TEST_F(Options, Defaults) {
    EXPECT_EQ(options.buffer_count, 10);
    EXPECT_EQ(options.auto_buffers, 1);
    EXPECT_EQ(options.highlight_mode, 2);
    EXPECT_EQ(options.back_scroll_limit, -1);
    EXPECT_EQ(options.target_line, 1);
    EXPECT_EQ(options.line_numbers, 1);
    EXPECT_EQ(options.caret_controls, 1);
    EXPECT_EQ(options.tilde_after_eof, 1);
    EXPECT_EQ(options.tab_stops, 8);
    EXPECT_EQ(options.window_size, -1);
}

// A three-state letter gives different values by case: from the default 0, -e sets 1 and -E sets
// 2, while -n and -N set 0 and 2. "-+" goes back to the default and holds for the whole run of
// letters, so "-+ei" resets both e and i.
TEST_F(Options, SwitchesAndTristates) {
    struct Case {
        std::vector<std::string> texts;
        int *var;
        int expected;
    } cases[] = {
        {{"-e -i"}, &options.quit_at_eof, 1},       {{"-e -i"}, &options.ignore_case, 1},
        {{"-E"}, &options.quit_at_eof, 2},          {{"-E", "-+e"}, &options.quit_at_eof, 0},
        {{"-ei", "-+ei"}, &options.ignore_case, 0}, {{"-n"}, &options.line_numbers, 0},
        {{"-N"}, &options.line_numbers, 2},         {{"-g"}, &options.highlight_mode, 1},
        {{"-G"}, &options.highlight_mode, 0},       {{"-B"}, &options.auto_buffers, 0},
        {{"-+B"}, &options.auto_buffers, 1},        {{"--e"}, &options.quit_at_eof, 1},
        {{"-s-S"}, &options.chop_long_lines, 1},
    };
    for (auto &c : cases) {
        // The rows share one set of options, so without this reset a value set by an earlier row
        // could satisfy a later one.
        set_option_defaults();
        parse(c.texts);
        EXPECT_EQ(*c.var, c.expected) << c.texts[0];
    }
}

// Digits straight after the minus sign are the number of -z, so "-20" sets window_size to 20. A
// number ends at the first character that is no digit, and parsing goes on there: "-x4e" sets tab
// stops of 4 and then takes e as an option.
TEST_F(Options, Numbers) {
    parse({"-20"});
    EXPECT_EQ(options.window_size, 20);
    parse({"-z-5"});
    EXPECT_EQ(options.window_size, -5);
    parse({"-x4e"});
    EXPECT_EQ(options.tab_stops, 4);
    EXPECT_EQ(options.quit_at_eof, 1);
    parse({"-j 3"});
    EXPECT_EQ(options.target_line, 3);
}

TEST_F(Options, NumberParserWithErrorReference) {
    char text[] = "  -12x";
    char *t = text;
    // Neither 0 nor 1, the results expected below, so the check fails if the parser leaves the
    // error unwritten on success.
    int error = 5;
    EXPECT_EQ(parse_option_number(&t, &error), -12);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(*t, 'x');
    char bad[] = "abc";
    t = bad;
    EXPECT_EQ(parse_option_number(&t, &error), -1);
    EXPECT_EQ(error, 1);
    // With no number to take, the pointer stays where it was, so the caller can still see the text
    // that was refused.
    EXPECT_EQ(t, bad);
}

// A three-state option has one row under its lower-case letter, and its capital finds that same
// row. b and B are separate options with a row each, so a capital doesn't always lead to the
// lower-case entry.
TEST_F(Options, LookupIncludesUpperCaseTristates) {
    ASSERT_NE(lookup_option('N'), nullptr);
    EXPECT_EQ(lookup_option('N')->letter, 'n');
    EXPECT_EQ(lookup_option('K'), nullptr); // k is not three-state
    EXPECT_EQ(lookup_option('b')->letter, 'b');
    EXPECT_EQ(lookup_option('B')->letter, 'B');
    EXPECT_EQ(lookup_option('Z'), nullptr);
}

TEST_F(Options, StringOptionWaitsForItsValue) {
    // The text ends before any value, so the parser remembers between calls that -o is waiting,
    // and the next text is consumed as that value. A test that stopped here would pass the wait on
    // to whatever is parsed next.
    parse({"-o"});
    EXPECT_EQ(option_awaiting_value(), 1);
    parse({"-e"}); // taken whole as the value, not as an option
    EXPECT_EQ(option_awaiting_value(), 0);
    EXPECT_EQ(options.quit_at_eof, 0);
}

TEST_F(Options, StringValueEndsAtDollar) {
    // The dollar sign ends the value and is dropped; the e after it is read as an option letter
    // without needing a minus sign of its own.
    parse({"-Ofile$e"});
    EXPECT_EQ(option_awaiting_value(), 0);
    EXPECT_EQ(options.quit_at_eof, 1);
}

// EXPECT_EXIT runs its statement in a child process, so the exit and any options set there don't
// reach the later checks. The expected message is a regular expression, hence the escaped
// brackets, plus, caret and question mark.
TEST(OptionsDeath, StartUpErrors) {
    init_charset(); // messages name a control letter by its printable form
    EXPECT_EXIT(parse({"-Z"}), testing::ExitedWithCode(1),
                "There is no -Z flag \\(\"vorn -\\\\\\?\" for help\\)");
    EXPECT_EXIT(parse({"-x"}), testing::ExitedWithCode(1), "Number is required after -x");
    // The number of a one-letter option must stand in the same text: -x fails at the end of its
    // own text and "4" is never reached. A string option such as -o waits for the next text
    // instead.
    EXPECT_EXIT(parse({"-x", "4"}), testing::ExitedWithCode(1), "Number is required after -x");
    EXPECT_EXIT(parse({"+"}), testing::ExitedWithCode(1), "String is required after -\\+");
    EXPECT_EXIT(parse({"-\x01"}), testing::ExitedWithCode(1), "There is no -\\^A flag");
}

// The digits of a number are never wrapped into another int: the int's
// limits are taken exactly, anything beyond is refused with its message.
TEST_F(Options, NumberParserKeepsToTheIntRange) {
    // A number out of range yields the nearest int limit together with the error, and all its
    // digits are still consumed: 20 for the twenty nines before the e. If no digit follows, the
    // blank and minus sign are given back, so " -x" takes 0. The lowest int is written as a
    // subtraction because 2147483648 itself doesn't fit an int.
    struct Case {
        const char *text;
        int error;
        int value;
        int taken;
    } cases[] = {
        {"2147483647x", OPTNUM_OK, 2147483647, 10},
        {"-2147483648x", OPTNUM_OK, -2147483647 - 1, 11},
        {"0002147483647", OPTNUM_OK, 2147483647, 13},
        {"2147483648x", OPTNUM_TOO_LARGE, 2147483647, 10},
        {"-2147483649", OPTNUM_TOO_LARGE, -2147483647 - 1, 11},
        {"4294967297", OPTNUM_TOO_LARGE, 2147483647, 10}, // wrapped, this was 1
        {"99999999999999999999e", OPTNUM_TOO_LARGE, 2147483647, 20},
        {" -x", OPTNUM_MISSING, -1, 0},
    };
    for (const Case &c : cases) {
        // The extra 1 copies the terminating null as well, which the parser needs to find the end
        // of the text.
        std::vector<char> buf(c.text, c.text + std::strlen(c.text) + 1);
        char *t = buf.data();
        int error = -1;
        EXPECT_EQ(parse_option_number(&t, &error), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(t - buf.data(), c.taken) << c.text;
    }
}

TEST_F(Options, TooLargeNumberFailsTheParseWithItsMessage) {
    init_charset();
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"-x4294967304", "Number is too large after -x\n"},
        {"-4294967316", "Number is too large after -z\n"},
        {"-h-2147483649", "Number is too large after -h\n"},
        {"-jq", "Number is required after -j\n"},
    };
    for (const Case &c : cases) {
        set_option_defaults();
        std::vector<char> buf(c.text, c.text + std::strlen(c.text) + 1);
        testing::internal::CaptureStderr();
        // This entry point reports a fault by returning 1, which lets the test go on and check
        // that the options kept their defaults.
        EXPECT_EQ(parse_option_string(buf.data()), 1) << c.text;
        out_flush();
        // For "-x4294967304" the message is the telling check: wrapped to 32 bits the number would
        // be 8, the same as the default tab stops, so the value alone couldn't show the refusal.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.text;
        EXPECT_EQ(options.tab_stops, 8) << c.text;
        EXPECT_EQ(options.window_size, -1) << c.text;
        EXPECT_EQ(options.back_scroll_limit, -1) << c.text;
    }
    // What came before the fault stays set; a whole text gives 0.
    char text[] = "-e-x99999999999";
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_option_string(text), 1);
    out_flush();
    // The text is not needed, but the call is: it ends the capture, and Google Test allows one
    // capture of standard error at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(options.quit_at_eof, 1);
    char good[] = "-x2147483647";
    EXPECT_EQ(parse_option_string(good), 0);
    EXPECT_EQ(options.tab_stops, 2147483647);
}

TEST(OptionsDeath, TooLargeNumberEndsTheStartUp) {
    init_charset();
    EXPECT_EXIT(parse({"-x4294967304"}), testing::ExitedWithCode(1),
                "Number is too large after -x");
}

TEST(OptionsDeath, FirstCommandTooLongForThePushbackBuffer) {
    std::string huge = "+" + std::string(150, 'j');
    EXPECT_EXIT(parse({huge}), testing::ExitedWithCode(1), "Command is too long");
}

// No first commands queued and no every-file command, as at start-up.
void no_commands_queued() {
    set_every_file_command(nullptr);
    // Keys are taken only while some are pushed back, so the loop empties the queue without going
    // on to wait for the keyboard.
    while (pushback_pending())
        next_key();
    initial_command_given = 0;
}

// The every-file command is pushed when the first file is opened, on top of
// the first commands still unread, so "+" and "++" must fit together.
TEST(OptionsDeath, FirstAndEveryFileCommandsMustFitTogether) {
    // The clearing is done before the child processes start, so each of them begins with nothing
    // queued.
    no_commands_queued();
    const std::string first = "+" + std::string(60, 'j');
    const std::string every = "++" + std::string(60, 'k');
    // Both orders are tried because the option that comes second has to count what the first one
    // stored: 60 and 60 characters are refused either way round.
    const std::vector<std::string> refused[] = {{first, every}, {every, first}};
    for (const auto &texts : refused)
        EXPECT_EXIT(parse(texts), testing::ExitedWithCode(1), "Command is too long") << texts[0];
    // 39 characters beside the 60 are accepted. Status 3 can be reached only if parse returns,
    // which sets it apart from the error status 1; the empty pattern matches whatever was written.
    EXPECT_EXIT(
        {
            parse({"+" + std::string(39, 'j'), every});
            std::_Exit(3);
        },
        testing::ExitedWithCode(3), "");
}

// Unlike "+", a command from -l or -p that is too long is refused with a message while the process
// goes on, so the test can check that nothing was queued and the flag stayed 0. Beside an
// every-file command of 60 characters, a pattern of 40 is refused and one of 39 fits.
TEST_F(Options, FirstLineAndPatternLeaveRoomForTheEveryFileCommand) {
    no_commands_queued();
    parse({"++" + std::string(60, 'k')});
    initial_command_given = 0;
    const std::string refused[] = {"-l5" + std::string(40, 'g'), "-p" + std::string(40, 'x')};
    for (const auto &text : refused) {
        testing::internal::CaptureStderr();
        parse({text});
        out_flush();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Command is too long\n") << text;
        EXPECT_EQ(pushback_pending(), 0) << text;
        EXPECT_EQ(initial_command_given, 0) << text;
    }
    parse({"-p" + std::string(39, 'x')});
    EXPECT_EQ(initial_command_given, 1);
    // The every-file command outlives the test, so it is cleared to keep it from taking up room in
    // later ones.
    set_every_file_command(nullptr);
}

TEST_F(Options, FirstCommandIsPushedBack) {
    initial_command_given = 0;
    // The dollar sign ends the first command, so "-e" is parsed as an option and doesn't become
    // part of the keys.
    parse({"+50g$-e"});
    EXPECT_EQ(initial_command_given, 1);
    EXPECT_EQ(options.quit_at_eof, 1);
}

TEST_F(Options, EveryFileCommandIsAnOwnedCopy) {
    {
        std::string t = "++G";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        parse_option_text(buf.data());
        // Index 2 is the G after the two plus signs. Overwriting it, and then letting the buffer
        // go at the end of the block, would show in the check below if the command still pointed
        // into the text.
        buf[2] = 'X';
    }
    ASSERT_NE(every_file_command, nullptr);
    EXPECT_STREQ(every_file_command, "G");
}

// Being shown and being changed are separate rights: -k allows no query, while -d can be shown but
// not changed. OPT_REQ_OPPOSITE stands for "--", which a number has no use for, and
// OPT_REQ_DEFAULT for "-+", which a string refuses. At run time the message for an unknown letter
// leaves out the hint about help.
TEST_F(Options, RunTimeRefusals) {
    EXPECT_EQ(change('k', "", OPT_REQ_SHOW), "Cannot query the -k flag\n");
    EXPECT_EQ(change('d', "", OPT_REQ_FLIP), "Cannot change the -d flag\n");
    EXPECT_EQ(change('d', "", OPT_REQ_SHOW), "Assume intelligent terminal\n");
    EXPECT_EQ(change('Y', "", OPT_REQ_FLIP), "There is no -Y flag\n");
    EXPECT_EQ(change('h', "", OPT_REQ_OPPOSITE), "Can't use \"--\" for a numeric flag\n");
    EXPECT_EQ(change('P', "", OPT_REQ_DEFAULT), "Can't use \"-+\" or \"--\" for a string flag\n");
}

TEST_F(Options, RunTimeNumbers) {
    screen_dirty = 0;
    // An empty value makes a change request for a number a mere report, so the screen is not
    // marked for repainting. Text that is no number, as below, also leaves the value alone and
    // reports it.
    EXPECT_EQ(change('x', "", OPT_REQ_FLIP), "Tab stops every 8 spaces\n");
    EXPECT_EQ(screen_dirty, 0);
    EXPECT_EQ(change('x', "4", OPT_REQ_FLIP), "Tab stops every 4 spaces\n");
    EXPECT_EQ(options.tab_stops, 4);
    EXPECT_EQ(screen_dirty, 1);
    EXPECT_EQ(change('x', "abc", OPT_REQ_FLIP), "Tab stops every 4 spaces\n");
    // A value beyond an int leaves the option as it was (it wrapped to 8).
    EXPECT_EQ(change('x', "4294967304", OPT_REQ_FLIP), "Tab stops every 4 spaces\n");
    EXPECT_EQ(change('j', "-2147483648", OPT_REQ_FLIP),
              "Position target at screen line -2147483648\n");
    EXPECT_EQ(change('x', "", OPT_REQ_DEFAULT), "Tab stops every 8 spaces\n");
}

TEST_F(Options, RunTimeTristates) {
    options.line_numbers = 2;
    // Asking for the state that is already set switches it off: N at 2 goes to no line numbers,
    // and a second N brings 2 back.
    EXPECT_EQ(change('N', "", OPT_REQ_FLIP), "Don't use line numbers\n");
    EXPECT_EQ(change('N', "", OPT_REQ_FLIP), "Constantly display line numbers\n");
    EXPECT_EQ(change('e', "", OPT_REQ_OPPOSITE), "Quit at end-of-file\n");
    EXPECT_EQ(change('E', "", OPT_REQ_OPPOSITE), "Quit immediately at end-of-file\n");
    EXPECT_EQ(change('e', "", OPT_REQ_DEFAULT), "Don't quit at end-of-file\n");
}

// The input of the option commands: a pipe holding text, or a file.
class OptionsOnInput : public Options {
  protected:
    // This override replaces the base SetUp, so the defaults must be set by calling it. log_reset
    // then drops log state that an earlier test may have left.
    void SetUp() override {
        Options::SetUp();
        log_reset();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/zvorn-options-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        current_file = file_list_find_or_add(
            testing::UnitTest::GetInstance()->current_test_info()->name(), nullptr);
    }
    void TearDown() override {
        // The log is finished while the input is still attached, because finishing may have to
        // read the rest of it; detaching comes after.
        log_finish();
        cache_detach();
        current_file = nullptr;
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // The whole text is written before anything reads the pipe, so it must fit the pipe's buffer
    // or the write would block. Closing the write end lets the reader meet the end of input after
    // the text, and the read end is handed to the cache.
    void attach_pipe(const char *text) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        ASSERT_EQ(write(p[1], text, strlen(text)), static_cast<ssize_t>(strlen(text)));
        close(p[1]);
        cache_attach(p[0], 0);
    }
    std::string dir_;
};

TEST_F(OptionsOnInput, RunTimeLogFile) {
    attach_pipe("piped\n");
    const std::string log = dir_ + "/log";
    EXPECT_EQ(change('o', "", OPT_REQ_SHOW), "No log file\n");
    // The blank before the name is skipped, as the query two lines on shows the bare path. Success
    // writes no message.
    EXPECT_EQ(change('o', (" " + log).c_str(), OPT_REQ_FLIP), "");
    ASSERT_TRUE(log_is_open());
    EXPECT_EQ(change('o', "", OPT_REQ_SHOW), "Log file \"" + log + "\"\n");
    EXPECT_EQ(change('o', (dir_ + "/other").c_str(), OPT_REQ_FLIP), "Log file is already in use\n");
    ASSERT_EQ(cache_seek_end(), 0); // the end is known: finishing the log reads nothing
    log_finish();
    char logged[16] = {};
    int fd = open(log.c_str(), O_RDONLY);
    // "piped\n" is 6 bytes. Reading at most 15 into the zeroed array of 16 keeps a terminating
    // null for the string comparison.
    EXPECT_EQ(read(fd, logged, sizeof logged - 1), 6);
    close(fd);
    EXPECT_STREQ(logged, "piped\n");
    // Showing -O sets overwriting without the question: the existing log is
    // replaced, and the "D" waiting on the keyboard is never read.
    EXPECT_EQ(change('O', "", OPT_REQ_SHOW), "No log file\n");
    EXPECT_TRUE(log_overwrites_without_asking());
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(write(keys[1], "D", 1), 1);
    close(keys[1]);
    int saved_keyboard = keyboard_fd;
    keyboard_fd = keys[0];
    EXPECT_EQ(change('o', log.c_str(), OPT_REQ_FLIP), "");
    EXPECT_TRUE(log_is_open());
    char unread = 0;
    // The byte is still in the pipe, which proves that opening the existing log asked no question.
    EXPECT_EQ(read(keys[0], &unread, 1), 1);
    keyboard_fd = saved_keyboard;
    close(keys[0]);
}

TEST_F(OptionsOnInput, RunTimeLogFileNeedsAPipe) {
    const std::string file = dir_ + "/file";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(write(fd, "text\n", 5), 5);
    close(fd);
    cache_attach(open(file.c_str(), O_RDONLY), 0);
    EXPECT_EQ(change('o', (dir_ + "/log").c_str(), OPT_REQ_FLIP), "Input is not a pipe\n");
    // The refusal must come before the log is created, so no file of that name may exist.
    EXPECT_EQ(access((dir_ + "/log").c_str(), F_OK), -1);
}

TEST_F(OptionsOnInput, RunTimeBuffersReportWhatIsHeld) {
    attach_pipe("x");
    options.buffer_count = 10;
    cache_grow(10);
    // Buffers already held are not given up: asking for 5 with 10 held leaves 10, and buffer_count
    // is set to what is really there. Asking for 12 adds the missing two.
    EXPECT_EQ(change('b', "5", OPT_REQ_FLIP), "10 buffers\n");
    EXPECT_EQ(options.buffer_count, 10);
    EXPECT_EQ(change('b', "12", OPT_REQ_FLIP), "12 buffers\n");
    EXPECT_EQ(cache_buffer_count(), 12);
    EXPECT_EQ(change('b', "", OPT_REQ_SHOW), "12 buffers\n");
}

// Showing the count never changes it, also when more buffers are held or
// the count is "no limit"; a negative count given at run time stays one.
TEST_F(OptionsOnInput, ShowingBuffersChangesNothing) {
    attach_pipe("x");
    cache_grow(12);
    options.buffer_count = 10;
    // 12 buffers are held, yet the answer is the option's own 10, so a query must neither report
    // nor store the number held.
    EXPECT_EQ(change('b', "", OPT_REQ_SHOW), "10 buffers\n");
    EXPECT_EQ(options.buffer_count, 10);
    options.buffer_count = -1;
    EXPECT_EQ(change('b', "", OPT_REQ_SHOW), "-1 buffers\n");
    EXPECT_EQ(options.buffer_count, -1);
    EXPECT_EQ(change('b', "-1", OPT_REQ_FLIP), "-1 buffers\n");
    EXPECT_EQ(options.buffer_count, -1);
    EXPECT_EQ(cache_buffer_count(), 12);
}

// A count that memory cannot hold is refused at once with a message; the
// buffers held stay as they were.
TEST_F(OptionsOnInput, BufferCountBeyondMemoryIsRefused) {
    attach_pipe("x");
    cache_grow(10);
    // The message counts just the buffers to be added, 2000000000 less the 10 held. The second
    // line is the usual report, showing the unchanged count.
    EXPECT_EQ(change('b', "2000000000", OPT_REQ_FLIP),
              "Cannot allocate 1999999990 buffers\n10 buffers\n");
    EXPECT_EQ(options.buffer_count, 10);
    EXPECT_EQ(cache_buffer_count(), 10);
}

TEST_F(Options, ValuePromptsAndNeeds) {
    EXPECT_STREQ(option_value_prompt('x'), "Tab stops: ");
    EXPECT_STREQ(option_value_prompt('o'), "log file: ");
    EXPECT_EQ(option_value_prompt('e'), nullptr);
    // A result of 1 means there is no value to ask for, which covers switches and also fixed or
    // unknown letters, where a prompt would lead only to a refusal.
    EXPECT_EQ(option_needs_no_value('e'), 1);
    EXPECT_EQ(option_needs_no_value('x'), 0);
    EXPECT_EQ(option_needs_no_value('k'), 1); // fixed
    EXPECT_EQ(option_needs_no_value('%'), 1); // unknown: change_option reports it
    EXPECT_EQ(option_needs_no_value('V'), 1);
}

} // namespace
