// The line-number cache: a circular list of checkpoints headed by line 1 at
// position 0, fed from a fixed pool, and the counts that find a line number
// or a line's position from the nearest checkpoint. Lines are counted with
// the raw line readers of line formation; the input itself is the cache's.
#include "search/line_numbers.h"

#include "base/util.h"
#include "input/cache.h"
#include "input/line_tally.h"
#include "input/raw_lines.h"
#include "options/option_values.h"
#include "search/parallel_count.h"
#include "search/scan.h"
#include "terminal/output.h"

#include <climits>
#include <cstring>

int line_count_announced = 0;

namespace {

// The head stands for line 1 at 0 and is never removed or chosen as spare.
LineCheckpoint checkpoint_list;
LineCheckpoint checkpoint_pool[LINE_CHECKPOINTS];
LineCheckpoint *free_chain = nullptr; // linked through next
LineCheckpoint *spare_checkpoint = nullptr;
bool list_ready = false;

// Puts the list into its empty state: only the head, 49 nodes free, one spare.
void reset_list() {
    checkpoint_list.next = &checkpoint_list;
    checkpoint_list.prev = &checkpoint_list;
    checkpoint_list.pos = 0;
    checkpoint_list.gap = 0;
    checkpoint_list.line = 1;
    free_chain = nullptr;
    for (int i = LINE_CHECKPOINTS - 2; i >= 0; i--) {
        checkpoint_pool[i].next = free_chain;
        checkpoint_pool[i].prev = nullptr;
        free_chain = &checkpoint_pool[i];
    }
    spare_checkpoint = &checkpoint_pool[LINE_CHECKPOINTS - 1];
    list_ready = true;
}

void ensure_list() {
    if (!list_ready)
        reset_list();
}

// Recomputes the gap of a node that is neither the head nor the last one.
void update_gap(LineCheckpoint *node) {
    if (node == &checkpoint_list || node->next == &checkpoint_list)
        return;
    node->gap = node->next->pos - node->prev->pos;
}

// Unlinks the node with the smallest gap (the later one on a tie), never the
// head and never the last node, and keeps it as the spare.
void choose_spare() {
    LineCheckpoint *best = nullptr;
    for (LineCheckpoint *n = checkpoint_list.next;
         n != &checkpoint_list && n->next != &checkpoint_list; n = n->next) {
        if (best == nullptr || n->gap <= best->gap)
            best = n;
    }
    if (best == nullptr)
        return;
    LineCheckpoint *before = best->prev;
    LineCheckpoint *after = best->next;
    before->next = after;
    after->prev = before;
    best->next = best->prev = nullptr;
    spare_checkpoint = best;
    update_gap(before);
    update_gap(after);
}

// A count that gave up: the progress flag stays only for an interrupt, so
// that the interrupt handling can turn line numbers off.
void end_failed_count() {
    if ((pending_signals & PENDING_INTERRUPT) == 0)
        line_count_announced = 0;
}

// Time keeping of one count: reads the clock every PROGRESS_LINE_STEP lines
// and shows the progress message once after PROGRESS_DELAY seconds.
struct CountClock {
    long long started;
    int lines;
    bool announced;
    bool enabled;
};

// Counts lines toward the clock: it is read when the count passes a
// multiple of PROGRESS_LINE_STEP, and the progress message is shown once
// PROGRESS_DELAY seconds have passed since the count started.
void count_tick(CountClock *clock, int lines) {
    if (!clock->enabled || clock->announced)
        return;
    int before = clock->lines;
    clock->lines += lines;
    if (clock->lines / PROGRESS_LINE_STEP == before / PROGRESS_LINE_STEP)
        return;
    if (now_seconds() - clock->started < PROGRESS_DELAY)
        return;
    show_progress("Calculating line numbers", nullptr);
    clock->announced = true;
    line_count_announced = 1;
}

// A raw line that ends with a newline inside one cached block is never cut,
// so the lines of a block can be counted without reading them one by one.
static_assert(RAW_LINE_MAX >= CACHE_BLOCK_SIZE - 1);
// The input's own count cuts long lines as the raw line reader does.
static_assert(TALLY_PART_MAX == RAW_LINE_MAX);

// Where a count stops: at the first line start at or after stop_pos going
// forward (at or before it going backward) when stop_pos is given, else
// when the line number has reached stop_line. A count forward also pauses
// at pause_pos when it is given (a line start from which the input can step
// over lines counted as they were read): it never reads past it.
// A long count also leaves a checkpoint at a file line start each time it
// has gone `every` bytes (0: none) past the last one it left.
struct CountGoal {
    FilePos stop_pos;
    int stop_line;
    FilePos pause_pos;
    FilePos every;
};

// A count over span bytes leaves about this many checkpoints on its way, so
// that a jump near any place it passed counts little; the fixed pool thins
// them as more come.
constexpr FilePos CHECKPOINTS_PER_COUNT = 32;
constexpr FilePos LEAST_CHECKPOINT_STEP = 256 * 1024;

// An input that cannot seek steps over the lines it counted as they were
// read (cache_step_counted), which costs nothing to count again: it leaves
// no checkpoints on the way, so that its checkpoints are those of reading
// every line.
} // namespace

FilePos line_checkpoint_step(FilePos span) {
    if (!(cache_input_flags() & CACHE_SEEKABLE))
        return 0;
    if (span == NO_POS || span < 0)
        span = 0;
    FilePos step = span / CHECKPOINTS_PER_COUNT;
    return step < LEAST_CHECKPOINT_STEP ? LEAST_CHECKPOINT_STEP : step;
}

namespace {

// Leaves a checkpoint at (line, pos), a file line start, when the count has
// gone far enough since *last.
void checkpoint_on_the_way(const CountGoal &goal, int line, FilePos pos, FilePos *last) {
    if (goal.every <= 0)
        return;
    FilePos gone = pos > *last ? pos - *last : *last - pos;
    if (gone < goal.every)
        return;
    add_line_checkpoint(line, pos);
    *last = pos;
}

// Whether a count forward that would reach line `line` at next goes past its goal.
bool beyond_goal(const CountGoal &goal, FilePos next, int line) {
    if (goal.pause_pos != NO_POS && next > goal.pause_pos)
        return true;
    return goal.stop_pos != NO_POS ? next > goal.stop_pos : line > goal.stop_line;
}

// The lines from pos (a line start) that end with a newline, counted at
// once while they lie before the goal: the bytes come from a pass over the
// input (cache_peek_pass) or else from the cached block at pos, and are
// taken in pieces of at most a block, each from a line start, so that every
// line ending in a piece is one raw line. 1 and the place after the last
// line counted in *line_ref/*pos_ref, with the cache there as the line
// reader would leave it (a line longer than a raw line is counted in parts
// as the reader cuts it); 0 when the line at pos is to be read on its own (the
// bytes end before its end, or the goal lies among its lines); -1 when the
// line at pos cannot be read (the reader would give NO_POS).
int count_block_forward(int *line_ref, FilePos *pos_ref, CountGoal goal, bool *line_start) {
    FilePos pos = *pos_ref;
    if (cache_seek(pos) != 0)
        return -1;
    const unsigned char *bytes;
    int avail = cache_peek_pass(&bytes);
    if (avail == 0)
        avail = cache_peek_forward(&bytes);
    if (avail == END_OF_INPUT)
        return -1;
    int line = *line_ref;
    int used = 0;
    while (used < avail) {
        int piece = avail - used < CACHE_BLOCK_SIZE ? avail - used : CACHE_BLOCK_SIZE;
        const unsigned char *from = bytes + used;
        const void *newline = memrchr(from, '\n', static_cast<std::size_t>(piece));
        if (newline == nullptr) {
            // A line longer than a raw line: its next part of RAW_LINE_MAX
            // bytes, when the byte after them is there and no newline.
            if (avail - used <= RAW_LINE_MAX ||
                std::memchr(from, '\n', static_cast<std::size_t>(RAW_LINE_MAX) + 1) != nullptr)
                break;
            FilePos next = pos + used + RAW_LINE_MAX;
            if (beyond_goal(goal, next, line + 1))
                break;
            line++;
            used += RAW_LINE_MAX;
            continue;
        }
        int through = static_cast<int>(static_cast<const unsigned char *>(newline) - from) + 1;
        int k = count_newline_bytes(from, through);
        FilePos next = pos + used + through;
        if (beyond_goal(goal, next, line + k))
            break;
        line += k;
        used += through;
    }
    if (used == 0)
        return 0;
    *line_start = bytes[used - 1] == '\n';
    cache_advance(used);
    *line_ref = line;
    *pos_ref = pos + used;
    return 1;
}

// As count_block_forward, backward from pos when pos - 1 is a newline: the
// lines that end before pos and start after a newline, taken in pieces of at
// most a block from the end, each ending with a line's newline, so that
// every line starting in a piece is one raw line. The bytes come from a
// pass behind pos (cache_peek_pass_back) or else from the cached block.
int count_block_backward(int *line_ref, FilePos *pos_ref, CountGoal goal) {
    FilePos pos = *pos_ref;
    if (pos <= 0 || cache_seek(pos) != 0)
        return -1;
    const unsigned char *bytes;
    int avail = cache_peek_pass_back(&bytes);
    if (avail == 0)
        avail = cache_peek_backward(&bytes);
    if (avail == END_OF_INPUT)
        return -1;
    // bytes[i] lies at pos - avail + i; bytes[end - 1] ends the line that
    // begins at the place reached.
    int line = *line_ref;
    int end = avail;
    while (end >= 2 && bytes[end - 1] == '\n') {
        int piece = end < CACHE_BLOCK_SIZE ? end : CACHE_BLOCK_SIZE;
        const unsigned char *from = bytes + end - piece;
        const void *newline = std::memchr(from, '\n', static_cast<std::size_t>(piece - 1));
        if (newline == nullptr)
            break;
        int at = static_cast<int>(static_cast<const unsigned char *>(newline) - bytes);
        FilePos start = pos - avail + at + 1;
        int k = count_newline_bytes(bytes + at, end - at) - 1;
        if (goal.stop_pos != NO_POS ? start < goal.stop_pos : line - k < goal.stop_line)
            break;
        line -= k;
        end = at + 1;
    }
    if (end == avail)
        return 0;
    // The reader that found the earliest of these lines stops on the newline
    // before it.
    cache_retreat(avail - (end - 1));
    *line_ref = line;
    *pos_ref = pos - avail + end;
    return 1;
}

// Counts raw lines forward from (line, pos) until the goal is reached.
// Returns 0 and fills *line_ref/*pos_ref with the place reached, or 1 when
// the count could not be completed.
int count_forward_pass(int *line_ref, FilePos *pos_ref, CountGoal goal, CountClock *clock);

// A count forward passes over the input without keeping it; the buffers are
// left as reading it through them would have left them.
int count_forward(int *line_ref, FilePos *pos_ref, CountGoal goal, CountClock *clock) {
    int failed = count_forward_pass(line_ref, pos_ref, goal, clock);
    cache_end_pass();
    return failed;
}

// The lines between a mark of the input's own count and a later one are
// stepped over (cache_step_counted); the count reads up to the first mark
// and on from the last one. A mark begins a file line, where the raw lines
// of every way of counting agree, so the line numbers, the checkpoints and
// the buffers come out as reading every line would leave them.
int count_forward_pass(int *line_ref, FilePos *pos_ref, CountGoal goal, CountClock *clock) {
    int line = *line_ref;
    FilePos pos = *pos_ref;
    if (cache_seek(pos) != 0)
        return 1;
    goal.pause_pos = cache_counted_mark(pos, goal.stop_pos);
    FilePos last_mark = pos;
    // A long way through a regular file is counted on every core first, up
    // to a file line start before the goal; this pass goes on from there.
    if (goal.pause_pos == NO_POS) {
        ParallelCount shared;
        long long room = goal.stop_pos != NO_POS ? -1 : goal.stop_line - line;
        int r = parallel_count_forward(pos, goal.stop_pos, room, goal.every, &shared);
        if (r < 0)
            return 1;
        if (r > 0 && line + shared.parts <= INT_MAX) {
            for (int m = 0; m < shared.marks; m++)
                add_line_checkpoint(line + static_cast<int>(shared.mark[m].parts),
                                    shared.mark[m].pos);
            line += static_cast<int>(shared.parts);
            pos = shared.reached;
            last_mark = pos;
            count_tick(clock, static_cast<int>(shared.parts));
            if (cache_seek(pos) != 0)
                return 1;
        }
    }
    while (goal.stop_pos != NO_POS ? pos < goal.stop_pos : line < goal.stop_line) {
        if (interrupt_or_stop_pending())
            return 1;
        if (pos == goal.pause_pos) {
            goal.pause_pos = NO_POS;
            long long room = goal.stop_pos != NO_POS ? INT_MAX - line : goal.stop_line - line;
            FilePos reached;
            long long parts = cache_step_counted(pos, goal.stop_pos, room, &reached);
            if (parts > 0) {
                line += static_cast<int>(parts);
                pos = reached;
                checkpoint_on_the_way(goal, line, pos, &last_mark);
                continue;
            }
        }
        int before = line;
        bool line_start = false;
        int whole = count_block_forward(&line, &pos, goal, &line_start);
        if (whole < 0)
            return 1;
        if (whole == 0) {
            FilePos from = pos;
            pos = read_raw_line_forward(pos, nullptr);
            if (pos == NO_POS)
                return 1;
            line_start = pos == from + raw_line_length() + 1;
            line++;
        }
        if (interrupt_or_stop_pending())
            return 1;
        if (line_start)
            checkpoint_on_the_way(goal, line, pos, &last_mark);
        count_tick(clock, line - before);
    }
    *line_ref = line;
    *pos_ref = pos;
    return 0;
}

// Counts raw lines backward from (line, pos) until the goal is reached. As
// count_forward.
int count_backward_pass(int *line_ref, FilePos *pos_ref, CountGoal goal, CountClock *clock);

// A count backward passes over the input as a count forward does.
int count_backward(int *line_ref, FilePos *pos_ref, CountGoal goal, CountClock *clock) {
    int failed = count_backward_pass(line_ref, pos_ref, goal, clock);
    cache_end_pass();
    return failed;
}

int count_backward_pass(int *line_ref, FilePos *pos_ref, CountGoal goal, CountClock *clock) {
    int line = *line_ref;
    FilePos pos = *pos_ref;
    if (cache_seek(pos) != 0)
        return 1;
    FilePos last_mark = pos;
    while (goal.stop_pos != NO_POS ? pos > goal.stop_pos : line > goal.stop_line) {
        if (interrupt_or_stop_pending())
            return 1;
        int before = line;
        int whole = count_block_backward(&line, &pos, goal);
        if (whole < 0)
            return 1;
        // The lines counted at once begin after a newline.
        if (whole > 0)
            checkpoint_on_the_way(goal, line, pos, &last_mark);
        if (whole == 0) {
            pos = read_raw_line_backward(pos, nullptr);
            if (pos == NO_POS)
                return 1;
            line--;
        }
        if (interrupt_or_stop_pending())
            return 1;
        count_tick(clock, before - line);
    }
    *line_ref = line;
    *pos_ref = pos;
    return 0;
}

} // namespace

void forget_line_numbers() {
    reset_list();
}

void add_line_checkpoint(int line, FilePos pos) {
    ensure_list();
    if (pos <= 0)
        return;
    LineCheckpoint *at = checkpoint_list.next;
    if (checkpoint_list.line == line)
        return;
    for (; at != &checkpoint_list && at->pos < pos; at = at->next) {
        if (at->line == line)
            return;
    }
    // The same checkpoint again would only take a node of the pool.
    if (at != &checkpoint_list && at->pos == pos && at->line == line)
        return;

    LineCheckpoint *node = free_chain;
    if (node != nullptr) {
        free_chain = node->next;
    } else {
        node = spare_checkpoint;
        spare_checkpoint = nullptr;
    }
    if (node == nullptr)
        return; // cannot happen: a spare is chosen after every use
    node->pos = pos;
    node->line = line;
    node->gap = 0;
    node->next = at;
    node->prev = at->prev;
    at->prev->next = node;
    at->prev = node;

    update_gap(node);
    update_gap(node->next);
    update_gap(node->prev);
    if (spare_checkpoint == nullptr)
        choose_spare();
}

int line_number_at(FilePos pos) {
    if (options.line_numbers == 0 || pos == NO_POS)
        return 0;
    if (pos <= 0)
        return 1;
    ensure_list();

    LineCheckpoint *after = checkpoint_list.next;
    while (after != &checkpoint_list && after->pos < pos)
        after = after->next;
    if (after != &checkpoint_list && after->pos == pos)
        return after->line;
    LineCheckpoint *before = after->prev; // the head when none is below pos

    out_flush();
    CountClock clock = {now_seconds(), 0, false, true};
    int line;
    FilePos reached;
    if (after != &checkpoint_list && pos - before->pos >= after->pos - pos) {
        line = after->line;
        reached = after->pos;
        CountGoal goal{pos, 0, NO_POS, line_checkpoint_step(after->pos - pos)};
        if (count_backward(&line, &reached, goal, &clock) != 0) {
            end_failed_count();
            return 0;
        }
        line_count_announced = 0;
        add_line_checkpoint(line, reached);
        return line;
    }
    line = before->line;
    reached = before->pos;
    CountGoal goal{pos, 0, NO_POS, line_checkpoint_step(pos - before->pos)};
    if (count_forward(&line, &reached, goal, &clock) != 0) {
        end_failed_count();
        return 0;
    }
    line_count_announced = 0;
    add_line_checkpoint(line, reached);
    return reached > pos ? line - 1 : line;
}

FilePos line_position(int n) {
    if (n <= 1)
        return 0;
    ensure_list();

    LineCheckpoint *after = checkpoint_list.next;
    while (after != &checkpoint_list && after->line < n)
        after = after->next;
    if (after != &checkpoint_list && after->line == n)
        return after->pos;
    LineCheckpoint *before = after->prev;

    out_flush();
    CountClock clock = {0, 0, false, false};
    int line;
    FilePos reached;
    int failed;
    if (after != &checkpoint_list && n - before->line >= after->line - n) {
        line = after->line;
        reached = after->pos;
        CountGoal goal{NO_POS, n, NO_POS, line_checkpoint_step(after->pos - before->pos)};
        failed = count_backward(&line, &reached, goal, &clock);
    } else {
        line = before->line;
        reached = before->pos;
        // How far the line lies is not known: the rest of the input at most.
        FilePos length = cache_length();
        FilePos span = after != &checkpoint_list ? after->pos - before->pos
                                                 : (length != NO_POS ? length - before->pos : 0);
        CountGoal goal{NO_POS, n, NO_POS, line_checkpoint_step(span)};
        failed = count_forward(&line, &reached, goal, &clock);
    }
    if (failed)
        return NO_POS;
    add_line_checkpoint(n, reached);
    return reached;
}

int line_count_interrupted() {
    if (!line_count_announced)
        return 0;
    line_count_announced = 0;
    if (options.line_numbers == 2)
        screen_dirty = 1;
    options.line_numbers = 0;
    show_error("Line numbers turned off", nullptr);
    return 1;
}

int line_checkpoint_list(int *lines, FilePos *positions, int room) {
    ensure_list();
    int count = 0;
    for (LineCheckpoint *n = checkpoint_list.next; n != &checkpoint_list; n = n->next) {
        if (count < room) {
            if (lines != nullptr)
                lines[count] = n->line;
            if (positions != nullptr)
                positions[count] = n->pos;
        }
        count++;
    }
    return count;
}
