// The pager's start-up sequence, which sits on top of every other module, and
// the orderly exit it owns. The utilities every module uses are in
// base/util.h; the state the start-up sets is declared in base/types.h.
#pragma once

// The pager's start-up sequence; never returns.
[[noreturn]] int zvorn_main(int argc, char **argv);
