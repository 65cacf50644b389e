// Program entry: the start-up sequence, the two roads (copy to standard
// output, or the interactive pager), the orderly exit and the utilities that
// every module uses. The work of each step belongs to the module it calls.
#include "startup/program.h"

#include "commands/command_loop.h"
#include "commands/key_tables.h"
#include "commands/marks.h"
#include "display/charset.h"
#include "input/file_list.h"
#include "input/open.h"
#include "prompt/prompt.h"
#include "startup/options.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"
#include "terminal/screen.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

const char *program_name = "zvorn";
const char *editor_program = "vi";
const char *edit_template = "%E ?lm+%lm. %f";
int output_is_terminal = 0;
int exit_status = 0;
int quitting = 0;
char *vorn_text = nullptr;

namespace {

const char *nonempty_env(const char *name) {
    const char *v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

// Set while the exit steps run: a failure inside them (say, memory running
// out while the current file is closed) ends the program without running
// them again.
int exit_steps_running = 0;

[[noreturn]] void out_of_memory() {
    show_error("Cannot allocate memory", nullptr);
    exit_program(1);
}

} // namespace

void exit_program(int status) {
    if (status >= 0)
        exit_status = status;
    quitting = 1;
    if (!exit_steps_running) {
        exit_steps_running = 1;
        open_file_by_name(nullptr);
    }
    if (output_started && output_is_terminal)
        clear_bottom_line();
    send_deinit_strings();
    out_flush();
    set_raw_mode(0);
    std::exit(exit_status);
}

// A negative count can only come from a size computation that overflowed; it
// is treated as storage that cannot be had, never as a tiny block.
void *xcalloc(int count, unsigned size) {
    if (count < 0)
        out_of_memory();
    void *p = nullptr;
    if (count > 0 && size > 0)
        p = std::calloc(static_cast<std::size_t>(count), size);
    else
        p = std::calloc(1, 1);
    if (p == nullptr)
        out_of_memory();
    return p;
}

char *xstrdup(const char *text) {
    std::size_t len = std::strlen(text);
    // A length that xcalloc cannot count would be cut to a smaller block.
    if (len >= static_cast<std::size_t>(INT_MAX))
        out_of_memory();
    char *copy = static_cast<char *>(xcalloc(static_cast<int>(len + 1), 1));
    std::memcpy(copy, text, len);
    return copy;
}

void copy_bounded(char *dst, const char *src, std::size_t size) {
    std::strncpy(dst, src, size);
    dst[size - 1] = '\0';
}

char *skip_blanks(char *text) {
    while (*text == ' ' || *text == '\t')
        text++;
    return text;
}

const char *skip_blanks(const char *text) {
    while (*text == ' ' || *text == '\t')
        text++;
    return text;
}

int zvorn_main(int argc, char **argv) {
    program_name = argc > 0 ? argv[0] : "zvorn";
    load_terminal_caps();
    init_key_tables();
    set_default_prompts();
    init_charset();
    set_option_defaults();

    if (const char *vorn = std::getenv("VORN"); vorn != nullptr) {
        vorn_text = xstrdup(vorn);
        parse_option_text(vorn_text);
    }

    int first_name = 1;
    // The mapped argument is consumed: parsed again as option letters,
    // "--help" would ask for a number after -h once -? has returned.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        char help[] = "-?";
        parse_option_text(help);
        first_name = 2;
    } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        char version[] = "-V";
        parse_option_text(version);
        first_name = 2;
    }
    for (; first_name < argc; first_name++) {
        char *arg = argv[first_name];
        if ((arg[0] == '-' || arg[0] == '+') && arg[1] != '\0')
            parse_option_text(arg);
        else if (option_awaiting_value())
            parse_option_text(arg);
        else
            break;
    }
    if (option_awaiting_value()) {
        report_option_awaiting_value();
        exit_program(0);
    }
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
        set_plain_messages(1);
        // A read error is reported where it happens; the copy goes on with
        // the next file but the program then ends with status 1.
        int copy_failed = 0;
        if (file_list_count() > 0) {
            int rc = open_first_file();
            while (rc == 0) {
                copy_failed |= copy_input_to_output();
                rc = open_next_file(1);
            }
        } else if (open_standard_input() == 0) {
            copy_failed |= copy_input_to_output();
        }
        exit_program(copy_failed ? 1 : 0);
    }

    marks_init();
    set_raw_mode(1);
    open_keyboard();
    set_signal_handlers(1);
    if (file_list_count() > 0) {
        if (open_first_file() != 0)
            exit_program(1);
    } else if (open_standard_input() != 0) {
        exit_program(1);
    }
    send_init_strings();
    command_loop();
    exit_program(0);
}
