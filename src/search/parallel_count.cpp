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
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr FilePos CHUNK = 64 * 1024;
// A range shorter than this is counted in one pass.
constexpr FilePos DEFAULT_LEAST = 16 << 20;
// Pieces per worker, so that a worker that finishes early takes another.
constexpr int PIECES_PER_WORKER = 4;
constexpr int BRACKET_PIECES_PER_WORKER = 16;
constexpr int MOST_WORKERS = 64;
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

// The bracket depth through bytes[0 .. len): +1 for each open, -1 for each
// close, the lowest value right after a close kept.
void bracket_depths(const Job &job, const unsigned char *bytes, int len, Piece &p) {
    int at = 0;
    for (;;) {
        const void *o = std::memchr(bytes + at, job.open, static_cast<std::size_t>(len - at));
        const void *c = std::memchr(bytes + at, job.close, static_cast<std::size_t>(len - at));
        if (o == nullptr && c == nullptr)
            return;
        int oi =
            o == nullptr ? len : static_cast<int>(static_cast<const unsigned char *>(o) - bytes);
        int ci =
            c == nullptr ? len : static_cast<int>(static_cast<const unsigned char *>(c) - bytes);
        if (oi < ci) {
            p.net++;
            at = oi + 1;
        } else {
            p.net--;
            if (p.net < p.lowest)
                p.lowest = p.net;
            at = ci + 1;
        }
    }
}

void count_piece(Job &job, Piece &p, unsigned char *buffer) {
    FilePos line_start = -1; // after the first newline: where the current line began
    // The first grid point past the piece's start (never the range's start).
    FilePos grid = 0;
    if (job.every > 0) {
        FilePos k = (p.begin - job.from + job.every - 1) / job.every;
        grid = job.from + (k < 1 ? 1 : k) * job.every;
    }
    for (FilePos at = p.begin; at < p.end;) {
        if (job.stop.load(std::memory_order_relaxed))
            return;
        if (stop_pending()) {
            job.stop.store(true);
            return;
        }
        FilePos want = p.end - at < CHUNK ? p.end - at : CHUNK;
        ssize_t n = pread(job.fd, buffer, static_cast<std::size_t>(want), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            job.stop.store(true); // the file changed under the count: one pass decides
            return;
        }
        int len = static_cast<int>(n);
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

    pthread_t threads[MOST_WORKERS];
    int started = 0;
    for (int i = 1; i < workers; i++) {
        if (start_quiet_thread(&threads[started], worker, &job) != 0)
            break;
        started++;
    }
    work(job);
    for (int i = 0; i < started; i++)
        pthread_join(threads[i], nullptr);
    return !job.stop.load();
}

// One count at a time; far too large for the stack, and made on first use
// rather than at start-up.
Job &count_job() {
    static Job job;
    return job;
}

} // namespace

int parallel_bracket_forward(FilePos from, FilePos line_origin, int open, int close, FilePos every,
                             BracketScan *out) {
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
    long long depth = 0;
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
