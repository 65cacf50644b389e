// The utilities of the program entry: allocation that never returns none,
// the bounded copy, blank skipping, and the status of the orderly exit.
#include "startup/program.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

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
    ASSERT_EQ(exit_status, 0);
    EXPECT_EXIT(exit_program(-1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            exit_status = 4;
            exit_program(-1);
        },
        testing::ExitedWithCode(4), "");
    EXPECT_EXIT(exit_program(2), testing::ExitedWithCode(2), "");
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

} // namespace
