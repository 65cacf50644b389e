// The tags reader (fields, locators, escapes, parts of long lines, hostile
// lines), the messages of a lookup, and the scan of the current file for the
// tag's line with the line numbers it leaves behind.
#include "search/tags.h"

#include "search/line_numbers.h"
#include "terminal/output.h"
#include "unit/line_input.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using line_input::TempInput;

namespace {

// The outcome of one lookup, copied out of the reader's globals so that cases can be compared as
// values. An empty optional means the locator gave no pattern, which differs from a pattern of no
// characters, as the locator "/" gives.
struct Found {
    std::string file;
    std::optional<std::string> pattern;
    int line = 0;
    bool operator==(const Found &) const = default;
};

// Lets a failed EXPECT_EQ print the three fields in readable form; the quotes around the pattern
// keep an empty one apart from "none".
std::ostream &operator<<(std::ostream &out, const Found &f) {
    return out << "file " << f.file << ", pattern "
               << (f.pattern ? "\"" + *f.pattern + "\"" : std::string("none")) << ", line "
               << f.line;
}

// Looks tag up in a tags file holding text; none when nothing defines it.
std::optional<Found> lookup(const std::string &text, const char *tag) {
    // The stream reads straight out of this copy, since fmemopen wants a writable pointer, so the
    // copy must stay alive until fclose.
    std::string copy = text;
    FILE *stream = fmemopen(copy.data(), copy.size(), "r");
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr)
        return std::nullopt;
    // The call returns only whether the tag was found. The result itself is left in
    // found_tag_file, found_tag_pattern and found_tag_line, which keep it after the stream is
    // closed; set_found relies on that.
    int found = tag_lookup_stream(stream, tag);
    std::fclose(stream);
    if (!found) {
        // A miss must also clear the file global, or a caller that tests it would act on the
        // result of an earlier lookup.
        EXPECT_EQ(found_tag_file, nullptr);
        return std::nullopt;
    }
    EXPECT_NE(found_tag_file, nullptr);
    Found f;
    f.file = found_tag_file;
    // A null pattern means the locator was a number. The line is read in both cases, so
    // by_pattern's 0 also checks that a pattern leaves no stale number behind.
    if (found_tag_pattern != nullptr)
        f.pattern = found_tag_pattern;
    f.line = found_tag_line;
    return f;
}

Found at_line(const std::string &file, int line) {
    return Found{file, std::nullopt, line};
}

Found by_pattern(const std::string &file, const std::string &pattern) {
    return Found{file, pattern, 0};
}

TEST(TagsReader, FieldsLocatorsAndEscapes) {
    struct Case {
        const char *what;
        std::string text;
        const char *tag;
        std::optional<Found> expected;
    };
    const std::string x199(199, 'x');
    // A part holds at most 199 bytes, and each part is read as a line of its own. So 199 x's push
    // "t f 9" into a second part, where it matches. In the long pattern "t f /^" takes 6 bytes,
    // which leaves 199 - 6 = 193 p's. Texts holding a NUL give their length explicitly, because a
    // string built from the bare literal would stop at the NUL.
    const std::vector<Case> cases = {
        {"a generated line", "main\tmain.c\t/^int main(void)$/;\"\tf\tline:7\n", "main",
         by_pattern("main.c", "int main(void)")},
        {"a line number", "main\tmain.c\t7;\"\tf\n", "main", at_line("main.c", 7)},
        {"blanks around the fields", "main   a.c  \t  42  \n", "main", at_line("a.c", 42)},
        {"a number read as an option number", "t f -5\n", "t", at_line("f", -5)},
        {"the number 0", "t f 0\n", "t", at_line("f", 0)},
        {"a prefix of another tag", "mainloop\tloop.c\t3\n", "main", std::nullopt},
        {"the tag after a prefix of it", "mainloop\tloop.c\t3\nmain\tm.c\t9\n", "main",
         at_line("m.c", 9)},
        {"the first of several lines", "h\tb.c\t/^b$/\nh\ta.c\t/^a$/\n", "h",
         by_pattern("b.c", "b")},
        {"the tag not at the start", " main f 1\nxmain f 1\n", "main", std::nullopt},
        {"an escaped delimiter", "p\tm.c\t/^char *s = \"a\\/b\";$/\n", "p",
         by_pattern("m.c", "char *s = \"a/b\";")},
        {"an escaped backslash", "p f /a\\\\b/\n", "p", by_pattern("f", "a\\b")},
        {"an escaped dollar stays", "p f /cost\\$/\n", "p", by_pattern("f", "cost$")},
        {"a dollar inside stays", "p f /a$b/\n", "p", by_pattern("f", "a$b")},
        {"another delimiter", "p f ?^back$?\n", "p", by_pattern("f", "back")},
        {"no closing delimiter", "p f /^open\n", "p", by_pattern("f", "open")},
        {"no closing delimiter, dollar", "p f /^open$\n", "p", by_pattern("f", "open")},
        {"no closing delimiter, no newline", "p f /^open", "p", by_pattern("f", "open")},
        {"only a delimiter", "p f /\n", "p", by_pattern("f", "")},
        {"a delimiter and a caret", "p f /^\n", "p", by_pattern("f", "")},
        {"a backslash at the end", "p f /ab\\", "p", by_pattern("f", "ab")},
        {"no file name", "t\nt \nt\t\t\n", "t", std::nullopt},
        {"no locator", "t f\nt f \t\n", "t", std::nullopt},
        {"a line without locator is skipped", "t f\nt g 2\n", "t", at_line("g", 2)},
        {"a NUL ends the line's text", std::string("t\0 f 1\nt g 2\n", 13), "t", at_line("g", 2)},
        {"a NUL in the pattern", std::string("t f /ab\0cd/\n", 12), "t", by_pattern("f", "ab")},
        {"an empty file", "", "t", std::nullopt},
        {"the second part of a long line", x199 + "t f 9\n", "t", at_line("f", 9)},
        {"a long name leaves no locator", "t " + std::string(250, 'a') + " 5\n", "t", std::nullopt},
        {"a long pattern is cut", "t f /^" + std::string(250, 'p') + "$/\n", "t",
         by_pattern("f", std::string(193, 'p'))},
        {"binary garbage", std::string("\xff\xfe\x01\n\x80t f 1\n\t\t\n/\\\n", 17), "t",
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Found> f = lookup(c.text, c.tag);
        // Presence is compared first, and the values only when both exist, so a wrong hit or miss
        // is reported without dereferencing an empty optional.
        EXPECT_EQ(f.has_value(), c.expected.has_value());
        if (f && c.expected) {
            EXPECT_EQ(*f, *c.expected);
        }
    }
}

// A tag longer than a line part can never match, and reading it stays inside
// the line buffer.
TEST(TagsReader, TagLongerThanALinePart) {
    std::string tag(300, 't');
    EXPECT_FALSE(lookup(tag + " f 1\n", tag.c_str()).has_value());
    // A tag of exactly 199 bytes fills a whole part, so no room is left there for the blank and
    // the fields that must follow it.
    EXPECT_FALSE(lookup(std::string(199, 't'), std::string(199, 't').c_str()).has_value());
}

// Captures what show_error writes (to standard error, through the output
// buffer) before output has started.
class TagMessages : public ::testing::Test {
  protected:
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // name that TearDown removes.
    char dir[64] = "/tmp/zvorn_tags_XXXXXX";
    char old_cwd[4096] = {};

    // Each test runs inside a fresh empty directory, so the relative names "tags" and "other"
    // can't meet a real file. The working directory belongs to the whole process, which is why the
    // old one is kept for TearDown.
    void SetUp() override {
        ASSERT_NE(mkdtemp(dir), nullptr);
        ASSERT_EQ(getcwd(old_cwd, sizeof old_cwd), old_cwd);
        ASSERT_EQ(chdir(dir), 0);
        line_input::reset_line_forming();
        pending_signals = 0;
        set_tags_path("tags");
    }
    void TearDown() override {
        // Both names are removed whether or not the test made them, and a failure is ignored.
        // rmdir works only on an empty directory, and the old directory is entered first so that
        // the process doesn't stay in a removed one.
        unlink("tags");
        unlink("other");
        ASSERT_EQ(chdir(old_cwd), 0);
        rmdir(dir);
    }
    static void write_file(const char *name, const std::string &text) {
        FILE *f = std::fopen(name, "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // The messages shown while fn runs.
    template <class Fn> static std::string messages(Fn fn) {
        testing::internal::CaptureStderr();
        fn();
        // Messages wait in the output buffer. Without this flush they would miss the capture and
        // turn up in a later one.
        out_flush();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(TagMessages, LookupMessages) {
    // SetUp leaves the directory empty, so the first lookup finds no file to open.
    EXPECT_EQ(messages([] { tag_lookup("main"); }), "No tags file\n");
    EXPECT_EQ(found_tag_file, nullptr);

    write_file("tags", "main\tm.c\t3\n");
    // "mai" is only a prefix of the tag "main", so the file is read but nothing matches.
    EXPECT_EQ(messages([] { tag_lookup("mai"); }), "No such tag in tags file\n");
    EXPECT_EQ(found_tag_file, nullptr);
    EXPECT_EQ(messages([] { tag_lookup("main"); }), "");
    ASSERT_NE(found_tag_file, nullptr);
    EXPECT_STREQ(found_tag_file, "m.c");

    // Another tags file; and a failed lookup forgets the last success.
    write_file("other", "main\tn.c\t4\n");
    set_tags_path("other");
    EXPECT_STREQ(tags_path, "other");
    tag_lookup("main");
    ASSERT_NE(found_tag_file, nullptr);
    EXPECT_STREQ(found_tag_file, "n.c");
    EXPECT_EQ(found_tag_line, 4);
    set_tags_path("missing");
    EXPECT_EQ(messages([] { tag_lookup("main"); }), "No tags file\n");
    EXPECT_EQ(found_tag_file, nullptr);
    // The line was 4 after the lookup in "other", so 0 shows that a lookup that can't open its
    // file still resets the fields.
    EXPECT_EQ(found_tag_line, 0);

    // A tags file without end is read until an interrupt, which ends the
    // lookup quietly.
    set_tags_path("/dev/zero");
    // The bit is set before the call because nothing else in the test could set it while the
    // endless read runs.
    pending_signals = PENDING_INTERRUPT;
    EXPECT_EQ(messages([] { tag_lookup("main"); }), "");
    EXPECT_EQ(found_tag_file, nullptr);
    pending_signals = 0;
}

// Sets the found_tag fields from one tags line.
void set_found(const std::string &tags_line) {
    // lookup's copy is dropped; the globals it leaves are what tag_position reads next. The line
    // must define the tag "t".
    ASSERT_TRUE(lookup(tags_line, "t").has_value());
}

TEST_F(TagMessages, PositionOfALineNumber) {
    std::string text;
    for (int i = 1; i <= 10; i++)
        text += "line " + std::to_string(i) + "\n";
    // The temporary input is what tag_position scans, so it has to live until the last case is
    // done.
    TempInput in(text);
    struct Case {
        const char *tags_line;
        FilePos pos;
        const char *message;
    };
    // Nine lines of 7 bytes ("line N\n"), then "line 10\n".
    const std::vector<Case> cases = {
        {"t f 1\n", 0, ""},
        {"t f 3\n", 14, ""},
        {"t f 10\n", 63, ""},
        {"t f 11\n", NO_POS, "Tag not found\n"}, // just after the last line
        {"t f 500\n", NO_POS, "Tag not found\n"},
        {"t f 0\n", NO_POS, "Tag not found\n"},
        {"t f -2\n", NO_POS, "Tag not found\n"},
        {"t f 99999999999999\n", NO_POS, "Tag not found\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tags_line);
        set_found(c.tags_line);
        // Starts at 0, a valid position, so the failing cases pass only if the call really returns
        // NO_POS.
        FilePos pos = 0;
        EXPECT_EQ(messages([&] { pos = tag_position(); }), c.message);
        EXPECT_EQ(pos, c.pos);
    }
}

TEST_F(TagMessages, PositionOfAPattern) {
    TempInput in("int x;\n  int main(void) {}\nint main(void)\n{\nint main(void) again\n");
    struct Case {
        const char *tags_line;
        FilePos pos;
        const char *message;
    };
    const std::vector<Case> cases = {
        // the line must begin with the text: the indented one does not
        {"t f /^int main(void)$/\n", 27, ""},
        {"t f /^int x;$/\n", 0, ""},
        {"t f /^{$/\n", 42, ""},
        {"t f /^main(void)/\n", NO_POS, "Tag not found\n"},
        {"t f /^int main(void) again and more/\n", NO_POS, "Tag not found\n"},
        {"t f /\n", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tags_line);
        set_found(c.tags_line);
        FilePos pos = 0;
        EXPECT_EQ(messages([&] { pos = tag_position(); }), c.message);
        EXPECT_EQ(pos, c.pos);
    }
}

std::vector<std::pair<int, FilePos>> checkpoints() {
    int lines[LINE_CHECKPOINTS];
    FilePos positions[LINE_CHECKPOINTS];
    int n = line_checkpoint_list(lines, positions, LINE_CHECKPOINTS);
    std::vector<std::pair<int, FilePos>> v;
    // The second bound keeps the loop inside the arrays even if the returned count were larger
    // than the room offered.
    for (int i = 0; i < n && i < LINE_CHECKPOINTS; i++)
        v.emplace_back(lines[i], positions[i]);
    return v;
}

// The lines passed while scanning are counted: the tag's line number is
// then known without reading, the checkpoints left on the way are right,
// and with line numbers off nothing is counted.
TEST_F(TagMessages, ScanEntersLineNumbers) {
    std::string text;
    std::vector<FilePos> starts = {0}; // starts[n - 1]: where line n begins
    for (int i = 1; i <= 5000; i++) {
        text += "line " + std::to_string(i) + "\n";
        // The size after appending line i is where line i + 1 begins, so the last entry is the end
        // of the file.
        starts.push_back(static_cast<FilePos>(text.size()));
    }
    {
        TempInput in(text);
        set_found("t f /^line 4500$/\n");
        FilePos pos = tag_position();
        ASSERT_EQ(pos, starts[4499]);
        std::vector<std::pair<int, FilePos>> known = checkpoints();
        // More than two entries show that the scan left checkpoints along the way, and not just
        // one for the tag's line.
        ASSERT_GT(known.size(), 2u);
        // The newest checkpoint is the tag's own line, entered when the scan stopped there.
        EXPECT_EQ(known.back(), std::make_pair(4500, pos));
        for (const auto &[line, at] : known)
            EXPECT_EQ(at, starts[static_cast<std::size_t>(line - 1)]) << "line " << line;
        EXPECT_EQ(line_number_at(pos), 4500);
    }
    {
        TempInput in(text);
        // The option is a global, so it is set back to 1 at the end of the block. The empty list
        // expected here also requires that nothing remains from the first input.
        options.line_numbers = 0;
        set_found("t f /^line 4500$/\n");
        EXPECT_EQ(tag_position(), starts[4499]);
        EXPECT_TRUE(checkpoints().empty());
        options.line_numbers = 1;
    }
}

// An interrupt or a suspend stops the scan quietly.
TEST_F(TagMessages, InterruptStopsQuietly) {
    // 5000 newlines put "target" at offset 5000 and give the scan many lines to pass before it.
    TempInput in(std::string(5000, '\n') + "target\n");
    for (int bit : {PENDING_INTERRUPT, PENDING_STOP}) {
        set_found("t f /^target/\n");
        // Set only after set_found, because a pending interrupt would end the tags lookup itself.
        pending_signals = bit;
        FilePos pos = 0;
        EXPECT_EQ(messages([&] { pos = tag_position(); }), "");
        EXPECT_EQ(pos, NO_POS);
        pending_signals = 0;
        // A line-number locator must stop in the same way as a pattern; the empty message keeps
        // this apart from "Tag not found".
        set_found("t f 3\n");
        pending_signals = bit;
        EXPECT_EQ(messages([&] { pos = tag_position(); }), "");
        EXPECT_EQ(pos, NO_POS);
        pending_signals = 0;
    }
    // With the bits cleared the same lookup succeeds, so the earlier NO_POS came from the signal
    // and not from the text.
    set_found("t f /^target/\n");
    EXPECT_EQ(tag_position(), 5000);
}

} // namespace
