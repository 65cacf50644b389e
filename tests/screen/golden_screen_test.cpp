// Whole-screen cases kept as files under tests/screen/golden/<case>/ (see
// tests/harness/golden.h for the format): each runs the real pager and
// compares every row and its attributes with the stored screen.
#include "harness/golden.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <string>

namespace {

const std::string GOLDEN_ROOT = std::string(TEST_SOURCE_DIR) + "/screen/golden";
const std::string SAMPLE = std::string(SAMPLE_DIR) + "/sample.txt";

class GoldenScreen : public testing::TestWithParam<std::string> {};

TEST_P(GoldenScreen, MatchesTheStoredScreen) {
    harness::GoldenCase c = harness::load_golden_case(GOLDEN_ROOT + "/" + GetParam(), SAMPLE);
    if (HasFailure())
        return;
    harness::run_golden_case(c, ZVORN_BIN);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenScreen,
                         testing::ValuesIn(harness::golden_case_names(GOLDEN_ROOT)),
                         [](const testing::TestParamInfo<std::string> &case_info) {
                             std::string name;
                             for (char ch : case_info.param)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// The runner itself: escapes of the keys files, and a case whose screen
// file disagrees must fail rather than pass.
TEST(GoldenRunner, KeyEscapes) {
    EXPECT_EQ(harness::decode_key_escapes("a\\nb"), "a\nb");
    EXPECT_EQ(harness::decode_key_escapes("\\e\\x41\\\\\\t"), "\x1b"
                                                              "A\\\t");
    EXPECT_EQ(harness::decode_key_escapes("plain"), "plain");
}

TEST(GoldenRunner, UTF8Locales) {
    using harness::golden_locale_is_utf8;
    EXPECT_TRUE(golden_locale_is_utf8({{"LC_ALL", "C.UTF-8"}}));
    EXPECT_TRUE(golden_locale_is_utf8({{"LANG", "en_US.utf8@euro"}}));
    EXPECT_TRUE(golden_locale_is_utf8({{"LC_ALL", ""}, {"LC_CTYPE", "zh_CN.UTF-8"}}));
    EXPECT_FALSE(golden_locale_is_utf8({{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}));
    EXPECT_FALSE(golden_locale_is_utf8({{"LANG", "zh_CN.GB2312"}}));
    EXPECT_FALSE(golden_locale_is_utf8({{"LANG", "UTF-8"}}));
    EXPECT_FALSE(golden_locale_is_utf8({}));
}

TEST(GoldenRunner, AScreenThatDiffersFails) {
    harness::TempDir dir;
    dir.write("case/args", "@CASE/text\n");
    dir.write("case/text", "one\ntwo\n");
    dir.write("case/screen", "|one\n|three\n");
    harness::GoldenCase c = harness::load_golden_case(dir.file("case"), SAMPLE);
    ASSERT_EQ(c.args.size(), 1u);
    // Given relative to where the program runs.
    EXPECT_NE(c.args[0][0], '/');
    EXPECT_TRUE(std::filesystem::equivalent(c.cwd + "/" + c.args[0], dir.file("case/text")));
    // Compare even when the golden files are being rewritten.
    const char *update = std::getenv("ZVORN_GOLDEN_UPDATE");
    std::string saved = update != nullptr ? update : "";
    unsetenv("ZVORN_GOLDEN_UPDATE");
    EXPECT_NONFATAL_FAILURE(harness::run_golden_case(c, ZVORN_BIN), "differs");
    // A case that ends the program shows how it ended; the same screen
    // without that line differs.
    dir.write("case/keys", "q\n");
    c = harness::load_golden_case(dir.file("case"), SAMPLE);
    EXPECT_NONFATAL_FAILURE(harness::run_golden_case(c, ZVORN_BIN), "=exit 0");
    if (update != nullptr)
        setenv("ZVORN_GOLDEN_UPDATE", saved.c_str(), 1);
}

} // namespace
