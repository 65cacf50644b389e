// Passes over a regular file that keep nothing (a line count through much
// of it), and a line count's steps over the raw lines a pipe counted as
// they were read.
#include "input/cache.h"
#include "input/cache_internal.h"

#include "base/util.h"
#include "options/option_values.h"
#include "terminal/keyboard.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace cache_internal;

namespace {

// The blocks of a pipe read through the buffers again after a pass back
// over its temporary file (see cache_end_pass).
constexpr FilePos PIPE_PASS_KEEP = 16;

// Whether the current input can be passed over without its buffers.
bool passable(const InputCache *c) {
    return c != nullptr && (c->flags & CACHE_SEEKABLE) && c->regular && log_sink == nullptr &&
           pushed_back_byte == -1 && !follow_mode && options.buffer_count >= 0 &&
           c->length != NO_POS;
}

// Whether the current input can be passed over backward from pos without
// its buffers: a file as passable says, up to its length; a pipe whose
// temporary file holds every byte before pos.
bool passable_back(const InputCache *c, FilePos pos) {
    if (passable(c))
        return pos <= c->length;
    return c != nullptr && !(c->flags & CACHE_SEEKABLE) && c->spill_fd >= 0 &&
           pushed_back_byte == -1 && !follow_mode && pos <= c->spilled_end;
}

// Whether a buffer holds the byte at pos. A pass does not begin there: the
// cached block serves a count that stays near the screen (the line numbers
// of the rows shown) without a read of the descriptor.
bool holds_byte(const InputCache *c, FilePos pos) {
    const CacheBlock *b = find_buffer(c, pos / CACHE_BLOCK_SIZE);
    return b != nullptr && pos % CACHE_BLOCK_SIZE < static_cast<FilePos>(b->count);
}

} // namespace

int cache_peek_pass(const unsigned char **bytes) {
    InputCache *c = current_cache;
    if (!passable(c) || c->passing < 0)
        return 0;
    FilePos pos = position_of(c);
    if (pos >= c->length || (!c->passing && holds_byte(c, pos)))
        return 0;
    if (c->ahead == nullptr) {
        c->ahead = static_cast<unsigned char *>(std::malloc(CACHE_READ_AHEAD));
        if (c->ahead == nullptr)
            return 0;
    }
    // The bytes read ahead are the input from fd_position on; the
    // descriptor's own offset lies after them.
    FilePos held = static_cast<FilePos>(c->ahead_end - c->ahead_start);
    FilePos fd_offset = c->fd_position == NO_POS ? NO_POS : c->fd_position + held;
    if (c->fd_position != NO_POS && pos >= c->fd_position && pos < fd_offset) {
        // The ones before pos were passed over.
        c->ahead_start += static_cast<std::uint32_t>(pos - c->fd_position);
        c->fd_position = pos;
    } else {
        drop_read_ahead(c);
        if (pos != fd_offset && lseek(c->fd, pos, SEEK_SET) != pos) {
            c->fd_position = NO_POS;
            return 0;
        }
        c->fd_position = pos;
    }
    // At least a block's worth from pos on, unless the input ends sooner, so
    // that the counter sees every line of up to a block whole.
    std::uint32_t left = c->ahead_end - c->ahead_start;
    if (left < CACHE_BLOCK_SIZE && pos + left < c->length) {
        std::memmove(c->ahead, c->ahead + c->ahead_start, left);
        c->ahead_start = 0;
        c->ahead_end = left;
        int n = read_descriptor(c, c->ahead + left, CACHE_READ_AHEAD - left);
        if (n == END_OF_INPUT)
            return END_OF_INPUT;
        if (n > 0)
            c->ahead_end += static_cast<std::uint32_t>(n);
        if (c->ahead_end == 0)
            return 0;
    }
    if (!c->passing) {
        c->passing = 1;
        c->pass_from = pos;
    }
    *bytes = c->ahead + c->ahead_start;
    return static_cast<int>(c->ahead_end - c->ahead_start);
}

int cache_peek_pass_back(const unsigned char **bytes) {
    InputCache *c = current_cache;
    if (c == nullptr || c->passing > 0)
        return 0;
    FilePos pos = position_of(c);
    if (pos <= 0 || !passable_back(c, pos))
        return 0;
    FilePos held_end = c->behind_start + static_cast<FilePos>(c->behind_count);
    // The window read behind serves while it holds a block's worth before
    // pos (or all there is); else the window ending at pos is read.
    bool held = c->behind_count > 0 && pos > c->behind_start && pos <= held_end &&
                (pos - c->behind_start >= CACHE_BLOCK_SIZE || c->behind_start == 0);
    if (!held) {
        FilePos start = pos > static_cast<FilePos>(CACHE_READ_BEHIND) ? pos - CACHE_READ_BEHIND : 0;
        int r =
            (c->flags & CACHE_SEEKABLE) ? read_behind(c, start, pos) : read_spilled(c, start, pos);
        if (r != 0)
            return r == END_OF_INPUT ? END_OF_INPUT : 0;
        c->last_fill_block = NO_POS;
    }
    if (!c->passing) {
        c->passing = -1;
        c->pass_from = pos;
    }
    *bytes = c->behind;
    return static_cast<int>(pos - c->behind_start);
}

// The blocks passed last are read through the buffers again, as many as the
// buffers can hold, so that the ring ends as a pass through the buffers would
// have left it: those blocks in the order read, each taking a new buffer
// while the limit allows or else the least recently used one.
void cache_end_pass() {
    InputCache *c = current_cache;
    if (c == nullptr || !c->passing)
        return;
    int direction = c->passing;
    c->passing = 0;
    FilePos end = position_of(c);
    FilePos keep = c->buffer_count > options.buffer_count ? c->buffer_count : options.buffer_count;
    if (keep < 1)
        keep = 1;
    // A pipe's blocks come back from its temporary file: a few will do.
    if (!(c->flags & CACHE_SEEKABLE) && keep > PIPE_PASS_KEEP)
        keep = PIPE_PASS_KEEP;
    if (direction > 0) {
        if (end <= c->pass_from)
            return;
        FilePos last = (end - 1) / CACHE_BLOCK_SIZE;
        FilePos first = c->pass_from / CACHE_BLOCK_SIZE;
        if (first < last - keep + 1)
            first = last - keep + 1;
        for (FilePos block = first; block <= last; block++) {
            c->block = block;
            c->offset = 0;
            if (cache_fill() == END_OF_INPUT)
                break;
        }
    } else {
        // Backward the last byte read is the one at the position reached.
        if (end >= c->pass_from)
            return;
        FilePos last = end / CACHE_BLOCK_SIZE;
        FilePos first = (c->pass_from - 1) / CACHE_BLOCK_SIZE;
        if (first > last + keep - 1)
            first = last + keep - 1;
        for (FilePos block = first; block >= last; block--) {
            c->block = block;
            c->offset = 0;
            if (cache_fill() == END_OF_INPUT)
                break;
        }
    }
    set_position(c, end);
}

namespace {

// The count of the current input's raw lines when its marks can be trusted:
// an input that cannot seek, every byte of which from the start up to the
// descriptor's offset went through the count and is still held.
const LineTally *whole_tally(const InputCache *c) {
    if (c == nullptr || (c->flags & CACHE_SEEKABLE) || c->tally.broken)
        return nullptr;
    return &c->tally;
}

// The last position a step may reach: what the buffers hold, and no further
// than stop_pos when it is given.
FilePos step_limit(const InputCache *c, FilePos stop_pos) {
    FilePos held = c->fd_position == NO_POS ? 0 : c->fd_position;
    return stop_pos != NO_POS && stop_pos < held ? stop_pos : held;
}

} // namespace

FilePos cache_counted_mark(FilePos pos, FilePos stop_pos) {
    const InputCache *c = current_cache;
    const LineTally *t = whole_tally(c);
    if (t == nullptr)
        return NO_POS;
    int i = tally_mark_from(t, pos);
    // Worth a stop only when the next mark is within reach too.
    if (i + 1 >= t->mark_count || t->marks[i + 1].pos > step_limit(c, stop_pos))
        return NO_POS;
    return t->marks[i].pos;
}

long long cache_step_counted(FilePos from, FilePos stop_pos, long long max_parts,
                             FilePos *reached) {
    *reached = from;
    InputCache *c = current_cache;
    const LineTally *t = whole_tally(c);
    if (t == nullptr || max_parts <= 0)
        return 0;
    int i = tally_mark_from(t, from);
    if (i >= t->mark_count || t->marks[i].pos != from)
        return 0;
    int j = tally_mark_upto(t, step_limit(c, stop_pos), t->marks[i].parts + max_parts);
    if (j <= i)
        return 0;
    FilePos to = t->marks[j].pos;
    // A count reading from `from` to `to` would bring each block holding those
    // bytes to the front of the ring in turn; where they lie in a run, the
    // run's end goes to the front at once. A pipe with a temporary file
    // would take most of them from there, taking buffers in turn: its ring
    // is left as it is, and the step costs nothing however far it goes (the
    // count being whole, every byte is held or in the file).
    const FilePos last = (to - 1) / CACHE_BLOCK_SIZE;
    FilePos block = (from - 1) / CACHE_BLOCK_SIZE;
    if (c->spill_fd >= 0)
        block = last + 1;
    for (; block <= last; block++) {
        if (block == c->run_bottom && last <= c->run_top) {
            run_end_to_front(c, last);
            break;
        }
        if (interrupt_or_stop_pending())
            return 0; // the count reads on from `from` itself
        CacheBlock *b = find_buffer(c, block);
        if (b == nullptr)
            return 0;
        ring_to_front(c, b);
    }
    set_position(c, to);
    *reached = to;
    return t->marks[j].parts - t->marks[i].parts;
}

void cache_count_lines_on_read(bool on) {
    count_lines_on_read = on;
}
