// Message formatting, messages, progress lines and questions before and
// after output has started, painting a formed line, and percentages.
#include "terminal/output.h"

#include "charset/charset.h"
#include "commands/option_commands.h"
#include "display/line_form.h"
#include "terminal/keyboard.h"
#include "terminal/pushback.h"
#include "terminal/tty.h"
#include "unit/terminal_pty.h"

#include <climits>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Returns what format_message writes, and passes its return value out through count when the
// caller wants it. The flush must come before the capture ends, as the text waits in the output
// buffer.
std::string formatted(const char *format, const MsgArg *args, int *count = nullptr) {
    testing::internal::CaptureStderr();
    int n = format_message(format, args);
    out_flush();
    if (count != nullptr)
        *count = n;
    return testing::internal::GetCapturedStderr();
}

// The count is of the characters written: 1 + 3 + 1 + 3 + 1 + 11 + 1 = 21 for the first format.
// INT32_MIN is included because its magnitude doesn't fit in an int32. In "a%xb%%c%" the unknown
// conversion, the double percent and the lone one at the end each write nothing and take no
// argument, so a null argument list is enough.
TEST(Output, FormatConversions) {
    MsgArg args[3];
    args[0].text = "abc";
    args[1].number = -42;
    args[2].number = INT32_MIN;
    int n = 0;
    EXPECT_EQ(formatted("<%s|%d|%d>", args, &n), "<abc|-42|-2147483648>");
    EXPECT_EQ(n, 21);
    EXPECT_EQ(formatted("a%xb%%c%", nullptr, &n), "abc");
    EXPECT_EQ(n, 3);
    MsgArg zero;
    zero.number = 0;
    EXPECT_EQ(formatted("%d", &zero), "0");
}

TEST(Output, ErrorBeforeOutputStartedIsAPlainLine) {
    ASSERT_EQ(output_started, 0);
    // Other tests in the same process may already have raised the counter, so only the difference
    // is checked.
    int before = error_count;
    testing::internal::CaptureStderr();
    MsgArg arg;
    arg.text = "x";
    show_error("No such file: %s", &arg);
    out_flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No such file: x\n");
    EXPECT_EQ(error_count, before + 1);
}

TEST(Output, PercentOfIsExactWithoutOverflow) {
    // Results are rounded down: 2 of 3 is 66. Multiplying a position near INT64_MAX by 100 would
    // overflow. INT64_MAX / 100 drops a remainder, so that position is just under one percent and
    // gives 0, while the next one gives 1. Three times INT64_MAX / 4 falls short of 75 percent in
    // the same way and gives 74.
    struct Case {
        FilePos pos, length;
        int expected;
    } cases[] = {
        {0, 10, 0},
        {1, 3, 33},
        {2, 3, 66},
        {5, 10, 50},
        {10, 10, 100},
        {99, 100, 99},
        {INT64_MAX - 1, INT64_MAX, 99},
        {INT64_MAX / 2, INT64_MAX, 49},
        {INT64_MAX / 100, INT64_MAX, 0},
        {INT64_MAX / 100 + 1, INT64_MAX, 1},
        {(INT64_MAX / 4) * 3, INT64_MAX, 74},
        {4000000000LL, 8000000001LL, 49},
    };
    for (auto &c : cases)
        EXPECT_EQ(percent_of(c.pos, c.length), c.expected) << c.pos << "/" << c.length;
}

TEST(Output, FailedWriteEmptiesTheBufferAndDirtiesTheScreen) {
    // Empties the buffer of anything left by earlier tests, so that "lost" is all the failing
    // flush has to write.
    testing::internal::CaptureStderr();
    out_flush();
    testing::internal::GetCapturedStderr();
    int saved = dup(2);
    // With descriptor 2 closed the write in out_flush fails; the duplicate allows it to be
    // restored afterwards.
    close(2);
    screen_dirty = 0;
    out_str("lost");
    out_flush();
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(screen_dirty, 1);
    testing::internal::CaptureStderr();
    out_str("kept");
    out_flush();
    // Exactly "kept" shows that the failed text was dropped and isn't sent again with the next
    // flush.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kept");
}

// A terminal whose strings are easy to read in the bytes sent.
const char *const MARKED_TERMINAL = R"(
zv-marked|distinct strings for the output tests,
	lines#24, cols#80,
	smso=<so>, rmso=<se>, smul=<us>, rmul=<ue>, bold=<md>, blink=<mb>, sgr0=<me>,
	el=<ce>, ll=<ll>, cup=<cm%p1%d;%p2%d>, clear=<cl>, ri=<sr>,
)";

// Once output has started: standard output goes into a pipe the test reads,
// the keyboard is a pipe holding the keys the test gives.
class OnScreen : public testing::Test {
  protected:
    // The terminal description is built once for the whole suite and shared by its tests; SetUp
    // only points TERMINFO at it.
    static void SetUpTestSuite() { terminals_ = new terminal_test::TermInfoDir(MARKED_TERMINAL); }
    static void TearDownTestSuite() {
        delete terminals_;
        terminals_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(terminals_->ok()) << "tic could not compile the test description";
        setenv("TERMINFO", terminals_->path().c_str(), 1);
        setenv("TERM", "zv-marked", 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        set_option_defaults();
        init_charset();
        // Standard output goes to /dev/null and standard error into a capture while the terminal
        // is set up, so that nothing written then reaches the test's pipe or the test log.
        saved_stdout_ = dup(1);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        close(null_fd);
        testing::internal::CaptureStderr();
        load_terminal_caps();
        out_flush();
        testing::internal::GetCapturedStderr();
        term_rows = 24;
        term_cols = 80;
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        // The write end stays open as descriptor 1, so a blocking read in sent() would wait
        // forever once the pipe is empty. Non-blocking, the read fails instead and ends the loop.
        fcntl(p[0], F_SETFL, O_NONBLOCK);
        dup2(p[1], 1);
        close(p[1]);
        screen_read_ = p[0];
        saved_keyboard_ = keyboard_fd;
        output_started = 1;
        screen_dirty = 0;
        // Takes out keys that an earlier test may have left pushed back, since the tests check
        // pushback_pending.
        while (pushback_pending())
            next_key();
    }
    void TearDown() override {
        // Flushed while descriptor 1 is still the pipe, so leftover bytes don't end up on the real
        // standard output.
        out_flush();
        output_started = 0;
        screen_dirty = 0;
        pending_signals = 0;
        dup2(saved_stdout_, 1);
        close(saved_stdout_);
        close(screen_read_);
        // The descriptor differs from the saved one only if keys() opened a pipe; the original
        // keyboard must not be closed.
        if (keyboard_fd != saved_keyboard_)
            close(keyboard_fd);
        keyboard_fd = saved_keyboard_;
        unsetenv("TERMINFO");
    }

    // Everything written to standard output since the last call.
    std::string sent() {
        out_flush();
        std::string got;
        char buf[4096];
        ssize_t n;
        while ((n = read(screen_read_, buf, sizeof buf)) > 0)
            got.append(buf, static_cast<std::size_t>(n));
        return got;
    }
    // The first call to sent() throws away what was written earlier, so the result holds only the
    // bytes of this operation.
    std::string sent_by(const std::function<void()> &operation) {
        sent();
        operation();
        return sent();
    }

    // Replaces the keyboard with a pipe that holds just these bytes. The write end is closed, so
    // reading one key too many meets the end of the pipe and doesn't hang the test.
    void keys(const std::string &bytes) {
        if (keyboard_fd != saved_keyboard_)
            close(keyboard_fd);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        ASSERT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(p[1]);
        keyboard_fd = p[0];
    }

    // The bytes of the terminal operations the expectations are made of.
    std::string clear_bottom() { return sent_by(clear_bottom_line); }
    std::string lower_left() { return sent_by(cursor_lower_left); }

    static terminal_test::TermInfoDir *terminals_;
    int saved_stdout_ = -1;
    int saved_keyboard_ = 0;
    int screen_read_ = -1;
};

terminal_test::TermInfoDir *OnScreen::terminals_ = nullptr;

TEST_F(OnScreen, ErrorWaitsAndHandsBackAnyOtherKey) {
    struct Case {
        const char *key;
        int pushed; // the next command afterwards, 0 for none
    } cases[] = {{"q", 'q'}, {"\r", 0}, {"\n", 0}, {" ", 0}};
    // Built by running the operations themselves, so the expectation doesn't spell out their
    // bytes. This must happen before the cases, as each call to sent_by empties the pipe.
    const std::string expected =
        clear_bottom() + "<so>Bad thing  (press RETURN)<se>" + lower_left();
    for (const Case &c : cases) {
        keys(c.key);
        MsgArg arg;
        arg.text = "thing";
        int before = error_count;
        EXPECT_EQ(sent_by([&] { show_error("Bad %s", &arg); }), expected) << c.key;
        EXPECT_EQ(error_count, before + 1);
        // Return, newline and space only dismiss the message, while "q" must still be there as the
        // next command.
        EXPECT_EQ(pushback_pending(), c.pushed != 0) << c.key;
        if (c.pushed != 0) {
            EXPECT_EQ(next_key(), c.pushed);
        }
        EXPECT_EQ(screen_dirty, 0) << c.key;
    }
}

TEST_F(OnScreen, ErrorAsWideAsTheScreenMarksItDirty) {
    // The suffix and the cursor after it take 17 columns.
    for (int length : {80 - 17, 80 - 18}) {
        keys("\n");
        screen_dirty = 0;
        std::string text(static_cast<std::size_t>(length), 'm');
        show_error(text.c_str(), nullptr);
        // 63 characters and the 17 columns after them make 80, the full width, so a repaint is
        // owed; 62 make 79 and leave the screen intact.
        EXPECT_EQ(screen_dirty, length >= 80 - 17 ? 1 : 0) << length;
    }
}

TEST_F(OnScreen, ProgressIsClearedByTheNextByteExactlyOnce) {
    const std::string bottom = clear_bottom();
    MsgArg arg;
    arg.text = "log";
    EXPECT_EQ(sent_by([&] { show_progress("Finishing %s", &arg); }),
              bottom + "<so>Finishing log... (interrupt to abort)<se>");
    // The progress line stays up until something else is written. The first byte clears it, once
    // for "ab" and not once for each byte, and the "c" that follows clears nothing.
    EXPECT_EQ(sent_by([] { out_str("ab"); }), bottom + "ab");
    EXPECT_EQ(sent_by([] { out_str("c"); }), "c");
}

TEST_F(OnScreen, QueryReturnsTheKeyAndPushesNothing) {
    const std::string bottom = clear_bottom();
    const std::string left = lower_left();
    keys("y");
    int key = 0;
    EXPECT_EQ(sent_by([&] { key = ask_query("Overwrite? ", nullptr); }),
              bottom + "Overwrite? " + left);
    EXPECT_EQ(key, 'y');
    // Unlike show_error, the question hands its key to the caller, so the key must not also come
    // back as a command.
    EXPECT_EQ(pushback_pending(), 0);
    EXPECT_EQ(screen_dirty, 0);
    keys("n");
    // The question alone fills all 80 columns, which is enough to mark the screen dirty.
    std::string wide(80, 'w');
    EXPECT_EQ(ask_query(wide.c_str(), nullptr), 'n');
    EXPECT_EQ(screen_dirty, 1);
}

TEST_F(OnScreen, FormedLineSwitchesAttributesOnlyWhereTheyChange) {
    // Forms bytes into one complete line (every byte must be taken) and
    // returns what painting it sends.
    auto form_and_paint = [this](const std::string &bytes) {
        // A new row is started for each case. The byte's index serves as its file position, and a
        // return of 0 from offer_byte means the byte was taken into the row.
        start_formed_line(0);
        for (std::size_t i = 0; i < bytes.size(); i++)
            EXPECT_EQ(offer_byte(static_cast<unsigned char>(bytes[i]), static_cast<FilePos>(i)), 0)
                << bytes << " at " << i;
        end_formed_line(RowEnd::line_complete);
        return sent_by([] { put_formed_line(formed_row()); });
    };
    // An underscore, a backspace and a letter give an underlined letter; a letter struck over
    // itself gives a bold one. Two neighbours with the same attribute share one pair of switches,
    // so "_\bb_\bc" becomes "<us>bc<ue>".
    struct Case {
        std::string bytes;
        std::string painted;
    } cases[] = {
        {"a_\bb_\bcd", "a<us>bc<ue>d\n"},
        {"ab\bb", "a<md>b<me>\n"},
        {"x\bxy\by", "<md>xy<me>\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(form_and_paint(c.bytes), c.painted) << c.bytes;
    }
    // Colour sequences under -R: sent as they are, reset before an
    // attribute of the pager and sent again after it, reset before the
    // newline; a row without colours gets no reset.
    options.pass_colours = 1;
    const Case colour_cases[] = {
        {"\x1b[31mab", "\x1b[31mab\x1b[m\n"},
        {"\x1b[31max\bxb\x1b[1mc", "\x1b[31ma\x1b[m<md>x<me>\x1b[31mb\x1b[1mc\x1b[m\n"},
        {"x\bx\x1b[32my", "<md>x<me>\x1b[32my\x1b[m\n"},
        {"ab", "ab\n"},
        // A hyperlink goes as it is, and one left open is ended with the row.
        {"\x1b]8;;http://a/\x1b\\ln\x1b]8;;\x1b\\.",
         "\x1b]8;;http://a/\x1b\\ln\x1b]8;;\x1b\\.\x1b]8;;\x1b\\\n"},
        {"\x1b]8;;http://a/\aln", "\x1b]8;;http://a/\aln\x1b]8;;\x1b\\\n"},
    };
    for (const Case &c : colour_cases) {
        EXPECT_EQ(form_and_paint(c.bytes), c.painted) << c.bytes;
    }
    // Set back by hand, because the option is a global and TearDown doesn't touch it.
    options.pass_colours = 0;

    // A pending interrupt paints nothing and leaves the repaint owed.
    pending_signals = PENDING_INTERRUPT;
    // The row formed by the last case is still there to paint, so the empty result is due to the
    // interrupt. TearDown clears the pending bit.
    EXPECT_EQ(sent_by([] { put_formed_line(formed_row()); }), "");
    EXPECT_EQ(screen_dirty, 1);
}

// Runs without the fixture, so output hasn't started and the question goes to standard error as a
// line of its own, with no clearing or cursor movement. It brings its own one-key pipe and puts
// the keyboard back at the end.
TEST(Output, QueryBeforeOutputStartedIsAPlainLine) {
    ASSERT_EQ(output_started, 0);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "a", 1), 1);
    close(p[1]);
    int saved = keyboard_fd;
    keyboard_fd = p[0];
    testing::internal::CaptureStderr();
    int key = ask_query("Append? ", nullptr);
    out_flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Append? \n");
    EXPECT_EQ(key, 'a');
    close(p[0]);
    keyboard_fd = saved;
}

} // namespace
