// Parallel line counts. The range is cut into pieces at multiples of CHUNK
// bytes; workers (the calling thread and threads with every signal blocked)
// take pieces in turn and read them a chunk at a time with pread. A piece's
// result is what a pass from its first file line start to its last one
// would count, and the line it begins inside (which may have begun in an
// earlier piece) is closed when the pieces are put together in order. The
// marks fall on the line start after the last newline of a chunk, the first
// such after each `every` bytes from the start, so they do not depend on how
// the range was shared out.
#include "search/parallel_count.h"

#include "base/quiet_thread.h"
#include "input/cache.h"
#include "search/scan.h"
#include "search/whole_lines.h"
#include "terminal/keyboard.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr FilePos CHUNK = 64 * 1024;
// A range shorter than this is counted in one pass.
constexpr FilePos DEFAULT_LEAST = 16 << 20;
// Pieces per worker, so that a worker that finishes early takes another.
constexpr int PIECES_PER_WORKER = 4;
constexpr int BRACKET_PIECES_PER_WORKER = 16;
constexpr int MOST_WORKERS = QUIET_THREADS_MOST;
constexpr int MOST_PIECES = MOST_WORKERS * PIECES_PER_WORKER;
constexpr int PIECE_MARKS = 8;

FilePos least_range = DEFAULT_LEAST;
int thread_setting = 0;
int interrupt_after_pieces = 0;
std::atomic<int> pieces_done{0};

struct Piece {
    FilePos begin, end;
    FilePos first_nl = -1; // the first and last newline in the piece, -1 for none
    FilePos last_nl = -1;
    long long inner = 0; // parts of the lines from first_nl + 1 through last_nl
    int marks = 0;
    CountMark mark[PIECE_MARKS];  // parts: of the inner lines before pos
    long long net = 0;            // brackets less partners in the piece
    long long lowest = LLONG_MAX; // the lowest depth (from 0) right after a partner
};

struct Job {
    bool brackets = false; // also the depth of a bracket pair
    bool backward = false; // only the depth, each piece read from its end down
    unsigned char open = 0, close = 0;
    int fd;
    FilePos from;
    FilePos every;
    int pieces;
    Piece piece[MOST_PIECES];
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
};

bool stop_pending() {
    return (pending_signals & (PENDING_INTERRUPT | PENDING_STOP)) != 0;
}

// The first grid point (from + k * every) above pos.
FilePos next_grid(const Job &job, FilePos pos) {
    FilePos k = (pos - job.from) / job.every + 1;
    return job.from + k * job.every;
}

// Index of the first byte c in bytes[from, len), or len.
int next_index(const unsigned char *bytes, int from, int len, unsigned char c) {
    const void *at = std::memchr(bytes + from, c, static_cast<std::size_t>(len - from));
    return at != nullptr ? static_cast<int>(static_cast<const unsigned char *>(at) - bytes) : len;
}

// Index of the last byte c in bytes[0, below), or -1.
int last_index(const unsigned char *bytes, int below, unsigned char c) {
    const void *at = memrchr(bytes, c, static_cast<std::size_t>(below));
    return at != nullptr ? static_cast<int>(static_cast<const unsigned char *>(at) - bytes) : -1;
}

// One step of the depth: +1 for an open, -1 for a close, the lowest value
// right after a close kept.
void depth_step(Piece &p, bool open) {
    if (open) {
        p.net++;
    } else {
        p.net--;
        if (p.net < p.lowest)
            p.lowest = p.net;
    }
}

// The bracket depth through bytes[0 .. len) in file order. Each byte is
// looked for again only after it was passed, so that many of one and few
// of the other cost one search each.
void bracket_depths(const Job &job, const unsigned char *bytes, int len, Piece &p) {
    int o = next_index(bytes, 0, len, job.open);
    int c = next_index(bytes, 0, len, job.close);
    while (o < len || c < len) {
        bool open = o < c;
        depth_step(p, open);
        if (open)
            o = next_index(bytes, o + 1, len, job.open);
        else
            c = next_index(bytes, c + 1, len, job.close);
    }
}

// The same from bytes[len - 1] down to bytes[0], for a scan backward.
void bracket_depths_backward(const Job &job, const unsigned char *bytes, int len, Piece &p) {
    int o = last_index(bytes, len, job.open);
    int c = last_index(bytes, len, job.close);
    while (o >= 0 || c >= 0) {
        bool open = o > c;
        depth_step(p, open);
        if (open)
            o = last_index(bytes, o, job.open);
        else
            c = last_index(bytes, c, job.close);
    }
}

// Reads want bytes (at most CHUNK) at `at` into buffer: the count read, or
// -1 when the job is to stop (another worker stopped it, or an interrupt
// came, which stops it for all).
int read_chunk(Job &job, unsigned char *buffer, FilePos at, FilePos want) {
    for (;;) {
        if (job.stop.load(std::memory_order_relaxed))
            return -1;
        if (stop_pending()) {
            job.stop.store(true);
            return -1;
        }
        ssize_t n = pread(job.fd, buffer, static_cast<std::size_t>(want), at);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR) {
            job.stop.store(true);
            return -1;
        }
    }
}

// A piece of a backward bracket scan: its chunks from the last one down.
void depth_piece_backward(Job &job, Piece &p, unsigned char *buffer) {
    for (FilePos end = p.end; end > p.begin;) {
        FilePos start = end - p.begin > CHUNK ? end - CHUNK : p.begin;
        int n = read_chunk(job, buffer, start, end - start);
        if (n < 0)
            return;
        if (n != end - start) {
            job.stop.store(true); // the file changed under the scan: one pass decides
            return;
        }
        bracket_depths_backward(job, buffer, n, p);
        end = start;
    }
}

void count_piece(Job &job, Piece &p, unsigned char *buffer) {
    if (job.backward) {
        depth_piece_backward(job, p, buffer);
        return;
    }
    FilePos line_start = -1; // after the first newline: where the current line began
    // The first grid point past the piece's start (never the range's start).
    FilePos grid = 0;
    if (job.every > 0) {
        FilePos k = (p.begin - job.from + job.every - 1) / job.every;
        grid = job.from + (k < 1 ? 1 : k) * job.every;
    }
    for (FilePos at = p.begin; at < p.end;) {
        int len = read_chunk(job, buffer, at, p.end - at < CHUNK ? p.end - at : CHUNK);
        if (len < 0)
            return;
        if (len == 0) {
            job.stop.store(true); // the file changed under the count: one pass decides
            return;
        }
        if (job.brackets)
            bracket_depths(job, buffer, len, p);
        const void *first = std::memchr(buffer, '\n', static_cast<std::size_t>(len));
        if (first != nullptr) {
            int f = static_cast<int>(static_cast<const unsigned char *>(first) - buffer);
            int l = static_cast<int>(static_cast<const unsigned char *>(memrchr(
                                         buffer + f, '\n', static_cast<std::size_t>(len - f))) -
                                     buffer);
            if (p.first_nl < 0) {
                p.first_nl = at + f;
            } else {
                p.inner += line_parts_of(static_cast<std::size_t>(at + f - line_start));
            }
            p.inner += count_line_parts(buffer + f + 1, l - f);
            p.last_nl = at + l;
            line_start = at + l + 1;
            if (job.every > 0 && line_start >= grid && p.marks < PIECE_MARKS) {
                p.mark[p.marks++] = CountMark{p.inner, line_start};
                grid = next_grid(job, line_start);
            }
        }
        at += len;
    }
}

void work(Job &job) {
    auto *buffer = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(CHUNK)));
    if (buffer == nullptr) {
        job.stop.store(true);
        return;
    }
    for (;;) {
        int k = job.next.fetch_add(1);
        if (k >= job.pieces || job.stop.load())
            break;
        count_piece(job, job.piece[k], buffer);
        if (interrupt_after_pieces > 0 && pieces_done.fetch_add(1) + 1 == interrupt_after_pieces)
            pending_signals = pending_signals | PENDING_INTERRUPT;
    }
    std::free(buffer);
}

void *worker(void *arg) {
    work(*static_cast<Job *>(arg));
    return nullptr;
}

} // namespace

int parallel_threads() {
    if (thread_setting > 0)
        return thread_setting;
    // Asked once: the count reads a file of the system each time.
    static long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1)
        n = 1;
    return n > MOST_WORKERS ? MOST_WORKERS : static_cast<int>(n);
}

void parallel_count_settings(FilePos least, int threads, int interrupt_after) {
    interrupt_after_pieces = interrupt_after;
    least_range = least > 0 ? least : DEFAULT_LEAST;
    thread_setting = threads > MOST_WORKERS ? MOST_WORKERS : threads;
}

namespace {

// Shares [from, end) out among the workers and runs them; false when the
// count was broken off (job.stop).
bool run_pieces(Job &job, int workers, FilePos from, FilePos end, int per_worker) {
    job.next.store(0);
    job.stop.store(false);
    pieces_done.store(0);
    // Pieces end at multiples of CHUNK.
    int pieces = workers * per_worker;
    if (pieces > MOST_PIECES)
        pieces = MOST_PIECES;
    FilePos size = (end - from) / pieces;
    size = (size + CHUNK - 1) / CHUNK * CHUNK;
    if (size < CHUNK)
        size = CHUNK;
    int count = 0;
    for (FilePos at = from; at < end && count < MOST_PIECES; count++) {
        FilePos boundary = (at / CHUNK + 1) * CHUNK + size - CHUNK;
        FilePos piece_end = count == MOST_PIECES - 1 || boundary >= end ? end : boundary;
        job.piece[count] = Piece{};
        job.piece[count].begin = at;
        job.piece[count].end = piece_end;
        at = piece_end;
    }
    job.pieces = count;

    run_on_quiet_threads(workers, worker, &job);
    return !job.stop.load();
}

// One count at a time; far too large for the stack, and made on first use
// rather than at start-up.
Job &count_job() {
    static Job job;
    return job;
}

} // namespace

int parallel_bracket_forward(FilePos from, FilePos line_origin, int open, int close, int depth_at,
                             FilePos every, BracketScan *out) {
    FilePos start;
    int fd = cache_direct_descriptor(&start);
    FilePos length = cache_length();
    if (fd < 0 || open == close || length == NO_POS || length - from < least_range)
        return 0;
    int workers = parallel_threads();
    if (workers < 2)
        return 0;
    Job &job = count_job();
    job.brackets = true;
    job.open = static_cast<unsigned char>(open);
    job.close = static_cast<unsigned char>(close);
    job.fd = fd;
    job.from = from;
    job.every = every;
    // Small pieces: one pass goes through the piece of the partner.
    bool done = run_pieces(job, workers, from, length, BRACKET_PIECES_PER_WORKER);
    job.brackets = false;
    if (!done)
        return stop_pending() ? -1 : 0;
    long long depth = depth_at;
    long long parts = 0;
    FilePos line_start = line_origin;
    out->marks = 0;
    out->found = false;
    for (int k = 0; k < job.pieces; k++) {
        const Piece &p = job.piece[k];
        if (p.lowest != LLONG_MAX && depth + p.lowest <= -1) {
            out->found = true;
            out->resume = p.begin;
            out->depth = static_cast<int>(depth);
            break;
        }
        depth += p.net;
        if (p.first_nl < 0)
            continue;
        parts += line_parts_of(static_cast<std::size_t>(p.first_nl - line_start));
        for (int m = 0; m < p.marks && out->marks < COUNT_MARKS; m++)
            out->mark[out->marks++] = CountMark{parts + p.mark[m].parts, p.mark[m].pos};
        parts += p.inner;
        line_start = p.last_nl + 1;
    }
    out->parts = parts;
    out->line_start = line_start;
    return 1;
}

int parallel_bracket_backward(FilePos from, int open, int close, int depth_at, BracketScan *out) {
    FilePos start;
    int fd = cache_direct_descriptor(&start);
    if (fd < 0 || open == close || from < least_range)
        return 0;
    int workers = parallel_threads();
    if (workers < 2)
        return 0;
    Job &job = count_job();
    job.backward = true;
    job.open = static_cast<unsigned char>(open);
    job.close = static_cast<unsigned char>(close);
    job.fd = fd;
    job.from = 0;
    job.every = 0;
    bool done = run_pieces(job, workers, 0, from, BRACKET_PIECES_PER_WORKER);
    job.backward = false;
    if (!done)
        return stop_pending() ? -1 : 0;
    // The pieces from the nearest down: the first whose lowest depth, on
    // top of the depth at its end, reaches the partner holds it.
    long long depth = depth_at;
    *out = BracketScan{};
    out->found = false;
    for (int k = job.pieces - 1; k >= 0; k--) {
        const Piece &p = job.piece[k];
        if (p.lowest != LLONG_MAX && depth + p.lowest <= -1) {
            out->found = true;
            out->resume = p.end;
            out->depth = static_cast<int>(depth);
            break;
        }
        depth += p.net;
    }
    return 1;
}

int parallel_count_forward(FilePos from, FilePos stop_pos, long long max_parts, FilePos every,
                           ParallelCount *out) {
    FilePos start;
    int fd = cache_direct_descriptor(&start);
    (void)start;
    if (fd < 0)
        return 0;
    FilePos length = cache_length();
    FilePos end = stop_pos != NO_POS ? stop_pos : length;
    if (length == NO_POS || end > length)
        end = length;
    // A short count is one pass; the number of cores is asked only for a
    // long one (the system reads a file for it).
    if (end - from < least_range)
        return 0;
    int workers = parallel_threads();
    if (workers < 2)
        return 0;

    Job &job = count_job();
    job.brackets = false;
    job.fd = fd;
    job.from = from;
    job.every = every;
    if (!run_pieces(job, workers, from, end, PIECES_PER_WORKER))
        return stop_pending() ? -1 : 0;

    // The pieces in order.
    long long parts = 0;
    FilePos line_start = from;
    out->marks = 0;
    for (int k = 0; k < job.pieces; k++) {
        const Piece &p = job.piece[k];
        if (p.first_nl < 0)
            continue;
        long long closing = line_parts_of(static_cast<std::size_t>(p.first_nl - line_start));
        if (max_parts >= 0 && parts + closing + p.inner > max_parts) {
            // The lines of this piece would go past the goal: one pass counts
            // from here, after the lines whole in this piece that fit.
            break;
        }
        parts += closing;
        for (int m = 0; m < p.marks && out->marks < COUNT_MARKS; m++)
            out->mark[out->marks++] = CountMark{parts + p.mark[m].parts, p.mark[m].pos};
        parts += p.inner;
        line_start = p.last_nl + 1;
    }
    if (line_start <= from)
        return 0;
    out->parts = parts;
    out->reached = line_start;
    return 1;
}
