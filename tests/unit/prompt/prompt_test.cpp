// The prompt language: every substitution, condition and position letter,
// branches and nesting, the built-in templates on small screens, option -P,
// the width cut, the buffer limits and the editor command with hostile names
// run through a real shell.
#include "prompt/prompt.h"

#include "app/option_actions.h"
#include "base/types.h"
#include "base/util.h"
#include "charset/charset.h"
#include "commands/option_commands.h"
#include "display/positions.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/open.h"
#include "search/line_numbers.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string text_of(const char *s) {
    return s == nullptr ? std::string("<none>") : std::string(s);
}

std::string expand(const char *templ, int width = 0) {
    return text_of(expand_prompt(templ, width));
}

// Files a, b and c with b current; b's input is a file of `lines` lines of
// ten bytes each, on a 24-row, 80-column screen.
class Prompt : public ::testing::Test {
  protected:
    std::string path;
    FileEntry *a = nullptr;
    FileEntry *b = nullptr;
    FileEntry *c = nullptr;

    void attach_lines(int lines) {
        char name[] = "/tmp/zvorn_prompt_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        std::string text;
        for (int i = 0; i < lines; i++) {
            char line[16];
            std::snprintf(line, sizeof line, "line%05d\n", i + 1);
            text += line;
        }
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        path = name;
        int rfd = open(name, O_RDONLY);
        ASSERT_GE(rfd, 0);
        cache_attach(rfd, 0);
        forget_line_numbers();
    }

    // Rows 0.. show the lines from first (1-based) on, count of them; the
    // prompt-row slot holds the position after the last one shown.
    void show_lines(int first, int count) {
        forget_positions();
        for (int r = 0; r < term_rows - 1; r++)
            push_position_bottom(r < count ? static_cast<FilePos>(first - 1 + r) * 10 : NO_POS);
        push_position_bottom(static_cast<FilePos>(first - 1 + count) * 10);
    }

    void SetUp() override {
        while (file_list_next(nullptr) != nullptr)
            file_list_remove(file_list_next(nullptr));
        a = file_list_find_or_add("a", nullptr);
        b = file_list_find_or_add("b", a);
        c = file_list_find_or_add("c", b);
        current_file = b;
        term_rows = 24;
        term_cols = 80;
        size_position_table();
        forget_positions();
        options.line_numbers = 1;
        options.prompt_length = 0;
        options.target_line = 1;
        end_reached_count = 0;
        file_just_opened = 0;
        pending_signals = 0;
        editor_program = "vi";
        edit_template = "%E ?lm+%lm. %f";
        set_default_prompts();
    }

    void TearDown() override {
        forget_positions();
        if (current_cache != nullptr) {
            current_file = b; // the input was attached for b
            cache_detach();
        }
        current_file = nullptr;
        while (file_list_next(nullptr) != nullptr)
            file_list_remove(file_list_next(nullptr));
        if (!path.empty())
            unlink(path.c_str());
    }
};

// Text, escapes, branches and nesting, independent of the file shown.
TEST_F(Prompt, LanguageOfBranchesAndEscapes) {
    struct Case {
        const char *templ;
        const char *result;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\\:b\\%c\\.d\\\\e", "a:b%c.d\\e"},
        {"trailing\\", "trailing"},
        {"trailing%", "trailing"},
        {"trailing?", "trailing"},
        {"dots.are.dropped", "dotsaredropped"},
        {"%Q%z%9x", "x"}, // letters not in the table produce nothing
        {"?aX:Y.", "Y"},  // nothing produced yet
        {"Z?aX:Y.", "ZX"},
        {"?zyes:no.", "no"},       // unknown conditions are never true
        {"?myes.?Bhas", "yes"},    // no input: its length is unknown
        {"?ek1:k2:k3.!", "k2!"},   // false: the second part
        {"?mk1:k2:k3.!", "k1k3!"}, // true: the first and the third
        {"?e?mA:B.:C.D", "CD"},    // a nested condition is skipped whole
        {"?m?eA:B.:C.D", "BD"},
        {"?e\\:x:y.", "y"},  // an escaped ":" is skipped, not a branch
        {"?eabc", "<none>"}, // the end of the template ends the skip
        {"text   %t", "text"},
        {"a b  %tc", "a bc"},
        {"?e?m.", "<none>"},
        {"", ""}, // an empty template is the empty text
    };
    for (const Case &k : cases)
        EXPECT_EQ(expand(k.templ), k.result) << k.templ;
}

TEST_F(Prompt, SubstitutionsAndPositionLetters) {
    attach_lines(10); // length 100
    show_lines(1, 10);
    struct Case {
        const char *templ;
        const char *result;
    } cases[] = {
        {"%f|%i|%m|%x|%E", "b|2|3|c|vi"},
        {"%b|%bt|%bm|%bb|%bB|%bj|%bx", "0|0|100|100|100|0|0x"},
        {"%B|%s", "100|100"},
        {"%l|%lt|%lm|%lb|%lB|%L", "1|1|10|10|10|10"},
        {"%p|%pt|%pB", "0|0|100"},
        {"?b1.?bm2.?l3.?L4.?p5.?pB6.?s7.?B8.?x9.?f10.?m11.", "1234567891011"},
        {"?e1:0.?n1:0.", "00"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(expand(k.templ), k.result) << k.templ;

    // A screen in the middle of a longer file.
    cache_detach();
    unlink(path.c_str());
    attach_lines(200); // length 2000
    show_lines(101, 23);
    options.target_line = 5;
    EXPECT_EQ(expand("%bt %bm %bb %bB %bj"), "1000 1110 1220 1230 1040");
    EXPECT_EQ(expand("%lt %lm %lb %lB %lj %L"), "101 112 123 124 105 200");
    EXPECT_EQ(expand("%pt %pm %pb %pB"), "50 55 61 61");
    // An empty numbered row falls back to the rows below it.
    forget_positions();
    push_position_bottom(500);
    EXPECT_EQ(expand("%bt %lt"), "500 51");

    // The last file has no next one; "-" has no name; one file is no list.
    cache_detach();
    current_file = c;
    EXPECT_EQ(expand("%x?x yes: no."), "? no");
    FileEntry *dash = file_list_find_or_add("-", c);
    current_file = dash;
    file_list_remove(a);
    file_list_remove(b);
    file_list_remove(c);
    EXPECT_EQ(expand("?fname:noname.?m many:one."), "nonameone");
}

TEST_F(Prompt, UnknownValuesGiveQuestionMarks) {
    // No input at all.
    EXPECT_EQ(expand("%b %B %s %l %L %p"), "? ? ? ? ? ?");
    EXPECT_EQ(expand("?b1.?B2.?s3.?L4.?p5."), "<none>");
    // Line numbers off.
    attach_lines(10);
    show_lines(1, 10);
    options.line_numbers = 0;
    EXPECT_EQ(expand("%lt %L ?lon:off.?Lon:off."), "? ? offoff");
    // An empty input has no percentage and no last line.
    cache_detach();
    char empty_name[] = "/tmp/prompt_test_empty_XXXXXX";
    int fd = mkstemp(empty_name);
    ASSERT_GE(fd, 0);
    unlink(empty_name);
    // Seekable, so that detaching it frees its cache.
    cache_attach(fd, CACHE_SEEKABLE);
    forget_positions();
    options.line_numbers = 1;
    EXPECT_EQ(expand("%p %L ?p1:0."), "? ? 0");
}

TEST_F(Prompt, FirstPromptFlagIsClearedByEveryExpansion) {
    attach_lines(10);
    show_lines(1, 10);
    file_just_opened = 1;
    EXPECT_EQ(expand("?nnew:old."), "new");
    EXPECT_EQ(file_just_opened, 0);
    EXPECT_EQ(expand("?nnew:old."), "old");
}

TEST_F(Prompt, BuiltInTemplates) {
    EXPECT_STREQ(prompt_templates[PROMPT_SHORT],
                 "?n?f%f .?m(file %i of %m) ..?e(END) ?x- Next\\: %x..%t");
    attach_lines(10);
    show_lines(1, 10);

    // Several files, the end on the first screen.
    end_reached_count = 1;
    file_just_opened = 1;
    EXPECT_EQ(text_of(command_prompt()), "b (file 2 of 3) (END) - Next: c");
    // After the next scroll the short prompt has nothing to say.
    end_reached_count = 0;
    EXPECT_EQ(command_prompt(), nullptr);

    // The status template.
    end_reached_count = 1;
    EXPECT_EQ(text_of(status_text()), "b (file 2 of 3) line 1/10 byte 100/100 (END)");
    end_reached_count = 0;
    show_lines(1, 5);
    EXPECT_EQ(text_of(status_text()), "b (file 2 of 3) line 1/10 byte 50/100 50%");

    // Medium and long prompts in the middle of the input.
    options.prompt_length = 1;
    EXPECT_EQ(text_of(command_prompt()), "50%");
    file_just_opened = 1;
    EXPECT_EQ(text_of(command_prompt()), "b (file 2 of 3) 50%");
    options.prompt_length = 2;
    EXPECT_EQ(text_of(command_prompt()), "b line 1/10 50%");
    file_just_opened = 1;
    EXPECT_EQ(text_of(command_prompt()), "b (file 2 of 3) line 1/10 50%");
    options.line_numbers = 0;
    EXPECT_EQ(text_of(command_prompt()), "b byte 50/100 50%");
    end_reached_count = 1;
    EXPECT_EQ(text_of(command_prompt()), "b byte 50/100 (END) - Next: c");

    // A single file named notes: its name on the first prompt only.
    cache_detach();
    file_list_remove(a);
    file_list_remove(c);
    FileEntry *notes = file_list_find_or_add("notes", b);
    current_file = notes;
    file_list_remove(b);
    options.prompt_length = 0;
    end_reached_count = 0;
    file_just_opened = 1;
    EXPECT_EQ(text_of(command_prompt()), "notes");
    EXPECT_EQ(command_prompt(), nullptr);
}

TEST_F(Prompt, OptionPChoosesTheTemplate) {
    attach_lines(100);
    show_lines(1, 23); // the last text row starts at 220 of 1000
    // -P "mPage %pb\%" sets the medium prompt.
    char medium[] = "mPage %pb\\%";
    option_routine_P(OPT_AT_START, medium);
    EXPECT_STREQ(prompt_templates[PROMPT_MEDIUM], "Page %pb\\%");
    options.prompt_length = 1;
    EXPECT_EQ(text_of(command_prompt()), "Page 22%");
    EXPECT_EQ(expand("%bb %pb"), "220 22");

    char status[] = "=Status %bt";
    option_routine_P(OPT_CHANGED, status);
    EXPECT_EQ(text_of(status_text()), "Status 0");
    char lng[] = "Mlong";
    option_routine_P(OPT_AT_START, lng);
    EXPECT_EQ(text_of(expand_prompt(prompt_templates[PROMPT_LONG], 0)), "long");
    char shrt[] = "Short=";
    option_routine_P(OPT_AT_START, shrt);
    EXPECT_STREQ(prompt_templates[PROMPT_SHORT], "Short=");

    // Shown: the prompt template of the current -m value, not the status one.
    testing::internal::CaptureStderr();
    option_routine_P(OPT_SHOW, nullptr);
    out_flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Page %pb\\%\n");
    option_routine_P(OPT_AT_START, nullptr); // nothing to set
    EXPECT_STREQ(prompt_templates[PROMPT_SHORT], "Short=");
}

TEST_F(Prompt, NothingProducedCountsAsEmpty) {
    char status[] = "=?eend.";
    set_prompt_template(status);
    ASSERT_EQ(expand_prompt(status_template, 0), nullptr);
    EXPECT_STREQ(status_text(), "");
    set_prompt_template("");
    EXPECT_EQ(command_prompt(), nullptr);
    set_prompt_template("?eend.");
    EXPECT_EQ(command_prompt(), nullptr);
    edit_template = "?eend.";
    EXPECT_STREQ(editor_command_text(), "");
}

TEST_F(Prompt, WidthCutKeepsTheEnd) {
    EXPECT_EQ(expand("abcdefghij", 4), "ghij");
    EXPECT_EQ(expand("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(expand("abcdefghij", 11), "abcdefghij");
    EXPECT_EQ(expand("abcdefghij", 0), "abcdefghij");
    // A double-byte pair is never split by the cut.
    EXPECT_EQ(expand("\xb0\xa1\xb0\xa1xy", 3), "xy");
    EXPECT_EQ(expand("\xb0\xa1\xb0\xa1xy", 4), "\xb0\xa1xy");
    // In the utf-8 set the cut counts columns and keeps characters whole: a
    // wide character is two columns, a combining mark none, and stays with
    // its letter.
    charset_is_utf8 = 1;
    const std::string wide = "\xe4\xb8\xad";
    const std::string e_acute = "e\xcc\x81";
    EXPECT_EQ(expand((wide + wide + "xy").c_str(), 3), "xy");
    EXPECT_EQ(expand((wide + wide + "xy").c_str(), 4), wide + "xy");
    EXPECT_EQ(expand((wide + wide + "xy").c_str(), 6), wide + wide + "xy");
    EXPECT_EQ(expand(("ab" + e_acute + "cd").c_str(), 3), e_acute + "cd");
    EXPECT_EQ(expand(("ab" + e_acute + "\xff").c_str(), 2), e_acute + "\xff");
    charset_is_utf8 = 0;

    attach_lines(10);
    show_lines(1, 10);
    end_reached_count = 1;
    term_cols = 20;
    set_prompt_template("a long prompt that ends in ?e(END).");
    std::string p = text_of(command_prompt());
    EXPECT_EQ(p.size(), 18u);
    EXPECT_EQ(p, std::string("a long prompt that ends in (END)").substr(32 - 18));
    // Standout cookies take their columns too.
    for (int &w : cookie_width)
        w = 1;
    p = text_of(command_prompt());
    for (int &w : cookie_width)
        w = 0;
    EXPECT_EQ(p, std::string("a long prompt that ends in (END)").substr(32 - 16));
}

TEST_F(Prompt, BufferAndNameLimits) {
    std::string long_text(1000, 'x');
    EXPECT_EQ(expand(long_text.c_str()).size(), static_cast<std::size_t>(PROMPT_BUFFER_SIZE - 1));
    std::string long_name(300, 'n');
    FileEntry *e = file_list_find_or_add(long_name.c_str(), c);
    current_file = e;
    EXPECT_EQ(expand("%f"), std::string(PROMPT_NAME_LIMIT, 'n'));
    EXPECT_EQ(expand("%f%f"), std::string(PROMPT_NAME_LIMIT, 'n'));
    EXPECT_EQ(expand("%f%fabcdefghijk"), std::string(PROMPT_NAME_LIMIT, 'n') + "abcde");
    EXPECT_EQ(expand("%f?aX:Y.%t"), std::string(PROMPT_NAME_LIMIT, 'n') + "X");
    // The editor command is never cut.
    edit_template = "%E %f %f";
    std::string quoted = "'" + long_name + "'";
    EXPECT_EQ(text_of(editor_command_text()), "vi " + quoted + " " + quoted);
}

TEST_F(Prompt, EditorCommandWithLineNumber) {
    unsetenv("SHELL");
    attach_lines(200);
    show_lines(109, 23); // the middle row (11) shows line 120
    FileEntry *f = file_list_find_or_add("f", c);
    current_file = f;
    file_just_opened = 1;
    EXPECT_EQ(text_of(editor_command_text()), "vi +120 'f'");
    EXPECT_EQ(file_just_opened, 0);
    options.line_numbers = 0;
    EXPECT_EQ(text_of(editor_command_text()), "vi  'f'");
    // Only the editor command quotes the name.
    EXPECT_EQ(expand("%f"), "f");
}

// Runs command through /bin/sh and returns what it wrote.
std::string run_shell(const std::string &command) {
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
        return "<popen failed>";
    std::string out;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

TEST_F(Prompt, HostileNamesReachTheCommandAsOneWord) {
    const std::vector<std::string> names = {
        "a b;c",     "it's",    "$(echo pwned)", "`echo pwned`",  "a\"b",      "back\\slash",
        "new\nline", "-dash",   "*?[x]",         "!bang",         "tab\there", "x; rm -rf y",
        "'",         "\\\"$`'", "$HOME",         "\xb0\xa1 name", "end\\",     "a'\\''b",
        "${IFS}x",
    };
    // printf '%s|' NAME, through the editor template.
    edit_template = "printf '\\%s|' %f";
    FileEntry *last = c;
    for (const std::string &name : names) {
        FileEntry *e = file_list_find_or_add(name.c_str(), last);
        current_file = e;
        // One level: SHELL unset, the command goes to the shell as it is.
        unsetenv("SHELL");
        std::string one = text_of(editor_command_text());
        EXPECT_EQ(run_shell(one), name + "|") << one;
        // Two levels: with SHELL set, the command goes to "SHELL -c" as one
        // single-quoted word, as every command handed to the user's shell does.
        for (const char *shell : {"/bin/sh", "/bin/bash"}) {
            setenv("SHELL", shell, 1);
            std::string two = text_of(editor_command_text());
            std::string word;
            for (char ch : two)
                word += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
            std::string full = std::string(shell) + " -c '" + word + "'";
            EXPECT_EQ(run_shell(full), name + "|") << full;
        }
        last = e;
    }
    unsetenv("SHELL");
    char *q = shell_quote_name("it's", QuoteFor::shell_word);
    EXPECT_STREQ(q, "'it'\\''s'");
    std::free(q);
    q = shell_quote_name("$a\"", QuoteFor::double_quoted);
    EXPECT_STREQ(q, "'\\$a\\\"'");
    std::free(q);
}

} // namespace
