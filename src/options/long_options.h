// The long names of options (--chop-long-lines for -S): one table, read by
// the option parser and listed by the help file and the manual page. This
// header includes nothing of the pager's.
#pragma once

#include <cstddef>

// One long name. It stands for its option letter exactly as the letter is
// typed alone (a switch to the opposite of its default, the small or the
// capital letter of a three-state option); an option with a number or a text
// takes its value after "=" or as the next argument.
struct LongOption {
    const char *name = nullptr;       // without the two minus signs
    char letter = '\0';               // the option letter; '\0' for a name not yet given an option
    const char *value_name = nullptr; // how the help and the manual show the value ("N"); none
};

// The rows of the table, ending with a row whose name is none.
const LongOption *long_option_rows();

enum class LongLookup { found, unknown, ambiguous };

// Finds the row of the name given by its first length bytes: the row of that
// exact name, else the one row whose name begins with it. Names differ in
// case (--line-numbers, --LINE-NUMBERS). A row not yet given an option is
// never found.
LongLookup find_long_option(const char *name, std::size_t length, const LongOption **found);
