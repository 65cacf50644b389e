// The pushback buffer: order, overflow, and the completing key.
#include "terminal/pushback.h"

#include "base/exit.h"
#include "base/types.h"
#include "terminal/out_buffer.h"
#include "terminal/output.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

int completions = 0;
int completion() {
    completions++;
    return 'C';
}

// Makes the keyboard (standard input before the keyboard is opened) a pipe
// holding the given bytes.
void keyboard_holds(const char *bytes) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], bytes, strlen(bytes)), static_cast<ssize_t>(strlen(bytes)));
    close(p[1]);
    dup2(p[0], 0);
    close(p[0]);
}

TEST(Pushback, TextIsReadInOrderThenCompletionOnceThenKeyboard) {
    keyboard_holds("k");
    pushback_set_completion(completion);
    completions = 0;
    unget_text("50g");
    EXPECT_EQ(pushback_pending(), 1);
    EXPECT_EQ(next_key(), '5');
    EXPECT_EQ(next_key(), '0');
    EXPECT_EQ(next_key(), 'g');
    EXPECT_EQ(pushback_pending(), 0);
    EXPECT_EQ(next_key(), 'C');
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(next_key(), 'k');
    EXPECT_EQ(completions, 1);
    pushback_set_completion(nullptr);
}

TEST(Pushback, KeyPushedAfterTextComesFirst) {
    unget_text("ab");
    unget_key('x');
    EXPECT_EQ(next_key(), 'x');
    EXPECT_EQ(next_key(), 'a');
    EXPECT_EQ(next_key(), 'b');
}

TEST(Pushback, HighBytesReadBackUnsigned) {
    unget_key(0xB0);
    EXPECT_EQ(next_key(), 176);
}

TEST(Pushback, NothingPushedReadsTheKeyboardWithoutCompletion) {
    // Whatever earlier tests left: run the buffer empty and past its end, so
    // that nothing has been pushed since.
    pushback_set_completion(nullptr);
    unget_key('w');
    keyboard_holds("vz");
    EXPECT_EQ(next_key(), 'w');
    EXPECT_EQ(next_key(), 'v');
    pushback_set_completion(completion);
    completions = 0;
    EXPECT_EQ(next_key(), 'z');
    EXPECT_EQ(completions, 0);
    pushback_set_completion(nullptr);
}

TEST(Pushback, RoomAndOverflow) {
    EXPECT_EQ(pushback_room_for(PUSHBACK_SIZE), 1);
    EXPECT_EQ(pushback_room_for(PUSHBACK_SIZE + 1), 0);
    EXPECT_EXIT(
        {
            for (int i = 0; i < PUSHBACK_SIZE; i++)
                unget_key('a');
            unget_key('b');
        },
        testing::ExitedWithCode(1), "ungetcc overflow");
    EXPECT_EXIT(
        {
            for (int i = 0; i < PUSHBACK_SIZE; i++)
                unget_key('a');
            std::_Exit(3);
        },
        testing::ExitedWithCode(3), "");
}

// Once output has started the overflow message waits for a key, which it
// hands back as the next command: that key must not overflow the buffer
// again and bring the message back.
TEST(Pushback, OverflowOnTheScreenEndsAtOnce) {
    std::string shown = "/tmp/zvorn-pushback-" + std::to_string(getpid());
    EXPECT_EXIT(
        {
            int fd = open(shown.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            output_started = 1;
            // As in the program, a fatal message is shown by the output layer.
            exit_set_message_sink([](const char *message) { show_error(message, nullptr); });
            keyboard_holds("xy\n");
            for (int i = 0; i <= PUSHBACK_SIZE; i++)
                unget_key('a');
            std::_Exit(3);
        },
        testing::ExitedWithCode(1), "");
    std::ifstream in(shown);
    std::stringstream text;
    text << in.rdbuf();
    unlink(shown.c_str());
    std::string s = text.str();
    int count = 0;
    for (std::size_t at = s.find("ungetcc overflow"); at != std::string::npos;
         at = s.find("ungetcc overflow", at + 1))
        count++;
    EXPECT_EQ(count, 1) << s;
}

} // namespace
