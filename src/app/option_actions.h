// The routines of the options that do more than set a value. Each has the
// form routine(phase, text); register_option_routines hands them to the
// option table.
#pragma once

void option_routine_l(int phase, char *text);    // first line: queue a first command
void option_routine_p(int phase, char *text);    // first pattern: queue a first search
void option_routine_k(int phase, char *text);    // load a key file
void option_routine_t(int phase, char *text);    // go to a tag
void option_routine_L(int phase, char *text);    // the character set of the files
void option_routine_T(int phase, char *text);    // the tags file
void option_routine_V(int phase, char *text);    // show the version
void option_routine_o(int phase, char *text);    // log file of piped input
void option_routine_O(int phase, char *text);    // the same, overwriting without asking
void option_routine_b(int phase, char *text);    // grow the buffers
void option_routine_W(int phase, char *text);    // mouse reporting follows the option
void option_routine_help(int phase, char *text); // -?: show the help
// -P: sets a prompt template at start and when changed, and shows the
// template of the current -m value when shown.
void option_routine_P(int phase, char *text);

// Registers every routine above with the option table (option_register_routine).
void register_option_routines();
