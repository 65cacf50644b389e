// A file cannot drive the terminal: its title, clipboard, screen-clearing,
// cursor-moving and device-control sequences reach the terminal as text,
// under every character set and with or without -R; colours still pass, a
// hyperlink passes with -R, and -r sends every byte as it is.
#include "pager_screen.h"

#include <gtest/gtest.h>
#include <string>

using harness::TempDir;
using pager_screen::pager_options;
using pager_screen::start_screen;

namespace {

const std::string FILE_TEXT = "top\n"
                              "\x1b]2;PWNED\x1b\\title\n"
                              "\x1b]52;c;cHduZWQ=\aclip\n"
                              "\x1b[2Jclear\n"
                              "\x1b[9;9Hmove\n"
                              "\x1bP$q m\x1b\\dcs\n"
                              "\x1b[31mred\x1b[m\n"
                              "\x1b]8;;http://a.example/\x1b\\link\x1b]8;;\x1b\\\n" +
                              pager_screen::numbered_lines(20);

// Bytes that only the file holds: none of them may be sent unless -r was
// given.
const char *const HOSTILE[] = {"\x1b]2;", "\x1b]52;", "\x1b[2Jclear", "\x1b[9;9H", "\x1bP$q"};

TEST(EscapeScreen, FileSequencesAreShownNotSent) {
    TempDir dir;
    std::string file = dir.write("hostile.txt", FILE_TEXT);
    struct Case {
        const char *set;
        std::vector<std::string> args;
        bool colour_sent; // the colour sequence reached the terminal
        bool link_sent;
    } cases[] = {
        {"hanzi", {}, true, false},    {"utf-8", {}, true, false},
        {"latin1", {}, false, false},  {"hanzi", {"-R"}, true, true},
        {"utf-8", {"-R"}, true, true}, {"latin1", {"-R"}, true, true},
    };
    for (const Case &c : cases) {
        // (-f: the BEL makes the file look binary.)
        std::vector<std::string> args = c.args;
        args.push_back("-f");
        args.push_back(file);
        harness::ScreenOptions o = pager_options(args, dir.path(), 12, 60);
        o.env.push_back({"VORNCHARSET", c.set});
        o.utf8 = std::string(c.set) == "utf-8";
        auto s = start_screen(o);
        std::string where = std::string(c.set) + (c.args.empty() ? "" : " -R");
        const std::string &sent = s->raw_output();
        for (const char *h : HOSTILE)
            EXPECT_EQ(sent.find(h), std::string::npos) << where << ": " << s->dump();
        EXPECT_EQ(s->row(0), "top") << where << ": " << s->dump();
        EXPECT_EQ(s->row(1), "ESC]2;PWNEDESC\\title") << where << ": " << s->dump();
        EXPECT_EQ(s->row(2), "ESC]52;c;cHduZWQ=^Gclip") << where << ": " << s->dump();
        EXPECT_EQ(s->row(3), "ESC[2Jclear") << where << ": " << s->dump();
        EXPECT_EQ(s->row(4), "ESC[9;9Hmove") << where << ": " << s->dump();
        EXPECT_EQ(s->row(5), "ESCP$q mESC\\dcs") << where << ": " << s->dump();
        EXPECT_EQ(s->attr_row(3), "sss") << where << ": " << s->dump();
        EXPECT_EQ(sent.find("\x1b[31mred") != std::string::npos, c.colour_sent) << where;
        if (c.colour_sent) {
            // Without -R the colour's bytes are columns (the terminal shows
            // none of them): "red" then starts after them.
            EXPECT_EQ(s->row(6), "red") << where << ": " << s->dump();
            EXPECT_EQ(s->attr(6, 0).fg, 1) << where << ": " << s->dump();
        } else {
            EXPECT_EQ(s->row(6), "ESC[31mredESC[m") << where << ": " << s->dump();
        }
        EXPECT_EQ(sent.find("\x1b]8;;http://a.example/\x1b\\link") != std::string::npos,
                  c.link_sent)
            << where;
        EXPECT_EQ(s->row(7), c.link_sent ? "link" : "ESC]8;;http://a.example/ESC\\linkESC]8;;ESC\\")
            << where << ": " << s->dump();
        s->type_nowait("q");
        s->wait_exit();
    }
}

TEST(EscapeScreen, RawControlBytesAreSentAsTheyAre) {
    // (Without the device-control query: the emulator answers it by typing
    // into the pager, which is why it must not be sent unasked.)
    TempDir dir;
    std::string text = FILE_TEXT;
    text.erase(text.find("\x1bP$q"), 8);
    std::string file = dir.write("hostile.txt", text);
    for (const char *set : {"hanzi", "latin1"}) {
        harness::ScreenOptions o = pager_options({"-r", "-f", file}, dir.path(), 12, 60);
        o.env.push_back({"VORNCHARSET", set});
        auto s = start_screen(o);
        const std::string &sent = s->raw_output();
        for (const char *h : HOSTILE) {
            if (std::string(h) != "\x1bP$q") {
                EXPECT_NE(sent.find(h), std::string::npos) << set << " " << h;
            }
        }
        s->type_nowait("q");
        s->wait_exit();
    }
}

} // namespace
