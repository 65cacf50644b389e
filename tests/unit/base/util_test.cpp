// The utilities every module uses: allocation that never returns none, the
// bounded copy, blank skipping, writing a whole buffer, the pending-signal
// test, and the status of the orderly exit.
#include "base/exit.h"
#include "base/types.h"
#include "base/util.h"
#include "terminal/keyboard.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(ProgramDeath, NegativeCountIsOutOfMemory) {
    // A count from an overflowed size computation must never give a block
    // smaller than the caller will fill.
    EXPECT_EXIT(xcalloc(-1, 8), testing::ExitedWithCode(1), "^Cannot allocate memory\n$");
    void *none_asked = xcalloc(0, 8);
    EXPECT_NE(none_asked, nullptr);
    std::free(none_asked);
}

TEST(ProgramDeath, ExitStatusSavedBefore) {
    EXPECT_EXIT(exit_program(-1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exit_program(2), testing::ExitedWithCode(2), "");
}

// Steps run last registered first; a step that ends the program again goes
// on with the steps after it, keeps the saved status for a negative one,
// and no step runs twice.
TEST(ProgramDeath, ExitStepsRunLastRegisteredFirstAndOnce) {
    EXPECT_EXIT(
        {
            exit_register_step([] { write_all(STDERR_FILENO, "A", 1); });
            exit_register_step([] {
                write_all(STDERR_FILENO, "B", 1);
                exit_program(-1);
            });
            exit_register_step([] { write_all(STDERR_FILENO, "C", 1); });
            exit_program(5);
        },
        testing::ExitedWithCode(5), "^CBA$");
}

TEST(Program, CopyBoundedAlwaysTerminates) {
    char dst[5];
    std::memset(dst, 'z', sizeof dst);
    copy_bounded(dst, "abcdefgh", sizeof dst);
    EXPECT_STREQ(dst, "abcd");
    std::memset(dst, 'z', sizeof dst);
    copy_bounded(dst, "ab", sizeof dst);
    EXPECT_EQ(std::memcmp(dst, "ab\0\0\0", sizeof dst), 0);
}

TEST(Program, SkipBlanksStopsAtOtherBytes) {
    EXPECT_STREQ(skip_blanks(" \t \tx y"), "x y");
    EXPECT_STREQ(skip_blanks("\nx"), "\nx");
    EXPECT_STREQ(skip_blanks(" \t"), "");
}

TEST(Program, WriteAllWritesEveryByteOrTellsTheError) {
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::string data(1 << 20, 'q');
    data[12345] = '\n';
    EXPECT_EQ(write_all(fileno(f), data.data(), data.size()), 0);
    struct stat st {};
    ASSERT_EQ(fstat(fileno(f), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), data.size());
    std::fclose(f);
    EXPECT_EQ(write_all(-1, "x", 1), EBADF);
    EXPECT_EQ(write_all(-1, "", 0), 0);
}

TEST(Program, OnlyInterruptAndStopCountAsPending) {
    struct Case {
        int bits;
        bool pending;
    };
    const Case cases[] = {{0, false},
                          {PENDING_RESIZE, false},
                          {PENDING_INTERRUPT, true},
                          {PENDING_STOP, true},
                          {PENDING_STOP | PENDING_RESIZE, true}};
    for (const Case &c : cases) {
        pending_signals = c.bits;
        EXPECT_EQ(interrupt_or_stop_pending(), c.pending) << c.bits;
    }
    pending_signals = 0;
}

TEST(Program, ControlCharactersByLetter) {
    EXPECT_EQ(ctrl('A'), 0x01);
    EXPECT_EQ(ctrl('['), ESC);
    EXPECT_EQ(ctrl('H'), BS);
    EXPECT_EQ(ctrl('I'), TAB);
    EXPECT_EQ(ctrl('M'), CR);
}

} // namespace
