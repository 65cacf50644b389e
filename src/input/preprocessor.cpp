// The input preprocessor: VORNOPEN and VORNCLOSE, and without them the
// decompressors of compressed files. Reading its output as input is left to
// the cache.
#include "input/preprocessor.h"

#include "base/text_buf.h"
#include "base/util.h"
#include "input/cache.h"
#include "input/shell_words.h"
#include "terminal/keyboard.h"
#include "terminal/out_buffer.h"
#include "terminal/output.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A compressed file's kind: its first bytes and the program that writes its
// contents out ("gzip -dc").
struct Compression {
    const char *magic;
    std::size_t magic_length;
    const char *program;
};

constexpr Compression COMPRESSIONS[] = {
    {"\x1f\x8b", 2, "gzip"},
    {"BZh", 3, "bzip2"},
    {"\xfd"
     "7zXZ\0",
     6, "xz"},
    {"\x28\xb5\x2f\xfd", 4, "zstd"},
};

// The compression whose magic the regular file name begins with; none for
// any other file (or one that cannot be read).
const Compression *compression_of(const char *name) {
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    unsigned char head[8];
    ssize_t n = read_retrying(fd, head, sizeof head);
    close(fd);
    for (const Compression &c : COMPRESSIONS) {
        if (n >= static_cast<ssize_t>(c.magic_length) &&
            std::memcmp(head, c.magic, c.magic_length) == 0)
            return &c;
    }
    return nullptr;
}

// True when an executable file of that name is in a folder of PATH.
bool program_on_path(const char *program) {
    const char *path = std::getenv("PATH");
    if (path == nullptr)
        path = "/usr/bin:/bin";
    TextBuf candidate = text_new(64);
    bool found = false;
    for (const char *dir = path; !found;) {
        const char *end = std::strchr(dir, ':');
        std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - dir) : std::strlen(dir);
        candidate.used = 0;
        // An empty folder of PATH is the current one.
        if (length == 0)
            text_add_str(&candidate, ".");
        else
            text_add(&candidate, dir, length);
        text_add_str(&candidate, "/");
        text_add_str(&candidate, program);
        struct stat st;
        found = stat(candidate.text, &st) == 0 && S_ISREG(st.st_mode) &&
                access(candidate.text, X_OK) == 0;
        if (end == nullptr)
            break;
        dir = end + 1;
    }
    std::free(candidate.text);
    return found;
}

// Takes the output of a preprocessor's stream as the input when it writes
// at least one byte: that byte goes back into the cache, the stream and its
// descriptor to the caller, and the result is "-". Otherwise the stream is
// closed and the result is none.
char *take_pipe_output(FILE *stream, int *fd_ref, FILE **pipe_ref) {
    int fd = fileno(stream);
    unsigned char first_byte = 0;
    int n;
    // A window-size change only breaks the wait; an interrupt or a suspend
    // gives up, and the file itself is opened.
    do {
        n = read_interruptible(fd, &first_byte, 1);
    } while (n == READ_INTERRUPTED && !interrupt_or_stop_pending());
    if (n != 1) {
        pclose(stream);
        return nullptr;
    }
    cache_unget_byte(first_byte);
    *pipe_ref = stream;
    *fd_ref = fd;
    return xstrdup("-");
}

// Without VORNOPEN, a compressed file is shown through its decompressor
// found on PATH, as a pipe-mode preprocessor would show it; copying to standard output
// copies the file's own bytes.
char *decompress_open(const char *name, int *fd_ref, FILE **pipe_ref) {
    if (!output_is_terminal)
        return nullptr;
    const Compression *c = compression_of(name);
    if (c == nullptr)
        return nullptr;
    if (!program_on_path(c->program)) {
        MsgArg args[2];
        args[0].text = name;
        args[1].text = c->program;
        show_error("\"%s\" is compressed, but %s is not on PATH to show it", args);
        return nullptr;
    }
    TextBuf command = text_new(32);
    text_add_str(&command, c->program);
    text_add_str(&command, " -dc -- %s");
    FILE *stream = start_name_template(command.text, name, nullptr);
    std::free(command.text);
    if (stream == nullptr)
        return nullptr;
    return take_pipe_output(stream, fd_ref, pipe_ref);
}

} // namespace

char *preprocess_open(const char *name, int *fd_ref, FILE **pipe_ref) {
    *fd_ref = -1;
    *pipe_ref = nullptr;
    cache_unget_byte(-1);
    if (std::strcmp(name, "-") == 0)
        return nullptr;
    // A VORNOPEN of the user's, even an empty one, outranks the built-in
    // decompression.
    const char *command = std::getenv("VORNOPEN");
    if (command == nullptr)
        return decompress_open(name, fd_ref, pipe_ref);
    if (*command == '\0')
        return nullptr;
    int pipe_mode = command[0] == '|';
    if (pipe_mode)
        command++;
    FILE *stream = start_name_template(command, name, nullptr);
    if (stream == nullptr)
        return nullptr;
    if (!pipe_mode) {
        char *line = read_pipe_line(stream);
        pclose(stream);
        if (*line == '\0') {
            std::free(line);
            return nullptr;
        }
        return line;
    }
    return take_pipe_output(stream, fd_ref, pipe_ref);
}

void preprocess_close(const char *replacement, const char *name, FILE *pipe) {
    if (pipe != nullptr)
        pclose(pipe);
    // The built-in decompression has no close step of the user's.
    if (std::getenv("VORNOPEN") == nullptr)
        return;
    const char *command = std::getenv("VORNCLOSE");
    if (command == nullptr || *command == '\0')
        return;
    FILE *stream = start_name_template(command, name, replacement);
    if (stream != nullptr)
        pclose(stream);
}
