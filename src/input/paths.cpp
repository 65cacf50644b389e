// Paths of the pager's own files (home files, the help file) and the test of
// whether a name may be opened.
#include "input/paths.h"

#include "base/text_buf.h"
#include "base/util.h"
#include "options/option_values.h"
#include "terminal/output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The help file's places, set by the build: under the install prefix, and in
// the source tree for a program that runs where it was built.
#ifndef ZVORN_HELP_INSTALLED
#define ZVORN_HELP_INSTALLED "/usr/local/share/zvorn/zvorn.gb"
#endif
constexpr char HELP_FILE_INSTALLED[] = ZVORN_HELP_INSTALLED;
#ifdef ZVORN_HELP_SOURCE
constexpr const char *HELP_FILE_SOURCE = ZVORN_HELP_SOURCE;
#else
constexpr const char *HELP_FILE_SOURCE = nullptr;
#endif
#ifdef ZVORN_BUILD_DIR
constexpr const char *BUILD_DIR = ZVORN_BUILD_DIR;
#else
constexpr const char *BUILD_DIR = nullptr;
#endif
// The filter module's places, set by the build in the same way: under the
// install prefix, and in the build tree.
#ifndef ZVORN_FILTER_MODULE_INSTALLED
#define ZVORN_FILTER_MODULE_INSTALLED "/usr/local/lib/zvorn/zvorn-re2.so"
#endif
#ifdef ZVORN_FILTER_MODULE_BUILT
constexpr const char *FILTER_MODULE_BUILT = ZVORN_FILTER_MODULE_BUILT;
#else
constexpr const char *FILTER_MODULE_BUILT = nullptr;
#endif

// A file that exists, is not a directory, and may be read.
bool is_readable_file(const char *path) {
    struct stat st;
    return *path != '\0' && stat(path, &st) == 0 && !S_ISDIR(st.st_mode) && access(path, R_OK) == 0;
}

// 1 when the running program lies inside the build tree it was built in.
int running_from_build_tree() {
    if (BUILD_DIR == nullptr)
        return 0;
    char *exe = realpath("/proc/self/exe", nullptr);
    char *build = realpath(BUILD_DIR, nullptr);
    int inside = 0;
    if (exe != nullptr && build != nullptr) {
        std::size_t n = std::strlen(build);
        inside = std::strncmp(exe, build, n) == 0 && exe[n] == '/';
    }
    std::free(exe);
    std::free(build);
    return inside;
}

} // namespace

char *home_file_path(const char *name) {
    const char *home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return nullptr;
    std::size_t size = std::strlen(home) + 1 + std::strlen(name) + 1;
    // A plain allocation: a missing home file is no reason to end the program.
    char *path = static_cast<char *>(std::malloc(size));
    if (path == nullptr)
        return nullptr;
    std::snprintf(path, size, "%s/%s", home, name);
    // Non-blocking, so that a named pipe there cannot stop the start-up.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::free(path);
        return nullptr;
    }
    close(fd);
    return path;
}

char *help_file_pick(const char *vornhelp, const char *installed, const char *source,
                     int from_build_tree) {
    if (vornhelp != nullptr)
        return is_readable_file(vornhelp) ? xstrdup(vornhelp) : nullptr;
    if (installed != nullptr && is_readable_file(installed))
        return xstrdup(installed);
    if (from_build_tree && source != nullptr && is_readable_file(source))
        return xstrdup(source);
    return nullptr;
}

char *help_file_path() {
    return help_file_pick(std::getenv("VORNHELP"), HELP_FILE_INSTALLED, HELP_FILE_SOURCE,
                          running_from_build_tree());
}

const char *filter_module_path() {
    if (FILTER_MODULE_BUILT != nullptr && running_from_build_tree())
        return FILTER_MODULE_BUILT;
    return ZVORN_FILTER_MODULE_INSTALLED;
}

char *bad_file_message(const char *name) {
    struct stat st;
    if (stat(name, &st) != 0)
        return errno_message(name);
    if (options.open_any_file || S_ISREG(st.st_mode))
        return nullptr;
    TextBuf b = text_new(std::strlen(name) + 24);
    text_add_str(&b, name);
    text_add_str(&b, S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file");
    return b.text;
}
