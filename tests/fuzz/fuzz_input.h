// Shared by the fuzz targets that read their text through the input cache.
#pragma once

#include "input/cache.h"
#include "input/file_list.h"
#include "search/line_numbers.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Attaches text to the cache as the current input, under the file name
// given: a memory file (made once) that the cache reads as a file, or (pipe
// set) a pipe that holds all of it. A fresh input: the cache, its serial and
// the line numbers start anew. Returns the pipe's descriptor to close after
// detaching (-1 for the file), or -2 when the pipe cannot hold the text.
inline int attach_fuzz_input(const std::string &text, bool pipe_input, const char *name) {
    static int memory_fd = -1;
    int fd;
    if (pipe_input) {
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        auto n = static_cast<int>(text.size());
        if (fcntl(fds[1], F_SETPIPE_SZ, n) < n ||
            write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            close(fds[0]);
            close(fds[1]);
            return -2;
        }
        close(fds[1]);
        fd = fds[0];
    } else {
        if (memory_fd < 0)
            memory_fd = memfd_create("fuzz input", 0);
        fd = memory_fd;
        if (fd < 0 || ftruncate(fd, 0) != 0 ||
            pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
            lseek(fd, 0, SEEK_SET) != 0)
            std::abort();
    }
    current_file = file_list_find_or_add(name, nullptr);
    cache_attach(fd, CACHE_BORROWED_FD);
    forget_line_numbers();
    return pipe_input ? fd : -1;
}
