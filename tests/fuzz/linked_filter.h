// For the fuzz targets that search: the line filter runs the RE2 code linked
// into the target (the library zvorn_re2_filter, named in its fuzz-links
// line), not a module it would have to find, and a plain pattern must get a
// filter, so that no run goes without RE2.
#pragma once

#include "search/line_filter.h"
#include "search/re2_filter.h"

#include <cstdio>
#include <cstdlib>

inline void use_linked_filter() {
    line_filter_register(zvorn_re2_filter_table(RE2_FILTER_VERSION));
    LineFilter *filter = line_filter_compile("a\\{2\\}");
    if (filter == nullptr) {
        std::fprintf(stderr, "the linked RE2 code gives no line filter\n");
        std::abort();
    }
    line_filter_free(filter);
}
