// The help: the pager run on its help file, as a shell command is run, with
// the help prompt; and option -? at start-up.
#include "commands/help.h"

#include "base/exit.h"
#include "base/util.h"
#include "commands/shell.h"
#include "input/open.h"
#include "input/paths.h"
#include "input/shell_words.h"
#include "terminal/keyboard.h"
#include "terminal/out_buffer.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

const char *program_name = "zvorn";

namespace {

// The pager's medium prompt while it shows its help.
constexpr char HELP_PROMPT_OPTION[] =
    "'-PmHELP -- ?eEND -- Press g to see it again:Press RETURN for more., or q when done '";

// Runs the help file path with the help prompt; done is shown afterwards
// (none: nothing).
int run_help_file(const char *help, const char *done) {
    char *program = shell_quote(program_name);
    char *file = shell_quote(help);
    constexpr char OPTIONS[] = " -m -H -+E -+s ";
    std::size_t length =
        1 + std::strlen(program) + sizeof OPTIONS + sizeof HELP_PROMPT_OPTION + std::strlen(file);
    char *command = static_cast<char *>(xcalloc(1, static_cast<unsigned>(length)));
    std::snprintf(command, length, "-%s%s%s %s", program, OPTIONS, HELP_PROMPT_OPTION, file);
    std::free(program);
    std::free(file);
    // A leading "-": the command is not echoed on the bottom line.
    int result = run_shell_command(command, done);
    std::free(command);
    return result;
}

} // namespace

int run_help() {
    char *help = help_file_path();
    if (help == nullptr) {
        show_error("Cannot find help file", nullptr);
        return 1;
    }
    // "End of help" is shown on the way back, like the done message of a
    // shell command.
    int result = run_help_file(help, "End of help");
    std::free(help);
    return result;
}

void show_help_at_start() {
    char *help = help_file_path();
    if (help == nullptr) {
        show_error("Cannot find help file", nullptr);
        exit_program(1);
    }
    if (!isatty(1)) {
        // No terminal strings into a pipe: the help file is copied as any
        // file is copied to standard output.
        set_plain_messages(true);
        int status = open_file_by_name(help) != 0 ? 1 : copy_input_to_output();
        std::free(help);
        exit_program(status);
    }
    set_raw_mode(RawMode::on);
    load_terminal_caps();
    open_keyboard();
    send_init_strings();
    output_started = 1;
    int status = run_help_file(help, nullptr);
    std::free(help);
    exit_program(status);
}
