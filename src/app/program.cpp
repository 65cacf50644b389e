// Program entry: the start-up sequence, the two ways of running (copy to standard
// output, or the interactive pager) and the orderly exit. The work of each
// step belongs to the module it calls; the utilities every module uses are in
// base/util.cpp.
#include "app/program.h"

#include "app/option_actions.h"

#include "base/events.h"
#include "base/exit.h"
#include "base/util.h"
#include "charset/charset.h"
#include "charset/gb_text.h"
#include "commands/command_loop.h"
#include "commands/help.h"
#include "commands/history_file.h"
#include "commands/key_tables.h"
#include "commands/marks.h"
#include "commands/option_commands.h"
#include "display/positions.h"
#include "display/scroll.h"
#include "input/file_list.h"
#include "input/open.h"
#include "prompt/prompt.h"
#include "search/highlight.h"
#include "search/line_numbers.h"
#include "search/tags.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The private, writable copy of VORN that the option parser works in; it
// lives for the whole run because string values may point into it.
char *vorn_text = nullptr;

const char *nonempty_env(const char *name) {
    const char *v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

void show_terminal_warning(const EventArgs &args) {
    show_error(args.text, static_cast<const MsgArg *>(args.subject));
}

void forget_line_numbers_of_file(const EventArgs &) {
    forget_line_numbers();
}

void clear_highlights_of_file(const EventArgs &) {
    clear_highlights();
}

// The handlers of the events that the modules below emit and that no
// module registers for itself.
void connect_events() {
    event_on(Event::terminal_warning, show_terminal_warning);
    event_on(Event::file_leaving, positions_leave_file);
    event_on(Event::file_opened, positions_file_opened);
    event_on(Event::file_opened, forget_line_numbers_of_file);
    event_on(Event::file_opened, clear_highlights_of_file);
}

// Closes the current file (with its close step and the log) at exit.
void close_file_at_exit() {
    open_file_by_name(nullptr);
}

} // namespace

int zvorn_main(int argc, char **argv) {
    program_name = argc > 0 ? argv[0] : "zvorn";
    exit_register_step(close_file_at_exit);
    connect_events();
    set_shown_text_form(shown_text_unit);
    load_terminal_caps();
    init_key_tables();
    set_default_prompts();
    init_terminal_encoding();
    init_charset();
    register_option_routines();
    set_option_defaults();

    if (const char *vorn = std::getenv("VORN"); vorn != nullptr) {
        vorn_text = xstrdup(vorn);
        parse_option_text(vorn_text);
    }

    // Options up to the first other argument, or up to "--", which ends
    // them (the value an option waits for is taken whatever it is).
    int first_name = 1;
    for (; first_name < argc; first_name++) {
        char *arg = argv[first_name];
        if (option_awaiting_value()) {
            parse_option_text(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            first_name++;
            break;
        } else if ((arg[0] == '-' || arg[0] == '+') && arg[1] != '\0') {
            parse_option_text(arg);
        } else {
            break;
        }
    }
    if (option_awaiting_value())
        exit_program(report_option_awaiting_value());
    // The terminal's limits outrank the option defaults that replaced them.
    apply_terminal_limits();

    if (const char *v = nonempty_env("VISUAL"))
        editor_program = v;
    else if (const char *e = nonempty_env("EDITOR"))
        editor_program = e;
    if (const char *t = nonempty_env("VORNEDIT"))
        edit_template = t;

    FileEntry *after = nullptr;
    for (int i = first_name; i < argc; i++)
        after = file_list_find_or_add(argv[i], after);

    output_is_terminal = isatty(1) ? 1 : 0;

    if (!output_is_terminal) {
        // Messages must never mix into the copied bytes.
        set_plain_messages(true);
        // A read error is reported where it happens; the copy goes on with
        // the next file but the program then ends with status 1.
        int copy_failed = 0;
        if (int named = file_list_count(); named > 0) {
            int rc = open_first_file();
            while (rc == 0) {
                copy_failed |= copy_input_to_output();
                rc = open_next_file(1);
            }
            // A name that could not be opened (or was not to be copied)
            // left the list, with its message: the status says so, as cat's.
            if (file_list_count() < named)
                copy_failed = 1;
        } else if (open_standard_input() == 0) {
            copy_failed |= copy_input_to_output();
        }
        exit_program(copy_failed ? 1 : 0);
    }

    // Only paging uses the terminal, and the options now say
    // whether its shortcomings are worth a word.
    give_terminal_warnings();
    marks_init();
    keep_search_history();
    set_raw_mode(RawMode::on);
    open_keyboard();
    set_signal_handlers(1);
    if (initial_tag != nullptr) {
        if (file_list_count() > 0) {
            show_error("No filenames allowed with -t option", nullptr);
            exit_program(1);
        }
        tag_lookup(initial_tag);
        if (found_tag_file == nullptr || open_file_by_name(found_tag_file) != 0)
            exit_program(1);
        FilePos pos = tag_position();
        if (pos == NO_POS)
            exit_program(1);
        initial_anchor.pos = pos;
        initial_anchor.line = options.target_line;
    } else if (file_list_count() > 0) {
        if (open_first_file() != 0)
            exit_program(1);
    } else if (open_standard_input() != 0) {
        exit_program(1);
    }
    // -F: an input that fits on the first screen is written out as it would
    // be shown and the pager ends, without taking the screen (no
    // initialisation strings, no prompt). A tag's place, or the next of
    // several files, is always paged.
    if (options.quit_if_one_screen && initial_tag == nullptr && file_list_count() == 1 &&
        print_input_if_it_fits()) {
        leave_screen_at_exit();
        exit_program(0);
    }
    send_init_strings();
    command_loop();
    exit_program(0);
}
