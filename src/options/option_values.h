// The option variables, read by every module, and the one function through
// which a module outside the option commands changes one. This header
// includes nothing of the pager's; the variables and set_option_value are
// defined by the options module (commands/option_commands.cpp), whose table gives each
// its default.
#pragma once

// The option variables, one per letter (three-state options share the
// variable of their lower-case letter with the upper-case form).
extern int opt_a, opt_b, opt_B, opt_c, opt_d, opt_e, opt_f, opt_g, opt_h, opt_H;
extern int opt_i, opt_j, opt_m, opt_n, opt_q, opt_r, opt_R, opt_s, opt_S, opt_u, opt_w;
extern int opt_x, opt_X, opt_y, opt_z;

// Phases handed to an option routine.
constexpr int OPT_AT_START = 0;
constexpr int OPT_SHOW = 1;
constexpr int OPT_CHANGED = 2;

// Sets the variable of option letter c to value, for the places outside the
// option commands that change a setting (a count typed with a command, a
// terminal that cannot do what an option asks). Nothing happens for a
// letter without a variable.
void set_option_value(int c, int value);
