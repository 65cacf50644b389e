// What the files of the input cache share; nothing else includes it. It
// goes after input/cache.h, whose constants and declarations it builds on.
// cache.cpp: the cursor and the inputs; cache_index.cpp: the index from block
// number to buffer; cache_ring.cpp: the ring of buffers and its runs;
// cache_chunks.cpp: the chunks of buffers and the thread that maps them
// ahead of need; cache_read.cpp: the reads of the descriptor and the fills of
// buffers; cache_pass.cpp: the passes over a file that keep nothing, and the
// steps over a pipe's counted lines.
#pragma once

#include "base/types.h"
#include "input/line_tally.h"

#include <cstddef>
#include <cstdint>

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
    bool index_spread;           // homes spread by a hash (index_home)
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
    // A pipe kept beyond the memory budget: its bytes from 0 up to
    // spilled_end are in the temporary file spill_fd (-1 until one is
    // needed) at their own positions. The read-behind area, which a pipe
    // does not otherwise use, is the window its reads back go through.
    int spill_fd;
    FilePos spilled_end;
    FilePos last_spill_block; // the block the last read of the file was for
    bool spill_failed;        // the file could not be made or written
    // The writes of the file are made by a thread of their own
    // (cache_spill.cpp): queued up to queued_end; the thread notes under
    // its lock what it wrote (spill_written, from which spilled_end is
    // taken), a failure, and the writes still to be made.
    FilePos queued_end;
    FilePos spill_written;
    bool spill_write_failed;
    int spill_pending;
    // The buffers last filled from the temporary file, oldest first from
    // readback_next on (none until first needed): a pass over the file (a
    // search through it) takes these again rather than the buffers of the
    // blocks kept in memory only, which would have to be written first.
    struct ReadBack *readback;
    int readback_count;
    int readback_next;
};

// One buffer filled from the temporary file, with the block it got then.
struct ReadBack {
    CacheBlock *buffer;
    FilePos block;
};

namespace cache_internal {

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

// State shared by the cache's files.
extern int read_error_noted;     // cache_take_read_error
extern bool count_lines_on_read; // cache_count_lines_on_read
// Where the bytes read from a descriptor are copied while a log file is
// open (cache_set_log_sink), or none.
extern void (*log_sink)(const unsigned char *data, std::size_t n);
extern unsigned long last_serial; // the last cache_input_serial handed out
// file_size_of had to seek and could not put the offset back.
extern int size_seek_lost_offset;

// The memory budget and the temporary file (cache_spill.cpp).

// The bytes of the buffers and index tables of all inputs (defined with the
// chunks, the memory the buffers come from).
extern std::size_t kept_bytes;
// The memory budget of kept input in bytes (VORNMEMORY, else the default);
// 0 for none.
FilePos memory_budget();
// Makes sure that the bytes b holds are in the input's temporary file before
// the buffer is taken for another block: true when they are (or b holds
// nothing), false when the file cannot have them (it could not be made or
// written, said once, or bytes before them are no longer held).
bool spill_buffer(InputCache *c, CacheBlock *b);
// The buffer to take for a new block of a pipe beyond the budget, its bytes
// kept in the temporary file first when that can be. For a block the file
// holds, one of the buffers last filled from the file once there are
// enough of them; else the least recently used one, unless it lies so far beyond what the file
// holds that all the blocks between would have to be written at once (a line count can leave the
// last block of the pipe there) while one of the next few costs no more than a batch.
CacheBlock *spill_victim(InputCache *c, FilePos block);
// Forgets the buffers filled from the temporary file (they are being freed
// or emptied).
inline void forget_readback(InputCache *c) {
    c->readback_count = 0;
    c->readback_next = 0;
}
// The fill of b from the temporary file: the bytes of its block from
// read_pos on that the file holds. Returns their count, 0 when the file does
// not hold read_pos or cannot be read, END_OF_INPUT when interrupted.
int take_spilled(InputCache *c, CacheBlock *b, FilePos read_pos);
// The bytes of block that the temporary file holds, for a block no buffer
// holds: true with *data and *count set (valid until the next read of the
// file), false when the file holds none of it.
bool spilled_block(InputCache *c, FilePos block, const unsigned char **data, std::size_t *count);
// Whether the temporary file holds the start of block.
inline bool block_spilled(const InputCache *c, FilePos block) {
    return block >= 0 && block * CACHE_BLOCK_SIZE < c->spilled_end;
}
// Reads the bytes from start up to end (at most CACHE_READ_BEHIND of them,
// all within spilled_end) from the temporary file into the read-behind area,
// as read_behind does from a file's descriptor: 0 when all of them were
// read, END_OF_INPUT at an interrupt, 1 when fewer could be.
int read_spilled(InputCache *c, FilePos start, FilePos end);
// The position just after the last newline that the temporary file holds;
// 0 when it holds none or cannot be read.
FilePos spilled_line_end(InputCache *c);
// Waits until the writes of the input's temporary file are done, before its
// buffers are changed or freed other than through spill_buffer.
void finish_spill_writes(InputCache *c);
// Closes the input's temporary file (nothing is left of it), once its
// writes are done.
void close_spill(InputCache *c);
// cache_memory_note for the input c (none: nothing to say).
int memory_note(const InputCache *c, char *text, int room);

// The index (cache_index.cpp); its lookup is inline here for the fills.

// A block's home is its number, modulo the table's size: the blocks of a
// pipe read through sit one after the other, and a long pipe kept whole
// writes its table in order, touching no more of it than it fills. Once a
// pipe keeps its oldest blocks in its temporary file, blocks held far apart
// (its start read back and its end) would pile up into one long run of
// slots, so the homes are spread from then on: each group of INDEX_GROUP
// blocks in a row keeps slots next to each other (a run of lookups stays in
// a few cache lines) and the groups are spread over the table by a hash of
// their number.
constexpr std::uint64_t INDEX_GROUP = 8;
inline std::size_t index_home(const InputCache *c, FilePos block) {
    if (!c->index_spread)
        return static_cast<std::size_t>(block) & (c->index_capacity - 1);
    auto b = static_cast<std::uint64_t>(block);
    std::uint64_t group = (b / INDEX_GROUP) * 0x9E3779B97F4A7C15ULL;
    group ^= group >> 29;
    return static_cast<std::size_t>(group * INDEX_GROUP + b % INDEX_GROUP) &
           (c->index_capacity - 1);
}

// The entries are kept as Robin Hood hashing keeps them (index_put): a
// lookup stops at the first entry nearer to its home than the block would
// be, since the block would have taken that entry's slot.
inline CacheBlock *index_find(const InputCache *c, FilePos block) {
    if (c->index_capacity == 0 || block < 0)
        return nullptr;
    std::size_t mask = c->index_capacity - 1;
    std::size_t distance = 0;
    for (std::size_t i = index_home(c, block);; i = (i + 1) & mask, distance++) {
        const IndexSlot &slot = c->index[i];
        if (slot.buffer == nullptr)
            return nullptr;
        if (slot.block == block)
            return slot.buffer;
        if (((i - index_home(c, slot.block)) & mask) < distance)
            return nullptr;
    }
}

void index_put(InputCache *c, FilePos block, CacheBlock *buffer);
// Removes the buffer holding block from the index, shifting later entries of
// its probe run back so that no lookup stops early.
void index_remove(InputCache *c, FilePos block);
// Spreads the homes of the index from now on (see index_home), moving its
// entries; they stay as they are when memory for that ran out.
void index_spread_out(InputCache *c);
// Makes room in the index for one more buffer; false when memory ran out.
bool index_reserve(InputCache *c, int buffers);
// The bytes of a new table that index_reserve(c, buffers) would allocate;
// 0 when the present one is large enough.
std::size_t index_growth(const InputCache *c, int buffers);
// Frees the table of an input that is being freed.
void index_free(InputCache *c);
void index_clear(InputCache *c);

// The ring (cache_ring.cpp).

// The buffer holding block, or none. The old neighbours of the buffer last
// moved to the front are looked at before the index: reading through held
// blocks in order, forward or backward, finds the next one there, since the
// ring keeps blocks read in a row next to each other.
inline CacheBlock *find_buffer(const InputCache *c, FilePos block) {
    if (block >= 0) {
        if (c->moved_from_prev != nullptr && c->moved_from_prev->block == block)
            return c->moved_from_prev;
        if (c->moved_from_next != nullptr && c->moved_from_next->block == block)
            return c->moved_from_next;
    }
    return index_find(c, block);
}

inline void ring_unlink(CacheBlock *b) {
    b->prev->next = b->next;
    b->next->prev = b->prev;
}

inline void ring_insert_after(CacheBlock *where, CacheBlock *b) {
    b->prev = where;
    b->next = where->next;
    where->next->prev = b;
    where->next = b;
}

inline bool in_run(const InputCache *c, FilePos block) {
    return block >= 0 && c->run_bottom <= block && block <= c->run_top;
}

void forget_run(InputCache *c);
void ring_to_front(InputCache *c, CacheBlock *b);
// Moves the buffers of the blocks from run_bottom up to top (the run's end
// from there) to the front in one piece: the order that bringing each to the
// front in turn, from run_bottom up, would leave.
void run_end_to_front(InputCache *c, FilePos top);
// Gives a buffer a new block (or none, -1) with no bytes, keeping the index.
void assign_block(InputCache *c, CacheBlock *b, FilePos block);
// A zero-filled buffer holding nothing, put at the end of the ring; none when
// memory ran out (the caller copes).
CacheBlock *add_buffer(InputCache *c);
// The buffer for a block no buffer holds: a new one while the limits allow,
// else the least recently used one. An input always gets at least one.
CacheBlock *take_buffer(InputCache *c, FilePos block);
void mark_buffers_empty(InputCache *c);
void free_buffers(InputCache *c);

// The chunks of buffers (cache_chunks.cpp).

// Zero-filled memory for one more buffer from the newest chunk, taking a new
// chunk when it is used up; none when no chunk can be had.
CacheBlock *buffer_from_chunk(InputCache *c);
// Unmaps the chunks of an input whose buffers are freed.
void free_chunks(InputCache *c);

// The position in the input.

inline void set_position(InputCache *c, FilePos pos) {
    c->block = pos / CACHE_BLOCK_SIZE;
    c->offset = static_cast<std::uint32_t>(pos % CACHE_BLOCK_SIZE);
}

inline FilePos position_of(const InputCache *c) {
    return c->block * CACHE_BLOCK_SIZE + static_cast<FilePos>(c->offset);
}

inline void advance_one(InputCache *c) {
    if (c->offset == CACHE_BLOCK_SIZE - 1) {
        c->offset = 0;
        c->block++;
    } else {
        c->offset++;
    }
}

// The reads (cache_read.cpp).

// Shows a read or seek failure and clears the rest of the line it is on
// (only on a screen: the copy's output must stay the input's bytes).
void report_input_error(const char *text);
// Forgets the bytes read ahead, before the descriptor's offset is moved.
inline void drop_read_ahead(InputCache *c) {
    c->ahead_start = 0;
    c->ahead_end = 0;
}

// Forgets the bytes read behind, when the input is read again from its start.
inline void drop_read_behind(InputCache *c) {
    c->behind_count = 0;
    c->last_fill_block = NO_POS;
}

// The length of a seekable input. A regular file whose size reads 0 may be
// a generated file (/proc, /sys) with content: its length stays unknown
// unless a first byte cannot be read. Other kinds of seekable descriptors
// (devices) report no useful size and are read to their end.
FilePos size_of_input(InputCache *c);
// One read of the descriptor into dst: at most room bytes, 0 at the end or
// after a read error (shown), END_OF_INPUT when an interrupt or a suspend is
// pending or broke a wait off. A regular file is read without waiting for it
// first: its reads cannot block, and a signal during one only sets its bit,
// which the next read or the caller's loop sees.
int read_descriptor(InputCache *c, unsigned char *dst, unsigned room);
// Reads the input from start up to end into the read-behind area in as few
// reads as it takes (one for a regular file). 0 when all of it was read,
// END_OF_INPUT when interrupted, 1 when less could be read (a seek failure,
// the end of the input); the area then holds what was read.
int read_behind(InputCache *c, FilePos start, FilePos end);
// Makes the byte at the current position available: its buffer goes to the
// front of the ring and the byte is returned; END_OF_INPUT at the end or when
// interrupted, '?' for a byte of a pipe that is gone.
int cache_fill();
// Moves past the bytes the buffer of the current position holds from there
// on (at least one byte); END_OF_INPUT at the end or when interrupted, else
// 0. A pipe asked for bytes at or after the descriptor's offset that it can
// no longer read in order also ends here, rather than giving '?' for ever.
int step_forward(InputCache *c);

} // namespace cache_internal
