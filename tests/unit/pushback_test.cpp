// The pushback buffer: order, overflow, and the completing key.
#include "commands/pushback.h"

#include <gtest/gtest.h>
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
    // The few bytes fit in the pipe, so writing needs no reader, and with the write end closed a
    // read past them meets end of input. Descriptor 0 stays replaced after the test.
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
    // Nothing is pending once 'g' is read, yet the completing key is still owed: it comes once,
    // before the keyboard's 'k'.
    EXPECT_EQ(pushback_pending(), 0);
    EXPECT_EQ(next_key(), 'C');
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(next_key(), 'k');
    EXPECT_EQ(completions, 1);
    pushback_set_completion(nullptr);
}

TEST(Pushback, KeyPushedAfterTextComesFirst) {
    unget_text("ab");
    // The last push is read first, while a text keeps its own order.
    unget_key('x');
    EXPECT_EQ(next_key(), 'x');
    EXPECT_EQ(next_key(), 'a');
    EXPECT_EQ(next_key(), 'b');
}

TEST(Pushback, HighBytesReadBackUnsigned) {
    unget_key(0xB0);
    // 0xB0 is 176; read back as a signed char it would be -80.
    EXPECT_EQ(next_key(), 176);
}

TEST(Pushback, NothingPushedReadsTheKeyboardWithoutCompletion) {
    keyboard_holds("z");
    pushback_set_completion(completion);
    completions = 0;
    EXPECT_EQ(next_key(), 'z');
    EXPECT_EQ(completions, 0);
    pushback_set_completion(nullptr);
}

TEST(Pushback, RoomAndOverflow) {
    // PUSHBACK_SIZE keys fit only in an empty buffer, so earlier tests must read back all they
    // push.
    EXPECT_EQ(pushback_room_for(PUSHBACK_SIZE), 1);
    EXPECT_EQ(pushback_room_for(PUSHBACK_SIZE + 1), 0);
    EXPECT_EXIT(
        {
            for (int i = 0; i < PUSHBACK_SIZE; i++)
                unget_key('a');
            unget_key('b');
        },
        testing::ExitedWithCode(1), "ungetcc overflow");
    // Exit code 3 shows that filling the buffer exactly does not end the program.
    EXPECT_EXIT(
        {
            for (int i = 0; i < PUSHBACK_SIZE; i++)
                unget_key('a');
            std::_Exit(3);
        },
        testing::ExitedWithCode(3), "");
}

} // namespace
