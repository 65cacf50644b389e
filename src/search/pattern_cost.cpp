// Walks a basic regular expression as regcomp parses it (brackets, groups,
// alternatives, the postfix operators and intervals) and keeps, for each
// open group, the expanded size of what it holds so far and the deepest
// nesting of repetition operators over any of its atoms.
#include "search/pattern_cost.h"

#include "search/bracket_expression.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int MAX_GROUPS = 64; // deeper nesting counts as costly

// One open group (the whole pattern is the outermost).
struct Frame {
    long size = 0;      // expanded size of the finished items
    long last_size = 0; // the last item, which a postfix operator repeats (0: none)
    int last_depth = 0; // repetition operators over the last item
    int max_depth = 0;  // over any finished item
};

long saturate(long v) {
    return std::min(v, PATTERN_MAX_EXPANSION + 1);
}

void finish_last(Frame &f) {
    f.size = saturate(f.size + f.last_size);
    f.max_depth = std::max(f.max_depth, f.last_depth);
    f.last_size = 0;
    f.last_depth = 0;
}

void add_item(Frame &f, long size, int depth) {
    finish_last(f);
    f.last_size = size;
    f.last_depth = depth;
}

// Closes the innermost open group (top > 0): it becomes the last item of
// the group around it, as large as what it holds (at least one atom).
void close_group(Frame *frames, int &top) {
    Frame &inner = frames[top];
    finish_last(inner);
    top--;
    add_item(frames[top], std::max(inner.size, 1L), inner.max_depth);
}

// Past a bracket expression that starts at p (just after its "["); at its
// end when it has no closing "]" (regcomp refuses it then anyway).
const char *skip_bracket(const char *p) {
    const char *end = bracket_expression_end(p - 1);
    return end != nullptr ? end : p + std::strlen(p);
}

long read_number(const char **p) {
    long n = 0;
    while (**p >= '0' && **p <= '9') {
        n = saturate(n * 10 + (**p - '0'));
        (*p)++;
    }
    return n;
}

// The copies an interval starting at p (just after "\{") makes, and p moved
// past its "\}"; 1 and p unmoved when it is not a well-formed interval.
long interval_copies(const char **p) {
    const char *q = *p;
    if ((*q < '0' || *q > '9') && *q != ',')
        return 1;
    long low = read_number(&q); // regcomp reads a missing lower bound as 0
    long high = low;
    bool bounded = true;
    if (*q == ',') {
        q++;
        if (*q >= '0' && *q <= '9') {
            high = read_number(&q);
        } else {
            bounded = false;
        }
    }
    if (q[0] != '\\' || q[1] != '}')
        return 1;
    *p = q + 2;
    return std::max(bounded ? high : low + 1, 1L);
}

} // namespace

bool pattern_too_costly(const char *pattern) {
    Frame frames[MAX_GROUPS];
    int top = 0;
    frames[0] = Frame();
    const char *p = pattern;
    while (*p != '\0') {
        Frame &f = frames[top];
        long copies = 0; // a postfix operator's copies of the last item
        if (*p == '\\' && p[1] != '\0') {
            char c = p[1];
            p += 2;
            if (c == '(') {
                if (++top >= MAX_GROUPS)
                    return true;
                frames[top] = Frame();
                continue;
            }
            if (c == ')') {
                if (top == 0) {
                    add_item(f, 1, 0);
                    continue;
                }
                close_group(frames, top);
                continue;
            }
            if (c == '|') {
                finish_last(f);
                continue;
            }
            if (c == '+' || c == '?')
                copies = c == '+' ? 2 : 1;
            else if (c == '{')
                copies = interval_copies(&p);
            else {
                add_item(f, 1, 0);
                continue;
            }
        } else if (*p == '*') {
            p++;
            copies = 1;
        } else if (*p == '[') {
            p = skip_bracket(p + 1);
            add_item(f, 1, 0);
            continue;
        } else {
            p++;
            add_item(f, 1, 0);
            continue;
        }
        // A postfix operator with nothing before it is an ordinary character.
        if (f.last_size == 0) {
            add_item(f, 1, 0);
            continue;
        }
        f.last_size = saturate(f.last_size * copies);
        f.last_depth++;
        if (f.last_depth > PATTERN_MAX_REPEAT_DEPTH)
            return true;
    }
    // Groups left open (regcomp refuses them) fold into the outermost.
    while (top > 0)
        close_group(frames, top);
    finish_last(frames[0]);
    return frames[0].size > PATTERN_MAX_EXPANSION || frames[0].max_depth > PATTERN_MAX_REPEAT_DEPTH;
}
