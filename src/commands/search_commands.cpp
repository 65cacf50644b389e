// The multiple-file search and the search prompt. Searching one input and
// highlighting are search's; opening the files is open's.
#include "commands/search_commands.h"

#include "base/exit.h"
#include "base/types.h"
#include "base/util.h"
#include "commands/search.h"
#include "display/positions.h"
#include "display/scroll.h"
#include "input/file_list.h"
#include "input/open.h"
#include "search/match.h"
#include "terminal/output.h"

namespace {

// Makes the file the search began in current again and shows it at its
// place at once: a key handed back by the message runs before the command
// loop would paint the blank screen, and must act on what RETURN shows.
// With an interrupt pending the reads would fail; the loop paints it then.
void return_to_start(FileEntry *start) {
    if (start == nullptr || start == current_file)
        return;
    if (open_file_entry(start) != 0)
        exit_program(1);
    if (screen_is_blank() && !interrupt_or_stop_pending())
        show_initial_anchor();
}

} // namespace

void search_prompt_text(int flags, char prompt[SEARCH_PROMPT_ROOM]) {
    int n = 0;
    if (flags & FIND_FROM_END_FILE)
        prompt[n++] = '@';
    if (flags & FIND_ACROSS_FILES)
        prompt[n++] = '*';
    if (flags & FIND_INVERTED)
        prompt[n++] = '!';
    prompt[n++] = (flags & FIND_FORWARD) ? '/' : '?';
    prompt[n] = '\0';
}

int search_modifier_flag(int c) {
    switch (c) {
    case '!':
        return FIND_INVERTED;
    case '*':
        return FIND_ACROSS_FILES;
    case '@':
        return FIND_FROM_END_FILE;
    default:
        return 0;
    }
}

void run_search(const char *pattern, int count, int *flags_ref) {
    FileEntry *start = current_file;
    const int entry_flags = *flags_ref;
    const bool forward = (entry_flags & FIND_FORWARD) != 0;
    // A failure goes back to the start file once the search left it.
    bool go_back = false;
    if (entry_flags & FIND_FROM_END_FILE) {
        int failed = forward ? open_first_file() : open_last_file();
        if (failed) {
            // The start file may have been closed before the opening failed.
            if (current_file != start)
                return_to_start(start);
            return;
        }
        *flags_ref &= ~FIND_FROM_END_FILE;
        go_back = true;
    }
    int r = search_pattern(*flags_ref, pattern, count);
    while (r > 0) {
        if (!(*flags_ref & FIND_ACROSS_FILES)) {
            show_error("Pattern not found", nullptr);
            break;
        }
        int failed = forward ? open_next_file(1) : open_prev_file(1);
        if (failed) {
            show_error("Pattern not found", nullptr);
            break;
        }
        go_back = true;
        r = search_pattern(*flags_ref, pattern, r);
    }
    if (r != 0 && go_back)
        return_to_start(start);
}
