// Message formatting, messages before output starts, and percentages.
#include "terminal/output.h"

#include <climits>
#include <unistd.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// The flush must come before the capture ends, because output waits in a buffer until then. count,
// when given, receives format_message's return value.
std::string formatted(const char *format, const MsgArg *args, int *count = nullptr) {
    testing::internal::CaptureStderr();
    int n = format_message(format, args);
    out_flush();
    if (count != nullptr)
        *count = n;
    return testing::internal::GetCapturedStderr();
}

TEST(Output, FormatConversions) {
    MsgArg args[3];
    args[0].text = "abc";
    args[1].number = -42;
    args[2].number = INT32_MIN;
    int n = 0;
    EXPECT_EQ(formatted("<%s|%d|%d>", args, &n), "<abc|-42|-2147483648>");
    EXPECT_EQ(n, 21);
    // "%x", "%%" and a final "%" print nothing and use no argument, so null args will do.
    EXPECT_EQ(formatted("a%xb%%c%", nullptr, &n), "abc");
    EXPECT_EQ(n, 3);
    MsgArg zero;
    zero.number = 0;
    EXPECT_EQ(formatted("%d", &zero), "0");
}

TEST(Output, ErrorBeforeOutputStartedIsAPlainLine) {
    ASSERT_EQ(output_started, 0);
    // The counter is global, so the test compares with its earlier value, not zero.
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
    // Results round down: INT64_MAX / 100 times 100 is 7 short of INT64_MAX, so that row gives 0
    // and the next position gives 1. Computing pos * 100 first would overflow in the rows near
    // INT64_MAX.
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
    testing::internal::CaptureStderr();
    // Drains what earlier tests left buffered, so that only "lost" meets the closed descriptor.
    out_flush();
    testing::internal::GetCapturedStderr();
    int saved = dup(2);
    close(2);
    screen_dirty = 0;
    out_str("lost");
    out_flush();
    // Descriptor 2 must be back before the next capture redirects it. Reading exactly "kept" then
    // shows that "lost" was dropped, not retried.
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(screen_dirty, 1);
    testing::internal::CaptureStderr();
    out_str("kept");
    out_flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kept");
}

} // namespace
