// The chunks of buffers: memory mapped at once for many buffers, and the
// thread that maps chunks ahead of need.
#include "base/quiet_thread.h"
#include "input/cache.h"
#include "input/cache_internal.h"

#include <cstdlib>
#include <pthread.h>
#include <sys/mman.h>

using namespace cache_internal;

namespace {

// Maps CACHE_CHUNK_BYTES of zeroed memory, faulted in at once.
void *map_new_chunk() {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void *memory = mmap(nullptr, CACHE_CHUNK_BYTES, PROT_READ | PROT_WRITE, flags, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

// Chunks mapped ahead of need by a thread of their own: the system zeroes
// and maps a chunk's pages as it faults them in, which costs about as much
// as reading a pipe's bytes into them, and that thread does it while the
// pager reads. It does nothing else: it touches no state of the pager but
// this, and every signal is blocked in it, so signals reach the pager's
// own thread as before. It keeps at most `wanted` chunks ready.
struct ChunkSupply {
    pthread_mutex_t lock;
    pthread_cond_t wake;
    void *ready[CHUNKS_READY_MAX];
    int ready_count;
    int wanted;
};

// Never freed: the thread may still wait on it while the program exits.
ChunkSupply *chunk_supply = nullptr;

bool chunk_supply_failed = false;

void *supply_chunks(void *) {
    ChunkSupply *s = chunk_supply;
    pthread_mutex_lock(&s->lock);
    for (;;) {
        while (s->ready_count >= s->wanted)
            pthread_cond_wait(&s->wake, &s->lock);
        pthread_mutex_unlock(&s->lock);
        void *chunk = map_new_chunk();
        pthread_mutex_lock(&s->lock);
        if (chunk == nullptr)
            s->wanted = s->ready_count; // out of memory: until asked again
        else
            s->ready[s->ready_count++] = chunk;
    }
    return nullptr;
}

// Starts the thread with every signal blocked (the new thread takes the
// mask of the one that creates it); false when it cannot be started.
bool start_chunk_supply() {
    auto *s = static_cast<ChunkSupply *>(std::calloc(1, sizeof(ChunkSupply)));
    if (s == nullptr)
        return false;
    pthread_mutex_init(&s->lock, nullptr);
    pthread_cond_init(&s->wake, nullptr);
    chunk_supply = s;
    pthread_t thread;
    int r = start_quiet_thread(&thread, supply_chunks, nullptr);
    if (r != 0) {
        chunk_supply = nullptr;
        pthread_cond_destroy(&s->wake);
        pthread_mutex_destroy(&s->lock);
        std::free(s);
        return false;
    }
    pthread_detach(thread);
    return true;
}

// A chunk for an input that has `held` chunks already: one made ready, or
// else one mapped here. The supply is asked to keep one more chunk ready
// than the input holds, up to CHUNKS_READY_MAX, so that a small input
// costs little memory beyond its own and a long pipe finds its chunks
// mapped. None when no chunk can be mapped.
void *map_chunk(int held) {
    if (chunk_supply == nullptr && !chunk_supply_failed && !start_chunk_supply())
        chunk_supply_failed = true;
    ChunkSupply *s = chunk_supply;
    if (s == nullptr)
        return map_new_chunk();
    void *chunk = nullptr;
    pthread_mutex_lock(&s->lock);
    if (s->ready_count > 0)
        chunk = s->ready[--s->ready_count];
    int want = held + 1 < CHUNKS_READY_MAX ? held + 1 : CHUNKS_READY_MAX;
    if (s->wanted < want)
        s->wanted = want;
    if (s->ready_count < s->wanted)
        pthread_cond_signal(&s->wake);
    pthread_mutex_unlock(&s->lock);
    return chunk != nullptr ? chunk : map_new_chunk();
}

} // namespace

namespace cache_internal {

std::size_t kept_bytes = 0;

CacheBlock *buffer_from_chunk(InputCache *c) {
    if (c->chunks == nullptr || c->chunk_used + sizeof(CacheBlock) > c->chunks->bytes) {
        int held = 0;
        for (BufferChunk *k = c->chunks; k != nullptr && held < CHUNKS_READY_MAX; k = k->next)
            held++;
        void *memory = map_chunk(held);
        if (memory == nullptr)
            return nullptr;
        auto *chunk = static_cast<BufferChunk *>(memory);
        chunk->next = c->chunks;
        chunk->bytes = CACHE_CHUNK_BYTES;
        c->chunks = chunk;
        c->chunk_used = CACHE_CHUNK_START;
    }
    auto *b = reinterpret_cast<CacheBlock *>(reinterpret_cast<unsigned char *>(c->chunks) +
                                             c->chunk_used);
    c->chunk_used += sizeof(CacheBlock);
    b->in_chunk = true;
    return b;
}

void free_chunks(InputCache *c) {
    while (c->chunks != nullptr) {
        BufferChunk *next = c->chunks->next;
        munmap(c->chunks, c->chunks->bytes);
        c->chunks = next;
    }
    c->chunk_used = 0;
}

} // namespace cache_internal
