// Helpers of the binding table tests: the pager's built-in tables alone,
// and the keys left pushed back read out.
#pragma once

#include <string>

#include "commands/key_tables.h"
#include "terminal/pushback.h"
#include "terminal/tty.h"

namespace key_table_state {

// Every key still pushed back, read out in order.
inline std::string drain_pushback() {
    std::string s;
    while (pushback_pending())
        s += static_cast<char>(next_key());
    return s;
}

// The built-in tables and nothing else, no key pushed back, and the
// terminal's erase and kill keys set to DEL and ^U.
inline void use_built_in_keys() {
    forget_key_tables();
    add_default_key_tables();
    drain_pushback();
    erase_key = 0x7F;
    kill_key = 0x15;
}

} // namespace key_table_state
