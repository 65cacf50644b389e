// The highlight list: sorted, non-overlapping ranges of file positions with
// their covered span. Lookups come byte by byte from line formation in
// increasing order of position, so the last place looked at is kept and a
// lookup further on starts from there instead of from the head.
#include "search/highlight.h"

#include "base/util.h"
#include "options/option_values.h"

#include <cstdlib>

FilePos covered_start = NO_POS;
FilePos covered_end = NO_POS;
int highlights_hidden = 0;

namespace {

HighlightRange *highlight_list = nullptr;
int range_count = 0;
// A range of the list at or before the last position looked up (none: start
// at the head). Reset whenever a range is removed.
HighlightRange *lookup_hint = nullptr;

// The last range whose start is at most pos, or none.
HighlightRange *last_starting_at_or_before(FilePos pos) {
    HighlightRange *r = lookup_hint;
    if (r == nullptr || r->start > pos)
        r = nullptr;
    HighlightRange *next = r != nullptr ? r->next : highlight_list;
    while (next != nullptr && next->start <= pos) {
        r = next;
        next = next->next;
    }
    return r;
}

} // namespace

int is_highlighted(FilePos from, FilePos to, HighlightScope scope) {
    bool even_hidden = scope == HighlightScope::even_hidden;
    if (options.highlight_mode == 0 || (highlights_hidden && !even_hidden) ||
        highlight_list == nullptr)
        return 0;
    HighlightRange *r = last_starting_at_or_before(from);
    if (r != nullptr) {
        lookup_hint = r;
        if (r->end > from)
            return 1;
        r = r->next;
    } else {
        r = highlight_list;
    }
    // The first range starting after from overlaps when it starts before to.
    return r != nullptr && (to == NO_POS || r->start < to) ? 1 : 0;
}

void clear_highlights() {
    HighlightRange *r = highlight_list;
    while (r != nullptr) {
        HighlightRange *next = r->next;
        std::free(r);
        r = next;
    }
    highlight_list = nullptr;
    lookup_hint = nullptr;
    range_count = 0;
    covered_start = NO_POS;
    covered_end = NO_POS;
}

void highlight_insert(FilePos start, FilePos end) {
    HighlightRange *before = last_starting_at_or_before(start);
    HighlightRange *after = before != nullptr ? before->next : highlight_list;
    if (before != nullptr && before->end > start)
        start = before->end;
    if (after != nullptr && after->start < end)
        end = after->start;
    if (end <= start)
        return;
    auto *r = static_cast<HighlightRange *>(xcalloc(1, sizeof(HighlightRange)));
    r->start = start;
    r->end = end;
    r->next = after;
    if (before != nullptr)
        before->next = r;
    else
        highlight_list = r;
    range_count++;
    lookup_hint = r;
}

const HighlightRange *highlight_first() {
    return highlight_list;
}

int highlight_count() {
    return range_count;
}
