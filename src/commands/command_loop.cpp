// The command loop and dispatch of actions. Movement, files, options and the
// command line are the work of their own modules; this one decides what runs.
// Search, marks, brackets, shell escapes, the editor, pipes and the help
// command are not part of this build: their keys ring the bell.
#include "commands/command_loop.h"

#include "commands/cmdline.h"
#include "commands/key_codes.h"
#include "commands/key_tables.h"
#include "commands/pushback.h"
#include "display/positions.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/open.h"
#include "prompt/prompt.h"
#include "search/line_numbers.h"
#include "startup/option_actions.h"
#include "startup/options.h"
#include "startup/program.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"
#include "terminal/screen.h"

#include <cstdlib>
#include <cstring>

int pending_command = 0;
int scroll_amount = 0;

namespace {

int command_number = 0;
int search_flags = FIND_FORWARD;
int option_letter = 0;
int option_request = OPT_REQ_FLIP;

// What a dispatch tells the loop.
enum class Next { read_more, finished };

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

Next start_option_command() {
    option_request = OPT_REQ_FLIP;
    start_text_command(CMD_TOGGLE_OPTION, "-", nullptr);
    return Next::read_more;
}

// Reads the one key of display-option: erase and kill abandon it.
void display_option() {
    clear_bottom_line();
    out_str("_");
    int c = next_key();
    if (c == READ_INTERRUPTED || c == erase_key || c == kill_key)
        return;
    char no_value[1] = {'\0'};
    change_option(c, no_value, OPT_REQ_SHOW);
}

void finish_command() {
    prepare();
    const char *t = cmdline_text();
    switch (pending_command) {
    case CMD_EXAMINE:
        examine_names(t);
        break;
    case CMD_FIRST_CMD: {
        while (*t == '+' || *t == ' ' || *t == '\t')
            t++;
        // The command is read through the pushback buffer at every opening;
        // one that cannot fit there is refused instead of overflowing it.
        if (std::strlen(t) > static_cast<std::size_t>(PUSHBACK_SIZE)) {
            show_error("Command is too long", nullptr);
            break;
        }
        set_every_file_command(*t != '\0' ? t : nullptr);
        break;
    }
    case CMD_TOGGLE_OPTION: {
        char value[CMDLINE_SIZE];
        copy_bounded(value, t, sizeof value);
        change_option(option_letter, value, option_request);
        option_letter = 0;
        break;
    }
    default:
        break;
    }
}

// Runs the action of a command code; returns read_more when the command
// now collects text.
Next run_action(int code) {
    int n = command_number;
    switch (code) {
    case CMD_BACK_LINE:
        prepare();
        move_backward(count_or_one(), 0, 0);
        break;
    case CMD_BACK_SCREEN:
        prepare();
        move_backward(n > 0 ? n : scroll_window_lines(), 0, 1);
        break;
    case CMD_BACK_SCROLL:
        prepare();
        if (n > 0)
            scroll_amount = n;
        move_backward(scroll_amount, 0, 0);
        break;
    case CMD_DIGIT:
        start_text_command(CMD_DIGIT, ":", nullptr);
        return Next::read_more;
    case CMD_DISPLAY_OPTION:
        display_option();
        break;
    case CMD_EXAMINE:
        start_text_command(CMD_EXAMINE, "Examine: ", &examine_history);
        return Next::read_more;
    case CMD_FIRST_CMD:
        start_text_command(CMD_FIRST_CMD, "+", nullptr);
        return Next::read_more;
    case CMD_FLUSH_REPAINT:
        prepare();
        if (cache_input_flags() & CACHE_SEEKABLE) {
            cache_discard();
            forget_line_numbers();
        }
        repaint_screen();
        break;
    case CMD_FORW_LINE:
        prepare();
        move_forward(count_or_one(), 0, 0);
        break;
    case CMD_FORW_SCREEN:
        prepare();
        move_forward(n > 0 ? n : scroll_window_lines(), 0, 1);
        break;
    case CMD_FORW_SCROLL:
        prepare();
        if (n > 0)
            scroll_amount = n;
        move_forward(scroll_amount, 0, 0);
        break;
    case CMD_GOTO_END:
        prepare();
        if (n > 0)
            jump_to_line_number(n);
        else
            jump_to_end();
        break;
    case CMD_GOTO_LINE:
        prepare();
        jump_to_line_number(count_or_one());
        break;
    case CMD_NEXT_FILE: {
        int count = count_or_one();
        if (open_next_file(count) != 0) {
            if (opt_e != 0 && end_reached_count != 0)
                exit_program(0);
            show_no_file("No %snext file", count);
        }
        break;
    }
    case CMD_PERCENT:
        prepare();
        jump_to_percent(n < 0 ? 0 : (n > 100 ? 100 : n));
        break;
    case CMD_PREV_FILE: {
        int count = count_or_one();
        if (open_prev_file(count) != 0)
            show_no_file("No %sprevious file", count);
        break;
    }
    case CMD_QUIT:
        exit_program(0);
    case CMD_REPAINT:
        prepare();
        repaint_screen();
        break;
    case CMD_STATUS: {
        prepare();
        MsgArg arg;
        const char *s = status_text();
        arg.text = s != nullptr ? s : "";
        show_error("%s", &arg);
        break;
    }
    case CMD_FORW_LINE_FORCE:
        prepare();
        move_forward(count_or_one(), 1, 0);
        break;
    case CMD_BACK_LINE_FORCE:
        prepare();
        move_backward(count_or_one(), 1, 0);
        break;
    case CMD_VERSION:
        prepare();
        show_version();
        break;
    case CMD_FORW_WINDOW:
    case CMD_BACK_WINDOW:
        prepare();
        if (n > 0)
            opt_z = n;
        else
            n = scroll_window_lines();
        if (code == CMD_FORW_WINDOW)
            move_forward(n, 0, 1);
        else
            move_backward(n, 0, 1);
        break;
    case CMD_INDEX_FILE:
        if (open_file_at_index(count_or_one()) != 0)
            show_error("No such file", nullptr);
        break;
    case CMD_TOGGLE_OPTION:
        return start_option_command();
    case CMD_FORW_FOREVER:
        prepare();
        jump_to_end();
        follow_mode = 1;
        end_reached_count = 0;
        while (!(pending_signals & (PENDING_INTERRUPT | PENDING_STOP)))
            move_forward(1, 0, 0);
        follow_mode = 0;
        break;
    case CMD_GOTO_BYTE:
        prepare();
        jump_to_offset(n < 0 ? 0 : n, opt_j);
        break;
    case CMD_NOACTION:
        break;
    default:
        ring_bell();
        break;
    }
    return Next::finished;
}

// The codes run_action carries out; every other code rings the bell.
constexpr int RUNNABLE_ACTIONS[] = {
    CMD_BACK_LINE,       CMD_BACK_SCREEN,  CMD_BACK_SCROLL,   CMD_DIGIT,       CMD_DISPLAY_OPTION,
    CMD_EXAMINE,         CMD_FIRST_CMD,    CMD_FLUSH_REPAINT, CMD_FORW_LINE,   CMD_FORW_SCREEN,
    CMD_FORW_SCROLL,     CMD_GOTO_END,     CMD_GOTO_LINE,     CMD_NEXT_FILE,   CMD_PERCENT,
    CMD_PREV_FILE,       CMD_QUIT,         CMD_REPAINT,       CMD_STATUS,      CMD_FORW_LINE_FORCE,
    CMD_BACK_LINE_FORCE, CMD_VERSION,      CMD_FORW_WINDOW,   CMD_BACK_WINDOW, CMD_INDEX_FILE,
    CMD_TOGGLE_OPTION,   CMD_FORW_FOREVER, CMD_GOTO_BYTE,     CMD_NOACTION,
};

bool action_runs(int code) {
    for (int runnable : RUNNABLE_ACTIONS)
        if (runnable == code)
            return true;
    return false;
}

Next dispatch(int c);

// Looks up a key sequence (c is its last key) and runs what it binds.
Next run_sequence(const unsigned char *sequence, int c) {
    const unsigned char *extra = nullptr;
    int code = lookup_command(sequence, &extra);
    // The extra string is input for the action. An action that only rings
    // the bell leaves it unread, and it would be taken for commands: the
    // "{}" of "{" would bring back "{" and fill the pushback buffer.
    if (extra != nullptr && action_runs(code)) {
        // A binding's text that cannot fit in the pushback buffer is refused
        // rather than ending the pager with an overflow.
        if (!pushback_room_for(
                static_cast<unsigned>(std::strlen(reinterpret_cast<const char *>(extra))))) {
            pending_command = 0;
            show_error("Command is too long", nullptr);
            return Next::finished;
        }
        unget_text(reinterpret_cast<const char *>(extra));
    }
    if (code == CMD_PREFIX) {
        if (pending_command != CMD_PREFIX) {
            pending_command = CMD_PREFIX;
            // The line may still hold the digits of the number typed
            // before this key; the sequence starts on an empty line.
            cmdline_reset();
            clear_bottom_line();
            cmdline_prompt(" ");
            cmdline_set_history(nullptr);
            cmdline_char(c);
        }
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
    if (c == '\r' || c == '\n') {
        finish_command();
        return Next::finished;
    }
    if (cmdline_char(c) == CMDLINE_QUIT)
        return Next::finished;
    return Next::read_more;
}

Next dispatch(int c) {
    switch (pending_command) {
    case 0: {
        unsigned char seq[2] = {static_cast<unsigned char>(c), 0};
        return run_sequence(seq, c);
    }
    case CMD_PREFIX: {
        // A key the line refused (it rang the bell) cannot extend the
        // sequence: going on would wait for keys that can never be added.
        if (cmdline_char(c) != CMDLINE_OK || cmdline_length() == 0)
            return Next::finished;
        return run_sequence(reinterpret_cast<const unsigned char *>(cmdline_text()), c);
    }
    case CMD_DIGIT: {
        if (c >= '0' && c <= '9')
            return generic_key(c);
        int edit = decode_edit_key(c, EDIT_PEEK | EDIT_NO_HISTORY | EDIT_NO_COMPLETION);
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
    case CMD_TOGGLE_OPTION:
        if (option_letter == 0) {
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
        return generic_key(c);
    default:
        return generic_key(c);
    }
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
    pushback_set_completion(completion_key);
    for (;;) {
        pending_command = 0;
        cmdline_remember();
        command_number = 0;
        option_letter = 0;
        if (pending_signals != 0) {
            process_signals();
            if (quitting)
                exit_program(-1);
        }
        cmdline_reset();
        open_take_every_file_command();
        if (!pushback_pending()) {
            if (screen_is_blank()) {
                if (initial_anchor.pos != NO_POS)
                    jump_to_position(initial_anchor.pos, initial_anchor.line);
                else
                    jump_to_position(0, 1);
            } else if (screen_dirty) {
                int saved_c = opt_c;
                opt_c = 1;
                repaint_screen();
                opt_c = saved_c;
            }
            if (opt_e == 2 && end_reached_count != 0 && file_list_next(current_file) == nullptr)
                exit_program(0);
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
