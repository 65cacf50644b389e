// The statuses the pager ends with, each as the manual's EXIT STATUS says:
// copying with a name that did not open or a file that was not copied,
// and --help without its help file, end with 1.
#include "pager_process.h"
#include "unit/manual_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using harness::TempDir;
using pager_process::zvorn;

namespace {

std::string exit_status_section() {
    std::string page = manual_text::read_file(std::string(TEST_SOURCE_DIR) + "/../docs/zvorn.1");
    std::string text;
    for (const std::string &line : manual_text::page_section(page, ".SH \"EXIT STATUS\""))
        text += line + "\n";
    return text;
}

TEST(ExitStatus, EveryStatusOneIsInTheManual) {
    TempDir dir;
    std::string text = dir.write("text.txt", "text\n");
    std::string binary = dir.write("binary.bin", std::string("\x01\x02\x03\n", 4));
    struct Case {
        std::vector<std::string> args;
        harness::EnvList env;
        const char *manual; // what the manual says of it
    } cases[] = {
        {{text, dir.path() + "/missing"}, {}, "a named file could not"},
        {{binary}, {}, "was not copied"},
        {{"--help"}, {{"VORNHELP", dir.path() + "/no-help"}}, "Cannot find help file"},
    };
    std::string section = exit_status_section();
    ASSERT_FALSE(section.empty());
    // The roff source breaks lines anywhere: compare with the breaks as blanks.
    for (char &c : section)
        if (c == '\n')
            c = ' ';
    for (const Case &c : cases) {
        harness::ProcessResult r = zvorn(c.args, c.env);
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_NE(section.find(c.manual), std::string::npos) << c.manual << "\n" << section;
    }
}

} // namespace
