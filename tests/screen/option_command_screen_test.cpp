// Screen tests of the option commands "-" (change) and "_" (show) with every
// request ("-", "-+", "--"), the value prompts, and their messages.
#include "harness/screen.h"
#include "pager_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using harness::Cursor;
using harness::Screen;
using harness::TempDir;
using pager_screen::ERASE;
using pager_screen::KILL;
using pager_screen::numbered_lines;

namespace {

constexpr char RETURN_NOTE[] = "  (press RETURN)";

class OptionCommandScreen : public ::testing::Test {
  protected:
    TempDir dir;
    std::string file = dir.write("tabs.txt", "a\tb\n" + numbered_lines(100));

    std::unique_ptr<Screen> start(std::vector<std::string> args = {}) {
        args.push_back(file);
        return pager_screen::start_pager(args, dir.path());
    }
};

// A buffer count that memory cannot hold is refused with a message, and the
// pager goes on with the buffers it has; showing "no limit" keeps it.
TEST_F(OptionCommandScreen, HugeAndUnlimitedBufferCounts) {
    auto s = start();
    s->type("-b2000000000\r");
    std::string row = s->row(23);
    EXPECT_EQ(row.rfind("Cannot allocate ", 0), 0u) << s->dump();
    EXPECT_NE(row.find(" buffers" + std::string(RETURN_NOTE)), std::string::npos) << s->dump();
    s->type("\r");
    EXPECT_EQ(s->row(23), "1 buffers" + std::string(RETURN_NOTE)) << s->dump();
    s->type("\rj");
    EXPECT_EQ(s->row(0), "line 1") << s->dump();

    auto t = start({"-b-1"});
    for (int i = 0; i < 2; i++) {
        t->type("_b");
        EXPECT_EQ(t->row(23), "-1 buffers" + std::string(RETURN_NOTE)) << t->dump();
        t->type("\r");
    }
}

// Each case starts a fresh pager, types the keys and reads the message.
TEST_F(OptionCommandScreen, RequestsAndTheirMessages) {
    struct Case {
        std::string keys;
        std::string message;
    };
    const std::vector<Case> cases = {
        // a three-state option by its two letters and the three requests
        {"-i", "Ignore case in searches"},
        {"-i\r-i", "Case is significant in searches"},
        {"-I", "Ignore case in searches and in patterns"},
        {"-I\r-I", "Case is significant in searches"},
        {"-I\r-+i", "Case is significant in searches"},
        {"--i", "Ignore case in searches"},
        {"--I", "Ignore case in searches and in patterns"},
        {"-e", "Quit at end-of-file"},
        {"-E\r--e", "Quit at end-of-file"},
        // a switch
        {"-a", "Search skips displayed screen"},
        {"-a\r-+a", "Search includes displayed screen"},
        {"--a", "Search skips displayed screen"},
        // numbers: "-+" gives the default, "--" is refused
        {"-+h", "Backwards scroll limit is -1 lines"},
        {"--h", "Can't use \"--\" for a numeric flag"},
        {"-+x", "Tab stops every 8 spaces"},
        {"-x4\r", "Tab stops every 4 spaces"},
        {"-x4\r\r-+x", "Tab stops every 8 spaces"},
        {"-x\r", "Tab stops every 8 spaces"},    // empty value: unchanged
        {"-xabc\r", "Tab stops every 8 spaces"}, // not a number: unchanged
        {"-z 5\r", "Scroll window size is 5 lines"},
        {"-j-3\r", "Position target at screen line -3"},
        // strings
        {"-+P", "Can't use \"-+\" or \"--\" for a string flag"},
        {"--o", "Can't use \"-+\" or \"--\" for a string flag"},
        {"-olog.txt\r", "Input is not a pipe"},
        {"_o", "No log file"},
        // fixed options cannot be flipped, but the other requests reach them
        {"-d", "Cannot change the -d flag"},
        {"-X", "Cannot change the -X flag"},
        {"-k", "Cannot change the -k flag"},
        {"-+d", "Assume intelligent terminal"},
        // showing
        {"_x", "Tab stops every 8 spaces"},
        {"_d", "Assume intelligent terminal"},
        {"_i", "Case is significant in searches"},
        {"_I", "Case is significant in searches"},
        {"_m", "Short prompt"},
        {"_k", "Cannot query the -k flag"},
        {"_l", "Cannot query the -l flag"},
        {"_p", "Cannot query the -p flag"},
        {"_t", "Cannot query the -t flag"},
        // letters that are no option
        {"-;", "There is no -; flag"},
        {"_;", "There is no -; flag"},
        {"-\x01", "There is no -^A flag"},
        {"_\r", "There is no -^J flag"}, // the terminal turns RETURN into a newline
        // action options
        {"-V", "zvorn  version 290"},
        {"_V", "zvorn  version 290"},
        {"-?", "Use \"h\" for help"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(harness::escape_bytes(c.keys));
        auto s = start();
        s->type(c.keys);
        EXPECT_EQ(s->row(23), c.message + RETURN_NOTE) << s->dump();
    }
}

// The prompts on the way: "-", "-+", "--", "_", the value prompts, and the
// bindings that start the option command with a letter already given.
TEST_F(OptionCommandScreen, PromptsOfTheOptionCommands) {
    struct Case {
        std::string keys;
        std::string row;
    };
    const std::vector<Case> cases = {
        {"-", "-"},        {"-+", "-+"},         {"--", "--"},
        {"_", "_"},        {"-x", "Tab stops:"}, {"-h", "Backwards scroll limit:"},
        {"-P", "prompt:"}, {"-o", "log file:"},  {"-O", "Log file:"},
        {"-t", "tag:"},    {"s", "log file:"},   {":t", "tag:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        auto s = start();
        s->type(c.keys);
        EXPECT_EQ(s->row(23), c.row) << s->dump();
        // The cursor stands after the prompt (its trailing blank included).
        int width = static_cast<int>(c.row.size()) + (c.row.back() == ':' ? 1 : 0);
        EXPECT_EQ(s->cursor(), (Cursor{23, width})) << s->dump();
        EXPECT_EQ(s->bell_count(), 0) << s->dump();
    }
}

// Erase and kill abandon the option commands before a letter is taken, and
// the value prompt once its line is empty (it has no history).
TEST_F(OptionCommandScreen, EraseAndKillAbandon) {
    for (std::string keys :
         {std::string("-") + ERASE, std::string("-") + KILL, std::string("_") + ERASE,
          std::string("_") + KILL, std::string("-x4") + ERASE, std::string("-x45") + KILL}) {
        SCOPED_TRACE(harness::escape_bytes(keys));
        auto s = start({"-M"});
        std::string prompt = s->row(23);
        s->type(keys);
        EXPECT_EQ(s->row(23), prompt) << s->dump();
        EXPECT_EQ(s->bell_count(), 0) << s->dump();
        s->type("j");
        EXPECT_EQ(s->row(0), "line 1") << s->dump();
    }
}

// A changed option that alters the display repaints the screen.
TEST_F(OptionCommandScreen, ChangeThatRedrawsRepaints) {
    auto s = start();
    EXPECT_EQ(s->row(0), "a       b") << s->dump();
    s->type("-x4\r");
    s->type("\r");
    EXPECT_EQ(s->row(0), "a   b") << s->dump();
    EXPECT_EQ(s->row(1), "line 1") << s->dump();
    // "-+" repaints too, and "_" changes nothing, so nothing is painted.
    s->type("-+x\r");
    EXPECT_EQ(s->row(0), "a       b") << s->dump();
    s->type("_x");
    s->type("\r");
    EXPECT_EQ(s->raw_since_key().find("line 1"), std::string::npos)
        << harness::escape_bytes(s->raw_since_key());
    EXPECT_EQ(s->bell_count(), 0) << s->dump();
}

// When the prompt is shown again on the same command, the line's columns
// count from that prompt: "Tab stops: " is 11 columns, so 67 digits fit on
// 80 columns.
TEST_F(OptionCommandScreen, ValuePromptColumnsStartAfresh) {
    auto s = start();
    s->type("-x" + std::string(70, '1'));
    EXPECT_EQ(s->row(23), "Tab stops: " + std::string(67, '1')) << s->dump();
    EXPECT_EQ(s->cursor(), (Cursor{23, 78}));
    EXPECT_EQ(s->bell_count(), 3) << s->dump();
    // After "-+" the letter runs at once.
    auto t = start();
    t->type("-+");
    EXPECT_EQ(t->cursor(), (Cursor{23, 2}));
    t->type("x");
    EXPECT_EQ(t->row(23), std::string("Tab stops every 8 spaces") + RETURN_NOTE) << t->dump();
}

} // namespace
