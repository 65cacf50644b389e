// Linked into every unit test program: the line filter gets the table of the
// RE2 code linked in before main runs, so that no test depends on finding
// the module, and none silently searches without RE2.
#include "search/line_filter.h"
#include "search/re2_filter.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    line_filter_register(zvorn_re2_filter_table(RE2_FILTER_VERSION));
    return true;
}();

} // namespace
