// The option values and the option table: each option's letter, kind,
// default, value and messages. The routines of options that do more than set
// a value are registered by the layers that define them.
#include "options/option_values.h"

#include <cctype>
#include <cstddef>

// Keeps the option values in one struct and describes them in a constant table whose rows point
// back into that struct. Parsing code finds a row by letter, then writes through the row's value
// pointer, so the table itself never changes. Routines are held apart in an array indexed like the
// table, which lets other layers add them at run time while the rows stay constant. Until
// set_option_defaults has run each value is zero, so buffer_count is 0 rather than 10. Loops over
// the rows stop at the row whose letter is '\0'.
OptionValues options;

namespace {

// Short forms that keep each table row on one line. A row's kind is exactly one of SW, TRI, NUM,
// STR and ACT, joined by | with flags.
constexpr int SW = OPTK_SWITCH;
constexpr int TRI = OPTK_TRISTATE;
constexpr int NUM = OPTK_INTEGER;
constexpr int STR = OPTK_TEXT;
constexpr int ACT = OPTK_ACTION;
// The flags use bits above OPTK_MASK (0x1f), so masking recovers the kind: TRI | R | C is 0x02 |
// 0x20 | 0x200 = 0x222, and 0x222 & 0x1f gives 0x02 again.
constexpr int R = OPTF_REDRAW;
constexpr int F = OPTF_FIXED;
constexpr int H = OPTF_REHIGHLIGHT;
constexpr int U = OPTF_UNQUERYABLE;
constexpr int C = OPTF_RECUT;

// clang-format off
constexpr OptionSpec option_table[] = {
    {.letter = 'a', .kind = SW, .value = &options.search_skips_screen, .texts = {"Search includes displayed screen", "Search skips displayed screen"}},
    {.letter = 'A', .kind = SW, .value = &options.incremental_search, .texts = {"Search when the pattern is entered", "Search as the pattern is typed"}},
    {.letter = 'b', .kind = NUM, .default_value = 10, .value = &options.buffer_count, .texts = {"Buffers: ", "%d buffers"}},
    {.letter = 'B', .kind = SW, .default_value = 1, .value = &options.auto_buffers, .texts = {"Don't automatically allocate buffers", "Automatically allocate buffers when needed"}},
    {.letter = 'c', .kind = TRI, .value = &options.repaint_mode, .texts = {"Repaint by scrolling from bottom of screen", "Repaint by clearing each line", "Repaint by painting from top of screen"}},
    {.letter = 'd', .kind = SW | F, .value = &options.dumb_terminal, .texts = {"Assume intelligent terminal", "Assume dumb terminal"}},
    {.letter = 'e', .kind = TRI, .value = &options.quit_at_eof, .texts = {"Don't quit at end-of-file", "Quit at end-of-file", "Quit immediately at end-of-file"}},
    {.letter = 'f', .kind = SW, .value = &options.open_any_file, .texts = {"Open only regular files", "Open even non-regular files"}},
    {.letter = 'F', .kind = SW | F, .value = &options.quit_if_one_screen, .texts = {"Don't quit if the input fits on one screen", "Quit if the input fits on one screen"}},
    {.letter = 'g', .kind = TRI | H, .default_value = 2, .value = &options.highlight_mode, .texts = {"Don't highlight search matches", "Highlight matches for previous search only", "Highlight all matches for previous search pattern"}},
    {.letter = 'h', .kind = NUM, .default_value = -1, .value = &options.back_scroll_limit, .texts = {"Backwards scroll limit: ", "Backwards scroll limit is %d lines"}},
    {.letter = 'H', .kind = SW | F, .value = &options.no_help, .texts = {"Allow help command", "Don't allow help command"}},
    {.letter = 'i', .kind = TRI | H, .value = &options.ignore_case, .texts = {"Case is significant in searches", "Ignore case in searches", "Ignore case in searches and in patterns"}},
    {.letter = 'j', .kind = NUM, .default_value = 1, .value = &options.target_line, .texts = {"Target line: ", "Position target at screen line %d"}},
    {.letter = 'k', .kind = STR | F | U},
    {.letter = 'l', .kind = STR | F | U},
    {.letter = 'L', .kind = STR | R | C | H, .texts = {"Character set: "}},
    {.letter = 'm', .kind = TRI, .value = &options.prompt_length, .texts = {"Short prompt", "Medium prompt", "Long prompt"}},
    {.letter = 'n', .kind = TRI | R | C, .default_value = 1, .value = &options.line_numbers, .texts = {"Don't use line numbers", "Use line numbers", "Constantly display line numbers"}},
    {.letter = 'o', .kind = STR, .texts = {"log file: "}},
    {.letter = 'O', .kind = STR, .texts = {"Log file: "}},
    {.letter = 'p', .kind = STR | F | U},
    {.letter = 'P', .kind = STR, .texts = {"prompt: "}},
    {.letter = 'q', .kind = TRI, .value = &options.quiet, .texts = {"Ring the bell for errors AND at eof/bof", "Ring the bell for errors but not at eof/bof", "Never ring the bell"}},
    {.letter = 'r', .kind = SW | R | C, .default_value = 1, .value = &options.caret_controls, .texts = {"Display control characters directly", "Display control characters as ^X"}},
    {.letter = 'R', .kind = SW | R | C, .value = &options.pass_colours, .texts = {"Treat colour sequences as other text", "Pass colour sequences to the terminal"}},
    {.letter = 's', .kind = SW | R, .value = &options.squeeze_blank_lines, .texts = {"Display all blank lines", "Squeeze multiple blank lines"}},
    {.letter = 'S', .kind = SW | R | C, .value = &options.chop_long_lines, .texts = {"Fold long lines", "Chop long lines"}},
    {.letter = 't', .kind = STR | U, .texts = {"tag: "}},
    {.letter = 'T', .kind = STR, .texts = {"tags file: "}},
    {.letter = 'u', .kind = TRI | R | C, .value = &options.backspace_mode, .texts = {"Display underlined text in underline mode", "Backspaces cause overstrike", "Print backspace as ^H"}},
    {.letter = 'V', .kind = ACT},
    {.letter = 'w', .kind = SW | R, .default_value = 1, .value = &options.tilde_after_eof, .texts = {"Display nothing for lines after end-of-file", "Display ~ for lines after end-of-file"}},
    {.letter = 'W', .kind = SW, .value = &options.mouse_wheel, .texts = {"Leave the mouse to the terminal", "Scroll with the mouse wheel"}},
    {.letter = 'x', .kind = NUM | R | C, .default_value = 8, .value = &options.tab_stops, .texts = {"Tab stops: ", "Tab stops every %d spaces"}},
    {.letter = 'X', .kind = SW | F, .value = &options.no_init, .texts = {"Send init/deinit strings to terminal", "Don't use init/deinit strings"}},
    {.letter = 'y', .kind = NUM, .default_value = -1, .value = &options.forward_scroll_limit, .texts = {"Forward scroll limit: ", "Forward scroll limit is %d lines"}},
    {.letter = 'z', .kind = NUM, .default_value = -1, .value = &options.window_size, .texts = {"Scroll window size: ", "Scroll window size is %d lines"}},
    {.letter = '?', .kind = ACT},
    {.letter = '\0'},
};
// clang-format on

constexpr std::size_t OPTION_COUNT = sizeof option_table / sizeof option_table[0];

// Runs parallel to option_table: slot i belongs to row i, so both must keep the same order and
// size. Static storage makes each slot null before any code runs, and null means that no routine
// is registered.
OptionRoutine routines[OPTION_COUNT];

// The upper-case form of a letter by the locale, for 7-bit letters only.
int upper_of(int c) {
    // std::toupper is defined only for unsigned char values and EOF, so a negative or large c must
    // not reach it.
    if (c >= 0 && c < 0x80)
        return std::toupper(c);
    return c;
}

} // namespace

// Overwrites whatever the values hold, so it has to come before any option is parsed. It does not
// run the registered routines.
void set_option_defaults() {
    for (const OptionSpec *o = option_table; o->letter != '\0'; o++) {
        // Text and action rows such as 'o' and 'V' have no value field, so there is nothing to
        // store for them.
        if (o->value != nullptr)
            *o->value = o->default_value;
    }
}

// One pass in table order, trying the exact letter before the upper-case form in each row. 'N' has
// no row of its own and selects the 'n' row; the caller must compare c with the row's letter to
// tell the two forms apart.
const OptionSpec *lookup_option(int c) {
    for (const OptionSpec *o = option_table; o->letter != '\0'; o++) {
        if (o->letter == c)
            return o;
        // Flags are masked off first, since 'g' has kind 0x82 and would not equal OPTK_TRISTATE.
        // The kind test also keeps 'S' from stopping at the 's' row, a switch, so the search goes
        // on to the separate 'S' row.
        if ((o->kind & OPTK_MASK) == OPTK_TRISTATE &&
            upper_of(static_cast<unsigned char>(o->letter)) == c)
            return o;
    }
    // Also the result for c == 0, because the loop ends before the closing row is compared.
    return nullptr;
}

const OptionSpec *option_table_rows() {
    return option_table;
}

// Matches the table letter exactly, unlike lookup_option: the routine of a three-state option must
// be registered under 'n', as 'N' would match no row. A later registration for the same letter
// replaces the earlier one.
void option_register_routine(int letter, OptionRoutine routine) {
    for (std::size_t i = 0; option_table[i].letter != '\0'; i++) {
        if (option_table[i].letter == letter)
            routines[i] = routine;
    }
}

// Takes a pointer to a row of the table itself, as lookup_option returns it; a copy of a row will
// not do, because the row's address, not its letter, selects the routine.
OptionRoutine option_routine(const OptionSpec *o) {
    if (o < option_table || o >= option_table + OPTION_COUNT)
        return nullptr;
    // Subtracting the table's start gives the row index, so the third row ('b') reads routines[2].
    // The closing row is within range too, and its slot stays null because registration stops
    // before it.
    return routines[o - option_table];
}
