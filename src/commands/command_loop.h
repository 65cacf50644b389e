// The command loop: shows the prompt, reads keys through the pushback
// buffer, turns key sequences into actions through the binding tables,
// collects numbers and command text on the command line, and runs actions.
#pragma once

// Lines moved by forw-scroll and back-scroll; reset to (term_rows + 1) / 2
// when the terminal size changes.
extern int scroll_amount;

// Runs forever; the program ends through exit_program.
[[noreturn]] void command_loop();

// Does the deferred work of the pending signals: the terminal's share
// (process_signals), then the command loop's: a new half-screen scroll
// amount after a size change, line numbers turned off when an interrupt
// broke off a count that had announced itself.
void handle_pending_signals();

// The completing character offered once after pushed-back text ran out:
// a newline while a search is collected, "g" while a number is, when the
// command line is not empty and nothing has been shown yet; else 0.
int completion_key();
