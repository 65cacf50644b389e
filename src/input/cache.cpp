// The input cache: for each input a ring of 1024-byte buffers, most recently
// used first, and an index from block number to buffer so that a fill finds
// its block without walking the ring. This file owns the byte cursor over the
// current input (byte by byte, or a block's span at a time for scanners), the
// seeks, and the inputs attached and released; the index, the ring, the
// chunks of buffers, the reads and the passes have files of their own
// (cache_internal.h lists them).
#include "input/cache.h"
#include "input/cache_internal.h"

#include "base/util.h"
#include "input/file_list.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"

#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cache_internal;

InputCache *current_cache = nullptr;
int follow_mode = 0;
int pushed_back_byte = -1;

namespace cache_internal {

int read_error_noted = 0;
bool count_lines_on_read = true;
void (*log_sink)(const unsigned char *data, std::size_t n) = nullptr;
unsigned long last_serial = 0;
int size_seek_lost_offset = 0;

} // namespace cache_internal

namespace {

// Frees what is left of an input whose buffers were freed: its index, its
// read areas, its count of lines, its temporary file, and the input itself.
void free_input(InputCache *c) {
    index_free(c);
    std::free(c->ahead);
    std::free(c->behind);
    std::free(c->readback);
    tally_release(&c->tally);
    close_spill(c);
    std::free(c);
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
        if (!(c->flags & CACHE_SEEKABLE) && index_find(c, c->block - 1) == nullptr &&
            !block_spilled(c, c->block - 1))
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
        if (!(c->flags & CACHE_SEEKABLE) && index_find(c, block - 1) == nullptr &&
            !block_spilled(c, block - 1))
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

int cache_seek(FilePos pos) {
    InputCache *c = current_cache;
    if (c == nullptr)
        return 1;
    FilePos limit = follow_mode ? NO_POS : c->length;
    if (pos < 0 || (limit != NO_POS && pos > limit))
        return 1;
    if ((c->flags & CACHE_SEEKABLE) || pos == c->fd_position ||
        c->ring.next->block == pos / CACHE_BLOCK_SIZE ||
        index_find(c, pos / CACHE_BLOCK_SIZE) != nullptr || pos < c->spilled_end) {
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
        c->spill_fd = -1;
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
        free_input(c);
    }
}

void cache_release(InputCache *c) {
    if (c == nullptr || c == current_cache || (c->flags & CACHE_RETAIN))
        return;
    free_buffers(c);
    if (!(c->flags & CACHE_BORROWED_FD) && c->fd != -1)
        close(c->fd);
    free_input(c);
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

void cache_unget_byte(int c) {
    if (c != -1 && pushed_back_byte != -1)
        show_error("ch_ungetchar overrun", nullptr);
    pushed_back_byte = c;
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
    InputCache *c = current_cache;
    CacheBlock *b = c != nullptr ? index_find(c, block) : nullptr;
    if (b == nullptr)
        return c != nullptr && spilled_block(c, block, data, count);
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

FilePos cache_spilled_bytes() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return 0;
    finish_spill_writes(c);
    return c->spilled_end;
}

int cache_memory_note(char *text, int room) {
    return memory_note(current_cache, text, room);
}

int cache_spill_descriptor(FilePos *end) {
    InputCache *c = current_cache;
    if (c == nullptr || c->spill_fd < 0)
        return -1;
    finish_spill_writes(c);
    FilePos line_end = spilled_line_end(c);
    if (line_end <= 0)
        return -1;
    *end = line_end;
    return c->spill_fd;
}
