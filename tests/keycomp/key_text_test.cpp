// vornkey's text reader: escapes, action names, extra strings, section lines,
// comments, the key limit, line splitting and the section capacity.
#include "base/key_codes.h"
#include "keycomp/key_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What one compilation left behind.
struct Compiled {
    int result = KEYTEXT_OK;
    int errors = 0;
    std::string command; // the command section's bytes
    std::string edit;    // the line-edit section's bytes
    std::string messages;
};

std::string section_bytes(const KeySection &section) {
    return std::string(reinterpret_cast<const char *>(section.bytes),
                       static_cast<std::size_t>(section.fill));
}

// Compiles text from memory, collecting the messages.
Compiled compile(const std::string &text) {
    static KeyCompiler kc;
    char *buffer = nullptr;
    std::size_t buffer_size = 0;
    FILE *messages = open_memstream(&buffer, &buffer_size);
    EXPECT_NE(messages, nullptr);
    keytext_init(kc, messages);
    Compiled c;
    c.result = keytext_read_buffer(kc, text.data(), text.size());
    std::fclose(messages);
    c.messages.assign(buffer, buffer_size);
    std::free(buffer);
    c.errors = kc.error_count;
    c.command = section_bytes(kc.sections[KEYTEXT_COMMAND]);
    c.edit = section_bytes(kc.sections[KEYTEXT_EDIT]);
    return c;
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The entry of a key bound to forw-line without an extra string.
std::string forw_line_entry(const std::string &key) {
    return key + bytes({0, CMD_FORW_LINE});
}

TEST(KeyText, KeyEscapes) {
    struct Case {
        const char *text;
        std::string key;
    };
    const Case cases[] = {
        {"a", "a"},
        {"^x", bytes({0x18})},
        {"^X", bytes({0x18})},
        {"^[", bytes({0x1B})},
        {"^?", bytes({0x1F})},
        {"^^", bytes({0x1E})},
        {"^\\", bytes({0x1C})},
        {"\\101", "A"},
        {"\\7", bytes({7})},
        {"\\18", bytes({1, '8'})},
        {"\\1014", "A4"},
        {"\\777", bytes({0xFF})},
        {"\\b", bytes({0x0D})},
        {"\\r", bytes({0x0D})},
        {"\\e", bytes({0x1B})},
        {"\\n", bytes({0x0A})},
        {"\\t", bytes({0x09})},
        {"\\8", "8"},
        {"\\9", "9"},
        {"\\\\", "\\"},
        {"\\#", "#"},
        {"\\x", "x"},
        {"\\ ", " "},
        {"a\\ b", "a b"},
        {"\\e[A", "\x1B[A"},
        {"\\e\\e^F", "\x1B\x1B\x06"},
        {"\xC4\xE3", "\xC4\xE3"},
    };
    for (const Case &c : cases) {
        Compiled out = compile(std::string(c.text) + " forw-line\n");
        EXPECT_EQ(out.messages, "") << c.text;
        EXPECT_EQ(out.command, forw_line_entry(c.key)) << c.text;
    }
}

// An escape that gives a NUL byte, in a key or in an extra string, is an
// error of its line (one report per line), so no table is written in which
// it would cut an entry short.
TEST(KeyText, EscapesGivingANulAreRefused) {
    for (const char *line :
         {"\\0 forw-line", "a\\0b forw-line", "\\400 forw-line", "^@ forw-line", "^ a forw-line",
          "\\0\\0 forw-line", "x shell ab\\0c", "x shell \\0", "\\0 shell \\0"}) {
        Compiled out = compile(std::string(line) + "\nq quit\n");
        EXPECT_EQ(out.errors, 1) << line;
        EXPECT_EQ(out.messages, "line 1: NUL byte not allowed\n") << line;
    }
}

TEST(KeyText, EscapeAtEndOfTextStandsForItself) {
    // Nothing after the "^" or "\" is read, whether the text ends at the end
    // of the buffer, at a newline or (for "^") at a comment.
    for (const char *tail : {"", "\n"}) {
        for (const char *last : {"^", "\\"}) {
            std::string text = std::string("x shell ab") + last + tail;
            Compiled out = compile(text);
            EXPECT_EQ(out.messages, "") << text;
            EXPECT_EQ(out.command,
                      "x" + bytes({0, CMD_SHELL | ACTION_EXTRA}) + "ab" + last + bytes({0}))
                << text;
        }
    }
    EXPECT_EQ(compile("x shell ab^#note\n").command,
              "x" + bytes({0, CMD_SHELL | ACTION_EXTRA}) + "ab^" + bytes({0}));
    // A key that is a lone "^" at the end has no action.
    EXPECT_EQ(compile("^").messages, "line 1: missing action\n");
}

TEST(KeyText, EveryActionNameHasItsCode) {
    struct Name {
        const char *name;
        int code;
    };
    // clang-format off
    const Name command_names[] = {
        {"back-bracket", 36}, {"back-line", 2},          {"back-line-force", 30},
        {"back-screen", 3},   {"back-scroll", 4},        {"back-search", 5},
        {"back-window", 34},  {"debug", 8},              {"display-flag", 7},
        {"display-option", 7}, {"end", 16},              {"examine", 9},
        {"first-cmd", 10},    {"firstcmd", 10},          {"flush-repaint", 11},
        {"forw-bracket", 35}, {"forw-forever", 50},      {"forw-line", 12},
        {"forw-line-force", 29}, {"forw-screen", 13},    {"forw-scroll", 14},
        {"forw-search", 15},  {"forw-window", 33},       {"goto-end", 16},
        {"goto-line", 17},    {"goto-mark", 18},         {"help", 19},
        {"index-file", 38},   {"invalid", 102},          {"left-scroll", 53},
        {"next-file", 20},
        {"noaction", 101},    {"percent", 21},           {"pipe", 37},
        {"prev-file", 23},    {"quit", 24},              {"repaint", 25},
        {"repaint-flush", 11}, {"repeat-search", 43},    {"repeat-search-all", 44},
        {"reverse-search", 45}, {"reverse-search-all", 46}, {"right-scroll", 52},
        {"set-mark", 26},
        {"shell", 27},        {"status", 28},            {"toggle-flag", 47},
        {"toggle-option", 47}, {"undo-hilite", 39},      {"version", 31},
        {"visual", 32},
    };
    // clang-format on
    // clang-format off
    const Name edit_names[] = {
        {"back-complete", 18}, {"backspace", 1}, {"delete", 8},     {"down", 14},
        {"end", 10},           {"expand", 15},   {"forw-complete", 17}, {"home", 9},
        {"insert", 7},         {"invalid", 102}, {"kill-line", 2},  {"left", 4},
        {"literal", 19},       {"right", 3},     {"up", 13},        {"word-backspace", 11},
        {"word-delete", 12},   {"word-left", 6}, {"word-right", 5},
    };
    // clang-format on
    static_assert(sizeof command_names / sizeof command_names[0] == 51);
    static_assert(sizeof edit_names / sizeof edit_names[0] == 19);

    std::string text, expect_command, expect_edit;
    for (const Name &n : command_names) {
        text += std::string("k ") + n.name + "\n";
        expect_command += bytes({'k', 0, n.code});
    }
    text += "#line-edit\n";
    for (const Name &n : edit_names) {
        text += std::string("e ") + n.name + "\n";
        expect_edit += bytes({'e', 0, n.code});
    }
    Compiled out = compile(text);
    EXPECT_EQ(out.messages, "");
    EXPECT_EQ(out.command, expect_command);
    EXPECT_EQ(out.edit, expect_edit);
}

TEST(KeyText, NamesBelongToTheirSectionAndMatchExactly) {
    Compiled out = compile("a left\n"      // an edit name in the command section
                           "b Forw-line\n" // case matters
                           "c forw-lin\n"  // no prefix matching
                           "d forw-line-forcex\n"
                           "#line-edit\n"
                           "e forw-line\n" // a command name in the edit section
                           "f left\n");
    EXPECT_EQ(out.messages, "line 1: unknown action\n"
                            "line 2: unknown action\n"
                            "line 3: unknown action\n"
                            "line 4: unknown action\n"
                            "line 6: unknown action\n");
    EXPECT_EQ(out.errors, 5);
    EXPECT_EQ(out.command, bytes({'a', 0, 100, 'b', 0, 100, 'c', 0, 100, 'd', 0, 100}));
    EXPECT_EQ(out.edit, bytes({'e', 0, 100, 'f', 0, EDIT_LEFT}));
}

TEST(KeyText, ExtraStrings) {
    struct Case {
        const char *line;
        std::string entry;
    };
    const int shell = CMD_SHELL | ACTION_EXTRA;
    const Case cases[] = {
        {"x shell ls -l\n", "x" + bytes({0, shell}) + "ls -l" + bytes({0})},
        {"x shell \t ls\t-l  \n", "x" + bytes({0, shell}) + "ls\t-l  " + bytes({0})},
        {"x shell ls # list\n", "x" + bytes({0, shell}) + "ls " + bytes({0})},
        {"x shell a\\#b\n", "x" + bytes({0, shell}) + "a#b" + bytes({0})},
        {"x shell \\e[A^M\\101\\ \n", "x" + bytes({0, shell}) +
                                          "\x1B[A\x0D"
                                          "A " +
                                          bytes({0})},
        {"x shell\t \n", "x" + bytes({0, CMD_SHELL})},
        {"x nothing-here more\n",
         "x" + bytes({0, CMD_UNBOUND | ACTION_EXTRA}) + "more" + bytes({0})},
        {"  x\tshell\tls", "x" + bytes({0, shell}) + "ls" + bytes({0})},
    };
    for (const Case &c : cases) {
        Compiled out = compile(c.line);
        EXPECT_EQ(out.command, c.entry) << c.line;
    }
}

TEST(KeyText, KeyLimitReportsEachExtraCharacter) {
    // 16 characters fit; each further one is reported and dropped.
    Compiled fits = compile("abcdefghijklmnop forw-line\n");
    EXPECT_EQ(fits.messages, "");
    EXPECT_EQ(fits.command, forw_line_entry("abcdefghijklmnop"));

    Compiled over = compile("ok forw-line\nabcdefghijklmnopqr forw-line\n");
    EXPECT_EQ(over.messages, "line 2: command too long\nline 2: command too long\n");
    EXPECT_EQ(over.errors, 2);
    EXPECT_EQ(over.command, forw_line_entry("ok") + forw_line_entry("abcdefghijklmnop"));

    // The limit is on bytes produced: sixteen escapes fit, a seventeenth not.
    std::string escapes;
    for (int i = 0; i < 16; i++)
        escapes += "\\e";
    EXPECT_EQ(compile(escapes + " forw-line").messages, "");
    EXPECT_EQ(compile(escapes + "^A forw-line").messages, "line 1: command too long\n");
}

TEST(KeyText, MissingAction) {
    for (const char *text : {"x", "x\n", "x   \n", "x\t# forw-line\n", "x\\ \n"}) {
        Compiled out = compile(std::string("y forw-line\n") + text);
        EXPECT_EQ(out.messages, "line 2: missing action\n") << text;
        EXPECT_EQ(out.errors, 1);
    }
}

TEST(KeyText, CommentsAndEmptyLines) {
    Compiled out = compile("\n"
                           "   \t\n"
                           "# a comment\n"
                           "   # an indented comment\n"
                           "\\# forw-line\n"
                           "a forw-line # after a binding\n"
                           "b forw-line#tight\n");
    EXPECT_EQ(out.messages, "");
    EXPECT_EQ(out.command, forw_line_entry("#") + forw_line_entry("a") + forw_line_entry("b"));
    EXPECT_EQ(out.edit, "");
}

TEST(KeyText, SectionLines) {
    // Recognised by their first characters, in the first column only.
    Compiled out = compile("a forw-line\n"
                           "#line-editing keys\n"
                           "b left\n"
                           "#commentary\n" // a comment: not "#comman"
                           "c right\n"
                           "#commands\n"
                           "d quit\n"
                           "#stop\n"
                           " #line-edit\n" // indented: a comment
                           "e quit\n"
                           "#line-edi\n"
                           "#stopping here\n"
                           "#sto\n"
                           "#st\n" // a comment
                           "#comman\n"
                           "f quit\n");
    EXPECT_EQ(out.messages, "");
    EXPECT_EQ(out.command, forw_line_entry("a") + bytes({'d', 0, CMD_QUIT, 0, KEY_STOP_MARK}) +
                               bytes({'e', 0, CMD_QUIT, 'f', 0, CMD_QUIT}));
    EXPECT_EQ(out.edit, bytes({'b', 0, EDIT_LEFT, 'c', 0, EDIT_RIGHT}) +
                            bytes({0, KEY_STOP_MARK, 0, KEY_STOP_MARK}));
}

TEST(KeyText, EveryBadLineIsReportedWithItsNumber) {
    Compiled out = compile("a\n"
                           "b left\n"
                           "c forw-line\n"
                           "abcdefghijklmnopq quit\n"
                           "d\n");
    EXPECT_EQ(out.result, KEYTEXT_OK);
    EXPECT_EQ(out.messages, "line 1: missing action\n"
                            "line 2: unknown action\n"
                            "line 4: command too long\n"
                            "line 5: missing action\n");
    EXPECT_EQ(out.errors, 4);
}

TEST(KeyText, LongLinesAreReadInPartsCountedAsLines) {
    // 199 bytes make one part: a comment, then the rest of the physical line
    // is a line of its own holding a binding.
    std::string comment = "#" + std::string(198, 'a');
    Compiled split = compile(comment + " x forw-line\n" + "y\n");
    EXPECT_EQ(split.command, forw_line_entry("x") + bytes({'y', 0}));
    EXPECT_EQ(split.messages, "line 3: missing action\n");

    // A line of 198 characters and its newline still fit in one part.
    Compiled whole = compile("#" + std::string(197, 'a') + "\n" + "y\n");
    EXPECT_EQ(whole.messages, "line 2: missing action\n");

    // One more character and the newline becomes a part (an empty line) of
    // its own.
    Compiled newline_apart = compile("#" + std::string(198, 'a') + "\n" + "y\n");
    EXPECT_EQ(newline_apart.messages, "line 3: missing action\n");
}

TEST(KeyText, TextOfALineEndsAtANulByte) {
    Compiled out = compile(std::string("x forw-line\0 junk\ny", 19) + "\n");
    EXPECT_EQ(out.command, forw_line_entry("x") + bytes({'y', 0}));
    EXPECT_EQ(out.messages, "line 2: missing action\n");
}

TEST(KeyText, StreamReaderMatchesMemoryReader) {
    // Two parts of a long comment, then a binding from the same physical line.
    std::string text = "#" + std::string(198, 'b') + "#" + std::string(198, 'c') +
                       " x forw-line\n" + "#line-edit\n" + "^A left\n" + "y"; // no final newline
    FILE *in = std::tmpfile();
    ASSERT_NE(in, nullptr);
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    static KeyCompiler kc;
    char *buffer = nullptr;
    std::size_t buffer_size = 0;
    FILE *messages = open_memstream(&buffer, &buffer_size);
    keytext_init(kc, messages);
    EXPECT_EQ(keytext_read_stream(kc, in), KEYTEXT_OK);
    std::fclose(in);
    std::fclose(messages);
    std::string stream_messages(buffer, buffer_size);
    std::free(buffer);

    Compiled memory = compile(text);
    EXPECT_EQ(stream_messages, memory.messages);
    EXPECT_EQ(stream_messages, "line 6: missing action\n");
    EXPECT_EQ(kc.line_number, 6);
    EXPECT_EQ(section_bytes(kc.sections[KEYTEXT_COMMAND]), memory.command);
    EXPECT_EQ(section_bytes(kc.sections[KEYTEXT_EDIT]), memory.edit);
    EXPECT_EQ(memory.command, forw_line_entry("x"));
    EXPECT_EQ(memory.edit, bytes({1, 0, EDIT_LEFT, 'y', 0}));
}

TEST(KeyText, SectionCapacityEndsTheReadingAtOnce) {
    std::string stops;
    for (int i = 0; i < SECTION_CAPACITY / 2; i++)
        stops += "#stop\n";

    // Exactly full is fine, and the other section has room of its own.
    Compiled full = compile(stops + "#line-edit\n" + stops);
    EXPECT_EQ(full.result, KEYTEXT_OK);
    EXPECT_EQ(full.messages, "");
    EXPECT_EQ(full.command.size(), static_cast<std::size_t>(SECTION_CAPACITY));
    EXPECT_EQ(full.edit.size(), static_cast<std::size_t>(SECTION_CAPACITY));

    // The first byte beyond it is reported once; nothing after it is read.
    Compiled over = compile(stops + "x forw-line\nabcdefghijklmnopqr\ny\n");
    EXPECT_EQ(over.result, KEYTEXT_FULL);
    EXPECT_EQ(over.messages, "line 251: too many commands\n");
    EXPECT_EQ(over.command.size(), static_cast<std::size_t>(SECTION_CAPACITY));

    // It can strike in the middle of an entry, after earlier errors.
    std::string almost = stops.substr(6) + "y\n"; // 498 bytes, then an error
    Compiled mid = compile(almost + "abc forw-line\n");
    EXPECT_EQ(mid.result, KEYTEXT_FULL);
    EXPECT_EQ(mid.messages, "line 250: missing action\nline 251: too many commands\n");
    EXPECT_EQ(mid.errors, 2);
    EXPECT_EQ(mid.command.substr(496), bytes({0, KEY_STOP_MARK, 'y', 0}));
}

} // namespace
