// The reads of an input's descriptor: the read-ahead and read-behind areas,
// the fill of a buffer (waiting in follow mode), the pushed-back byte, the
// copy of every byte read to the log file's sink, and the read through
// that keeps nothing for the copy to standard output.
#include "input/cache.h"
#include "input/cache_internal.h"

#include "base/util.h"
#include "terminal/keyboard.h"
#include "terminal/out_buffer.h"
#include "terminal/output.h"
#include "terminal/tty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace cache_internal;

namespace cache_internal {

void report_input_error(const char *text) {
    read_error_noted = 1;
    show_error(text, nullptr);
    if (output_started && output_is_terminal)
        clear_to_eol();
}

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

} // namespace cache_internal

namespace {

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

} // namespace

namespace cache_internal {

int cache_fill() {
    InputCache *c = current_cache;
    if (c == nullptr)
        return END_OF_INPUT;
    CacheBlock *b = find_buffer(c, c->block);
    if (b == nullptr) {
        b = take_buffer(c, c->block);
        assign_block(c, b, c->block);
    }
    bool waited = false;
    while (c->offset >= b->count) {
        FilePos read_pos = b->block * CACHE_BLOCK_SIZE + static_cast<FilePos>(b->count);
        if (!follow_mode && c->length != NO_POS && read_pos >= c->length)
            return END_OF_INPUT;
        // A file is read ahead only while it is read in order, so that
        // reading it backward costs no more than the blocks it needs.
        bool in_order = read_pos == c->fd_position;
        if (!in_order && !(c->flags & CACHE_SEEKABLE)) {
            // A pipe's bytes before the descriptor's offset come back from
            // its temporary file; those it does not hold are gone. Of a
            // partly read block whose buffer was taken, they read as '?' and
            // the rest of the pipe can still be read after them.
            int taken = take_spilled(c, b, read_pos);
            if (taken == END_OF_INPUT)
                return END_OF_INPUT;
            if (taken > 0)
                continue;
            FilePos block_end = (b->block + 1) * CACHE_BLOCK_SIZE;
            if (read_pos >= c->fd_position || c->fd_position >= block_end)
                return LOST_BYTE;
            auto lost = static_cast<std::size_t>(c->fd_position - read_pos);
            std::memset(b->data + b->count, LOST_BYTE, lost);
            b->count += static_cast<std::uint32_t>(lost);
            continue;
        }
        if (!in_order) {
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

} // namespace cache_internal

namespace {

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
            finish_spill_writes(c); // the buffer may be the source of one
            b = c->ring.prev != &c->ring ? c->ring.prev : take_buffer(c, block);
            assign_block(c, b, block);
        }
        std::memcpy(b->data, data + (start - from), tail);
        b->count = tail;
    } else if (b != nullptr && static_cast<FilePos>(b->count) == from - start) {
        std::memcpy(b->data + b->count, data, static_cast<std::size_t>(n));
        b->count = tail;
    }
}

} // namespace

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
