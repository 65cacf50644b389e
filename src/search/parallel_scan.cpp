// The parallel scan. Piece k owns the lines that begin in [begin_k, end_k):
// from the first line start at or after begin_k (just after the first
// newline at or after begin_k - 1, or begin_k itself for the first piece) to
// the first line start at or after end_k, so that the pieces own every line
// once. A worker reads its lines into a window of its own, a run of whole
// lines at a time (folded when the search ignores case), and finds its
// first candidate (forward) or its last (backward), counting the raw line
// parts before or after it. A line longer than the window is a candidate
// (the line-by-line search reads it whole). Workers take the pieces nearest the
// start of the search first and give up pieces that a found candidate
// makes needless.
#include "search/parallel_scan.h"

#include "base/quiet_thread.h"
#include "input/cache.h"
#include "search/line_filter.h"
#include "search/parallel_count.h"
#include "search/scan.h"
#include "search/whole_lines.h"
#include "terminal/keyboard.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr FilePos DEFAULT_LEAST = 16 << 20;
constexpr int WINDOW = 256 * 1024;
constexpr int PIECES_PER_WORKER = 4;
constexpr int MOST_WORKERS = QUIET_THREADS_MOST;
constexpr int MOST_PIECES = MOST_WORKERS * PIECES_PER_WORKER;
constexpr int LITERAL_MISSES = 8; // as the window scan: then the filter takes the rest

FilePos least_range = DEFAULT_LEAST;
int thread_setting = 0;
int interrupt_after_pieces = 0;
std::atomic<int> pieces_done{0};

struct Piece {
    FilePos begin, end;
    bool done = false;
    bool found = false;
    FilePos candidate = NO_POS;     // the start of the candidate line
    FilePos candidate_end = NO_POS; // and the position after it
    long long before = 0;           // parts of the owned lines before it
    long long after = 0;            // parts of the owned lines after its line
    long long parts = 0;            // parts of every owned line
};

struct Job {
    const Prefilter *pf;
    int fd;
    bool forward;
    FilePos limit; // the end of the range: the input's end, or pos backward
    int pieces;
    Piece piece[MOST_PIECES];
    std::atomic<int> next{0};
    std::atomic<int> best{MOST_PIECES}; // the winning piece so far (see publish)
    std::atomic<bool> stop{false};
};

bool stop_pending() {
    return (pending_signals & (PENDING_INTERRUPT | PENDING_STOP)) != 0;
}

// The first candidate offset in text[0 .. n) (whole lines, n after a
// newline), or -1: a NUL (or with backspaces removed a backspace), which the
// line-by-line search sees differently; else the literal in a line the filter
// accepts; else the filter over the text.
long first_in(const Prefilter *pf, const unsigned char *text, long n) {
    long unseen = n;
    const void *nul = std::memchr(text, '\0', static_cast<std::size_t>(n));
    if (nul != nullptr)
        unseen = static_cast<const unsigned char *>(nul) - text;
    if (pf->backspaces) {
        const void *bs = std::memchr(text, '\b', static_cast<std::size_t>(unseen));
        if (bs != nullptr)
            unseen = static_cast<const unsigned char *>(bs) - text;
    }
    if (pf->high_bytes)
        unseen = first_high_byte(text, static_cast<int>(unseen));
    long upto = n;
    if (unseen < n) {
        const void *nl = std::memchr(text + unseen, '\n', static_cast<std::size_t>(n - unseen));
        upto = nl == nullptr ? n : static_cast<const unsigned char *>(nl) - text + 1;
    }
    long at = 0;
    if (pf->literal_len > 0) {
        int misses = 0;
        while (at < upto) {
            if (pf->filter != nullptr && misses >= LITERAL_MISSES)
                break;
            const void *hit = memmem(text + at, static_cast<std::size_t>(upto - at), pf->literal,
                                     static_cast<std::size_t>(pf->literal_len));
            if (hit == nullptr)
                return unseen < n ? unseen : -1;
            long h = static_cast<const unsigned char *>(hit) - text;
            if (h >= unseen)
                return unseen;
            const void *nl = std::memchr(text + h, '\n', static_cast<std::size_t>(n - h));
            long end = static_cast<const unsigned char *>(nl) - text + 1;
            const void *prev =
                h > at ? memrchr(text + at, '\n', static_cast<std::size_t>(h - at)) : nullptr;
            long start = prev == nullptr ? at : static_cast<const unsigned char *>(prev) - text + 1;
            if (pf->filter == nullptr ||
                line_filter_find(pf->filter, reinterpret_cast<const char *>(text + start),
                                 static_cast<std::size_t>(end - start)) >= 0)
                return h;
            misses++;
            at = end;
        }
        if (pf->filter == nullptr)
            return unseen < n ? unseen : -1;
    }
    if (at < upto) {
        long m = line_filter_find(pf->filter, reinterpret_cast<const char *>(text + at),
                                  static_cast<std::size_t>(upto - at));
        if (m >= 0 && at + m < unseen)
            return at + m;
    }
    return unseen < n ? unseen : -1;
}

// The start of the line holding offset at of text (no earlier than from).
long line_start_in(const unsigned char *text, long from, long at) {
    if (at <= from)
        return from;
    const void *nl = memrchr(text + from, '\n', static_cast<std::size_t>(at - from));
    return nl == nullptr ? from : static_cast<const unsigned char *>(nl) - text + 1;
}

// Reads len bytes at pos; false at an error or the end.
bool read_at(int fd, unsigned char *dst, long len, FilePos pos, long *got) {
    for (;;) {
        ssize_t n = pread(fd, dst, static_cast<std::size_t>(len), pos);
        if (n < 0 && errno == EINTR) {
            if (stop_pending())
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        *got = n;
        return true;
    }
}

bool needless(Job &job, int k) {
    int best = job.best.load(std::memory_order_relaxed);
    return job.forward ? best < k : best > k;
}

// The piece is found: forward the lowest such piece wins, backward the
// highest.
void publish(Job &job, int k) {
    int best = job.best.load();
    while ((job.forward ? k < best : k > best) && !job.best.compare_exchange_weak(best, k)) {
    }
}

// The position after the newline that ends the line holding pos (*newline
// set), or the limit when none does; NO_POS on a read error.
FilePos line_end_from(Job &job, FilePos pos, unsigned char *window, bool *newline = nullptr) {
    if (newline != nullptr)
        *newline = true;
    while (pos < job.limit) {
        long w = job.limit - pos < WINDOW ? static_cast<long>(job.limit - pos) : WINDOW;
        long got = 0;
        if (!read_at(job.fd, window, w, pos, &got))
            return NO_POS;
        const void *nl = std::memchr(window, '\n', static_cast<std::size_t>(got));
        if (nl != nullptr)
            return pos + (static_cast<const unsigned char *>(nl) - window) + 1;
        pos += got;
    }
    if (newline != nullptr)
        *newline = false;
    return job.limit;
}

// Scans the lines piece k owns.
void scan_piece(Job &job, int k, unsigned char *window) {
    Piece &p = job.piece[k];
    const Prefilter *pf = job.pf;
    FilePos at = k == 0 ? p.begin : line_end_from(job, p.begin - 1, window);
    if (at == NO_POS) {
        job.stop.store(true);
        return;
    }
    long long parts = 0;
    long long through = 0; // parts through the candidate's line
    while (at < p.end && at < job.limit) {
        if (job.stop.load(std::memory_order_relaxed) || needless(job, k))
            return;
        if (stop_pending()) {
            job.stop.store(true);
            return;
        }
        long want = job.limit - at < WINDOW ? static_cast<long>(job.limit - at) : WINDOW;
        long got = 0;
        if (!read_at(job.fd, window, want, at, &got)) {
            job.stop.store(true);
            return;
        }
        const void *last = memrchr(window, '\n', static_cast<std::size_t>(got));
        if (last == nullptr) {
            // A line longer than the window, or the input's last line without
            // a newline: a candidate for the line-by-line search, which reads it whole.
            bool newline = true;
            FilePos end = line_end_from(job, at, window, &newline);
            if (end == NO_POS) {
                job.stop.store(true);
                return;
            }
            auto len = static_cast<std::size_t>(end - at - (newline ? 1 : 0));
            p.found = true;
            p.candidate = at;
            p.candidate_end = end;
            p.before = parts;
            parts += line_parts_of(len);
            through = parts;
            at = end;
            if (job.forward)
                break;
            continue;
        }
        long n = static_cast<const unsigned char *>(last) - window + 1;
        if (at + n > p.end) {
            // Only the lines that begin before the piece's end.
            long off = static_cast<long>(p.end - 1 - at);
            const void *nl = std::memchr(window + off, '\n', static_cast<std::size_t>(n - off));
            n = static_cast<const unsigned char *>(nl) - window + 1;
        }
        if (pf->fold)
            for (long i = 0; i < n; i++)
                window[i] = fold_byte(window[i]);
        long from = 0;
        while (from < n) {
            long hit = first_in(pf, window + from, n - from);
            if (hit < 0)
                break;
            long start = line_start_in(window, from, from + hit);
            const void *nl =
                std::memchr(window + from + hit, '\n', static_cast<std::size_t>(n - from - hit));
            long end = static_cast<const unsigned char *>(nl) - window + 1;
            p.found = true;
            p.candidate = at + start;
            p.candidate_end = at + end;
            p.before = parts + count_line_parts(window, static_cast<int>(start));
            through = parts + count_line_parts(window, static_cast<int>(end));
            if (job.forward)
                break;
            from = end;
        }
        if (p.found && job.forward)
            break;
        parts += count_line_parts(window, static_cast<int>(n));
        at += n;
    }
    p.parts = parts;
    p.after = parts - through;
    p.done = true;
    if (p.found)
        publish(job, k);
}

void work(Job &job) {
    auto *window = static_cast<unsigned char *>(std::malloc(WINDOW + 1));
    if (window == nullptr) {
        job.stop.store(true);
        return;
    }
    for (;;) {
        int i = job.next.fetch_add(1);
        if (i >= job.pieces || job.stop.load())
            break;
        // Forward the pieces nearest the start first, backward the last.
        int k = job.forward ? i : job.pieces - 1 - i;
        if (needless(job, k))
            continue;
        scan_piece(job, k, window);
        if (interrupt_after_pieces > 0 && pieces_done.fetch_add(1) + 1 == interrupt_after_pieces)
            pending_signals = pending_signals | PENDING_INTERRUPT;
    }
    std::free(window);
}

void *worker(void *arg) {
    work(*static_cast<Job *>(arg));
    return nullptr;
}

} // namespace

void parallel_scan_settings(FilePos least, int threads, int interrupt_after) {
    interrupt_after_pieces = interrupt_after;
    least_range = least > 0 ? least : DEFAULT_LEAST;
    thread_setting = threads;
}

int parallel_scan(const Prefilter *pf, FilePos pos, bool forward, FilePos *found,
                  long long *parts) {
    int workers = thread_setting > 0 ? thread_setting : parallel_threads();
    if (workers > MOST_WORKERS)
        workers = MOST_WORKERS;
    // regexec locks its compiled pattern: only the filter and the literal
    // can be shared by threads.
    if (workers < 2 || (pf->line_regex != nullptr && pf->filter == nullptr))
        return 0;
    if (pf->literal_len <= 0 && pf->filter == nullptr)
        return 0;
    FilePos current;
    int fd = cache_direct_descriptor(&current);
    FilePos length = cache_length();
    // A pipe beyond its memory budget: the part in its temporary file, up
    // to a line start; what lies after it is left to the one pass.
    if (fd < 0)
        fd = cache_spill_descriptor(&length);
    if (fd < 0 || length == NO_POS || (!forward && pos > length))
        return 0;
    FilePos begin = forward ? pos : 0;
    FilePos end = forward ? length : pos;
    if (end - begin < least_range)
        return 0;
    fold_byte('A'); // the table, made before the threads read it

    static Job job;
    job.pf = pf;
    job.fd = fd;
    job.forward = forward;
    job.limit = end;
    job.next.store(0);
    job.best.store(forward ? MOST_PIECES : -1);
    job.stop.store(false);
    pieces_done.store(0);
    int pieces = workers * PIECES_PER_WORKER;
    FilePos size = (end - begin + pieces - 1) / pieces;
    int count = 0;
    for (FilePos at = begin; at < end && count < MOST_PIECES; count++) {
        FilePos piece_end = at + size >= end || count == MOST_PIECES - 1 ? end : at + size;
        job.piece[count] = Piece{};
        job.piece[count].begin = at;
        job.piece[count].end = piece_end;
        at = piece_end;
    }
    job.pieces = count;

    run_on_quiet_threads(workers, worker, &job);
    if (job.stop.load())
        return stop_pending() ? -1 : 0;

    long long total = 0;
    if (forward) {
        for (int k = 0; k < job.pieces; k++) {
            const Piece &p = job.piece[k];
            if (p.found) {
                *found = p.candidate;
                *parts = total + p.before;
                return 1;
            }
            if (!p.done)
                return 0;
            total += p.parts;
        }
        *found = end;
        *parts = total;
        return 1;
    }
    for (int k = job.pieces - 1; k >= 0; k--) {
        const Piece &p = job.piece[k];
        if (!p.done)
            return 0;
        if (p.found) {
            *found = p.candidate_end;
            *parts = total + p.after;
            return 1;
        }
        total += p.parts;
    }
    *found = 0;
    *parts = total;
    return 1;
}
