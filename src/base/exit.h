// The orderly exit. The layers above register the steps of their own
// shutdown (close the current file, restore the terminal); exit_program runs
// them, last registered first, so a fatal error deep down still gives the
// terminal back without calling up into the layers that own it. This header
// includes nothing of the pager's.
#pragma once

using ExitStep = void (*)();

// Adds a step that exit_program runs before the program ends. Steps run last
// registered first; at most EXIT_STEP_LIMIT are kept (a further one is
// ignored).
constexpr int EXIT_STEP_LIMIT = 16;
void exit_register_step(ExitStep step);

// Shows a fatal message; registered by the output layer. Without one the
// message goes to standard error as a line of its own.
using FatalMessageFn = void (*)(const char *message);
void exit_set_message_sink(FatalMessageFn sink);

// Ends the program in order: runs the exit steps, then exits with status. A
// negative status reuses the one saved before. A step that ends the program
// again (memory running out while the current file is closed) goes on with
// the steps after it, never runs a step twice.
[[noreturn]] void exit_program(int status);

// Shows message as an error and ends the program with status 1, in order.
[[noreturn]] void exit_with_error(const char *message);

// 1 once an orderly exit has begun (the command loop stops reading keys).
bool exit_begun();

// The status last given to exit_program with a value >= 0.
int exit_saved_status();
