// The routines of options that do more than set a variable: first commands
// (-l, -p), key files (-k), tags (-t, -T), the version (-V) and the help
// option (-?).
#include "app/option_actions.h"

#include "base/exit.h"
#include "base/util.h"
#include "charset/charset.h"
#include "commands/help.h"
#include "commands/key_tables.h"
#include "commands/option_commands.h"
#include "display/scroll.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/log_file.h"
#include "input/open.h"
#include "input/shell_words.h"
#include "options/option_number.h"
#include "options/option_values.h"
#include "prompt/prompt.h"
#include "search/tags.h"
#include "terminal/first_commands.h"
#include "terminal/output.h"
#include "terminal/pushback.h"
#include "terminal/tty.h"

#include <cstdlib>
#include <cstring>

namespace {

// Queues text as typed input when the pushback buffer can hold it, else
// reports it; returns 1 when it was queued.
int queue_first_command(const char *text) {
    if (!command_fits(std::strlen(text), CommandRoom::first_commands))
        return 0;
    unget_text(text);
    return 1;
}

} // namespace

void option_routine_o(int phase, char *text) {
    if (phase == OPT_AT_START) {
        log_set_file_name(text);
        return;
    }
    if (phase == OPT_SHOW) {
        if (!log_is_open()) {
            show_error("No log file", nullptr);
        } else {
            MsgArg arg;
            arg.text = log_file_name();
            show_error("Log file \"%s\"", &arg);
        }
        return;
    }
    if (cache_input_flags() & CACHE_SEEKABLE) {
        show_error("Input is not a pipe", nullptr);
        return;
    }
    if (log_is_open()) {
        show_error("Log file is already in use", nullptr);
        return;
    }
    char *name = glob(skip_blanks(text));
    log_set_file_name(name != nullptr ? name : skip_blanks(text));
    std::free(name);
    create_log_file(log_file_name());
    log_catch_up();
}

void option_routine_O(int phase, char *text) {
    log_set_overwrite_without_asking(true);
    option_routine_o(phase, text);
}

// Showing the option changes nothing; a negative count is no limit, so there
// is nothing to grow to.
void option_routine_b(int phase, char *) {
    if (phase == OPT_CHANGED && options.buffer_count >= 0)
        options.buffer_count = cache_grow(options.buffer_count);
}

void option_routine_l(int phase, char *text) {
    if (phase != OPT_AT_START)
        return;
    char *t = text;
    int error = 0;
    int n = parse_option_number(&t, &error);
    if (error || n <= 0) {
        show_error("Line number is required after -l", nullptr);
        return;
    }
    if (queue_first_command(text))
        note_initial_command();
}

void option_routine_p(int phase, char *text) {
    if (phase != OPT_AT_START)
        return;
    // The pattern and the "/" before it must both fit.
    if (!command_fits(std::strlen(text) + 1, CommandRoom::first_commands))
        return;
    note_initial_command();
    unget_text(text);
    unget_text("/");
}

void option_routine_k(int phase, char *text) {
    if (phase != OPT_AT_START)
        return;
    if (load_key_file(text) != 0) {
        MsgArg arg;
        arg.text = text;
        show_error("Cannot use vornkey file \"%s\"", &arg);
    }
}

// At run time the tag's file is opened and shown at the tag; when the tag's
// line is not found there, the file shown before comes back.
void option_routine_t(int phase, char *text) {
    if (phase == OPT_AT_START) {
        initial_tag = text;
        return;
    }
    if (phase != OPT_CHANGED)
        return;
    tag_lookup(skip_blanks(text));
    if (found_tag_file == nullptr)
        return;
    FileEntry *remembered = current_file;
    if (open_file_by_name(found_tag_file) != 0)
        return;
    FilePos pos = tag_position();
    if (pos != NO_POS) {
        jump_to_position(pos, options.target_line);
        return;
    }
    if (open_file_entry(remembered) != 0)
        exit_program(1);
}

void option_routine_T(int phase, char *text) {
    if (phase == OPT_AT_START) {
        set_tags_path(text);
        return;
    }
    if (phase == OPT_SHOW) {
        MsgArg arg;
        arg.text = tags_path;
        show_error("Tags file \"%s\"", &arg);
        return;
    }
    const char *name = skip_blanks(text);
    char *expanded = glob(name);
    set_tags_path(expanded != nullptr ? expanded : name);
    std::free(expanded);
}

// At start-up the set of every file; at run time that of the current file.
// Without a set per file (VORNCHARSET or VORNCHARDEF chose one, or the
// terminal is not UTF-8) the choice holds for every file.
void option_routine_L(int phase, char *text) {
    if (phase == OPT_SHOW) {
        MsgArg arg;
        arg.text = charset_name() != nullptr ? charset_name() : "VORNCHARDEF";
        show_error("Character set %s", &arg);
        return;
    }
    const char *name = skip_blanks(text);
    int index = charset_index(name);
    if (index < 0) {
        show_error("invalid charset name", nullptr);
        return;
    }
    if (phase == OPT_AT_START) {
        charset_per_file = 1;
        charset_file_default = index;
        charset_select(index);
        return;
    }
    charset_select(index);
    if (charset_per_file)
        file_entry_set_charset(current_file, index);
}

// At start the initialisation strings bring mouse reporting; changed while
// running, it is turned on or off at once.
void option_routine_W(int phase, char *) {
    if (phase == OPT_CHANGED)
        follow_mouse_option();
}

void option_routine_V(int phase, char *) {
    show_version();
    if (phase == OPT_AT_START)
        exit_program(0);
}

void option_routine_help(int phase, char *) {
    if (options.no_help)
        return;
    if (phase != OPT_AT_START) {
        show_error("Use \"h\" for help", nullptr);
        return;
    }
    show_help_at_start();
}

void option_routine_P(int phase, char *text) {
    if (phase == OPT_SHOW) {
        MsgArg arg;
        const char *in_use = current_prompt_template();
        arg.text = in_use != nullptr ? in_use : "";
        show_error("%s", &arg);
        return;
    }
    set_prompt_template(text);
}

void register_option_routines() {
    option_register_routine('b', option_routine_b);
    option_register_routine('k', option_routine_k);
    option_register_routine('l', option_routine_l);
    option_register_routine('L', option_routine_L);
    option_register_routine('o', option_routine_o);
    option_register_routine('O', option_routine_O);
    option_register_routine('p', option_routine_p);
    option_register_routine('P', option_routine_P);
    option_register_routine('t', option_routine_t);
    option_register_routine('T', option_routine_T);
    option_register_routine('V', option_routine_V);
    option_register_routine('W', option_routine_W);
    option_register_routine('?', option_routine_help);
}
