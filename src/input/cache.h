// The block cache through which every byte of input is read: a ring of
// 1024-byte buffers per input, in least-recently-used order, with an index
// from block number to buffer; the byte cursor over the current input,
// following a growing input, the pushed-back byte, and the sink through which
// the log file (input/log_file.h) gets a copy of piped input.
#pragma once

#include "base/types.h"

#include <cstddef>

constexpr int CACHE_BLOCK_SIZE = 1024;

// Bits of an input's flags (cache_attach, cache_input_flags).
constexpr int CACHE_SEEKABLE = 1;    // the descriptor can seek
constexpr int CACHE_RETAIN = 2;      // standard input: descriptor and buffers outlive a close
constexpr int CACHE_BORROWED_FD = 4; // a preprocessor's pipe: never closed here

// The state of one input; only this module looks inside. A FileEntry holds
// its input's cache between openings (file_entry_cache).
struct InputCache;

// Shared state of the cache.
extern InputCache *current_cache; // cache of the current file, or none
// follow_mode (declared in base/types.h) is defined here: while it is 1
// the length counts as unknown and reads at the end wait for more data.
extern int pushed_back_byte; // delivered as the next byte read from the descriptor, or -1

// The byte at the current position (0..255), advancing the position by one;
// END_OF_INPUT at the end of the data or after a read broken off by an
// interrupt or a suspend (the position does not move then). A byte that an
// unseekable input no longer holds reads as '?'.
int cache_next_char();

// Moves the position back by one and returns the byte there; END_OF_INPUT at
// position 0, or before the first block an unseekable input still holds (the
// position does not move then).
int cache_prev_char();

// Makes pos the current position: 0 done, 1 failed (pos negative, beyond a
// known length, or bytes of a pipe that are gone). On a pipe a pos beyond
// what was read is reached by reading forward; an interrupt stops that.
int cache_seek(FilePos pos);

// Makes the end of the input the current position, reading a pipe to its
// end: 0 done, 1 failed (interrupted).
int cache_seek_end();

// Makes the first byte still held the current position: 0 done, 1 failed.
int cache_seek_begin();

FilePos cache_tell();

// The length when it is known and follow_mode is 0; else NO_POS. A pipe's
// length is known once its end was read; a regular file whose size reads 0
// (many files under /proc and /sys) is treated the same way.
FilePos cache_length();

// Sets up the input of current_file: creates its cache on first use (flags
// plus CACHE_SEEKABLE when the descriptor can seek) and takes fd unless the
// cache kept a descriptor of its own (a retained standard input keeps its
// descriptor and continues where it was; the given fd is then not used).
void cache_attach(int fd, int flags);

// Releases the current input: frees the buffers and the cache of seekable and
// borrowed inputs; closes the descriptor unless it is borrowed or retained.
// An unseekable input opened by name keeps its buffers for its next opening.
// current_cache is none afterwards.
void cache_detach();

// Frees a cache kept by a file entry that is being removed (an unseekable
// input opened by name keeps its buffers between openings). Nothing for none,
// for the current input, or for standard input's retained cache.
void cache_release(InputCache *cache);

// Forgets all buffered data of a seekable input and reads its length again;
// for a pipe only the length becomes unknown.
void cache_discard();

// A number that names the bytes of the current input: it differs for every
// input attached during the run and changes whenever an input is read anew
// from its start (cache_attach of a seekable input, cache_discard), so that
// what a reader remembers about the bytes can be checked against it. 0 when
// there is no current input.
unsigned long cache_input_serial();

// The flags of current_cache (0 when there is none).
int cache_input_flags();

// Allocates buffers until the current input has count; returns the number it
// has. With no buffer at all after a failed allocation the program ends.
int cache_grow(int count);

// The number of buffers of the current input.
int cache_buffer_count();

// Sets the byte to be delivered as the next one read from the descriptor
// (-1 clears it); a second byte replaces the first with "ch_ungetchar overrun".
void cache_unget_byte(int c);

// Direct access to the bytes at the cursor, for readers that scan a block at
// a time (the raw line readers). A span borrows the bytes of a buffer: it
// stays valid until the next cache operation other than cache_advance and
// cache_retreat.

// The bytes from the current position to the end of what the buffer of its
// block holds: returns their count n (1 to CACHE_BLOCK_SIZE) with *bytes
// pointing at the first, or END_OF_INPUT exactly where cache_next_char would
// return it. Getting them does what cache_next_char does to get the byte at
// the position (a fill, the buffer to the front of the ring, waiting in
// follow mode) but the position does not move. A byte that an unseekable
// input no longer holds comes as a span of one '?'.
int cache_peek_forward(const unsigned char **bytes);

// Moves the position forward by count bytes of the last forward span (count
// at most its length); the same as count calls of cache_next_char.
void cache_advance(int count);

// The bytes before the current position back to the start of what the
// buffer of their block holds: returns their count n (1 to CACHE_BLOCK_SIZE)
// with *bytes pointing at the first, so bytes[n - 1] is the byte just before
// the position. Getting them does what cache_prev_char does to get that byte,
// but the position does not move. END_OF_INPUT exactly where cache_prev_char
// would return it, with the position left where cache_prev_char leaves it.
// A byte that an unseekable input no longer holds comes as a span of one '?'.
int cache_peek_backward(const unsigned char **bytes);

// Moves the position back by count bytes of the last backward span (count at
// most its length); the same as count calls of cache_prev_char.
void cache_retreat(int count);

// For a count that passes over much of a regular file once, forward, and
// keeps nothing of it (line counting): the bytes from the current position
// on, as far as one large read of the descriptor brings them, without
// putting them into buffers. Returns their count with *bytes pointing at the
// first; they stay valid until the next cache operation other than
// cache_advance, which moves past them as it moves past a forward span. 0
// when the input is not read so (it is not a regular file of known length,
// a log file or follow mode is on, buffers are not bounded, the end is
// reached, or no pass has begun yet and a buffer holds the byte at the
// position, which costs no read): the caller then takes
// cache_peek_forward, which reads as usual. END_OF_INPUT when an interrupt or
// a suspend broke the read off. A pass ends with cache_end_pass.
int cache_peek_pass(const unsigned char **bytes);

// As cache_peek_pass, backward: the bytes before the current position, as
// far back as one large read behind it brings them (bytes[n - 1] is the byte
// just before the position), without putting them into buffers; cache_retreat
// moves back over them. 0 where cache_peek_pass would give 0 (but a pass
// back begins even where a buffer holds the byte before the position), and
// at position 0.
int cache_peek_pass_back(const unsigned char **bytes);

// Ends a pass of cache_peek_pass or cache_peek_pass_back: the buffers are left holding the blocks
// passed last, in the order that reading them through the buffers would have
// left them. The position stays where the pass left it.
void cache_end_pass();

// A line count forward through an input that cannot seek may step over the
// bytes it holds without reading them: their raw lines were counted as they
// were read from the descriptor (while every byte read is kept), at marks
// where file lines begin. cache_counted_mark gives the first mark at or
// after pos, when a later mark also lies at or before stop_pos (NO_POS: no
// limit) within what the buffers hold; else NO_POS. A count that reaches it
// calls cache_step_counted.
FilePos cache_counted_mark(FilePos pos, FilePos stop_pos);

// From the mark `from` to the last mark at or before stop_pos (NO_POS: no
// limit) with at most max_parts raw line parts between them: returns that
// number of parts, with the mark reached in *reached, the buffers of the
// blocks in between brought to the front in order and the position at the
// mark, as a count reading those bytes would leave them. 0 (and *reached =
// from) when no step can be taken, or at an interrupt or a suspend.
long long cache_step_counted(FilePos from, FilePos stop_pos, long long max_parts, FilePos *reached);

// For tests: whether inputs attached from now on count their lines as they
// are read (on unless turned off), so that counts with and without the
// steps can be compared.
void cache_count_lines_on_read(bool on);

// For tests and inspection: the block numbers held by the buffers of the
// current input in the order of the ring, most recently used first (-1 for a
// buffer that holds nothing). Writes at most room of them; returns how many
// buffers there are.
int cache_ring_blocks(FilePos *blocks, int room);

// Reads up to size bytes (size > 0) from the current position into buffer
// and advances past them, for a reader that goes through the input once from
// front to back and keeps nothing (the copy to standard output). Bytes the
// buffers hold are copied from them; bytes at the descriptor's offset are
// read into buffer directly, up to size in one call, and are not kept (they
// do reach the log file), so a pipe of any length costs no memory. Returns
// the count, 0 at the end of the input, or END_OF_INPUT when an interrupt or
// a suspend broke the read off. A read error is shown, counts as the end, and
// is reported by cache_take_read_error. follow_mode is not honoured here.
// After such reads the bytes of a pipe that were passed on are gone.
int cache_read_through(unsigned char *buffer, int size);

// For a copy that passes the buffers by: the descriptor of the current
// input and, in *from, the current position, when the input is a regular
// file whose bytes may be taken from the descriptor directly (no log file,
// no byte pushed back, not a preprocessor's pipe); else -1. The cache is
// not moved; a copy that stops part-way seeks it to where it got.
int cache_direct_descriptor(FilePos *from);

// For a scan that reads the bytes of a pipe beyond its memory budget from
// its temporary file directly (a search on every core), once the writes
// under way are done: the file's descriptor, with in *end the position just
// after the last newline the file holds (the bytes from there on are in
// buffers, or not read yet); -1 when the current input has no such file.
// The descriptor is read with pread only, below *end.
int cache_spill_descriptor(FilePos *end);

// 1 when a read or seek of an input failed ("read error", "seek error")
// since the last call, else 0; clears the note.
int cache_take_read_error();

// The log file's side of the cache. While a sink is set (a log file is
// open), every byte read from a descriptor is handed to it once, in order,
// and the current input is not passed over without its buffers. None clears
// it.
void cache_set_log_sink(void (*sink)(const unsigned char *data, std::size_t n));

// The number of blocks read from the current input's descriptor so far
// (the last one possibly in part).
FilePos cache_blocks_read();

// The bytes of block that a buffer of the current input holds, or else its
// temporary file: true with *data and *count set (valid until the next cache
// operation), false when neither holds it.
bool cache_held_block(FilePos block, const unsigned char **data, std::size_t *count);

// Whether the end of the current input has yet to be read (a pipe whose
// length is unknown), follow mode aside.
bool cache_end_unread();

// Reads the rest of the current input through its buffers (each byte on to
// the sink), up to its end or an interrupt; the position moves with it.
void cache_read_rest();

// The position up to which the bytes of the current input can be had
// without waiting on its descriptor: what was read from it so far, the
// bytes read ahead included. NO_POS when reading it never waits (a regular
// file, or an input whose end has been reached).
FilePos cache_ready_end();

// Reads the current input on while its descriptor has bytes ready now,
// without waiting for more, up to its end or an interrupt; the position is
// left at the end of what is held. An input that never waits is taken to
// its end.
void cache_read_ready();

// The memory budget of kept input. A pipe that keeps what it reads holds
// its blocks in memory while the buffers of all inputs stay within the
// budget; beyond it the blocks go to a temporary file of the pipe's own and
// are read back from there, so nothing is lost while the disk has room.
// When the file cannot be made or written, that is said once and the oldest
// buffers are taken again as with automatic allocation off. The budget is
// read from VORNMEMORY when first needed: a number of bytes with an optional
// K, M or G (0: no budget, all kept in memory); by default 512M. Automatic
// allocation off (option -B) uses no temporary file.

// Parses a memory size as VORNMEMORY gives it ("512M", "64k", "0"): true
// with *bytes set, false for anything else.
bool cache_parse_memory_size(const char *text, FilePos *bytes);

// Sets the budget in bytes (0: none; NO_POS: read VORNMEMORY again when next
// needed), for tests; "Temporary file full" may be said again afterwards.
void cache_set_memory_budget(FilePos bytes);

// The bytes of the current input held in its temporary file, once the
// writes under way are done.
FilePos cache_spilled_bytes();

// The bytes of the buffers and index tables of all inputs.
std::size_t cache_kept_bytes();

// A note for the file's status on how the current input is kept, when part
// of it is in a temporary file or was dropped for want of one ("memory 512M,
// tmp 3412M"): written into text (room bytes at most, ending in
// NUL) with its length returned; 0 and an empty text otherwise.
int cache_memory_note(char *text, int room);

// True when seeking fd to offset 1 succeeds (the offset is then 1).
bool fd_is_seekable(int fd);

// The size from the file's status, else the result of seeking to the end
// (NO_POS on failure); the descriptor's offset is put back after such a seek.
FilePos file_size_of(int fd);

// Wait for more data at the end of the input (the F command); set by the
// command loop, cleared when following ends.
extern int follow_mode;
