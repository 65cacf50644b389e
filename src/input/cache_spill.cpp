// The memory budget of kept input and the temporary file beyond it. A pipe
// that keeps all it reads holds its blocks in buffers until the buffers of
// all inputs reach the budget; from then on the least recently used buffer
// is taken for each new block, and the bytes it held are first written to
// the pipe's temporary file at their own position, so that the file holds
// the pipe from its start on up to spilled_end without a gap. A block no
// buffer holds is read back from the file as a block of a regular file is
// read, a window at a time. The file is made without a name (or its name is
// removed at once), so nothing is left behind however the pager ends.
#include "base/quiet_thread.h"
#include "input/cache.h"
#include "input/cache_internal.h"

#include "base/util.h"
#include "terminal/output.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace cache_internal;

namespace {

constexpr FilePos DEFAULT_MEMORY_BUDGET = FilePos{512} << 20;
// The most blocks written in one call: the block whose buffer is taken and
// those after it that are held whole, so that reading a long pipe through
// writes it in large pieces.
constexpr int SPILL_BATCH = 1024;
// How many of the least recently used buffers are looked at for one whose
// bytes cost at most a batch to write (see spill_victim).
constexpr int VICTIM_SCAN = 8;
// How many buffers filled from the temporary file are taken again for the
// next blocks read from it (see readback_victim).
constexpr int READBACK_POOL = 256;
// Writes queued for the writer thread at most, and how many blocks beyond
// the one whose buffer is taken are queued ahead of need.
constexpr int SPILL_QUEUE = 4;
constexpr int SPILL_AHEAD = 2 * SPILL_BATCH;

FilePos budget = NO_POS; // NO_POS until first asked for (VORNMEMORY)
bool full_noted = false; // "Temporary file full" was said

// Says once in the run that the oldest input is dropped from now on.
void note_spill_failure(InputCache *c) {
    c->spill_failed = true;
    if (full_noted)
        return;
    full_noted = true;
    show_error("Temporary file full: the oldest input is dropped", nullptr);
}

// A new temporary file, readable and writable by the user only, in TMPDIR
// (else /tmp); -1 when none can be made.
int open_spill_file() {
    const char *dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0')
        dir = "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    char path[PATH_MAX];
    if (std::snprintf(path, sizeof path, "%s/zvorn-XXXXXX", dir) >= static_cast<int>(sizeof path))
        return -1;
    fd = mkostemp(path, O_CLOEXEC);
    if (fd >= 0)
        unlink(path);
    return fd;
}

// Writes the iov_count pieces, together bytes long, at offset; false when
// the file could not take all of them.
bool write_pieces(int fd, iovec *iov, int iov_count, FilePos offset, std::size_t bytes) {
    while (bytes > 0) {
        ssize_t n = pwritev(fd, iov, iov_count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        auto done = static_cast<std::size_t>(n);
        offset += n;
        bytes -= done;
        while (iov_count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            iov++;
            iov_count--;
        }
        if (iov_count > 0) {
            iov->iov_base = static_cast<unsigned char *>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return true;
}

// Whether the process may write a file up to end bytes long (ulimit -f): a
// write beyond that would end the pager with SIGXFSZ, so the file counts as
// full before it.
bool within_file_size_limit(FilePos end) {
    rlimit limit;
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           static_cast<rlim_t>(end) <= limit.rlim_cur;
}

// The bytes of the window the file's reads go through: the window that
// starts at pos, or when the file is read backward (the block above was the
// last one read from it) the one that ends with pos's block; never beyond
// spilled_end. False when the file could not be read.
bool fill_spill_window(InputCache *c, FilePos pos) {
    if (c->behind == nullptr) {
        c->behind = static_cast<unsigned char *>(std::malloc(CACHE_READ_BEHIND));
        if (c->behind == nullptr)
            return false;
    }
    FilePos block = pos / CACHE_BLOCK_SIZE;
    FilePos start = pos;
    if (c->last_spill_block == block + 1) {
        FilePos end = (block + 1) * CACHE_BLOCK_SIZE;
        start = end > static_cast<FilePos>(CACHE_READ_BEHIND) ? end - CACHE_READ_BEHIND : 0;
        if (start > pos)
            start = pos;
    }
    FilePos end = start + CACHE_READ_BEHIND;
    if (end > c->spilled_end)
        end = c->spilled_end;
    c->behind_count = 0;
    c->behind_start = start;
    auto want = static_cast<std::size_t>(end - start);
    std::size_t got = pread_full(c->spill_fd, c->behind, want, start);
    c->behind_count = static_cast<std::uint32_t>(got);
    return pos >= start && pos < start + static_cast<FilePos>(got);
}

// Of the buffers last filled from the temporary file, once READBACK_POOL of
// them were: the oldest, when it still holds what the file holds and is not
// the most recently used one; else none.
CacheBlock *readback_candidate(InputCache *c) {
    if (c->readback == nullptr) {
        c->readback = static_cast<ReadBack *>(std::calloc(READBACK_POOL, sizeof(ReadBack)));
        if (c->readback == nullptr)
            return nullptr;
    }
    if (c->readback_count < READBACK_POOL)
        return nullptr;
    const ReadBack &oldest = c->readback[c->readback_next];
    CacheBlock *b = oldest.buffer;
    FilePos end = b->block * CACHE_BLOCK_SIZE + static_cast<FilePos>(b->count);
    return b->block == oldest.block && end <= c->spilled_end && b != c->ring.next ? b : nullptr;
}

// Notes that b is filled with block from the temporary file.
void note_readback(InputCache *c, CacheBlock *b, FilePos block) {
    if (c->readback == nullptr)
        return;
    c->readback[c->readback_next] = ReadBack{b, block};
    c->readback_next = (c->readback_next + 1) % READBACK_POOL;
    if (c->readback_count < READBACK_POOL)
        c->readback_count++;
}

// Of the least recently used buffers, the first whose bytes cost at most a
// batch to write; else the least recently used one.
CacheBlock *cheap_victim(InputCache *c) {
    CacheBlock *b = c->ring.prev;
    for (int i = 0; i < VICTIM_SCAN && b != &c->ring; i++, b = b->prev) {
        FilePos end = b->block * CACHE_BLOCK_SIZE + static_cast<FilePos>(b->count);
        if (b->block < 0 || b->count == 0 || end <= c->spilled_end + SPILL_BATCH * CACHE_BLOCK_SIZE)
            return b;
    }
    return c->ring.prev;
}

// Whether the window read from the file holds the byte at pos.
bool window_holds(const InputCache *c, FilePos pos) {
    return c->behind_count > 0 && pos >= c->behind_start &&
           pos < c->behind_start + static_cast<FilePos>(c->behind_count);
}

constexpr int SIZE_TEXT = 24;

// A size in bytes as its note says it: in K below a megabyte, in M below ten
// gigabytes, else in G (rounded up).
void size_text(char *text, FilePos bytes) {
    int shift = bytes < (FilePos{1} << 20) ? 10 : bytes < (FilePos{10} << 30) ? 20 : 30;
    const char *unit = shift == 10 ? "K" : shift == 20 ? "M" : "G";
    FilePos n = (bytes + (FilePos{1} << shift) - 1) >> shift;
    std::snprintf(text, SIZE_TEXT, "%lld%s", static_cast<long long>(n), unit);
}

// The writes of the temporary files, made by a thread of their own so that
// the pager reads on while the system copies the bytes into the file. A
// write is a piece of the file from its input's queued_end on, taken from
// the buffers that hold it; those buffers are not changed or taken for
// other blocks until the write is done (a buffer is taken again only once
// its bytes are written, see spill_buffer; the buffers of an input are
// freed only once its writes are done). The thread touches nothing else,
// and every signal is blocked in it.
struct SpillWrite {
    InputCache *input;
    int fd;
    FilePos offset;
    std::size_t bytes;
    int pieces;
    iovec iov[SPILL_BATCH];
};

struct SpillWriter {
    pthread_mutex_t lock;
    pthread_cond_t work; // a write was queued
    pthread_cond_t done; // a write was done
    SpillWrite queue[SPILL_QUEUE];
    int first; // the oldest write queued: the one being made
    int count;
};

// Never freed: the thread may still wait on it while the program exits.
SpillWriter *spill_writer = nullptr;
bool spill_writer_failed = false;

void *make_spill_writes(void *) {
    SpillWriter *w = spill_writer;
    pthread_mutex_lock(&w->lock);
    for (;;) {
        while (w->count == 0)
            pthread_cond_wait(&w->work, &w->lock);
        SpillWrite *job = &w->queue[w->first];
        pthread_mutex_unlock(&w->lock);
        bool ok = write_pieces(job->fd, job->iov, job->pieces, job->offset, job->bytes);
        pthread_mutex_lock(&w->lock);
        InputCache *c = job->input;
        if (ok && !c->spill_write_failed)
            c->spill_written = job->offset + static_cast<FilePos>(job->bytes);
        else
            c->spill_write_failed = true;
        c->spill_pending--;
        w->first = (w->first + 1) % SPILL_QUEUE;
        w->count--;
        pthread_cond_broadcast(&w->done);
    }
    return nullptr;
}

// Starts the writer with every signal blocked; false when it cannot be.
bool start_spill_writer() {
    auto *w = static_cast<SpillWriter *>(std::calloc(1, sizeof(SpillWriter)));
    if (w == nullptr)
        return false;
    pthread_mutex_init(&w->lock, nullptr);
    pthread_cond_init(&w->work, nullptr);
    pthread_cond_init(&w->done, nullptr);
    spill_writer = w;
    pthread_t thread;
    int r = start_quiet_thread(&thread, make_spill_writes, nullptr);
    if (r != 0) {
        spill_writer = nullptr;
        pthread_cond_destroy(&w->done);
        pthread_cond_destroy(&w->work);
        pthread_mutex_destroy(&w->lock);
        std::free(w);
        return false;
    }
    pthread_detach(thread);
    return true;
}

// Takes over what the writer did for c: spilled_end from what it wrote,
// and its failure. The lock is held.
void take_results(InputCache *c) {
    if (c->spill_written > c->spilled_end)
        c->spilled_end = c->spill_written;
    if (c->spill_write_failed && c->spill_pending == 0)
        c->queued_end = c->spilled_end; // what was queued after the failure is not written
}

// Queues the write of the held bytes from c's queued_end on (at most a
// batch, up to the end of a block still being read); made at once when the
// writer cannot run. False when there is nothing to write there (the bytes
// are not held), the file may not grow that far, or a write failed.
bool queue_batch(InputCache *c) {
    if (spill_writer == nullptr && !spill_writer_failed && !start_spill_writer())
        spill_writer_failed = true;
    SpillWriter *w = spill_writer;
    SpillWrite local;
    SpillWrite *job = &local;
    if (w != nullptr) {
        pthread_mutex_lock(&w->lock);
        while (w->count == SPILL_QUEUE)
            pthread_cond_wait(&w->done, &w->lock);
        take_results(c);
        if (c->spill_write_failed) {
            pthread_mutex_unlock(&w->lock);
            return false;
        }
        job = &w->queue[(w->first + w->count) % SPILL_QUEUE];
    }
    int pieces = 0;
    std::size_t bytes = 0;
    FilePos pos = c->queued_end;
    while (pieces < SPILL_BATCH) {
        FilePos block = pos / CACHE_BLOCK_SIZE;
        const CacheBlock *held = index_find(c, block);
        auto skip = static_cast<std::uint32_t>(pos - block * CACHE_BLOCK_SIZE);
        if (held == nullptr || held->count <= skip)
            break;
        std::uint32_t n = held->count - skip;
        job->iov[pieces].iov_base = const_cast<unsigned char *>(held->data + skip);
        job->iov[pieces].iov_len = n;
        pieces++;
        bytes += n;
        pos += n;
        if (held->count < CACHE_BLOCK_SIZE)
            break; // a block still being read: its rest comes later
    }
    bool ok = pieces > 0 && within_file_size_limit(pos);
    if (pieces > 0 && !ok)
        c->spill_write_failed = true;
    if (ok) {
        job->input = c;
        job->fd = c->spill_fd;
        job->offset = c->queued_end;
        job->bytes = bytes;
        job->pieces = pieces;
        c->queued_end = pos;
    }
    if (w == nullptr) {
        if (ok && write_pieces(job->fd, job->iov, pieces, job->offset, bytes))
            c->spill_written = pos;
        else if (ok)
            c->spill_write_failed = true;
        take_results(c);
        return ok && !c->spill_write_failed;
    }
    if (ok) {
        c->spill_pending++;
        w->count++;
        pthread_cond_signal(&w->work);
    }
    pthread_mutex_unlock(&w->lock);
    return ok;
}

// Waits until c's file holds the bytes before end, or a write failed, or
// (end NO_POS) until every write of c is done.
void wait_written(InputCache *c, FilePos end) {
    SpillWriter *w = spill_writer;
    if (w == nullptr)
        return;
    pthread_mutex_lock(&w->lock);
    for (;;) {
        take_results(c);
        bool reached = end != NO_POS && c->spilled_end >= end;
        if (reached || c->spill_pending == 0)
            break;
        pthread_cond_wait(&w->done, &w->lock);
    }
    pthread_mutex_unlock(&w->lock);
}

} // namespace

namespace cache_internal {

FilePos memory_budget() {
    if (budget == NO_POS) {
        budget = DEFAULT_MEMORY_BUDGET;
        const char *text = std::getenv("VORNMEMORY");
        FilePos bytes;
        if (text != nullptr && cache_parse_memory_size(text, &bytes))
            budget = bytes;
    }
    return budget;
}

bool spill_buffer(InputCache *c, CacheBlock *b) {
    if (b->block < 0 || b->count == 0)
        return true; // nothing to keep (a buffer the end of the input was looked for in)
    FilePos end = b->block * CACHE_BLOCK_SIZE + static_cast<FilePos>(b->count);
    if (end <= c->spilled_end)
        return true;
    if (c->spill_failed)
        return false;
    if (c->spill_fd < 0) {
        c->spill_fd = open_spill_file();
        if (c->spill_fd < 0) {
            note_spill_failure(c);
            return false;
        }
    }
    // The writes go ahead of need, so that the writer is busy with the next
    // buffers to be taken while the pager reads on.
    while (c->queued_end < end + SPILL_AHEAD * CACHE_BLOCK_SIZE && queue_batch(c)) {
    }
    wait_written(c, end);
    if (c->spilled_end >= end)
        return true;
    // A write failed, or bytes before b's are no longer held, so that the
    // file cannot have b's without a gap.
    if (c->spill_write_failed)
        note_spill_failure(c);
    return false;
}

CacheBlock *spill_victim(InputCache *c, FilePos block) {
    index_spread_out(c);
    bool readback = block_spilled(c, block);
    CacheBlock *b = readback ? readback_candidate(c) : nullptr;
    if (b == nullptr)
        b = cheap_victim(c);
    spill_buffer(c, b);
    if (readback)
        note_readback(c, b, block);
    return b;
}

int take_spilled(InputCache *c, CacheBlock *b, FilePos read_pos) {
    if (c->spill_fd < 0 || read_pos >= c->spilled_end)
        return 0;
    if (interrupt_or_stop_pending())
        return END_OF_INPUT;
    if (!window_holds(c, read_pos) && !fill_spill_window(c, read_pos))
        return 0;
    c->last_spill_block = b->block;
    FilePos block_end = (b->block + 1) * CACHE_BLOCK_SIZE;
    FilePos held_end = c->behind_start + static_cast<FilePos>(c->behind_count);
    auto n = static_cast<std::uint32_t>((block_end < held_end ? block_end : held_end) - read_pos);
    std::memcpy(b->data + b->count, c->behind + (read_pos - c->behind_start), n);
    b->count += n;
    return static_cast<int>(n);
}

bool spilled_block(InputCache *c, FilePos block, const unsigned char **data, std::size_t *count) {
    FilePos start = block * CACHE_BLOCK_SIZE;
    if (c->spill_fd < 0 || block < 0 || start >= c->spilled_end)
        return false;
    if (!window_holds(c, start) && !fill_spill_window(c, start))
        return false;
    FilePos held_end = c->behind_start + static_cast<FilePos>(c->behind_count);
    FilePos end = start + CACHE_BLOCK_SIZE < held_end ? start + CACHE_BLOCK_SIZE : held_end;
    *data = c->behind + (start - c->behind_start);
    *count = static_cast<std::size_t>(end - start);
    return true;
}

int read_spilled(InputCache *c, FilePos start, FilePos end) {
    if (c->behind == nullptr) {
        c->behind = static_cast<unsigned char *>(std::malloc(CACHE_READ_BEHIND));
        if (c->behind == nullptr)
            return 1;
    }
    if (interrupt_or_stop_pending())
        return END_OF_INPUT;
    auto want = static_cast<std::size_t>(end - start);
    std::size_t got = pread_full(c->spill_fd, c->behind, want, start);
    c->behind_start = start;
    c->behind_count = static_cast<std::uint32_t>(got);
    return got == want ? 0 : 1;
}

FilePos spilled_line_end(InputCache *c) {
    FilePos end = c->spilled_end;
    while (end > 0) {
        FilePos start = end > static_cast<FilePos>(CACHE_READ_BEHIND) ? end - CACHE_READ_BEHIND : 0;
        if (!window_holds(c, start) && !fill_spill_window(c, start))
            return 0;
        FilePos held_end = c->behind_start + static_cast<FilePos>(c->behind_count);
        if (held_end < end)
            return 0;
        auto n = static_cast<std::size_t>(end - start);
        const auto *newline = static_cast<const unsigned char *>(
            memrchr(c->behind + (start - c->behind_start), '\n', n));
        if (newline != nullptr)
            return start + (newline - (c->behind + (start - c->behind_start))) + 1;
        end = start;
    }
    return 0;
}

void finish_spill_writes(InputCache *c) {
    wait_written(c, NO_POS);
}

void close_spill(InputCache *c) {
    finish_spill_writes(c);
    if (c->spill_fd >= 0)
        close(c->spill_fd);
    c->spill_fd = -1;
    c->spilled_end = 0;
}

} // namespace cache_internal

bool cache_parse_memory_size(const char *text, FilePos *bytes) {
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p < '0' || *p > '9')
        return false;
    FilePos n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (n > (FilePos{1} << 50))
            return false;
        n = n * 10 + (*p - '0');
    }
    int shift = 0;
    switch (*p) {
    case 'k':
    case 'K':
        shift = 10;
        p++;
        break;
    case 'm':
    case 'M':
        shift = 20;
        p++;
        break;
    case 'g':
    case 'G':
        shift = 30;
        p++;
        break;
    default:
        break;
    }
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p != '\0' || n > (FilePos{1} << (60 - shift)))
        return false;
    *bytes = n << shift;
    return true;
}

void cache_set_memory_budget(FilePos bytes) {
    budget = bytes;
    full_noted = false;
}

std::size_t cache_kept_bytes() {
    return kept_bytes;
}

namespace cache_internal {

int memory_note(const InputCache *c, char *text, int room) {
    if (room <= 0)
        return 0;
    text[0] = '\0';
    if (c == nullptr || (c->spill_fd < 0 && !c->spill_failed))
        return 0;
    char budget_text[SIZE_TEXT];
    char spilled_text[SIZE_TEXT];
    size_text(budget_text, memory_budget());
    size_text(spilled_text, c->spilled_end);
    int n = std::snprintf(text, static_cast<std::size_t>(room), "memory %s, tmp %s%s", budget_text,
                          spilled_text, c->spill_failed ? ", full" : "");
    return n < 0 ? 0 : (n < room ? n : room - 1);
}

} // namespace cache_internal
