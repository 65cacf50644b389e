// vornkey's main flow: examines the arguments, works out the paths in the
// home directory, reads the input through the text reader and, when no error
// was counted, writes the key file. A failed write removes the partial file,
// so an incomplete key file is never left behind as a success.
#include "keycomp/vornkey_run.h"

#include "keycomp/key_text.h"
#include "keycomp/key_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;

constexpr const char *USAGE = "usage: vornkey [-o output] [input]\n";
constexpr const char *STDIN_PATH = "-";

// What the arguments asked for.
struct Arguments {
    bool version = false;
    const char *input = nullptr;  // none: the default in the home directory
    const char *output = nullptr; // none: the default in the home directory
};

// Examines the arguments in order; false on a usage error.
bool parse_arguments(int argc, char **argv, Arguments &args) {
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] == '-' && arg[1] == 'o') {
            if (arg[2] != '\0') {
                args.output = arg + 2;
            } else if (i + 1 < argc) {
                args.output = argv[++i];
            } else {
                return false;
            }
        } else if (arg[0] == '-' && arg[1] == 'V') {
            args.version = true;
            return true;
        } else if (arg[0] != '-' || arg[1] == '\0') {
            if (i != argc - 1)
                return false;
            args.input = arg;
        } else {
            return false;
        }
    }
    return true;
}

// The path of name in the home directory; the current directory, with a
// message, when HOME is unset or empty.
std::string home_path(const char *name) {
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        std::fputs("cannot find $HOME - using current directory\n", stderr);
        home = ".";
    }
    return std::string(home) + "/" + name;
}

// Writes the system's text for err after the path, as perror does.
void report_system_error(const char *path, int err) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(err));
}

// Reads and treats the whole input; STATUS_OK when it was read to its end
// (the caller then looks at the error count).
int read_input(KeyCompiler &kc, const std::string &path) {
    bool from_stdin = path == STDIN_PATH;
    FILE *in = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        report_system_error(path.c_str(), errno);
        return STATUS_FAILED;
    }
    errno = 0;
    int result = keytext_read_stream(kc, in);
    if (result == KEYTEXT_FULL)
        return STATUS_FAILED;
    // A read error (a directory, an I/O error) must not pass for a short
    // input: the key file would silently lose its bindings.
    if (std::ferror(in)) {
        report_system_error(path.c_str(), errno != 0 ? errno : EIO);
        return STATUS_FAILED;
    }
    if (!from_stdin)
        std::fclose(in);
    return STATUS_OK;
}

// Writes the key file of kc to path; any failure of the writes, the final
// flush or the close is reported, and a partial regular file is removed.
int write_output(const KeyCompiler &kc, const std::string &path) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        report_system_error(path.c_str(), errno);
        return STATUS_FAILED;
    }
    struct stat info;
    bool regular = fstat(fileno(out), &info) == 0 && S_ISREG(info.st_mode);

    errno = 0;
    const KeySection &command = kc.sections[KEYTEXT_COMMAND];
    const KeySection &edit = kc.sections[KEYTEXT_EDIT];
    if (keyfile_write(out, command.bytes, command.fill, edit.bytes, edit.fill, stderr) !=
        KEYFILE_OK) {
        std::fclose(out);
        return STATUS_FAILED;
    }
    int err = 0;
    if (std::ferror(out))
        err = errno != 0 ? errno : EIO;
    if (std::fflush(out) != 0 && err == 0)
        err = errno != 0 ? errno : EIO;
    if (std::fclose(out) != 0 && err == 0)
        err = errno != 0 ? errno : EIO;
    if (err == 0)
        return STATUS_OK;
    report_system_error(path.c_str(), err);
    if (regular)
        unlink(path.c_str());
    return STATUS_FAILED;
}

} // namespace

int vornkey_main(int argc, char **argv) {
    Arguments args;
    if (!parse_arguments(argc, argv, args)) {
        std::fputs(USAGE, stderr);
        return STATUS_FAILED;
    }
    if (args.version) {
        std::printf("vornkey  version %s\n", VORNKEY_VERSION);
        return STATUS_OK;
    }
    std::string input = args.input != nullptr ? args.input : home_path(VORNKEY_DEFAULT_INPUT);

    static KeyCompiler kc;
    keytext_init(kc, stderr);
    if (read_input(kc, input) != STATUS_OK)
        return STATUS_FAILED;
    if (kc.error_count > 0) {
        std::fprintf(stderr, "%d errors; no output produced\n", kc.error_count);
        return STATUS_FAILED;
    }
    std::string output = args.output != nullptr ? args.output : home_path(VORNKEY_DEFAULT_OUTPUT);
    return write_output(kc, output);
}
