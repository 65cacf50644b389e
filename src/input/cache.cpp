// The input cache: for each input a ring of 1024-byte buffers, most recently
// used first, and an index from block number to buffer so that a fill finds
// its block without walking the ring. It owns the byte cursor over the
// current input (byte by byte, or a block's span at a time for scanners),
// reading ahead of the buffers, the wait of follow mode, the pushed-back byte
// of a preprocessor's pipe, and hands every block read from a pipe to the
// log file's sink.
#include "input/cache.h"

#include "base/types.h"
#include "base/util.h"
#include "input/file_list.h"
#include "input/line_tally.h"
#include "options/option_values.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"
#include "terminal/screen.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// One buffer of the ring.
struct CacheBlock {
    CacheBlock *next;
    CacheBlock *prev;
    FilePos block;       // block number held; -1 when the buffer holds nothing
    std::uint32_t count; // valid bytes at the start of data
    bool in_chunk;       // part of a chunk of buffers, not allocated on its own
    unsigned char data[CACHE_BLOCK_SIZE];
};

// The start of a chunk: memory mapped at once for many buffers, so that an
// input that keeps a great many of them (a long pipe) does not fault its
// memory in page by page.
struct BufferChunk {
    BufferChunk *next;
    std::size_t bytes;
};

// One entry of the index; the block number is kept beside the buffer so
// that a lookup reads only the table. A slot without a buffer is free.
struct IndexSlot {
    FilePos block;
    CacheBlock *buffer;
};

// The state of one input. The ring's head is a buffer that never holds a
// block, so the fast paths can test the first buffer without a check for an
// empty ring. The index is an open-addressing table of the buffers that hold
// a block, keyed by their block number (linear probing, kept at most three
// quarters full); it decides nothing about the order of the ring.
// The read-ahead area sits between the descriptor and the buffers: a read
// that continues the previous one takes up to CACHE_READ_AHEAD bytes from
// the descriptor in one call, and the fills take them from there block by
// block. fd_position counts only what the fills took, so everything above
// (the ring, the index, the log file, the lost bytes of a pipe) sees the
// input as if it had been read one block at a time.
// The read-behind area serves reading backward the same way: a fill of the
// block below one just read takes CACHE_READ_BEHIND bytes ending with that
// block from the descriptor in one call, and the fills of the blocks below
// take them from there.
struct InputCache {
    CacheBlock ring;
    int fd;
    int flags;
    FilePos fd_position; // offset of the next read of fd; NO_POS when unknown
    int buffer_count;
    FilePos block;
    std::uint32_t offset;
    FilePos length;
    IndexSlot *index;
    std::size_t index_capacity;  // 0 or a power of two
    CacheBlock *moved_from_prev; // the neighbours of the buffer last moved to the
    CacheBlock *moved_from_next; // front, before the move (none after buffers were freed)
    BufferChunk *chunks;         // newest first
    std::size_t chunk_used;      // bytes of the newest chunk handed out
    unsigned char *ahead;        // CACHE_READ_AHEAD bytes, or none until first needed
    std::uint32_t ahead_start;   // ahead[ahead_start..ahead_end) is the input from fd_position on
    std::uint32_t ahead_end;
    unsigned char *behind; // CACHE_READ_BEHIND bytes, or none until first needed
    FilePos behind_start;  // behind[0..behind_count) is the input from behind_start on
    std::uint32_t behind_count;
    FilePos last_fill_block; // the block the last read of the descriptor was for
    bool regular;            // a regular file: its reads cannot block
    unsigned long serial;    // cache_input_serial
    int passing;             // 1 (forward) or -1 (backward) while a pass hands out bytes
    FilePos pass_from;       // where that pass began
    // The raw lines of an input that cannot seek, counted as its bytes are
    // read from the descriptor; broken once a byte is not kept (see
    // cache_counted_mark). Always broken for a seekable input.
    LineTally tally;
    // The buffers of blocks run_top, run_top - 1, ..., run_bottom follow
    // each other in the ring in that order (no run while run_top is below
    // run_bottom). Reading in order makes such a run at the front; a count
    // that steps over those blocks moves the run's end to the front at once.
    FilePos run_top;
    FilePos run_bottom;
};

InputCache *current_cache = nullptr;
int follow_mode = 0;
int pushed_back_byte = -1;

namespace {

constexpr std::size_t CACHE_INDEX_MIN_CAPACITY = 16;
constexpr unsigned CACHE_READ_AHEAD = 64 * 1024;
constexpr unsigned CACHE_READ_BEHIND = 64 * 1024;
// Buffers are allocated one by one up to this many; beyond it they come
// from chunks of CACHE_CHUNK_BYTES.
constexpr int CACHE_CHUNK_AFTER = 256;
constexpr std::size_t CACHE_CHUNK_BYTES = 2 << 20;
// Chunks mapped ahead of need at most (see ChunkSupply).
constexpr int CHUNKS_READY_MAX = 4;
constexpr std::size_t CACHE_CHUNK_START =
    (sizeof(BufferChunk) + alignof(CacheBlock) - 1) / alignof(CacheBlock) * alignof(CacheBlock);

// What a byte of a pipe reads as when it is gone.
const unsigned char LOST_BYTE = '?';

int read_error_noted = 0;
bool count_lines_on_read = true; // cache_count_lines_on_read
// Where the bytes read from a descriptor are copied while a log file is
// open (cache_set_log_sink), or none.
void (*log_sink)(const unsigned char *data, std::size_t n) = nullptr;
unsigned long last_serial = 0;
// file_size_of had to seek and could not put the offset back.
int size_seek_lost_offset = 0;

// Blocks are mostly looked up in order (a pipe read through, a file read
// ahead or behind): the block number itself, masked, puts neighbouring
// blocks into neighbouring slots, so that a run of lookups stays in a few
// cache lines instead of missing the cache once per block. Block numbers of
// one input share a slot only when they lie a whole table apart.
std::size_t index_home(const InputCache *c, FilePos block) {
    return static_cast<std::size_t>(block) & (c->index_capacity - 1);
}

CacheBlock *index_find(const InputCache *c, FilePos block) {
    if (c->index_capacity == 0 || block < 0)
        return nullptr;
    std::size_t mask = c->index_capacity - 1;
    for (std::size_t i = index_home(c, block);; i = (i + 1) & mask) {
        const IndexSlot &slot = c->index[i];
        if (slot.buffer == nullptr)
            return nullptr;
        if (slot.block == block)
            return slot.buffer;
    }
}

void index_put(InputCache *c, FilePos block, CacheBlock *buffer) {
    std::size_t mask = c->index_capacity - 1;
    std::size_t i = index_home(c, block);
    while (c->index[i].buffer != nullptr)
        i = (i + 1) & mask;
    c->index[i].block = block;
    c->index[i].buffer = buffer;
}

// Removes the buffer holding block from the index, shifting later entries of
// its probe run back so that no lookup stops early.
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

// Makes room in the index for one more buffer; false when memory ran out.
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

// The buffer holding block, or none. The old neighbours of the buffer last
// moved to the front are looked at before the index: reading through held
// blocks in order, forward or backward, finds the next one there, since the
// ring keeps blocks read in a row next to each other.
CacheBlock *find_buffer(const InputCache *c, FilePos block) {
    if (block >= 0) {
        if (c->moved_from_prev != nullptr && c->moved_from_prev->block == block)
            return c->moved_from_prev;
        if (c->moved_from_next != nullptr && c->moved_from_next->block == block)
            return c->moved_from_next;
    }
    return index_find(c, block);
}

void index_clear(InputCache *c) {
    if (c->index_capacity != 0)
        std::memset(c->index, 0, c->index_capacity * sizeof(IndexSlot));
}

void ring_unlink(CacheBlock *b) {
    b->prev->next = b->next;
    b->next->prev = b->prev;
}

void ring_insert_after(CacheBlock *where, CacheBlock *b) {
    b->prev = where;
    b->next = where->next;
    where->next->prev = b;
    where->next = b;
}

bool in_run(const InputCache *c, FilePos block) {
    return block >= 0 && c->run_bottom <= block && block <= c->run_top;
}

void forget_run(InputCache *c) {
    c->run_top = -1;
    c->run_bottom = 0;
}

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

// Moves the buffers of the blocks from run_bottom up to top (the run's end
// from there) to the front in one piece: the order that bringing each to the
// front in turn, from run_bottom up, would leave.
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

// Gives a buffer a new block (or none, -1) with no bytes, keeping the index.
void assign_block(InputCache *c, CacheBlock *b, FilePos block) {
    if (b->block >= 0) {
        if (in_run(c, b->block))
            leave_run(c, b->block);
        index_remove(c, b->block);
        tally_break(&c->tally);
    }
    b->block = block;
    b->count = 0;
    if (block >= 0)
        index_put(c, block, b);
}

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
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    int r = pthread_create(&thread, nullptr, supply_chunks, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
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

// Zero-filled memory for one more buffer from the newest chunk, taking a new
// chunk when it is used up; none when no chunk can be had.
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

// A zero-filled buffer holding nothing, put at the end of the ring; none when
// memory ran out (the caller copes).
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
    return b;
}

void mark_buffers_empty(InputCache *c) {
    tally_break(&c->tally);
    forget_run(c);
    for (CacheBlock *b = c->ring.next; b != &c->ring; b = b->next) {
        b->block = -1;
        b->count = 0;
    }
    index_clear(c);
}

void free_buffers(InputCache *c) {
    tally_break(&c->tally);
    forget_run(c);
    CacheBlock *b = c->ring.next;
    while (b != &c->ring) {
        CacheBlock *next = b->next;
        if (!b->in_chunk)
            std::free(b);
        b = next;
    }
    while (c->chunks != nullptr) {
        BufferChunk *next = c->chunks->next;
        munmap(c->chunks, c->chunks->bytes);
        c->chunks = next;
    }
    c->chunk_used = 0;
    c->ring.next = c->ring.prev = &c->ring;
    c->buffer_count = 0;
    c->moved_from_prev = nullptr;
    c->moved_from_next = nullptr;
    index_clear(c);
}

void set_position(InputCache *c, FilePos pos) {
    c->block = pos / CACHE_BLOCK_SIZE;
    c->offset = static_cast<std::uint32_t>(pos % CACHE_BLOCK_SIZE);
}

FilePos position_of(const InputCache *c) {
    return c->block * CACHE_BLOCK_SIZE + static_cast<FilePos>(c->offset);
}

void advance_one(InputCache *c) {
    if (c->offset == CACHE_BLOCK_SIZE - 1) {
        c->offset = 0;
        c->block++;
    } else {
        c->offset++;
    }
}

// Shows a read or seek failure and clears the rest of the line it is on
// (only on a screen: the copy road's output must stay the input's bytes).
void report_input_error(const char *text) {
    read_error_noted = 1;
    show_error(text, nullptr);
    if (output_started && output_is_terminal)
        clear_to_eol();
}

// Forgets the bytes read ahead, before the descriptor's offset is moved.
void drop_read_ahead(InputCache *c) {
    c->ahead_start = 0;
    c->ahead_end = 0;
}

// Forgets the bytes read behind, when the input is read again from its start.
void drop_read_behind(InputCache *c) {
    c->behind_count = 0;
    c->last_fill_block = NO_POS;
}

// The length of a seekable input. A regular file whose size reads 0 may be
// a generated file (/proc, /sys) with content: its length stays unknown
// unless a first byte cannot be read. Other kinds of seekable descriptors
// (devices) report no useful size and are read to their end.
FilePos size_of_input(InputCache *c) {
    struct stat st;
    if (fstat(c->fd, &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return NO_POS;
        if (st.st_size > 0)
            return static_cast<FilePos>(st.st_size);
        unsigned char probe;
        ssize_t n;
        do {
            n = pread(c->fd, &probe, 1, 0);
        } while (n < 0 && errno == EINTR);
        return n == 0 ? 0 : NO_POS;
    }
    size_seek_lost_offset = 0;
    FilePos size = file_size_of(c->fd);
    if (size_seek_lost_offset) {
        c->fd_position = NO_POS;
        drop_read_ahead(c);
    }
    return size;
}

// One read of the descriptor into dst: at most room bytes, 0 at the end or
// after a read error (shown), END_OF_INPUT when an interrupt or a suspend is
// pending or broke a wait off. A regular file is read without waiting for it
// first: its reads cannot block, and a signal during one only sets its bit,
// which the next read or the caller's loop sees.
int read_descriptor(InputCache *c, unsigned char *dst, unsigned room) {
    for (;;) {
        if (interrupt_or_stop_pending())
            return END_OF_INPUT;
        int n;
        if (c->regular) {
            out_flush();
            ssize_t got;
            do {
                got = read(c->fd, dst, room);
            } while (got < 0 && errno == EINTR);
            n = got < 0 ? READ_FAILED : static_cast<int>(got);
        } else {
            n = read_interruptible(c->fd, dst, room);
        }
        if (n >= 0)
            return n;
        if (n == READ_INTERRUPTED)
            continue; // given up above unless only the window size changed
        report_input_error("read error");
        return 0;
    }
}

// Whether a read of the descriptor for a buffer may fill the read-ahead area
// (the input is read in order) or must read only what the buffer takes.
enum class ReadAhead { fill, none };

// Reads into dst at most room bytes of the input (the pushed-back byte
// first, then bytes read ahead, then the descriptor), copying them into the
// log file. With ReadAhead::fill and room below CACHE_READ_AHEAD, a read of the
// descriptor fills the read-ahead area and dst gets its first bytes. Returns
// the count, 0 at the end or after a read error, or END_OF_INPUT when an
// interrupt or a suspend broke the read off or was already pending (a read
// that might block is not begun then, and bytes read ahead are not handed
// out either). A window-size change only breaks the wait: the read is made
// again, so it never passes for the end of the input.
int read_input(InputCache *c, unsigned char *dst, unsigned room, ReadAhead mode) {
    bool ahead = mode == ReadAhead::fill;
    int n;
    if (pushed_back_byte != -1) {
        dst[0] = static_cast<unsigned char>(pushed_back_byte);
        pushed_back_byte = -1;
        n = 1;
        tally_feed(&c->tally, dst, 1);
    } else if (c->ahead_start < c->ahead_end) {
        if (interrupt_or_stop_pending())
            return END_OF_INPUT;
        unsigned held = c->ahead_end - c->ahead_start;
        n = static_cast<int>(held < room ? held : room);
        std::memcpy(dst, c->ahead + c->ahead_start, static_cast<std::size_t>(n));
        c->ahead_start += static_cast<std::uint32_t>(n);
    } else {
        if (ahead && room < CACHE_READ_AHEAD && c->ahead == nullptr)
            c->ahead = static_cast<unsigned char *>(std::malloc(CACHE_READ_AHEAD));
        bool through_ahead = ahead && room < CACHE_READ_AHEAD && c->ahead != nullptr;
        n = through_ahead ? read_descriptor(c, c->ahead, CACHE_READ_AHEAD)
                          : read_descriptor(c, dst, room);
        if (n == END_OF_INPUT)
            return END_OF_INPUT;
        // The lines are counted while the bytes are fresh from the read.
        tally_feed(&c->tally, through_ahead ? c->ahead : dst, n);
        if (through_ahead && n > 0) {
            auto got = static_cast<std::uint32_t>(n);
            if (got > room)
                n = static_cast<int>(room);
            std::memcpy(dst, c->ahead, static_cast<std::size_t>(n));
            c->ahead_start = static_cast<std::uint32_t>(n);
            c->ahead_end = got;
        }
    }
    if (n > 0 && log_sink != nullptr)
        log_sink(dst, static_cast<std::size_t>(n));
    return n;
}

// Reads the input from start up to end into the read-behind area in as few
// reads as it takes (one for a regular file). 0 when all of it was read,
// END_OF_INPUT when interrupted, 1 when less could be read (a seek failure,
// the end of the input); the area then holds what was read.
int read_behind(InputCache *c, FilePos start, FilePos end) {
    if (c->behind == nullptr) {
        c->behind = static_cast<unsigned char *>(std::malloc(CACHE_READ_BEHIND));
        if (c->behind == nullptr)
            return 1;
    }
    c->behind_count = 0;
    drop_read_ahead(c);
    if (lseek(c->fd, start, SEEK_SET) != start) {
        c->fd_position = NO_POS;
        return 1;
    }
    auto want = static_cast<std::uint32_t>(end - start);
    std::uint32_t got = 0;
    int result = 0;
    while (got < want) {
        int n = read_descriptor(c, c->behind + got, want - got);
        if (n == END_OF_INPUT || n == 0) {
            result = n == 0 ? 1 : END_OF_INPUT;
            break;
        }
        got += static_cast<std::uint32_t>(n);
    }
    c->fd_position = start + got;
    c->behind_start = start;
    c->behind_count = got;
    return result;
}

// Reads the window of CACHE_READ_BEHIND bytes that ends with block into the
// read-behind area (at most what the input holds). 0 when it was read,
// END_OF_INPUT when interrupted, 1 when it could not be read (the fill then
// reads as usual and reports what went wrong).
int fill_read_behind(InputCache *c, FilePos block) {
    FilePos end = (block + 1) * CACHE_BLOCK_SIZE;
    FilePos start = end > static_cast<FilePos>(CACHE_READ_BEHIND) ? end - CACHE_READ_BEHIND : 0;
    if (c->length != NO_POS && !follow_mode && end > c->length)
        end = c->length;
    int r = read_behind(c, start, end);
    if (r == END_OF_INPUT)
        return END_OF_INPUT;
    c->last_fill_block = block;
    return c->behind_count > 0 ? 0 : 1;
}

// The fill of a block of a seekable input out of order: when the read-behind
// area holds bytes at read_pos, or when the input is read backward (the block
// above is held or was the last one read) and the area can be filled with
// the window ending at this block, the bytes of the block from read_pos on
// are taken from it. Returns their count, 0 when the fill is to read the
// descriptor itself, END_OF_INPUT when interrupted.
int take_read_behind(InputCache *c, CacheBlock *b, FilePos read_pos) {
    if (pushed_back_byte != -1)
        return 0;
    bool held = c->behind_count > 0 && read_pos >= c->behind_start &&
                read_pos < c->behind_start + static_cast<FilePos>(c->behind_count);
    if (!held) {
        bool backward =
            c->last_fill_block == b->block + 1 || index_find(c, b->block + 1) != nullptr;
        if (!backward)
            return 0;
        int r = fill_read_behind(c, b->block);
        if (r != 0)
            return r == END_OF_INPUT ? END_OF_INPUT : 0;
        if (read_pos < c->behind_start ||
            read_pos >= c->behind_start + static_cast<FilePos>(c->behind_count))
            return 0;
    }
    if (interrupt_or_stop_pending())
        return END_OF_INPUT;
    FilePos block_end = (b->block + 1) * CACHE_BLOCK_SIZE;
    FilePos held_end = c->behind_start + static_cast<FilePos>(c->behind_count);
    auto n = static_cast<std::uint32_t>((block_end < held_end ? block_end : held_end) - read_pos);
    std::memcpy(b->data + b->count, c->behind + (read_pos - c->behind_start), n);
    if (log_sink != nullptr)
        log_sink(b->data + b->count, n);
    b->count += n;
    return static_cast<int>(n);
}

// The buffer for a block no buffer holds: a new one while the limits allow,
// else the least recently used one. An input always gets at least one.
CacheBlock *take_buffer(InputCache *c) {
    CacheBlock *last = c->ring.prev;
    bool ring_empty = last == &c->ring;
    if (ring_empty || last->block != -1) {
        bool may_add = ring_empty || options.buffer_count < 0 ||
                       c->buffer_count < options.buffer_count ||
                       (options.auto_buffers && !(c->flags & CACHE_SEEKABLE));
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
    return last;
}

// Makes the byte at the current position available: its buffer goes to the
// front of the ring and the byte is returned; END_OF_INPUT at the end or when
// interrupted, '?' for a byte of a pipe that is gone.
int cache_fill() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return END_OF_INPUT;
    CacheBlock *b = find_buffer(c, c->block);
    if (b == nullptr) {
        b = take_buffer(c);
        assign_block(c, b, c->block);
        // A pipe whose partly read block lost its buffer: the bytes before
        // the descriptor's offset are gone and read as '?', the rest of the
        // pipe can still be read after them.
        FilePos start = c->block * CACHE_BLOCK_SIZE;
        if (!(c->flags & CACHE_SEEKABLE) && c->fd_position > start &&
            c->fd_position < start + CACHE_BLOCK_SIZE) {
            b->count = static_cast<std::uint32_t>(c->fd_position - start);
            std::memset(b->data, LOST_BYTE, b->count);
        }
    }
    bool waited = false;
    while (c->offset >= b->count) {
        FilePos read_pos = b->block * CACHE_BLOCK_SIZE + static_cast<FilePos>(b->count);
        if (!follow_mode && c->length != NO_POS && read_pos >= c->length)
            return END_OF_INPUT;
        // A file is read ahead only while it is read in order, so that
        // reading it backward costs no more than the blocks it needs.
        bool in_order = read_pos == c->fd_position;
        if (!in_order) {
            if (!(c->flags & CACHE_SEEKABLE))
                return LOST_BYTE;
            int taken = take_read_behind(c, b, read_pos);
            if (taken == END_OF_INPUT)
                return END_OF_INPUT;
            if (taken > 0)
                continue;
            drop_read_ahead(c);
            if (lseek(c->fd, read_pos, SEEK_SET) != read_pos) {
                report_input_error("seek error");
                return END_OF_INPUT;
            }
            c->fd_position = read_pos;
        }
        c->last_fill_block = b->block;
        int n = read_input(c, b->data + b->count, CACHE_BLOCK_SIZE - b->count,
                           in_order ? ReadAhead::fill : ReadAhead::none);
        if (n == END_OF_INPUT)
            return END_OF_INPUT;
        if (n > 0) {
            c->fd_position += n;
            b->count += static_cast<std::uint32_t>(n);
            continue;
        }
        c->length = read_pos;
        if (follow_mode) {
            if (!waited)
                show_progress("Waiting for data", nullptr);
            waited = true;
            struct timespec second = {1, 0};
            nanosleep(&second, nullptr);
            // A new window size is the follower's to handle at once.
            if (pending_signals & PENDING_RESIZE)
                return END_OF_INPUT;
        }
        if (interrupt_or_stop_pending())
            return END_OF_INPUT;
    }
    ring_to_front(c, b);
    return b->data[c->offset];
}

// Moves past the bytes the buffer of the current position holds from there
// on (at least one byte); END_OF_INPUT at the end or when interrupted, else
// 0. A pipe asked for bytes at or after the descriptor's offset that it can
// no longer read in order also ends here, rather than giving '?' for ever.
int step_forward(InputCache *c) {
    CacheBlock *first = c->ring.next;
    if (first->block != c->block || c->offset >= first->count) {
        if (cache_fill() == END_OF_INPUT)
            return END_OF_INPUT;
        if (!(c->flags & CACHE_SEEKABLE) && position_of(c) >= c->fd_position)
            return END_OF_INPUT;
        first = c->ring.next;
        if (first->block != c->block || c->offset >= first->count) {
            advance_one(c); // a byte that is gone, read as '?'
            return 0;
        }
    }
    if (first->count == CACHE_BLOCK_SIZE) {
        c->block++;
        c->offset = 0;
    } else {
        c->offset = first->count;
    }
    return 0;
}

// After bytes of a pipe were passed on without being kept, keeps the bytes of
// the block the descriptor's offset now lies in, so that later reads of that
// block continue it. Only the least recently used buffer is taken for that,
// so passing a pipe on costs one buffer however long it is.
void keep_tail(InputCache *c, const unsigned char *data, FilePos from, int n) {
    FilePos end = from + n;
    auto tail = static_cast<std::uint32_t>(end % CACHE_BLOCK_SIZE);
    if (tail == 0)
        return;
    FilePos block = end / CACHE_BLOCK_SIZE;
    FilePos start = block * CACHE_BLOCK_SIZE;
    CacheBlock *b = index_find(c, block);
    if (from <= start) {
        if (b == nullptr) {
            b = c->ring.prev != &c->ring ? c->ring.prev : take_buffer(c);
            assign_block(c, b, block);
        }
        std::memcpy(b->data, data + (start - from), tail);
        b->count = tail;
    } else if (b != nullptr && static_cast<FilePos>(b->count) == from - start) {
        std::memcpy(b->data + b->count, data, static_cast<std::size_t>(n));
        b->count = tail;
    }
}

// Resets a seekable input to its start with every buffer empty.
void restart_seekable(InputCache *c) {
    c->serial = ++last_serial;
    c->passing = 0;
    mark_buffers_empty(c);
    drop_read_ahead(c);
    drop_read_behind(c);
    c->length = size_of_input(c);
    c->block = 0;
    c->offset = 0;
    if (lseek(c->fd, 0, SEEK_SET) != 0) {
        show_error("seek error to 0", nullptr);
        c->fd_position = NO_POS;
    } else {
        c->fd_position = 0;
    }
}

} // namespace

int cache_next_char() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return END_OF_INPUT;
    CacheBlock *first = c->ring.next;
    int ch;
    if (first->block == c->block && c->offset < first->count) {
        ch = first->data[c->offset];
    } else {
        ch = cache_fill();
        if (ch == END_OF_INPUT)
            return END_OF_INPUT;
    }
    advance_one(c);
    return ch;
}

int cache_prev_char() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return END_OF_INPUT;
    if (c->offset > 0) {
        c->offset--;
    } else {
        if (c->block <= 0)
            return END_OF_INPUT;
        if (!(c->flags & CACHE_SEEKABLE) && index_find(c, c->block - 1) == nullptr)
            return END_OF_INPUT;
        c->block--;
        c->offset = CACHE_BLOCK_SIZE - 1;
    }
    CacheBlock *first = c->ring.next;
    if (first->block == c->block && c->offset < first->count)
        return first->data[c->offset];
    return cache_fill();
}

namespace {

// The block holding the position, made the front of the ring (filled when
// it is not held), for the peeks of both directions. None at the end of the
// input or when the fill failed; *lost_ref set when the fill found no bytes
// to hold and gave a lost byte of a pipe instead.
CacheBlock *block_at_position(InputCache *c, bool *lost_ref) {
    CacheBlock *first = c->ring.next;
    if (first->block == c->block && c->offset < first->count)
        return first;
    if (cache_fill() == END_OF_INPUT)
        return nullptr;
    first = c->ring.next;
    *lost_ref = first->block != c->block || c->offset >= first->count;
    return first;
}

} // namespace

int cache_peek_forward(const unsigned char **bytes) {
    InputCache *c = current_cache;
    if (c == nullptr)
        return END_OF_INPUT;
    bool lost = false;
    CacheBlock *first = block_at_position(c, &lost);
    if (first == nullptr)
        return END_OF_INPUT;
    if (lost) {
        *bytes = &LOST_BYTE;
        return 1;
    }
    *bytes = first->data + c->offset;
    return static_cast<int>(first->count - c->offset);
}

void cache_advance(int count) {
    InputCache *c = current_cache;
    if (c != nullptr && count > 0)
        set_position(c, position_of(c) + count);
}

// The step back is cache_prev_char's, so that a fill that fails leaves the
// position where that leaves it; a byte found puts the position back.
int cache_peek_backward(const unsigned char **bytes) {
    InputCache *c = current_cache;
    if (c == nullptr)
        return END_OF_INPUT;
    FilePos block = c->block;
    std::uint32_t offset = c->offset;
    if (offset > 0) {
        c->offset = offset - 1;
    } else {
        if (block <= 0)
            return END_OF_INPUT;
        if (!(c->flags & CACHE_SEEKABLE) && index_find(c, block - 1) == nullptr)
            return END_OF_INPUT;
        c->block = block - 1;
        c->offset = CACHE_BLOCK_SIZE - 1;
    }
    bool lost = false;
    CacheBlock *first = block_at_position(c, &lost);
    if (first == nullptr)
        return END_OF_INPUT;
    if (lost) {
        c->block = block;
        c->offset = offset;
        *bytes = &LOST_BYTE;
        return 1;
    }
    int n = static_cast<int>(c->offset) + 1;
    c->block = block;
    c->offset = offset;
    *bytes = first->data;
    return n;
}

void cache_retreat(int count) {
    InputCache *c = current_cache;
    if (c != nullptr && count > 0)
        set_position(c, position_of(c) - count);
}

namespace {

// Whether the current input can be passed over without its buffers.
bool passable(const InputCache *c) {
    return c != nullptr && (c->flags & CACHE_SEEKABLE) && c->regular && log_sink == nullptr &&
           pushed_back_byte == -1 && !follow_mode && options.buffer_count >= 0 &&
           c->length != NO_POS;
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
    if (!passable(c) || c->passing > 0)
        return 0;
    FilePos pos = position_of(c);
    if (pos <= 0 || pos > c->length)
        return 0;
    FilePos held_end = c->behind_start + static_cast<FilePos>(c->behind_count);
    // The window read behind serves while it holds a block's worth before
    // pos (or all there is); else the window ending at pos is read.
    bool held = c->behind_count > 0 && pos > c->behind_start && pos <= held_end &&
                (pos - c->behind_start >= CACHE_BLOCK_SIZE || c->behind_start == 0);
    if (!held) {
        FilePos start = pos > static_cast<FilePos>(CACHE_READ_BEHIND) ? pos - CACHE_READ_BEHIND : 0;
        int r = read_behind(c, start, pos);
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
    // run's end goes to the front at once.
    const FilePos last = (to - 1) / CACHE_BLOCK_SIZE;
    for (FilePos block = (from - 1) / CACHE_BLOCK_SIZE; block <= last; block++) {
        if (block == c->run_bottom && last <= c->run_top) {
            run_end_to_front(c, last);
            break;
        }
        CacheBlock *b = find_buffer(c, block);
        if (b == nullptr || interrupt_or_stop_pending())
            return 0; // the count reads on from `from` itself
        ring_to_front(c, b);
    }
    set_position(c, to);
    *reached = to;
    return t->marks[j].parts - t->marks[i].parts;
}

void cache_count_lines_on_read(bool on) {
    count_lines_on_read = on;
}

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

int cache_seek(FilePos pos) {
    InputCache *c = current_cache;
    if (c == nullptr)
        return 1;
    FilePos limit = follow_mode ? NO_POS : c->length;
    if (pos < 0 || (limit != NO_POS && pos > limit))
        return 1;
    if ((c->flags & CACHE_SEEKABLE) || pos == c->fd_position ||
        c->ring.next->block == pos / CACHE_BLOCK_SIZE ||
        index_find(c, pos / CACHE_BLOCK_SIZE) != nullptr) {
        set_position(c, pos);
        return 0;
    }
    if (c->fd_position > pos)
        return 1;
    while (c->fd_position < pos) {
        if (step_forward(c) == END_OF_INPUT || interrupt_or_stop_pending())
            return 1;
    }
    set_position(c, pos);
    return 0;
}

int cache_seek_end() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return 1;
    if (c->flags & CACHE_SEEKABLE)
        c->length = size_of_input(c);
    if (!follow_mode && c->length != NO_POS)
        return cache_seek(c->length);
    for (;;) {
        int r = step_forward(c);
        if (interrupt_or_stop_pending())
            return 1;
        if (r == END_OF_INPUT)
            return 0;
    }
}

int cache_seek_begin() {
    if (cache_seek(0) == 0)
        return 0;
    InputCache *c = current_cache;
    if (c == nullptr || c->ring.next == &c->ring)
        return 1;
    FilePos lowest = NO_POS;
    for (CacheBlock *b = c->ring.next; b != &c->ring; b = b->next)
        if (b->block >= 0 && b->count > 0 && (lowest == NO_POS || b->block < lowest))
            lowest = b->block;
    if (lowest == NO_POS)
        return 1;
    c->block = lowest;
    c->offset = 0;
    return 0;
}

FilePos cache_tell() {
    InputCache *c = current_cache;
    return c == nullptr ? NO_POS : position_of(c);
}

FilePos cache_length() {
    InputCache *c = current_cache;
    if (c == nullptr || follow_mode)
        return NO_POS;
    return c->length;
}

void cache_attach(int fd, int flags) {
    FileEntry *entry = current_file;
    InputCache *c = entry != nullptr ? file_entry_cache(entry) : nullptr;
    if (c == nullptr) {
        c = static_cast<InputCache *>(xcalloc(1, sizeof(InputCache)));
        c->ring.next = c->ring.prev = &c->ring;
        c->ring.block = -1;
        c->fd = -1;
        c->length = NO_POS;
        c->flags = flags | (fd_is_seekable(fd) ? CACHE_SEEKABLE : 0);
        c->serial = ++last_serial;
        forget_run(c);
        tally_reset(&c->tally);
        if ((c->flags & CACHE_SEEKABLE) || !count_lines_on_read)
            tally_break(&c->tally);
        if (entry != nullptr)
            file_entry_set_cache(entry, c);
    }
    current_cache = c;
    if (c->fd == -1) {
        c->fd = fd;
        struct stat st;
        c->regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    }
    if (c->flags & CACHE_SEEKABLE)
        restart_seekable(c);
    else
        c->length = NO_POS;
}

void cache_detach() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return;
    current_cache = nullptr;
    bool frees = (c->flags & (CACHE_SEEKABLE | CACHE_BORROWED_FD)) != 0;
    if (frees)
        free_buffers(c);
    // A byte pushed back for a preprocessor's stream belongs to that stream.
    if (c->flags & CACHE_BORROWED_FD)
        pushed_back_byte = -1;
    if (c->flags & CACHE_RETAIN)
        return;
    if (!(c->flags & CACHE_BORROWED_FD) && c->fd != -1)
        close(c->fd);
    c->fd = -1;
    if (frees) {
        for (FileEntry *e = file_list_next(nullptr); e != nullptr; e = file_list_next(e))
            if (file_entry_cache(e) == c)
                file_entry_set_cache(e, nullptr);
        std::free(c->index);
        std::free(c->ahead);
        std::free(c->behind);
        tally_release(&c->tally);
        std::free(c);
    }
}

void cache_release(InputCache *c) {
    if (c == nullptr || c == current_cache || (c->flags & CACHE_RETAIN))
        return;
    free_buffers(c);
    if (!(c->flags & CACHE_BORROWED_FD) && c->fd != -1)
        close(c->fd);
    std::free(c->index);
    std::free(c->ahead);
    std::free(c->behind);
    tally_release(&c->tally);
    std::free(c);
}

void cache_discard() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return;
    if (c->flags & CACHE_SEEKABLE)
        restart_seekable(c);
    else
        c->length = NO_POS;
}

unsigned long cache_input_serial() {
    return current_cache == nullptr ? 0 : current_cache->serial;
}

int cache_input_flags() {
    return current_cache == nullptr ? 0 : current_cache->flags;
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

void cache_unget_byte(int c) {
    if (c != -1 && pushed_back_byte != -1)
        show_error("ch_ungetchar overrun", nullptr);
    pushed_back_byte = c;
}

int cache_read_through(unsigned char *buffer, int size) {
    InputCache *c = current_cache;
    if (c == nullptr || size <= 0)
        return 0;
    FilePos pos = position_of(c);
    if (c->length != NO_POS && pos >= c->length)
        return 0;
    CacheBlock *b = index_find(c, c->block);
    if (b != nullptr && c->offset < b->count) {
        int n = static_cast<int>(b->count - c->offset);
        if (n > size)
            n = size;
        std::memcpy(buffer, b->data + c->offset, static_cast<std::size_t>(n));
        set_position(c, pos + n);
        return n;
    }
    if (pos != c->fd_position) {
        if (!(c->flags & CACHE_SEEKABLE)) {
            // Bytes of a pipe that are gone or held in part: the byte reads
            // as it does everywhere else.
            int ch = cache_next_char();
            if (ch == END_OF_INPUT)
                return interrupt_or_stop_pending() ? END_OF_INPUT : 0;
            buffer[0] = static_cast<unsigned char>(ch);
            return 1;
        }
        drop_read_ahead(c);
        if (lseek(c->fd, pos, SEEK_SET) != pos) {
            report_input_error("seek error");
            return 0;
        }
        c->fd_position = pos;
    }
    // The bytes passed on are not kept: their lines can no longer be
    // stepped over.
    tally_break(&c->tally);
    int n = read_input(c, buffer, static_cast<unsigned>(size), ReadAhead::none);
    if (n == END_OF_INPUT)
        return END_OF_INPUT;
    if (n == 0) {
        c->length = pos;
        return 0;
    }
    c->fd_position += n;
    if (!(c->flags & CACHE_SEEKABLE))
        keep_tail(c, buffer, pos, n);
    set_position(c, pos + n);
    return n;
}

int cache_take_read_error() {
    int noted = read_error_noted;
    read_error_noted = 0;
    return noted;
}

void cache_set_log_sink(void (*sink)(const unsigned char *data, std::size_t n)) {
    log_sink = sink;
}

FilePos cache_blocks_read() {
    InputCache *c = current_cache;
    if (c == nullptr || c->fd_position <= 0)
        return 0;
    return (c->fd_position - 1) / CACHE_BLOCK_SIZE + 1;
}

bool cache_held_block(FilePos block, const unsigned char **data, std::size_t *count) {
    CacheBlock *b = current_cache != nullptr ? index_find(current_cache, block) : nullptr;
    if (b == nullptr)
        return false;
    *data = b->data;
    *count = b->count;
    return true;
}

bool cache_end_unread() {
    return current_cache != nullptr && current_cache->length == NO_POS;
}

void cache_read_rest() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return;
    while (step_forward(c) != END_OF_INPUT && !interrupt_or_stop_pending()) {
    }
}

FilePos cache_ready_end() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return 0;
    if (c->regular || (c->length != NO_POS && !follow_mode))
        return NO_POS;
    if (c->fd_position == NO_POS)
        return 0;
    return c->fd_position + static_cast<FilePos>(c->ahead_end - c->ahead_start);
}

void cache_read_ready() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return;
    for (;;) {
        FilePos end = cache_ready_end();
        if (end == NO_POS) {
            cache_seek_end(); // reading it never waits
            return;
        }
        if (cache_seek(end) != 0 || interrupt_or_stop_pending())
            return;
        pollfd ready = {.fd = c->fd, .events = POLLIN, .revents = 0};
        if (poll(&ready, 1, 0) != 1)
            return;
        // The descriptor can be read without waiting: a fill takes what it
        // has (or finds its end).
        const unsigned char *bytes = nullptr;
        if (cache_peek_forward(&bytes) == END_OF_INPUT && cache_end_unread())
            return;
    }
}

bool fd_is_seekable(int fd) {
    return lseek(fd, 1, SEEK_SET) == 1;
}

FilePos file_size_of(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0)
        return static_cast<FilePos>(st.st_size);
    off_t here = lseek(fd, 0, SEEK_CUR);
    off_t end = lseek(fd, 0, SEEK_END);
    if (end >= 0 && (here < 0 || lseek(fd, here, SEEK_SET) != here))
        size_seek_lost_offset = 1;
    return end < 0 ? NO_POS : static_cast<FilePos>(end);
}
