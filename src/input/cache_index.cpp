// The index of an input's buffers: an open-addressing table from block
// number to the buffer holding it, with linear probing in the manner of Robin
// Hood hashing, kept at most three quarters full. It decides nothing about the order of the ring.
#include "input/cache.h"
#include "input/cache_internal.h"

#include <cstdlib>
#include <cstring>

using namespace cache_internal;

namespace {

// The table size that holds buffers entries at most three quarters full:
// the present one while it does, else the smallest power of two beyond it.
std::size_t capacity_for(const InputCache *c, int buffers) {
    std::size_t needed = static_cast<std::size_t>(buffers);
    if (c->index_capacity != 0 && needed * 4 <= c->index_capacity * 3)
        return c->index_capacity;
    std::size_t capacity = c->index_capacity == 0 ? CACHE_INDEX_MIN_CAPACITY : c->index_capacity;
    while (needed * 4 > capacity * 3)
        capacity *= 2;
    return capacity;
}

// Moves the entries into a new table of capacity slots, placed by the homes
// index_home gives now; false when memory ran out (nothing changed).
bool rebuild(InputCache *c, std::size_t capacity) {
    auto *table = static_cast<IndexSlot *>(std::calloc(capacity, sizeof(IndexSlot)));
    if (table == nullptr)
        return false;
    IndexSlot *old = c->index;
    std::size_t old_capacity = c->index_capacity;
    c->index = table;
    c->index_capacity = capacity;
    for (std::size_t i = 0; i < old_capacity; i++)
        if (old[i].buffer != nullptr)
            index_put(c, old[i].block, old[i].buffer);
    std::free(old);
    kept_bytes += (capacity - old_capacity) * sizeof(IndexSlot);
    return true;
}

} // namespace

namespace cache_internal {

// Entries are placed as Robin Hood hashing places them: an entry takes the
// slot of one nearer to its own home, which moves on. Every run of entries
// is then in the order of their homes: a lookup can stop early, and a
// removal shifts back only the entries after it that are away from home,
// stopping at the first one at home. (Blocks held in a row sit at their
// homes one after the other: a pipe whose oldest buffers are taken for new
// blocks removes one of them at each step, which must not walk the run.)
void index_put(InputCache *c, FilePos block, CacheBlock *buffer) {
    std::size_t mask = c->index_capacity - 1;
    IndexSlot entry{block, buffer};
    std::size_t i = index_home(c, block);
    std::size_t distance = 0;
    while (c->index[i].buffer != nullptr) {
        std::size_t theirs = (i - index_home(c, c->index[i].block)) & mask;
        if (theirs < distance) {
            IndexSlot displaced = c->index[i];
            c->index[i] = entry;
            entry = displaced;
            distance = theirs;
        }
        i = (i + 1) & mask;
        distance++;
    }
    c->index[i] = entry;
}

void index_remove(InputCache *c, FilePos block) {
    if (c->index_capacity == 0)
        return;
    std::size_t mask = c->index_capacity - 1;
    std::size_t hole = index_home(c, block);
    while (c->index[hole].buffer != nullptr && c->index[hole].block != block)
        hole = (hole + 1) & mask;
    if (c->index[hole].buffer == nullptr)
        return;
    for (;;) {
        std::size_t j = (hole + 1) & mask;
        if (c->index[j].buffer == nullptr || index_home(c, c->index[j].block) == j)
            break;
        c->index[hole] = c->index[j];
        hole = j;
    }
    c->index[hole].buffer = nullptr;
}

std::size_t index_growth(const InputCache *c, int buffers) {
    std::size_t capacity = capacity_for(c, buffers);
    return capacity == c->index_capacity ? 0 : capacity * sizeof(IndexSlot);
}

bool index_reserve(InputCache *c, int buffers) {
    std::size_t capacity = capacity_for(c, buffers);
    if (capacity == c->index_capacity)
        return true;
    return rebuild(c, capacity);
}

void index_spread_out(InputCache *c) {
    if (c->index_spread || c->index_capacity == 0) {
        c->index_spread = true;
        return;
    }
    // A pipe that reaches its memory budget has a large table. The new one
    // takes no memory until it is written (calloc maps fresh zeroed pages),
    // the old one is given back first, and the entries come from the ring,
    // which holds every buffer: the two tables are never held at once.
    auto *table = static_cast<IndexSlot *>(std::calloc(c->index_capacity, sizeof(IndexSlot)));
    if (table == nullptr)
        return; // the homes stay the block numbers; lookups are only slower
    std::free(c->index);
    c->index = table;
    c->index_spread = true;
    for (CacheBlock *b = c->ring.next; b != &c->ring; b = b->next)
        if (b->block >= 0)
            index_put(c, b->block, b);
}

void index_free(InputCache *c) {
    std::free(c->index);
    kept_bytes -= c->index_capacity * sizeof(IndexSlot);
    c->index = nullptr;
    c->index_capacity = 0;
}

void index_clear(InputCache *c) {
    if (c->index_capacity != 0)
        std::memset(c->index, 0, c->index_capacity * sizeof(IndexSlot));
}

} // namespace cache_internal
