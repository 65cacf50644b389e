// The descriptor of the current input for a copy that passes the cache by:
// the copy hands a regular file's bytes from the descriptor to the
// output in the kernel (copy_file_range), without reading them into the
// pager.
#include "input/cache.h"
#include "input/cache_internal.h"

using namespace cache_internal;

extern int pushed_back_byte; // input/cache.cpp: the byte cache_unget_byte gave

int cache_direct_descriptor(FilePos *from) {
    InputCache *c = current_cache;
    if (c == nullptr || c->fd < 0 || !c->regular || !(c->flags & CACHE_SEEKABLE) ||
        (c->flags & CACHE_BORROWED_FD) || log_sink != nullptr || pushed_back_byte != -1)
        return -1;
    // A file whose status tells no size (those of /proc) is read to learn
    // its bytes.
    if (c->length == NO_POS || c->length <= position_of(c))
        return -1;
    *from = position_of(c);
    return c->fd;
}
