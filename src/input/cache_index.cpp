// The index of an input's buffers: an open-addressing table from block
// number to the buffer holding it, with linear probing, kept at most three
// quarters full. It decides nothing about the order of the ring.
#include "input/cache.h"
#include "input/cache_internal.h"

#include <cstdlib>
#include <cstring>

namespace cache_internal {

void index_put(InputCache *c, FilePos block, CacheBlock *buffer) {
    std::size_t mask = c->index_capacity - 1;
    std::size_t i = index_home(c, block);
    while (c->index[i].buffer != nullptr)
        i = (i + 1) & mask;
    c->index[i].block = block;
    c->index[i].buffer = buffer;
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
    std::size_t j = hole;
    for (;;) {
        j = (j + 1) & mask;
        if (c->index[j].buffer == nullptr)
            break;
        std::size_t home = index_home(c, c->index[j].block);
        // The entry at j may fill the hole only when its home does not lie
        // cyclically in (hole, j].
        bool home_between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!home_between) {
            c->index[hole] = c->index[j];
            hole = j;
        }
    }
    c->index[hole].buffer = nullptr;
}

bool index_reserve(InputCache *c, int buffers) {
    std::size_t needed = static_cast<std::size_t>(buffers);
    if (c->index_capacity != 0 && needed * 4 <= c->index_capacity * 3)
        return true;
    std::size_t capacity = c->index_capacity == 0 ? CACHE_INDEX_MIN_CAPACITY : c->index_capacity;
    while (needed * 4 > capacity * 3)
        capacity *= 2;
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
    return true;
}

void index_clear(InputCache *c) {
    if (c->index_capacity != 0)
        std::memset(c->index, 0, c->index_capacity * sizeof(IndexSlot));
}

} // namespace cache_internal
