// The command loop and dispatch of actions. Movement, files, options and the
// command line are the work of their own modules; this one decides what runs,
// from one table that holds a row per action code it carries out. A code
// without a row rings the bell.
#include "commands/command_loop.h"

#include "base/command_rows.h"
#include "base/exit.h"
#include "base/key_codes.h"
#include "base/types.h"
#include "base/util.h"
#include "commands/brackets.h"
#include "commands/cmdline.h"
#include "commands/help.h"
#include "commands/key_tables.h"
#include "commands/marks.h"
#include "commands/option_commands.h"
#include "commands/search.h"
#include "commands/search_commands.h"
#include "commands/shell.h"
#include "display/line_form.h"
#include "display/positions.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/log_file.h"
#include "input/open.h"
#include "prompt/prompt.h"
#include "search/line_filter.h"
#include "search/line_numbers.h"
#include "search/match.h"
#include "terminal/first_commands.h"
#include "terminal/keyboard.h"
#include "terminal/out_buffer.h"
#include "terminal/output.h"
#include "terminal/pushback.h"
#include "terminal/tty.h"

#include <cstdlib>
#include <cstring>

int scroll_amount = 0;

namespace {

// The multi-character command whose text is being collected: 0 when none,
// else the action code that started it, or CMD_PREFIX while the keys of a
// multi-key sequence are collected.
int pending_command = 0;
// The screen rows that scroll_amount was last derived from (0: not yet).
int scroll_amount_rows = 0;
} // namespace

namespace {

int command_number = 0;
int search_flags = FIND_FORWARD;
int option_letter = 0;
int option_request = OPT_REQ_FLIP;

// What a dispatch tells the loop.
enum class Next { read_more, finished };

// How a command gets what it needs before it can run.
enum class Takes : unsigned char {
    nothing, // runs at once
    text,    // collects text on the command line with a prompt and a history
    one_key, // reads exactly one key after its prompt
};

// One row per action code, made from the command rows. Codes without a row,
// or whose row names nothing to run, ring the bell, and their extra strings
// are never pushed back.
struct CommandAction {
    int code = 0;
    Takes takes = Takes::nothing;
    bool prepared = false;              // cursor to the lower-left corner and output flushed first
    const char *prompt = nullptr;       // text and one-key commands: the prompt
    HistoryList *history = nullptr;     // text commands: the history list, none for nullptr
    Next (*run)() = nullptr;            // runs it, or starts collecting its text (none: plainly)
    Next (*take_key)(int) = nullptr;    // one-key commands: the key read after the prompt
    Next (*pending_key)(int) = nullptr; // text commands: sees each key before the generic path
    void (*finish)(const char *) = nullptr; // text commands: runs the collected text at RETURN
};

// The line-edit keys apply while a command that takes text is entered,
// not while the keys of a multi-key sequence are collected.
EditKeys edit_keys() {
    return pending_command != 0 && pending_command != CMD_PREFIX ? EditKeys::apply
                                                                 : EditKeys::ignored;
}

void prepare() {
    cursor_lower_left();
    out_flush();
}

// N defaulting to 1, stored back.
int count_or_one() {
    if (command_number <= 0)
        command_number = 1;
    return command_number;
}

void show_no_file(const char *format, int n) {
    MsgArg arg;
    arg.text = n >= 2 ? "(N-th) " : "";
    show_error(format, &arg);
}

// Clears the bottom line and shows the prompt of a multi-character command.
void start_text_command(int code, const char *prompt, HistoryList *history) {
    pending_command = code;
    clear_bottom_line();
    cmdline_prompt(prompt);
    cmdline_set_history(history);
}

// ---- Moving ----

Next back_line() {
    move_backward(count_or_one(), MOVE_PLAIN);
    return Next::finished;
}

Next back_screen() {
    int n = command_number;
    move_backward(n > 0 ? n : scroll_window_lines(), MOVE_ONLY_LAST);
    return Next::finished;
}

Next back_scroll() {
    if (command_number > 0)
        scroll_amount = command_number;
    move_backward(scroll_amount, MOVE_PLAIN);
    return Next::finished;
}

Next forw_line() {
    move_forward(count_or_one(), MOVE_PLAIN);
    return Next::finished;
}

Next forw_screen() {
    int n = command_number;
    move_forward(n > 0 ? n : scroll_window_lines(), MOVE_ONLY_LAST);
    return Next::finished;
}

Next forw_scroll() {
    if (command_number > 0)
        scroll_amount = command_number;
    move_forward(scroll_amount, MOVE_PLAIN);
    return Next::finished;
}

Next forw_line_force() {
    move_forward(count_or_one(), MOVE_FORCE);
    return Next::finished;
}

Next back_line_force() {
    move_backward(count_or_one(), MOVE_FORCE);
    return Next::finished;
}

// forw-window and back-window: a number typed first becomes option -z.
int window_count() {
    int n = command_number;
    if (n > 0)
        options.window_size = n;
    else
        n = scroll_window_lines();
    return n;
}

Next forw_window() {
    move_forward(window_count(), MOVE_ONLY_LAST);
    return Next::finished;
}

Next back_window() {
    move_backward(window_count(), MOVE_ONLY_LAST);
    return Next::finished;
}

Next goto_end() {
    if (command_number > 0)
        jump_to_line_number(command_number);
    else
        jump_to_end();
    return Next::finished;
}

Next goto_line() {
    jump_to_line_number(count_or_one());
    return Next::finished;
}

Next percent() {
    int n = command_number;
    jump_to_percent(n < 0 ? 0 : (n > 100 ? 100 : n));
    return Next::finished;
}

Next goto_byte() {
    int n = command_number;
    jump_to_offset(n < 0 ? 0 : n, options.target_line);
    return Next::finished;
}

// True when a pipe still being written has delivered more than a screenful
// of bytes past the last line shown: following then jumps to the last of
// them rather than scrolling through them a line at a time.
bool pipe_far_ahead() {
    if (!cache_end_unread())
        return false;
    FilePos shown = row_position(SLOT_AFTER_LAST_ROW);
    FilePos ready = cache_ready_end();
    return shown != NO_POS && ready != NO_POS &&
           ready - shown > static_cast<FilePos>(term_rows) * term_cols;
}

// Follows until an interrupt or a stop. A pipe still being written is shown
// up to what has arrived and followed from there (waiting for its end first
// would show nothing for as long as the writer runs). A new window size
// breaks the wait too: it is measured and painted at once (with reads at the
// end not waiting meanwhile), and the following goes on.
Next forw_forever() {
    jump_to_ready_end();
    follow_mode = 1;
    end_reached_count = 0;
    while (!interrupt_or_stop_pending()) {
        if (pending_signals & PENDING_RESIZE) {
            follow_mode = 0;
            handle_pending_signals();
            if (screen_dirty)
                repaint_screen_cleared();
            follow_mode = 1;
            end_reached_count = 0;
            continue;
        }
        if (pipe_far_ahead()) {
            follow_mode = 0;
            jump_to_ready_end();
            follow_mode = 1;
            end_reached_count = 0;
            continue;
        }
        move_forward(1, MOVE_PLAIN);
    }
    follow_mode = 0;
    return Next::finished;
}

Next repaint() {
    repaint_screen();
    return Next::finished;
}

// ---- Sideways ----

// The columns of a sideways step: half the screen width, until a number
// typed with a step sets it for the later ones too.
int sideways_step = 0;

int sideways_columns() {
    if (command_number > 0)
        sideways_step = command_number;
    if (sideways_step > 0)
        return sideways_step;
    return term_cols / 2 > 0 ? term_cols / 2 : 1;
}

// Only chopped lines go on past the edge; folded ones are all in view.
Next shift_sideways(int way) {
    if (!options.chop_long_lines) {
        ring_bell();
        return Next::finished;
    }
    long long to = static_cast<long long>(horizontal_shift()) + way * sideways_columns();
    shift_view(to > HORIZONTAL_SHIFT_LIMIT ? HORIZONTAL_SHIFT_LIMIT : static_cast<int>(to));
    return Next::finished;
}

Next right_scroll() {
    return shift_sideways(1);
}

// ---- The mouse ----

// Lines of a turn of the wheel; a number typed before one sets it, as z's
// number sets the window, for the later turns too.
constexpr int WHEEL_LINES = 3;
int wheel_lines = WHEEL_LINES;

// A mouse report: the wheel scrolls, every other button is ignored. A turn
// towards an end already in view does nothing at all: no bell for each step
// of the wheel, and no end of the input counted for option -e.
Next mouse() {
    MouseReport r = read_mouse_report();
    if (!r.complete || !r.press)
        return Next::finished;
    int button = r.button & ~MOUSE_MODIFIERS;
    if (button != MOUSE_WHEEL_UP && button != MOUSE_WHEEL_DOWN)
        return Next::finished;
    if (command_number > 0)
        wheel_lines = command_number;
    prepare();
    if (button == MOUSE_WHEEL_DOWN) {
        FilePos after = row_position(SLOT_AFTER_LAST_ROW);
        if (after != NO_POS && after != cache_length())
            move_forward(wheel_lines, MOVE_PLAIN);
    } else if (row_position(0) != 0) {
        move_backward(wheel_lines, MOVE_PLAIN);
    }
    return Next::finished;
}

Next left_scroll() {
    return shift_sideways(-1);
}

Next flush_repaint() {
    if (cache_input_flags() & CACHE_SEEKABLE) {
        cache_discard();
        forget_line_numbers();
    }
    repaint_screen();
    return Next::finished;
}

// ---- Files ----

Next next_file() {
    int count = count_or_one();
    if (open_next_file(count) != 0) {
        if (options.quit_at_eof != 0 && end_reached_count != 0)
            exit_program(0);
        show_no_file("No %snext file", count);
    }
    return Next::finished;
}

Next prev_file() {
    int count = count_or_one();
    if (open_prev_file(count) != 0)
        show_no_file("No %sprevious file", count);
    return Next::finished;
}

Next index_file() {
    if (open_file_at_index(count_or_one()) != 0)
        show_error("No such file", nullptr);
    return Next::finished;
}

void finish_examine(const char *t) {
    examine_names(t);
}

void finish_first_cmd(const char *t) {
    while (*t == '+' || *t == ' ' || *t == '\t')
        t++;
    // The command is read through the pushback buffer at every opening;
    // one that cannot fit there is refused instead of overflowing it.
    if (!command_fits(std::strlen(t), CommandRoom::empty_buffer))
        return;
    set_every_file_command(*t != '\0' ? t : nullptr);
}

// ---- Searching ----

// Starts collecting a pattern: the direction of flags, every modifier
// cleared, N defaulting to 1.
Next start_search(int code, int flags) {
    search_flags = flags;
    count_or_one();
    char prompt[SEARCH_PROMPT_ROOM];
    search_prompt_text(search_flags, prompt);
    start_text_command(code, prompt, &search_history);
    typed_search_begin(search_flags);
    // The automaton's module is loaded while the pattern is typed, after
    // the prompt is on the screen.
    out_flush();
    line_filter_prepare();
    return Next::read_more;
}

Next forw_search() {
    return start_search(CMD_FORW_SEARCH, FIND_FORWARD);
}

Next back_search() {
    return start_search(CMD_BACK_SEARCH, FIND_BACKWARD);
}

Next generic_key(int c);

// Before the pattern's first character "!", "*" and "@" toggle their
// modifier and the prompt is shown again; RETURN on the empty line searches
// for the previous pattern (the generic path does that).
// How long a key's sequence may take to follow its ESC: an ESC alone gives
// up a search that follows its pattern.
constexpr int LONE_ESC_WAIT_MS = 100;

// A key of a search whose view follows the pattern: ESC alone gives the
// search up; after each edit the view shows the pattern's first line.
Next typed_search_key(int c) {
    if (c == ESC && !pushback_pending() && !key_arrives_within(LONE_ESC_WAIT_MS)) {
        typed_search_abandon();
        return Next::finished;
    }
    char before[CMDLINE_SIZE];
    copy_bounded(before, cmdline_text(), sizeof before);
    Next r = generic_key(c);
    if (r == Next::read_more && !pushback_pending() && std::strcmp(before, cmdline_text()) != 0) {
        typed_search_update(cmdline_text(), search_flags);
        cmdline_redraw();
    }
    return r;
}

Next search_pending_key(int c) {
    int flag = cmdline_length() == 0 ? search_modifier_flag(c) : 0;
    if (flag == 0)
        return typed_search_active() ? typed_search_key(c) : generic_key(c);
    search_flags ^= flag;
    pending_command = (search_flags & FIND_FORWARD) ? CMD_FORW_SEARCH : CMD_BACK_SEARCH;
    char prompt[SEARCH_PROMPT_ROOM];
    search_prompt_text(search_flags, prompt);
    clear_bottom_line();
    cmdline_reset();
    cmdline_prompt(prompt);
    cmdline_set_history(&search_history);
    return Next::read_more;
}

void finish_search(const char *t) {
    typed_search_finish(t, search_flags);
    run_search(t, command_number, &search_flags);
}

// The previous pattern searched for again under *flags_ref, after its
// prompt is shown on the bottom line.
void search_again(int *flags_ref) {
    int n = count_or_one();
    char prompt[SEARCH_PROMPT_ROOM];
    search_prompt_text(*flags_ref, prompt);
    clear_bottom_line();
    out_str(prompt);
    prepare();
    run_search(nullptr, n, flags_ref);
}

Next repeat_search() {
    search_again(&search_flags);
    return Next::finished;
}

// The modifier "*" stays for later searches.
Next repeat_search_all() {
    search_flags |= FIND_ACROSS_FILES;
    search_again(&search_flags);
    return Next::finished;
}

// The other direction for this search only: search_flags stay as they were.
Next reverse_search_with(int added) {
    int flags = (search_flags ^ (FIND_FORWARD | FIND_BACKWARD)) | added;
    search_again(&flags);
    return Next::finished;
}

Next reverse_search() {
    return reverse_search_with(0);
}

Next reverse_search_all() {
    return reverse_search_with(FIND_ACROSS_FILES);
}

Next undo_hilite() {
    toggle_highlights();
    return Next::finished;
}

// ---- Marks and brackets ----

// The key after "mark: " and "goto mark: ": RETURN or newline abandons.
Next set_mark_key(int c) {
    if (c != '\r' && c != '\n')
        mark_set(c);
    return Next::finished;
}

Next goto_mark_key(int c) {
    if (c != '\r' && c != '\n')
        mark_goto(c);
    return Next::finished;
}

Next generic_key(int c);
void finish_command();

// The pair at "Brackets: " is complete with its second character; RETURN
// finishes it earlier.
Next bracket_pending_key(int c) {
    Next r = generic_key(c);
    if (r == Next::read_more && cmdline_length() >= 2) {
        finish_command();
        return Next::finished;
    }
    return r;
}

// The first character of the pair is the opening one; a pair cut short by
// RETURN gives NUL for what is missing.
void finish_bracket(const char *t, BracketWay way) {
    unsigned char first = static_cast<unsigned char>(t[0]);
    unsigned char second = first != 0 ? static_cast<unsigned char>(t[1]) : 0;
    if (way == BracketWay::forward)
        match_bracket(first, second, way, command_number);
    else
        match_bracket(second, first, way, command_number);
}

void finish_forw_bracket(const char *t) {
    finish_bracket(t, BracketWay::forward);
}

void finish_back_bracket(const char *t) {
    finish_bracket(t, BracketWay::backward);
}

// ---- Options and information ----

// Reads the one key of display-option: RETURN is passed on like any key.
Next display_option_key(int c) {
    char no_value[1] = {'\0'};
    change_option(c, no_value, OPT_REQ_SHOW);
    return Next::finished;
}

Next toggle_option() {
    option_request = OPT_REQ_FLIP;
    start_text_command(CMD_TOGGLE_OPTION, "-", nullptr);
    return Next::read_more;
}

// The keys of "-" before its option letter is taken; afterwards every key
// goes to the generic path.
Next option_pending_key(int c);

void finish_toggle_option(const char *t) {
    char value[CMDLINE_SIZE];
    copy_bounded(value, t, sizeof value);
    change_option(option_letter, value, option_request);
    option_letter = 0;
}

Next status() {
    MsgArg args[2];
    const char *s = status_text();
    args[0].text = s != nullptr ? s : "";
    // How a pipe beyond the memory budget is kept, when it is.
    char memory[80];
    if (cache_memory_note(memory, sizeof memory) > 0) {
        args[1].text = memory;
        show_error("%s [%s]", args);
    } else {
        show_error("%s", args);
    }
    return Next::finished;
}

Next version() {
    show_version();
    return Next::finished;
}

Next quit() {
    exit_program(0);
}

Next no_action() {
    return Next::finished;
}

// ---- Shell, pipe, editor and help ----

// The mark letter typed for the pipe command.
int pipe_mark = 0;

void finish_shell(const char *t) {
    shell_command_typed(t);
}

// The mark of "|": RETURN means the screen ("."); a letter that names no
// mark abandons the command. Then the command is collected.
Next pipe_mark_key(int c) {
    if (c == '\r' || c == '\n')
        c = '.';
    if (mark_letter_rejected(c))
        return Next::finished;
    pipe_mark = c;
    start_text_command(CMD_PIPE, "!", &shell_history);
    return Next::read_more;
}

void finish_pipe(const char *t) {
    pipe_to_mark(pipe_mark, t, "|done");
}

Next visual() {
    edit_current_file();
    return Next::finished;
}

Next help() {
    if (options.no_help) {
        ring_bell();
        return Next::finished;
    }
    clear_bottom_line();
    out_str(" help");
    prepare();
    run_help();
    return Next::finished;
}

// A number: the digit that started it is dispatched again as its first digit.
Next digit_pending_key(int c);

Next generic_key(int c);

Next dispatch(int c);

// The command loop's column of the command rows (base/command_rows.h).
#define ZVORN_LOOP_OF_ROW(row_code, names, keys, loop)                                             \
    CommandAction{.code = row_code, ZVORN_COLUMN loop},
const CommandAction command_actions[] = {ZVORN_COMMAND_ROWS(ZVORN_LOOP_OF_ROW)};
#undef ZVORN_LOOP_OF_ROW

// The row of an action code, or none when the loop does not carry it out:
// no row, or one that names nothing to run (the codes that ring the bell).
const CommandAction *find_action(int code) {
    for (const CommandAction &a : command_actions)
        if (a.code == code)
            return a.run != nullptr || a.take_key != nullptr || a.takes == Takes::text ? &a
                                                                                       : nullptr;
    return nullptr;
}

Next digit_pending_key(int c) {
    if (c >= '0' && c <= '9')
        return generic_key(c);
    // The arrow, Home and End keys are commands that take a number: they
    // end it rather than move along it.
    int edit =
        decode_edit_key(c, EDIT_PEEK | EDIT_NO_HISTORY | EDIT_NO_COMPLETION | EDIT_COMMAND_MOTIONS);
    // Only real editing codes count: a stop mark in a user's edit
    // section must not make the number endless.
    if (edit >= EDIT_BACKSPACE && edit <= EDIT_LITERAL)
        return generic_key(c);
    if (edit == DECODE_INTERRUPTED)
        return Next::finished;
    command_number = cmdline_number();
    pending_command = 0;
    cmdline_remember();
    return dispatch(c);
}

Next option_pending_key(int c) {
    if (option_letter != 0)
        return generic_key(c);
    if (c == erase_key || c == kill_key)
        return generic_key(c);
    if (c == '+' || c == '-') {
        option_request = c == '+' ? OPT_REQ_DEFAULT : OPT_REQ_OPPOSITE;
        clear_bottom_line();
        // The prompt is shown again: the column starts afresh.
        cmdline_reset();
        cmdline_prompt(c == '+' ? "-+" : "--");
        cmdline_set_history(nullptr);
        return Next::read_more;
    }
    option_letter = c;
    if (option_request != OPT_REQ_FLIP || option_needs_no_value(c)) {
        char no_value[1] = {'\0'};
        change_option(c, no_value, option_request);
        option_letter = 0;
        return Next::finished;
    }
    clear_bottom_line();
    cmdline_reset();
    const char *prompt = option_value_prompt(c);
    if (prompt != nullptr) {
        cmdline_prompt(prompt);
    } else {
        char p[3] = {'-', static_cast<char>(c), 0};
        cmdline_prompt(p);
    }
    cmdline_set_history(nullptr);
    return Next::read_more;
}

// Runs the multi-character command whose text has been collected.
void finish_command() {
    prepare();
    const CommandAction *a = find_action(pending_command);
    if (a != nullptr && a->finish != nullptr)
        a->finish(cmdline_text());
}

// Shows the prompt of a one-key command and hands it the key read; the
// erase and kill characters and an interrupt abandon the command.
Next run_one_key(const CommandAction &a) {
    clear_bottom_line();
    out_str(a.prompt);
    int c = next_key();
    if (c == READ_INTERRUPTED || c == erase_key || c == kill_key)
        return Next::finished;
    // A turn of the mouse wheel is no answer: its report is passed over and
    // the command given up, rather than its bytes taken for commands.
    if (c == ESC && (pushback_pending() || key_arrives_within(0)) &&
        decode_edit_key(c, EDIT_PEEK) == EDIT_MOUSE) {
        decode_edit_key(c, 0);
        return Next::finished;
    }
    return a.take_key(c);
}

// Runs the action of a command code; returns read_more when the command
// now collects text.
Next run_action(int code) {
    const CommandAction *a = find_action(code);
    if (a == nullptr) {
        ring_bell();
        return Next::finished;
    }
    if (a->prepared)
        prepare();
    switch (a->takes) {
    case Takes::one_key:
        return run_one_key(*a);
    case Takes::text:
        if (a->run != nullptr)
            return a->run();
        start_text_command(code, a->prompt, a->history);
        return Next::read_more;
    case Takes::nothing:
        break;
    }
    return a->run();
}

Next run_sequence(const unsigned char *sequence, int c);

// The first key c of a longer key sequence. The rest of the sequence of a
// special key, or of a mouse report, comes with it: such keys are looked up
// as they arrive, with nothing shown. Keys typed one at a time are collected
// on the bottom line, where the sequence so far shows.
Next start_sequence(int c) {
    unsigned char seq[KEY_SEQUENCE_LIMIT + 1] = {static_cast<unsigned char>(c), 0};
    int n = 1;
    while (n < KEY_SEQUENCE_LIMIT && (pushback_pending() || key_arrives_within(0))) {
        int k = next_key();
        if (k == READ_INTERRUPTED || k <= 0 || k > 0xFF)
            return Next::finished;
        seq[n++] = static_cast<unsigned char>(k);
        seq[n] = 0;
        if (lookup_command(seq, nullptr) != CMD_PREFIX)
            return run_sequence(seq, k);
    }
    pending_command = CMD_PREFIX;
    // The line may still hold the digits of the number typed before this
    // key; the sequence starts on an empty line.
    cmdline_reset();
    clear_bottom_line();
    cmdline_prompt(" ");
    cmdline_set_history(nullptr);
    for (int i = 0; i < n; i++) {
        if (cmdline_char(seq[i], edit_keys()) != CMDLINE_OK) {
            pending_command = 0;
            return Next::finished;
        }
    }
    return Next::read_more;
}

// Looks up a key sequence (c is its last key) and runs what it binds.
Next run_sequence(const unsigned char *sequence, int c) {
    const unsigned char *extra = nullptr;
    int code = lookup_command(sequence, &extra);
    // The extra string is input for the action. An action that only rings
    // the bell leaves it unread, and it would be taken for commands: the
    // "{}" of "{" would bring back "{" and fill the pushback buffer.
    if (extra != nullptr && find_action(code) != nullptr) {
        // A binding's text that cannot fit in the pushback buffer is refused
        // rather than ending the pager with an overflow.
        if (!command_fits(std::strlen(reinterpret_cast<const char *>(extra)), CommandRoom::now)) {
            pending_command = 0;
            return Next::finished;
        }
        unget_text(reinterpret_cast<const char *>(extra));
    }
    if (code == CMD_PREFIX) {
        if (pending_command != CMD_PREFIX)
            return start_sequence(c);
        return Next::read_more;
    }
    pending_command = 0;
    cmdline_reset();
    Next r = run_action(code);
    // A digit starts a number of which it is itself the first digit.
    if (code == CMD_DIGIT)
        return dispatch(c);
    return r;
}

// The generic path of a multi-character command.
Next generic_key(int c) {
    // After the literal-next key they are text like any other key.
    if ((c == '\r' || c == '\n') && !cmdline_literal_pending()) {
        finish_command();
        return Next::finished;
    }
    if (cmdline_char(c, edit_keys()) == CMDLINE_QUIT)
        return Next::finished;
    return Next::read_more;
}

Next dispatch(int c) {
    if (pending_command == 0) {
        unsigned char seq[2] = {static_cast<unsigned char>(c), 0};
        return run_sequence(seq, c);
    }
    if (pending_command == CMD_PREFIX) {
        // A key the line refused (it rang the bell) cannot extend the
        // sequence: going on would wait for keys that can never be added.
        if (cmdline_char(c, edit_keys()) != CMDLINE_OK || cmdline_length() == 0)
            return Next::finished;
        return run_sequence(reinterpret_cast<const unsigned char *>(cmdline_text()), c);
    }
    const CommandAction *a = find_action(pending_command);
    if (a != nullptr && a->pending_key != nullptr)
        return a->pending_key(c);
    return generic_key(c);
}

void show_prompt() {
    clear_bottom_line();
    const char *p = command_prompt();
    if (p == nullptr || *p == '\0') {
        out_str(":");
    } else {
        standout_on();
        out_str(p);
        standout_off();
    }
}

} // namespace

void handle_pending_signals() {
    // The interrupt stops what the pushed-back keys would go on doing.
    if (pending_signals & PENDING_INTERRUPT)
        pushback_discard();
    int handled = process_signals();
    // The size may also have been measured by someone who took the signal
    // earlier (a question that is asked again after a resize).
    if ((handled & SIGNALS_SIZE_CHANGED) ||
        (scroll_amount_rows != 0 && term_rows != scroll_amount_rows)) {
        scroll_amount = (term_rows + 1) / 2;
        scroll_amount_rows = term_rows;
    }
    if (handled & PENDING_INTERRUPT)
        line_count_interrupted();
}

int completion_key() {
    if (cmdline_length() == 0 || !screen_is_blank())
        return 0;
    if (pending_command == CMD_BACK_SEARCH || pending_command == CMD_FORW_SEARCH)
        return '\n';
    if (pending_command == CMD_DIGIT)
        return 'g';
    return 0;
}

void command_loop() {
    search_flags = FIND_FORWARD;
    scroll_amount = (term_rows + 1) / 2;
    scroll_amount_rows = term_rows;
    pushback_set_completion(completion_key);
    search_install_hooks();
    for (;;) {
        pending_command = 0;
        cmdline_remember();
        command_number = 0;
        option_letter = 0;
        if (pending_signals != 0) {
            handle_pending_signals();
            if (exit_begun())
                exit_program(-1);
        }
        // A search given up while it was typed shows its view again, once
        // the signal that gave it up has been seen to.
        typed_search_abandon();
        cmdline_reset();
        if (open_take_file_shown())
            queue_every_file_command();
        if (!pushback_pending()) {
            if (screen_is_blank()) {
                show_initial_anchor();
            } else if (screen_dirty) {
                repaint_screen_cleared();
            }
            if (options.quit_at_eof == 2 && end_reached_count != 0 &&
                file_list_next(current_file) == nullptr)
                exit_program(0);
            log_report_failure();
            show_prompt();
            if (pending_signals != 0)
                continue;
        }
        for (;;) {
            int c = next_key();
            if (c == READ_INTERRUPTED || pending_signals != 0)
                break;
            if (dispatch(c) == Next::finished)
                break;
        }
    }
}
