// The test of whether a file looks binary, from its first bytes.
#include "input/binary_sniff.h"

#include "base/util.h"
#include "charset/charset.h"
#include "input/cache.h"

#include <unistd.h>

int looks_binary(int fd) {
    if (!fd_is_seekable(fd))
        return 0;
    if (lseek(fd, 0, SEEK_SET) != 0)
        return 0;
    unsigned char bytes[BINARY_TEST_BYTES];
    ssize_t n = read_retrying(fd, bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; i++) {
        if (is_binary_char(bytes[i]))
            return 1;
    }
    return 0;
}
