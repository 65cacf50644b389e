// fuzz-links: zvorn_core
// Feeds arbitrary option text to the option parser as the start-up does it
// (a VORN value, then argument words) and to the run-time option commands
// ("-" with its request keys, letter and value; "_" with a letter).
//
// Input: words separated by NUL bytes. The first word is the VORN value,
// the next ones are argument words up to a word that begins with the byte
// 0x01; the rest of the input after that byte is typed at run time. The
// letters V, ?, k and L (and the long names of these options) are mapped to
// letters that are no options before the start-up parse (their routines end
// the program or read a file; L ends it on a set name it does not know), and
// the
// string options that open files or run the shell at run time (o, O, t, T)
// are shown instead of changed.
//
// Properties (std::abort() when one fails):
// - every option variable holds a value of its kind (0..1 for a switch,
//   0..2 for a three-state option) after every step;
// - a start-up parse that fails has shown a message first;
// - a number read by the number reader, by the start-up parser and by the
//   run-time change is exactly the decimal value of its digits, and a value
//   outside an int is refused with "Number is too large after -<letter>"
//   (missing digits with "Number is required after -<letter>") and leaves
//   the variable as it was, never a wrapped number;
// - each text is handed over in storage of its exact size, so a read past
//   it is caught by the sanitizers;
// - the whole run done twice from the same state gives the same option
//   values, the same messages and the same queued commands.
// Messages are taken from the output buffer, never written.
#include "app/option_actions.h"
#include "charset/charset.h"
#include "commands/cmdline.h"
#include "commands/option_commands.h"
#include "input/log_file.h"
#include "options/long_options.h"
#include "prompt/prompt.h"
#include "search/tags.h"
#include "terminal/output.h"
#include "terminal/pushback.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t INPUT_LIMIT = 4096;
constexpr int WORD_LIMIT = 32;

std::string shown; // what the flushes handed over since the last take

void capture(const unsigned char *bytes, int length) {
    shown.append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(length));
}

std::string take_shown() {
    out_flush();
    std::string s;
    s.swap(shown);
    return s;
}

// A writable copy of exactly the text and its NUL, from malloc, so that the
// sanitizers catch any read behind the NUL.
struct ExactText {
    char *text;
    explicit ExactText(const std::string &s) {
        text = static_cast<char *>(std::malloc(s.size() + 1));
        std::memcpy(text, s.data(), s.size());
        text[s.size()] = '\0';
    }
    ~ExactText() { std::free(text); }
    ExactText(const ExactText &) = delete;
    ExactText &operator=(const ExactText &) = delete;
};

const char SWITCH_LETTERS[] = "aBdfFHrRsSwX";
const char TRISTATE_LETTERS[] = "ceginmqu";
const char NUMBER_LETTERS[] = "bhjxyz";

void check_ranges() {
    for (const char *l = SWITCH_LETTERS; *l != '\0'; l++) {
        int v = *lookup_option(*l)->value;
        if (v != 0 && v != 1)
            std::abort();
    }
    for (const char *l = TRISTATE_LETTERS; *l != '\0'; l++) {
        int v = *lookup_option(*l)->value;
        if (v < 0 || v > 2)
            std::abort();
    }
}

struct Snapshot {
    std::vector<int> values;
    std::string messages;
    std::string queued;
    std::string every_file;
    int initial_command;
    bool operator==(const Snapshot &) const = default;
};

std::vector<int> option_values() {
    std::vector<int> v;
    for (const char *set : {SWITCH_LETTERS, TRISTATE_LETTERS, NUMBER_LETTERS})
        for (const char *l = set; *l != '\0'; l++)
            v.push_back(*lookup_option(*l)->value);
    return v;
}

void reset_state() {
    register_option_routines();
    set_option_defaults();
    // An option still waiting for its value from the last run would take
    // this run's first text.
    if (option_awaiting_value()) {
        char none[] = "";
        parse_option_string(none);
    }
    while (pushback_pending())
        next_key();
    set_every_file_command(nullptr);
    initial_command_given = 0;
    initial_tag = nullptr;
    set_tags_path("tags");
    log_set_overwrite_without_asking(false);
    set_default_prompts();
    take_shown();
}

// What the number reader must give for text: the decimal value of the
// digits behind blanks, tabs and an optional "-", saturated when it leaves
// an int, with the count of bytes it takes.
struct ExpectedNumber {
    int error;
    long long value;
    std::size_t taken;
};

ExpectedNumber expected_number(const std::string &text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        i++;
    bool negative = i < text.size() && text[i] == '-';
    if (negative)
        i++;
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return {OPTNUM_MISSING, -1, 0};
    long long value = 0;
    bool big = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        if (!big)
            value = value * 10 + (text[i] - '0');
        if (value > 1LL + INT_MAX)
            big = true;
    }
    if (negative)
        value = -value;
    if (big || value > INT_MAX || value < INT_MIN)
        return {OPTNUM_TOO_LARGE, negative ? INT_MIN : INT_MAX, i};
    return {OPTNUM_OK, value, i};
}

std::string option_message(const char *format, int letter) {
    std::string f = format;
    std::size_t at = f.find("%s");
    return f.substr(0, at) + "-" + printable_form(letter) + f.substr(at + 2);
}

// The number properties for the number text (up to its first NUL) and the
// number option chosen by selector.
void check_numbers(const std::string &number, unsigned selector) {
    reset_state();
    ExpectedNumber want = expected_number(number);

    // The reader itself, with an error reference.
    ExactText t(number);
    char *at = t.text;
    int error = -7;
    int got = parse_option_number(&at, &error);
    if (error != want.error || (error != OPTNUM_MISSING && got != want.value))
        std::abort();
    std::size_t moved = static_cast<std::size_t>(at - t.text);
    if (moved != (want.error == OPTNUM_MISSING ? 0 : want.taken))
        std::abort();

    // The start-up parser: the letter then the number in one text (only the
    // part the reader takes when it is a number, so that no later letter
    // sets the variable again).
    int letter = NUMBER_LETTERS[selector % (sizeof NUMBER_LETTERS - 1)];
    int *variable = lookup_option(letter)->value;
    *variable = 12345;
    std::string text = std::string("-") + static_cast<char>(letter) +
                       (want.error == OPTNUM_OK ? number.substr(0, want.taken) : number);
    ExactText start(text);
    int before = error_count;
    int failed = parse_option_string(start.text);
    std::string messages = take_shown();
    if (want.error == OPTNUM_OK) {
        if (failed != 0 || *variable != want.value || !messages.empty())
            std::abort();
    } else {
        const char *format = want.error == OPTNUM_MISSING ? "Number is required after %s"
                                                          : "Number is too large after %s";
        if (failed != 1 || *variable != 12345 || error_count == before ||
            messages != option_message(format, letter) + "\n")
            std::abort();
    }
    reset_state();

    // The run-time change: the value typed for the letter. -b reports the
    // buffers it holds, which without an input is what was asked for.
    *variable = 12345;
    ExactText typed(number);
    change_option(letter, typed.text, OPT_REQ_FLIP);
    take_shown();
    long long expected = number.empty() || want.error != OPTNUM_OK ? 12345 : want.value;
    if (*variable != expected)
        std::abort();
    reset_state();
}

// Splits the input into words at NUL bytes.
std::vector<std::string> split_words(const std::string &all) {
    std::vector<std::string> words;
    std::size_t from = 0;
    for (;;) {
        std::size_t nul = all.find('\0', from);
        words.push_back(
            all.substr(from, nul == std::string::npos ? std::string::npos : nul - from));
        if (nul == std::string::npos || words.size() >= WORD_LIMIT)
            break;
        from = nul + 1;
    }
    return words;
}

// True for the bytes that end a long option's name.
bool ends_long_name(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '$' || c == '=';
}

std::string start_up_form(std::string word) {
    // A long name of those options (--version, --help, --key-file, or a
    // beginning of one) is made unknown: a capital Z begins no long name.
    for (std::size_t i = 0; i + 3 < word.size(); i++) {
        bool word_start = i == 0 || word[i - 1] == ' ' || word[i - 1] == '\t' || word[i - 1] == '$';
        if (!word_start || word[i] != '-' || word[i + 1] != '-')
            continue;
        std::size_t length = 0;
        while (i + 2 + length < word.size() && !ends_long_name(word[i + 2 + length]))
            length++;
        const LongOption *row = nullptr;
        if (find_long_option(word.data() + i + 2, length, &row) == LongLookup::found &&
            (row->letter == 'V' || row->letter == '?' || row->letter == 'k' || row->letter == 'L'))
            word[i + 2] = 'Z';
    }
    for (char &c : word) {
        if (c == 'V')
            c = 'v';
        else if (c == '?')
            c = '/';
        else if (c == 'k')
            c = 'K';
        else if (c == 'L')
            c = 'Y';
    }
    return word;
}

// The start-up: VORN, then the argument words while they are options or
// the value of a waiting one. A failed parse would end the program; the
// run goes on with the values set so far.
void start_up(const std::vector<std::string> &words) {
    for (std::size_t i = 0; i < words.size(); i++) {
        std::string word = start_up_form(words[i]);
        if (i > 0 &&
            !((word.size() > 1 && (word[0] == '-' || word[0] == '+')) || option_awaiting_value()))
            break; // the first file name
        ExactText t(word);
        int before = error_count;
        int failed = parse_option_string(t.text);
        if (failed != 0 && failed != 1)
            std::abort();
        if (failed == 1 && error_count == before)
            std::abort();
        check_ranges();
        if (failed)
            break;
    }
    if (option_awaiting_value())
        report_option_awaiting_value();
}

// The keys typed at run time, as the command loop takes them: "_" and a
// letter shows the option; "-" takes "+" and "-" as the request until the
// letter, then the value up to RETURN for a number or string option.
void run_time(const std::string &keys) {
    std::size_t i = 0;
    while (i < keys.size()) {
        char command = keys[i++];
        if (command != '-' && command != '_')
            continue;
        if (i >= keys.size())
            break;
        if (command == '_') {
            ExactText none("");
            change_option(static_cast<unsigned char>(keys[i++]), none.text, OPT_REQ_SHOW);
            check_ranges();
            continue;
        }
        int request = OPT_REQ_FLIP;
        while (i < keys.size() && (keys[i] == '+' || keys[i] == '-'))
            request = keys[i++] == '+' ? OPT_REQ_DEFAULT : OPT_REQ_OPPOSITE;
        if (i >= keys.size())
            break;
        int letter = static_cast<unsigned char>(keys[i++]);
        std::string value;
        if (request == OPT_REQ_FLIP && !option_needs_no_value(letter)) {
            while (i < keys.size() && keys[i] != '\n' && keys[i] != '\r' &&
                   value.size() < static_cast<std::size_t>(CMDLINE_SIZE - 1))
                value += keys[i++];
            if (i < keys.size())
                i++; // RETURN
        }
        // A change of these would create a file, run the shell or open a tag.
        if (std::strchr("oOtT", letter) != nullptr && letter != 0 && !value.empty())
            request = OPT_REQ_SHOW;
        ExactText t(value);
        change_option(letter, t.text, request);
        check_ranges();
    }
}

Snapshot run_once(const std::string &all) {
    reset_state();
    std::size_t marker = all.find('\x01');
    std::string start = all.substr(0, marker);
    std::string keys = marker == std::string::npos ? "" : all.substr(marker + 1);
    start_up(split_words(start));
    run_time(keys);
    Snapshot s;
    s.values = option_values();
    s.messages = take_shown();
    while (pushback_pending())
        s.queued += static_cast<char>(next_key());
    s.every_file = every_file_command != nullptr ? every_file_command : "(none)";
    s.initial_command = initial_command_given;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    init_charset(); // messages name a letter by its printable form
    out_set_sink(capture);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > INPUT_LIMIT)
        return 0;
    std::string all(reinterpret_cast<const char *>(data), size);
    Snapshot first = run_once(all);
    Snapshot second = run_once(all);
    if (!(first == second))
        std::abort();
    std::string number = all.substr(0, all.find('\0'));
    check_numbers(number, size > 0 ? data[size - 1] : 0);
    reset_state();
    return 0;
}
