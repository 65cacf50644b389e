// The ring of an input's buffers, most recently used first, with the run
// of buffers that follow each other in block order; the buffers taken for
// new blocks, their limit (-b, -B), and the buffers added on request.
#include "input/cache.h"
#include "input/cache_internal.h"

#include "base/exit.h"
#include "base/util.h"
#include "options/option_values.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

using namespace cache_internal;

namespace {

// The buffer of block (in the run) leaves its place: the run keeps the
// longer of the parts on either side of it.
void leave_run(InputCache *c, FilePos block) {
    if (block == c->run_top)
        c->run_top--;
    else if (block == c->run_bottom)
        c->run_bottom++;
    else if (c->run_top - block >= block - c->run_bottom)
        c->run_bottom = block + 1;
    else
        c->run_top = block - 1;
}

// A pipe keeps at least this many buffers whatever its budget, so that
// reading it back through the screen's rows does not take each block from
// the temporary file anew.
constexpr int BUDGET_MIN_BUFFERS = 16;

// Whether one more buffer for c keeps the buffers and index tables of all
// inputs within the memory budget.
bool within_budget(const InputCache *c) {
    FilePos limit = memory_budget();
    if (limit <= 0 || c->buffer_count < BUDGET_MIN_BUFFERS)
        return true;
    std::size_t cost = sizeof(CacheBlock) + index_growth(c, c->buffer_count + 1);
    return static_cast<FilePos>(kept_bytes + cost) <= limit;
}

} // namespace

namespace cache_internal {

void forget_run(InputCache *c) {
    c->run_top = -1;
    c->run_bottom = 0;
}

void ring_to_front(InputCache *c, CacheBlock *b) {
    if (c->ring.next == b)
        return;
    FilePos block = b->block;
    if (in_run(c, block))
        leave_run(c, block);
    else if (c->run_top < c->run_bottom && block >= 0)
        c->run_top = c->run_bottom = block; // a run of one, at the front
    else if (block >= 0 && block == c->run_top + 1 && c->ring.next->block == c->run_top)
        c->run_top = block; // in front of the run's first buffer
    c->moved_from_prev = b->prev;
    c->moved_from_next = b->next;
    ring_unlink(b);
    ring_insert_after(&c->ring, b);
}

void run_end_to_front(InputCache *c, FilePos top) {
    CacheBlock *first = find_buffer(c, top);
    CacheBlock *last = find_buffer(c, c->run_bottom);
    if (first->prev != &c->ring) {
        CacheBlock *before = first->prev;
        CacheBlock *after = last->next;
        before->next = after;
        after->prev = before;
        last->next = c->ring.next;
        c->ring.next->prev = last;
        first->prev = &c->ring;
        c->ring.next = first;
        c->moved_from_prev = before;
        c->moved_from_next = after;
    }
    // The part left keeps its order; the moved one is a run too, at the front.
    if (top < c->run_top)
        c->run_bottom = top + 1;
    else
        c->run_top = top;
}

void assign_block(InputCache *c, CacheBlock *b, FilePos block) {
    if (b->block >= 0) {
        if (in_run(c, b->block))
            leave_run(c, b->block);
        index_remove(c, b->block);
        // The count stays good while the temporary file keeps the bytes.
        FilePos end = b->block * CACHE_BLOCK_SIZE + static_cast<FilePos>(b->count);
        if (c->spilled_end == 0 || end > c->spilled_end)
            tally_break(&c->tally);
    }
    b->block = block;
    b->count = 0;
    if (block >= 0)
        index_put(c, block, b);
}

CacheBlock *add_buffer(InputCache *c) {
    if (!index_reserve(c, c->buffer_count + 1))
        return nullptr;
    CacheBlock *b = c->buffer_count >= CACHE_CHUNK_AFTER ? buffer_from_chunk(c) : nullptr;
    if (b == nullptr)
        b = static_cast<CacheBlock *>(std::calloc(1, sizeof(CacheBlock)));
    if (b == nullptr)
        return nullptr;
    b->block = -1;
    ring_insert_after(c->ring.prev, b);
    c->buffer_count++;
    kept_bytes += sizeof(CacheBlock);
    return b;
}

CacheBlock *take_buffer(InputCache *c, FilePos block) {
    CacheBlock *last = c->ring.prev;
    bool ring_empty = last == &c->ring;
    if (ring_empty || last->block != -1) {
        bool kept_pipe = options.auto_buffers && !(c->flags & CACHE_SEEKABLE);
        bool below_count = c->buffer_count < options.buffer_count;
        bool may_add = ring_empty || options.buffer_count < 0 || below_count || kept_pipe;
        if (may_add && kept_pipe && !ring_empty && !below_count && !within_budget(c)) {
            // Beyond the budget the oldest buffer is taken, its bytes kept
            // in the temporary file (or dropped when that cannot be).
            return spill_victim(c, block);
        }
        if (may_add) {
            CacheBlock *b = add_buffer(c);
            if (b != nullptr)
                return b;
            options.auto_buffers = 0;
            if (ring_empty) {
                show_error("Cannot allocate memory", nullptr);
                exit_program(1);
            }
        }
    }
    // With automatic allocation turned off after a pipe went beyond its
    // budget, the buffer may still be the source of a write of its file.
    if (c->spill_fd >= 0)
        finish_spill_writes(c);
    return last;
}

void mark_buffers_empty(InputCache *c) {
    tally_break(&c->tally);
    forget_readback(c);
    forget_run(c);
    for (CacheBlock *b = c->ring.next; b != &c->ring; b = b->next) {
        b->block = -1;
        b->count = 0;
    }
    index_clear(c);
}

void free_buffers(InputCache *c) {
    finish_spill_writes(c);
    tally_break(&c->tally);
    forget_readback(c);
    forget_run(c);
    CacheBlock *b = c->ring.next;
    while (b != &c->ring) {
        CacheBlock *next = b->next;
        if (!b->in_chunk)
            std::free(b);
        b = next;
    }
    free_chunks(c);
    kept_bytes -= static_cast<std::size_t>(c->buffer_count) * sizeof(CacheBlock);
    c->ring.next = c->ring.prev = &c->ring;
    c->buffer_count = 0;
    c->moved_from_prev = nullptr;
    c->moved_from_next = nullptr;
    index_clear(c);
}

} // namespace cache_internal

int cache_ring_blocks(FilePos *blocks, int room) {
    InputCache *c = current_cache;
    if (c == nullptr)
        return 0;
    int n = 0;
    for (CacheBlock *b = c->ring.next; b != &c->ring; b = b->next) {
        if (n < room && blocks != nullptr)
            blocks[n] = b->block;
        n++;
    }
    return n;
}

int cache_grow(int count) {
    InputCache *c = current_cache;
    if (c == nullptr)
        return count;
    // A count that the machine's memory cannot hold is refused whole, rather
    // than allocated until the kernel ends the pager.
    if (count > c->buffer_count) {
        long pages = sysconf(_SC_PHYS_PAGES);
        long page_size = sysconf(_SC_PAGESIZE);
        double memory = pages > 0 && page_size > 0 ? static_cast<double>(pages) * page_size : 0;
        struct rlimit limit;
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            (memory == 0 || static_cast<double>(limit.rlim_cur) < memory))
            memory = static_cast<double>(limit.rlim_cur);
        double needed = static_cast<double>(count - c->buffer_count) * sizeof(CacheBlock);
        if (memory > 0 && needed > memory) {
            MsgArg missing;
            missing.number = count - c->buffer_count;
            show_error("Cannot allocate %d buffers", &missing);
            return c->buffer_count;
        }
    }
    while (c->buffer_count < count) {
        if (interrupt_or_stop_pending())
            break;
        if (add_buffer(c) == nullptr) {
            MsgArg missing;
            missing.number = count - c->buffer_count;
            show_error("Cannot allocate %d buffers", &missing);
            if (c->buffer_count == 0)
                exit_program(1);
            break;
        }
    }
    return c->buffer_count;
}

int cache_buffer_count() {
    return current_cache == nullptr ? 0 : current_cache->buffer_count;
}
