// Screen tests: the pseudo-terminal, the emulator (libvterm) fed with the
// program's output, and the idle detection, which reads the state of the
// program's processes from /proc (stat, syscall, io, fd) instead of timing
// silence. Starting the child and the clean environment are left to spawn.cpp.
//
// libvterm quirks handled here: it must be reset before use; in its 8-bit mode
// it turns bytes from 0x80 up into C1 controls or other characters, so it runs
// in UTF-8 mode and every byte from 0x80 up is fed as the private-use code
// point U+E000+byte, which reads back as one cell holding that byte.

#include "harness/screen.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <vterm.h>

#include "harness/spawn.h"

namespace harness {

namespace {

// Runs a program on a pseudo-terminal and rebuilds its screen in libvterm, so that a test can send
// input, wait and read cells. The waits loop over pump, which passes output from the master to the
// emulator, sends queued keys and emulator replies, and notes stops and the end. Before input goes
// out, snapshot records what the processes were doing; find_reader compares later scans with it to
// recognise a program waiting for a new key. start has to run first. After a timed-out wait has
// been reported, the broken flag cuts later waits to a single look.
constexpr int SCR_POLL_CAP_MS = 8;
constexpr size_t SCR_READ_CHUNK = 65536;
constexpr uint32_t SCR_BYTE_BASE = 0xE000;
// Below the default limit of escape_bytes, 2000 bytes, so the tail shown by dump is not shortened
// a second time.
constexpr size_t SCR_DUMP_TAIL = 600;
// The waits test their deadline after a first pump and check, so even with a limit of zero a
// condition that already holds is still found.
constexpr std::chrono::milliseconds SCR_BROKEN_TIMEOUT{0};

struct KeyCode {
    Key key;
    int vterm_key;
};
// press_nowait searches this table; a key without an entry would send nothing and give no error.
// Function keys are numbered from VTERM_KEY_FUNCTION_0, so F5 is that value plus 5.
constexpr KeyCode SCR_KEYS[] = {
    {Key::up, VTERM_KEY_UP},
    {Key::down, VTERM_KEY_DOWN},
    {Key::left, VTERM_KEY_LEFT},
    {Key::right, VTERM_KEY_RIGHT},
    {Key::home, VTERM_KEY_HOME},
    {Key::end, VTERM_KEY_END},
    {Key::page_up, VTERM_KEY_PAGEUP},
    {Key::page_down, VTERM_KEY_PAGEDOWN},
    {Key::insert, VTERM_KEY_INS},
    {Key::del, VTERM_KEY_DEL},
    {Key::enter, VTERM_KEY_ENTER},
    {Key::tab, VTERM_KEY_TAB},
    {Key::backspace, VTERM_KEY_BACKSPACE},
    {Key::escape, VTERM_KEY_ESCAPE},
    {Key::f1, VTERM_KEY_FUNCTION_0 + 1},
    {Key::f2, VTERM_KEY_FUNCTION_0 + 2},
    {Key::f3, VTERM_KEY_FUNCTION_0 + 3},
    {Key::f4, VTERM_KEY_FUNCTION_0 + 4},
    {Key::f5, VTERM_KEY_FUNCTION_0 + 5},
    {Key::f6, VTERM_KEY_FUNCTION_0 + 6},
    {Key::f7, VTERM_KEY_FUNCTION_0 + 7},
    {Key::f8, VTERM_KEY_FUNCTION_0 + 8},
    {Key::f9, VTERM_KEY_FUNCTION_0 + 9},
    {Key::f10, VTERM_KEY_FUNCTION_0 + 10},
    {Key::f11, VTERM_KEY_FUNCTION_0 + 11},
    {Key::f12, VTERM_KEY_FUNCTION_0 + 12},
};

// What /proc tells about one process of the program's tree.
struct ProcState {
    pid_t pid = 0;
    char state = '?';
    std::string name;
    long syscall = -1;     // number of the blocking system call; -1 when running
    bool tty_read = false; // blocked in read() on the terminal
    // Stays -1 when the io file gives no count. Two such values compare equal, so a new wait then
    // has to show in sleeps.
    long long syscr = -1;  // read system calls completed so far
    long long sleeps = -1; // voluntary context switches: each new wait adds one
};

// What a process was doing when the last input event was sent.
struct Baseline {
    long long syscr;
    long long sleeps;
    bool tty_read;
};

// Returns "" both for an empty file and for one that cannot be opened, which is normal here
// because a process may end between two reads. It reads to end of file, as files in /proc do not
// tell their length beforehand.
std::string read_small(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string data;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        data.append(buf, static_cast<size_t>(n));
    close(fd);
    return data;
}

// Reads state, blocking system call and read count of one process; false when
// it is gone.
bool read_proc(pid_t pid, const std::string &tty_name, ProcState &ps) {
    std::string base = "/proc/" + std::to_string(pid);
    std::string stat = read_small(base + "/stat");
    // The program name may itself contain parentheses and spaces, so it runs from the first "(" to
    // the last ")". In "42 (a) b) S 1" the name is "a) b" and the state is S.
    size_t open_paren = stat.find('(');
    size_t close_paren = stat.rfind(')');
    if (open_paren == std::string::npos || close_paren == std::string::npos ||
        close_paren + 2 >= stat.size())
        return false;
    ps.pid = pid;
    ps.name = stat.substr(open_paren + 1, close_paren - open_paren - 1);
    ps.state = stat[close_paren + 2];
    // A dead process is still reported as present, but with the defaults for its counts and system
    // call, so it is never taken for a reader.
    if (ps.state == 'Z' || ps.state == 'X')
        return true;
    std::string io = read_small(base + "/io");
    size_t at = io.find("syscr: ");
    if (at != std::string::npos)
        ps.syscr = std::strtoll(io.c_str() + at + 7, nullptr, 10);
    // A wait that ended without a read (a signal handled, then the same
    // wait begun again) still shows as a new sleep.
    std::string status = read_small(base + "/status");
    // The first match is the wanted line, because "nonvoluntary_ctxt_switches:", which contains
    // the same text, comes later in the file. 24 is the length of the label.
    size_t sw = status.find("voluntary_ctxt_switches:");
    if (sw != std::string::npos)
        ps.sleeps = std::strtoll(status.c_str() + sw + 24, nullptr, 10);
    std::string call = read_small(base + "/syscall");
    if (call.empty() || call.compare(0, 7, "running") == 0)
        return true;
    char *end = nullptr;
    // The call number is decimal and the arguments after it are hexadecimal, so strtol leaves end
    // at the first argument. For read that argument is the descriptor, and base 0 accepts its 0x
    // prefix.
    ps.syscall = std::strtol(call.c_str(), &end, 10);
    long fd = -1;
    if (ps.syscall == SYS_read) {
        fd = std::strtol(end, nullptr, 0);
    } else if (ps.syscall == SYS_poll || ps.syscall == SYS_ppoll) {
        // A wait for input on one descriptor, as a read that a signal can
        // break off without losing bytes does it: the descriptor is in the
        // pollfd the first argument points to.
        unsigned long long fds_at = std::strtoull(end, &end, 0);
        unsigned long long nfds = std::strtoull(end, nullptr, 0);
        // A wait on two or more descriptors may be for something other than a key, so it does not
        // count as a terminal read.
        if (nfds != 1)
            return true;
        // The address is valid only in the other process, so the structure is read through its mem
        // file, with the address as the offset. If that fails, tty_read stays false and the
        // process is not taken for a reader.
        int mem = open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
        if (mem < 0)
            return true;
        struct pollfd waited {};
        ssize_t got = pread(mem, &waited, sizeof waited, static_cast<off_t>(fds_at));
        close(mem);
        if (got != static_cast<ssize_t>(sizeof waited) || !(waited.events & POLLIN))
            return true;
        fd = waited.fd;
    } else {
        return true;
    }
    char link[256];
    // The descriptor is followed to the file it names, which may be the terminal's own path or
    // /dev/tty if the program opened that. A read on a pipe or an ordinary file is thereby ruled
    // out.
    std::string fd_path = base + "/fd/" + std::to_string(fd);
    // readlink does not terminate its result, so one byte of the buffer is kept free for the NUL
    // added below.
    ssize_t len = readlink(fd_path.c_str(), link, sizeof link - 1);
    if (len <= 0)
        return true;
    link[len] = '\0';
    // A stopped process may still name the read it will restart; only a
    // sleeping one is waiting in it.
    ps.tty_read = ps.state == 'S' && (tty_name == link || std::strcmp(link, "/dev/tty") == 0);
    return true;
}

// The program's first process and all its descendants that are still there.
std::vector<ProcState> scan_tree(pid_t root, const std::string &tty_name) {
    std::vector<ProcState> found;
    std::vector<pid_t> queue{root};
    while (!queue.empty()) {
        pid_t pid = queue.back();
        queue.pop_back();
        ProcState ps;
        // A process listed a moment ago may be gone by now; it is skipped and the scan goes on.
        if (!read_proc(pid, tty_name, ps))
            continue;
        found.push_back(ps);
        // Each thread lists just the children it created itself, so the lists of all threads are
        // needed to find the children of the process.
        std::string task_dir = "/proc/" + std::to_string(pid) + "/task";
        DIR *dir = opendir(task_dir.c_str());
        if (dir == nullptr)
            continue;
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::string children = read_small(task_dir + "/" + entry->d_name + "/children");
            const char *p = children.c_str();
            char *end = nullptr;
            // strtol leaves end equal to p when no number is left, which ends the loop. "12 15 "
            // queues 12, then 15, then stops.
            for (long child = std::strtol(p, &end, 10); end != p;
                 child = std::strtol(p, &end, 10)) {
                queue.push_back(static_cast<pid_t>(child));
                p = end;
            }
        }
        closedir(dir);
    }
    return found;
}

// The UTF-8 of a code point of the Basic Multilingual Plane from U+0800 up
// (the private-use code points that stand for the program's bytes).
void append_utf8(std::string &out, uint32_t cp) {
    // Byte 0xE9 stands as U+E0E9 and becomes EE 83 A9: the top 4 bits, the middle 6 and the low 6.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

// The UTF-8 of any code point.
void append_any_utf8(std::string &out, uint32_t cp) {
    // The limits choose the shortest form of one to four bytes. U+00E9 lies below 0x800 and
    // becomes C3 A9.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        append_utf8(out, cp);
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char attr_mark(const CellAttr &a) {
    // Colour is not counted, so a cell that differs only in colour gets a blank mark. Bold with
    // underline counts 2 and gives "*".
    int count = a.bold + a.underline + a.standout + a.blink + a.italic;
    if (count == 0)
        return ' ';
    if (count > 1)
        return '*';
    return a.bold ? 'b' : a.underline ? 'u' : a.standout ? 's' : a.blink ? 'k' : 'i';
}

std::string trim_right(std::string text) {
    // Text made of spaces alone has no last other character; it is then erased from 0 and becomes
    // "".
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace

const char *wait_result_name(WaitResult result) {
    switch (result) {
    case WaitResult::ready:
        return "ready";
    case WaitResult::exited:
        return "exited";
    case WaitResult::stopped:
        return "stopped";
    case WaitResult::timed_out:
        return "timed out";
    case WaitResult::failed:
        return "could not start";
    }
    return "?";
}

std::ostream &operator<<(std::ostream &out, const Cursor &cursor) {
    return out << cursor.row << "," << cursor.col;
}

std::ostream &operator<<(std::ostream &out, const CellAttr &attr) {
    std::string names;
    // Joins the names that apply with "+": bold with colour 2 prints "bold+colour 2", and a cell
    // with neither attributes nor an indexed colour prints "plain".
    for (auto [on, name] : {std::pair{attr.bold, "bold"}, std::pair{attr.underline, "underline"},
                            std::pair{attr.standout, "standout"}, std::pair{attr.blink, "blink"},
                            std::pair{attr.italic, "italic"}})
        if (on)
            names += (names.empty() ? "" : "+") + std::string(name);
    if (attr.fg >= 0)
        names += (names.empty() ? "" : "+") + std::string("colour ") + std::to_string(attr.fg);
    return out << (names.empty() ? "plain" : names);
}

std::ostream &operator<<(std::ostream &out, WaitResult result) {
    return out << wait_result_name(result);
}

// Owns the child process, the descriptors and the emulator. libvterm's callbacks hold a pointer to
// this object, so it must stay at one address while the emulator lives.
struct Screen::Impl {
    std::chrono::milliseconds timeout;
    // Members are destroyed after the destructor's body, so the directory is removed once the
    // program's session has been killed and can no longer write into it.
    TempDir home;
    pid_t pid = -1;
    int master = -1;
    // Kept open in the harness for its whole life: slave_has_input and tty_modes query it, and
    // while it is open the master does not report a hang-up when the program closes its own
    // copies.
    int slave = -1;
    // Becomes readable when the child ends, which wakes the poll in pump. While it is -1 the waits
    // have to look at short intervals.
    int pidfd = -1;
    int stdin_fd = -1;
    std::string tty_name;
    std::string start_error;

    VTerm *vt = nullptr;
    VTermScreen *vscreen = nullptr;
    VTermState *vstate = nullptr;
    int rows = 0;
    int cols = 0;
    bool utf8 = false;
    int bells = 0;
    bool alt = false;
    bool cursor_shown = true;

    std::string raw;
    // Offset in raw at which the latest input event was marked; raw_since_key starts there.
    size_t key_mark = 0;
    std::string to_terminal; // keys and emulator replies not yet written
    bool replied = false;    // the emulator queued a reply since cleared
    std::string to_stdin;
    // The pipe is closed once to_stdin is empty, so the program receives the queued bytes before
    // end of file.
    bool stdin_close_pending = false;

    bool ended = false;
    bool stopped = false;
    ExitStatus status;
    // Set by a failed start or a timeout reported through check. Waits that can fail the test then
    // use a zero limit, so one hang does not cost the full timeout again at each following step.
    bool broken = false;
    // Set by the first successful wait_idle and never cleared; from then on type and press send
    // their keys without waiting first.
    bool seen_idle = false;
    // Until the first snapshot there is no older read to rule out, so find_reader accepts any
    // terminal read.
    bool baseline_taken = false;
    std::map<pid_t, Baseline> baseline;

    ~Impl();
    void start(const ScreenOptions &options);
    void start_emulator();

    static void on_output(const char *bytes, size_t len, void *user);
    static int on_termprop(VTermProp prop, VTermValue *val, void *user);
    static int on_bell(void *user);

    void feed(const char *bytes, size_t len);
    bool drain();
    bool write_terminal();
    bool write_stdin_data();
    void check_child();
    bool pump(int wait_ms);
    void snapshot();
    const ProcState *find_reader(const std::vector<ProcState> &procs) const;
    bool slave_has_input() const;
    WaitResult wait_idle(std::chrono::milliseconds limit);
    WaitResult wait_exit(std::chrono::milliseconds limit);
    WaitResult wait_stopped(std::chrono::milliseconds limit);
    WaitResult wait_until(const std::function<bool()> &condition, std::chrono::milliseconds limit);
    void mark_input();
    std::string describe_processes() const;

    uint32_t cell_char(int r, int c) const;
    char cell_byte(int r, int c) const;
    std::string cell_text(int r, int c) const;
    CellAttr cell_attr(int r, int c) const;
    bool in_range(int r, int c) const { return r >= 0 && r < rows && c >= 0 && c < cols; }
};

Screen::Impl::~Impl() {
    if (pid > 0) {
        // The program and whatever it left running in its session die here;
        // the child is reaped only now, so its session id cannot be reused.
        spawn::kill_session(pid);
        // A child that has not ended is also killed by its pid, because the waitpid below blocks
        // until it is dead.
        if (!ended)
            kill(pid, SIGKILL);
        int st;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    for (int fd : {master, slave, pidfd, stdin_fd})
        if (fd >= 0)
            close(fd);
    if (vt != nullptr)
        vterm_free(vt);
}

// libvterm calls this both for answers to the program's queries and for the sequences made by
// vterm_keyboard_key. The bytes are copied into the queue, and write_terminal sends them to the
// program.
void Screen::Impl::on_output(const char *bytes, size_t len, void *user) {
    auto *self = static_cast<Impl *>(user);
    self->to_terminal.append(bytes, len);
    self->replied = true;
}

// Keeps the two properties that tests can ask for; the others are acknowledged without being
// stored.
int Screen::Impl::on_termprop(VTermProp prop, VTermValue *val, void *user) {
    auto *self = static_cast<Impl *>(user);
    if (prop == VTERM_PROP_ALTSCREEN)
        self->alt = val->boolean != 0;
    else if (prop == VTERM_PROP_CURSORVISIBLE)
        self->cursor_shown = val->boolean != 0;
    return 1;
}

int Screen::Impl::on_bell(void *user) {
    ++static_cast<Impl *>(user)->bells;
    return 1;
}

void Screen::Impl::start_emulator() {
    // libvterm keeps the pointer to this table, so it is static. The entries follow the order of
    // the struct: terminal properties are fourth and the bell is fifth.
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, on_termprop, on_bell, nullptr, nullptr, nullptr,
    };
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, on_output, this);
    vscreen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(vscreen, 1);
    // Set before the reset, so that property changes reported during the reset reach alt and
    // cursor_shown.
    vterm_screen_set_callbacks(vscreen, &callbacks, this);
    vterm_screen_reset(vscreen, 1);
    vstate = vterm_obtain_state(vt);
    // Drops whatever setting up the emulator may have queued; otherwise it would reach the program
    // as typed input.
    to_terminal.clear();
    replied = false;
}

// A step that fails stores its reason in start_error and returns. Descriptors already held in
// members are left for the destructor, while local ones have to be closed on the spot.
void Screen::Impl::start(const ScreenOptions &options) {
    timeout = options.timeout;
    utf8 = options.utf8;
    rows = options.rows;
    cols = options.cols;
    if (rows <= 0 || cols <= 0) {
        start_error = "screen size must be positive";
        return;
    }
    // Made before the steps below that can fail, because the reading methods and dump need the
    // emulator even when the program does not start.
    start_emulator();
    if (home.path().empty()) {
        start_error = "cannot create the temporary HOME";
        return;
    }
    for (const auto &[name, bytes] : options.home_files)
        home.write(name, bytes);
    spawn::ChildPlan plan;
    spawn::plan_child(plan, options.argv, options.term, options.env, options.set_home, home.path(),
                      options.cwd);
    if (!plan.error.empty()) {
        start_error = plan.error;
        return;
    }

    int in_child = -1;
    const Stdin &input = options.input;
    // For terminal and closed there is nothing to open and in_child stays -1; the child tells the
    // two apart by the kind.
    switch (input.kind) {
    case StdinKind::terminal:
    case StdinKind::closed:
        break;
    case StdinKind::null:
        in_child = open("/dev/null", O_RDONLY | O_CLOEXEC);
        break;
    case StdinKind::file:
        in_child = open(input.data.c_str(), O_RDONLY | O_CLOEXEC);
        if (in_child < 0) {
            start_error =
                "cannot open standard input file \"" + input.data + "\": " + strerror(errno);
            return;
        }
        break;
    case StdinKind::bytes: {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            start_error = std::string("cannot make a pipe: ") + strerror(errno);
            return;
        }
        in_child = fds[0];
        stdin_fd = fds[1];
        // The pump must not block when the pipe is full. The program may need its output drained
        // before it reads more input.
        spawn::set_nonblocking(stdin_fd);
        to_stdin = input.data;
        stdin_close_pending = !input.keep_open;
        break;
    }
    }

    char name[256] = {};
    winsize ws{};
    // Given to openpty so that the program finds the right size from its first query, without a
    // later resize signal.
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master, &slave, name, nullptr, &ws) != 0) {
        start_error = std::string("cannot open a pseudo-terminal: ") + strerror(errno);
        if (in_child >= 0)
            close(in_child);
        return;
    }
    tty_name = name;
    // The program must not inherit these descriptors. The copies that dup2 makes in the child do
    // not carry the flag, so its standard streams survive exec.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    int exec_pipe[2];
    // Close-on-exec makes a successful exec close the child's write end by itself, which the
    // parent sees as end of file.
    if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
        start_error = std::string("cannot make a pipe: ") + strerror(errno);
        if (in_child >= 0)
            close(in_child);
        return;
    }
    plan.bind();
    StdinKind kind = input.kind;
    pid = fork();
    if (pid == 0) {
        // Only a session leader can take a controlling terminal, so setsid comes before TIOCSCTTY.
        // It also makes the session id equal to the pid, which the destructor relies on to find
        // the session.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        // All three streams were first set to the terminal; another input source now replaces
        // descriptor 0. With none, the terminal stays unless a closed input was asked for.
        if (in_child >= 0)
            dup2(in_child, STDIN_FILENO);
        else if (kind == StdinKind::closed)
            close(STDIN_FILENO);
        spawn::exec_child(plan, exec_pipe[1]);
    }
    if (in_child >= 0)
        close(in_child);
    // The parent's own copy of the write end has to be closed first, or reading exec_pipe[0] would
    // never reach end of file.
    close(exec_pipe[1]);
    if (pid < 0) {
        start_error = std::string("cannot fork: ") + strerror(errno);
        close(exec_pipe[0]);
        return;
    }
    start_error = spawn::await_exec(exec_pipe[0], plan);
    close(exec_pipe[0]);
    // pid stays set after a failed exec, so the destructor still reaps the child, and wait_exit
    // reports its status with the error instead of failing for lack of a process.
    if (!start_error.empty()) {
        ended = spawn::child_ended(pid, status, true);
        status.error = start_error;
    }
    // drain reads until nothing is left and relies on the read returning then instead of blocking.
    spawn::set_nonblocking(master);
    pidfd = spawn::open_pidfd(pid);
}

// raw receives the bytes as the program wrote them, before any mapping, so raw_output is the same
// in both modes.
void Screen::Impl::feed(const char *bytes, size_t len) {
    raw.append(bytes, len);
    std::string mapped;
    mapped.reserve(len);
    if (utf8) {
        vterm_input_write(vt, bytes, len);
        return;
    }
    // ASCII, control characters included, passes unchanged, so escape sequences keep working. A
    // high byte grows to three bytes, which the emulator shows as one cell.
    for (size_t i = 0; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            mapped.push_back(static_cast<char>(b));
        else
            append_utf8(mapped, SCR_BYTE_BASE + b);
    }
    vterm_input_write(vt, mapped.data(), mapped.size());
}

// Reads the program's output until none is left; a non-blocking read of the
// master first pushes through what the kernel still buffers, so EAGAIN means
// every byte written so far has arrived.
bool Screen::Impl::drain() {
    if (master < 0)
        return false;
    bool moved = false;
    char buf[SCR_READ_CHUNK];
    for (;;) {
        // A result of 0 or an error other than EINTR ends the loop; whether anything arrived
        // earlier is still returned.
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            feed(buf, static_cast<size_t>(n));
            moved = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return moved;
    }
}

// Writes pending keys and replies; takes the baseline of the processes right
// before, so that a read that has consumed them can be told from an older one.
bool Screen::Impl::write_terminal() {
    bool moved = false;
    while (!to_terminal.empty() && master >= 0) {
        // Taken again for each part when a write is accepted only partly, since the program may
        // have consumed the first part and begun a new read in between.
        snapshot();
        ssize_t n = write(master, to_terminal.data(), to_terminal.size());
        if (n > 0) {
            // Bytes the terminal did not accept stay at the front of the queue and are sent by a
            // later pump in the same order.
            to_terminal.erase(0, static_cast<size_t>(n));
            moved = true;
        } else if (!(n < 0 && errno == EINTR)) {
            break;
        }
    }
    return moved;
}

bool Screen::Impl::write_stdin_data() {
    bool moved = false;
    while (stdin_fd >= 0 && !to_stdin.empty()) {
        ssize_t n = write(stdin_fd, to_stdin.data(), to_stdin.size());
        if (n > 0) {
            to_stdin.erase(0, static_cast<size_t>(n));
            moved = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN means the pipe is full, and the data are kept for the next pump. After
            // another error nobody can receive them, so they are dropped and the descriptor is
            // closed.
            if (!(n < 0 && errno == EAGAIN)) {
                to_stdin.clear(); // EPIPE: the program closed its standard input
                close(stdin_fd);
                stdin_fd = -1;
            }
            break;
        }
    }
    // Closing gives the program its end of file. The -1 also keeps pump from polling the
    // descriptor and makes a later write_stdin report a failure.
    if (stdin_fd >= 0 && to_stdin.empty() && stdin_close_pending) {
        close(stdin_fd);
        stdin_fd = -1;
    }
    return moved;
}

// Notes stops, continues and the end of the program; the ended child stays
// unreaped until the destructor.
void Screen::Impl::check_child() {
    if (pid <= 0 || ended)
        return;
    // Each call takes one pending change, so the last one decides: a stop followed by a continue
    // leaves stopped false. With nothing pending, waitid succeeds but leaves si_pid at 0, which is
    // why info is zeroed first.
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WCONTINUED | WNOHANG) != 0 ||
            info.si_pid != pid)
            break;
        stopped = info.si_code != CLD_CONTINUED;
    }
    if (spawn::child_ended(pid, status, false)) {
        ended = true;
        stopped = false;
        // The descriptor of an ended process stays readable, so keeping it would make each later
        // poll return at once.
        if (pidfd >= 0)
            close(pidfd);
        pidfd = -1;
    }
}

// Moves bytes for at most wait_ms: the program's output into the emulator,
// keys and replies to the program, data into its standard input; notes when
// it stops or ends. Returns whether any byte moved.
bool Screen::Impl::pump(int wait_ms) {
    pollfd fds[3];
    nfds_t count = 0;
    // POLLOUT is asked for only while keys are queued. A terminal with room is writable all the
    // time, and the poll would then return without waiting.
    if (master >= 0)
        fds[count++] = {master, static_cast<short>(POLLIN | (to_terminal.empty() ? 0 : POLLOUT)),
                        0};
    if (stdin_fd >= 0 && !to_stdin.empty())
        fds[count++] = {stdin_fd, POLLOUT, 0};
    if (pidfd >= 0)
        fds[count++] = {pidfd, POLLIN, 0};
    // With 0 the poll is skipped; the steps below do not block and simply find out what is ready.
    if (wait_ms > 0)
        poll(fds, count, wait_ms);
    // Output comes first, so a reply the emulator makes to it is sent in the same call. The
    // results are joined with |=, which still runs each step after one has moved bytes.
    bool moved = drain();
    moved |= write_terminal();
    moved |= write_stdin_data();
    check_child();
    return moved;
}

void Screen::Impl::snapshot() {
    // Old entries are dropped. A process missing from the new baseline was started later, so its
    // terminal read is known to be new.
    baseline.clear();
    for (const auto &ps : scan_tree(pid, tty_name))
        baseline[ps.pid] = {ps.syscr, ps.sleeps, ps.tty_read};
    baseline_taken = true;
}

// The process waiting for a key: blocked in read() on the terminal, in a read
// that began after the baseline (or the one then pending has since ended),
// with no process of the tree running. None when there is no such process.
const ProcState *Screen::Impl::find_reader(const std::vector<ProcState> &procs) const {
    const ProcState *reader = nullptr;
    for (const auto &ps : procs) {
        // A running process, or one in an uninterruptible wait, may still produce output, so it
        // rules out idleness even when another process is reading the terminal.
        if (ps.state == 'R' || ps.state == 'D')
            return nullptr;
        if (!ps.tty_read)
            continue;
        // If the baseline shows a pending terminal read with 40 reads completed, the same 40 with
        // an unchanged sleep count is that old read, which has not seen the keys. 41 reads, or one
        // more sleep, means a wait begun since.
        auto it = baseline.find(ps.pid);
        if (!baseline_taken || it == baseline.end() || !it->second.tty_read ||
            ps.syscr > it->second.syscr || ps.sleeps > it->second.sleeps)
            reader = &ps;
    }
    return reader;
}

// Whether typed bytes wait unread; polling the slave also pushes bytes still
// in the kernel's buffer into the line discipline, where they are counted.
bool Screen::Impl::slave_has_input() const {
    pollfd pfd{slave, POLLIN, 0};
    if (poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN))
        return true;
    int pending = 0;
    return ioctl(slave, FIONREAD, &pending) == 0 && pending > 0;
}

WaitResult Screen::Impl::wait_idle(std::chrono::milliseconds limit) {
    if (!start_error.empty())
        return WaitResult::failed;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int interval = 0;
    for (;;) {
        // Any movement of bytes starts the intervals again from 0, so a busy program is followed
        // closely.
        if (pump(interval))
            interval = 0;
        if (ended) {
            // Output may have been written after the last drain and before the end was noticed; it
            // is collected before returning.
            drain();
            return WaitResult::exited;
        }
        if (stopped)
            return WaitResult::stopped;
        // While keys are still queued, a waiting reader proves nothing, because it has not been
        // given all its input.
        if (to_terminal.empty()) {
            auto procs = scan_tree(pid, tty_name);
            const ProcState *reader = find_reader(procs);
            if (reader != nullptr && !slave_has_input()) {
                ProcState seen = *reader;
                // The output drained next may hold a query that the emulator answers. Such a reply
                // is new input for the program, so it cannot count as idle yet.
                replied = false;
                drain();
                if (!replied && to_terminal.empty()) {
                    // The second scan must find the same process with the same counts. It has then
                    // stayed in one wait throughout, so the drain between the scans got all it had
                    // written before waiting.
                    auto again = scan_tree(pid, tty_name);
                    const ProcState *still = find_reader(again);
                    if (still != nullptr && still->pid == seen.pid && still->syscr == seen.syscr &&
                        still->sleeps == seen.sleeps && !slave_has_input()) {
                        seen_idle = true;
                        return WaitResult::ready;
                    }
                }
            }
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return WaitResult::timed_out;
        // Without movement the waits grow as 1, 2, 4, 8 ms and then stay at 8, which limits both
        // the load of scanning /proc and the delay in noticing a reader.
        interval = std::min(std::max(1, interval * 2), SCR_POLL_CAP_MS);
    }
}

WaitResult Screen::Impl::wait_exit(std::chrono::milliseconds limit) {
    // A child whose exec failed still has a pid and a status, so it is reported as exited; failed
    // is left for the case where no process was made.
    if (!start_error.empty() && pid <= 0)
        return WaitResult::failed;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump(0);
        if (ended) {
            drain();
            return WaitResult::exited;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return WaitResult::timed_out;
        // With a pidfd the end of the child wakes the poll, so one sleep may last up to a second.
        // Without it the end is found by looking every 8 ms at the longest.
        pump(spawn::remaining_ms(deadline, pidfd >= 0 ? 1000 : SCR_POLL_CAP_MS));
    }
}

WaitResult Screen::Impl::wait_stopped(std::chrono::milliseconds limit) {
    if (!start_error.empty())
        return WaitResult::failed;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump(0);
        if (stopped)
            return WaitResult::ready;
        if (ended)
            return WaitResult::exited;
        if (std::chrono::steady_clock::now() >= deadline)
            return WaitResult::timed_out;
        // A stop does not make the pidfd readable, so the interval stays short here in either
        // case.
        pump(spawn::remaining_ms(deadline, SCR_POLL_CAP_MS));
    }
}

WaitResult Screen::Impl::wait_until(const std::function<bool()> &condition,
                                    std::chrono::milliseconds limit) {
    if (!start_error.empty())
        return WaitResult::failed;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump(0);
        if (condition())
            return WaitResult::ready;
        if (ended) {
            // The program's last output may be what fulfils the condition, so it is drained and
            // the condition tested once more before the end is reported.
            drain();
            return condition() ? WaitResult::ready : WaitResult::exited;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return WaitResult::timed_out;
        pump(spawn::remaining_ms(deadline, SCR_POLL_CAP_MS));
    }
}

void Screen::Impl::mark_input() {
    // Output already written belongs to the time before the input, so it is collected before the
    // mark is set.
    drain();
    key_mark = raw.size();
}

std::string Screen::Impl::describe_processes() const {
    if (pid <= 0)
        return "no process";
    if (ended)
        return "the program has ended: " + status.describe();
    std::string text;
    for (const auto &ps : scan_tree(pid, tty_name)) {
        text += "  pid " + std::to_string(ps.pid) + " (" + ps.name + ") state " + ps.state;
        // 0 is a valid call number (read on x86-64), so only the negative default is left out.
        if (ps.syscall >= 0)
            text += ", in system call " + std::to_string(ps.syscall);
        if (ps.tty_read)
            text += " (read on the terminal)";
        text += ", reads " + std::to_string(ps.syscr) + "\n";
    }
    if (stopped)
        text += "  the program is stopped\n";
    if (!to_terminal.empty())
        text += "  " + std::to_string(to_terminal.size()) + " typed bytes not yet accepted\n";
    return text;
}

uint32_t Screen::Impl::cell_char(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vscreen, VTermPos{r, c}, &cell);
    return cell.chars[0];
}

char Screen::Impl::cell_byte(int r, int c) const {
    uint32_t ch = cell_char(r, c);
    if (ch == 0)
        return ' ';
    if (ch < 0x80)
        return static_cast<char>(ch);
    // Undoes the mapping made in feed: U+E0E9 gives back 0xE9. An empty cell reads as a space, and
    // a character outside both ranges, such as one drawn by the emulator for a line-drawing set,
    // reads as "?".
    if (ch >= SCR_BYTE_BASE + 0x80 && ch <= SCR_BYTE_BASE + 0xFF)
        return static_cast<char>(ch - SCR_BYTE_BASE);
    return '?';
}

// What a cell reads back as: its byte, or in UTF-8 mode the UTF-8 of its
// characters ("" for the second cell of a wide character).
std::string Screen::Impl::cell_text(int r, int c) const {
    if (!utf8)
        return std::string(1, cell_byte(r, c));
    VTermScreenCell cell{};
    vterm_screen_get_cell(vscreen, VTermPos{r, c}, &cell);
    if (cell.chars[0] == 0)
        return " ";
    if (cell.chars[0] == static_cast<uint32_t>(-1))
        return "";
    std::string text;
    // A cell may hold a base character followed by combining marks. The list ends at a 0 or when
    // the array is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        append_any_utf8(text, cell.chars[i]);
    return text;
}

CellAttr Screen::Impl::cell_attr(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vscreen, VTermPos{r, c}, &cell);
    // The second cell of a wide character has the attributes of its first.
    if (utf8 && c > 0 && cell.chars[0] == static_cast<uint32_t>(-1))
        vterm_screen_get_cell(vscreen, VTermPos{r, c - 1}, &cell);
    CellAttr a;
    // Only a palette colour chosen by the program sets fg. The default colour and direct RGB
    // values leave it as CellAttr initialises it.
    if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg))
        a.fg = cell.fg.indexed.idx;
    a.bold = cell.attrs.bold != 0;
    a.underline = cell.attrs.underline != 0;
    a.standout = cell.attrs.reverse != 0;
    a.blink = cell.attrs.blink != 0;
    a.italic = cell.attrs.italic != 0;
    return a;
}

Screen::Screen(const ScreenOptions &options) : impl_(std::make_unique<Impl>()) {
    impl_->start(options);
    // A failed start is recorded as a test failure but the constructor still completes, so the
    // test can go on and must cope with a screen without a program.
    if (!impl_->start_error.empty()) {
        impl_->broken = true;
        ADD_FAILURE() << "screen test: cannot start \""
                      << (options.argv.empty() ? "" : options.argv[0])
                      << "\": " << impl_->start_error;
    }
}

// Defined here because destroying the unique_ptr needs the complete type Impl.
Screen::~Screen() = default;

bool Screen::check(WaitResult result, std::string_view what) {
    if (result == WaitResult::ready)
        return true;
    std::string reason;
    switch (result) {
    case WaitResult::exited:
        reason = "the program ended (" + impl_->status.describe() + ")";
        break;
    case WaitResult::stopped:
        reason = "the program is stopped";
        break;
    case WaitResult::timed_out:
        // The text depends on the old value of broken, so the flag is set afterwards. Only the
        // first timeout names the duration; later ones refer back to it.
        reason = impl_->broken
                     ? "an earlier wait of this screen already timed out"
                     : "timed out after " + std::to_string(impl_->timeout.count()) + " ms";
        impl_->broken = true;
        break;
    case WaitResult::failed:
        reason = "the program could not be started: " + impl_->start_error;
        break;
    case WaitResult::ready:
        break;
    }
    ADD_FAILURE() << "screen test: waiting for " << what << ": " << reason << "\nprocesses:\n"
                  << impl_->describe_processes() << dump();
    return false;
}

bool Screen::wait_idle() {
    return check(impl_->wait_idle(impl_->broken ? SCR_BROKEN_TIMEOUT : impl_->timeout),
                 "the program to wait for a key");
}

// Returns the outcome without failing the test, and uses the given limit even when an earlier wait
// has timed out.
WaitResult Screen::try_wait_idle(std::chrono::milliseconds timeout) {
    return impl_->wait_idle(timeout);
}

ExitStatus Screen::wait_exit() {
    WaitResult result = impl_->wait_exit(impl_->broken ? SCR_BROKEN_TIMEOUT : impl_->timeout);
    if (result == WaitResult::exited)
        return impl_->status;
    check(result, "the program to end");
    // The timeout is noted in a copy. The stored status stays free for the real end, which a later
    // wait may still see.
    ExitStatus st = impl_->status;
    st.timed_out = result == WaitResult::timed_out;
    if (result == WaitResult::failed)
        st.error = impl_->start_error;
    return st;
}

WaitResult Screen::try_wait_exit(std::chrono::milliseconds timeout) {
    return impl_->wait_exit(timeout);
}

bool Screen::wait_stopped() {
    WaitResult result = impl_->wait_stopped(impl_->broken ? SCR_BROKEN_TIMEOUT : impl_->timeout);
    return check(result, "the program to stop");
}

bool Screen::wait_for_text(std::string_view text) {
    // The text is copied so that the condition owns it. contains looks at one row at a time, so
    // text wrapped onto the next row is not found.
    std::string wanted(text);
    return wait_until([wanted](const Screen &s) { return s.contains(wanted); },
                      "\"" + escape_bytes(wanted) + "\" on the screen");
}

bool Screen::wait_until(const std::function<bool(const Screen &)> &condition,
                        std::string_view what) {
    WaitResult result = impl_->wait_until([&] { return condition(*this); },
                                          impl_->broken ? SCR_BROKEN_TIMEOUT : impl_->timeout);
    return check(result, what);
}

bool Screen::type(std::string_view keys) {
    // Before the first key the program must have reached a wait, or the keys could be handled
    // under terminal modes it is about to change.
    if (!impl_->seen_idle && !wait_idle())
        return false;
    type_nowait(keys);
    return wait_idle();
}

void Screen::type_nowait(std::string_view keys) {
    // Marked before the keys are queued, so raw_since_key holds the output that follows them. The
    // baseline is taken later, in write_terminal.
    impl_->mark_input();
    impl_->to_terminal.append(keys);
    impl_->pump(0);
}

bool Screen::press(Key key) {
    if (!impl_->seen_idle && !wait_idle())
        return false;
    press_nowait(key);
    return wait_idle();
}

void Screen::press_nowait(Key key) {
    // Besides setting the mark, this feeds pending output to the emulator. The key's bytes depend
    // on modes set by that output: Up is ESC [ A normally and ESC O A in application cursor mode.
    impl_->mark_input();
    for (const auto &k : SCR_KEYS) {
        if (k.key == key)
            vterm_keyboard_key(impl_->vt, static_cast<VTermKey>(k.vterm_key), VTERM_MOD_NONE);
    }
    impl_->pump(0);
}

bool Screen::resize(int rows, int cols) {
    // The kernel sends no resize signal for an unchanged size, so there would be no reaction to
    // wait for.
    if (rows == impl_->rows && cols == impl_->cols)
        return true;
    resize_nowait(rows, cols);
    return wait_idle();
}

void Screen::resize_nowait(int rows, int cols) {
    if (rows <= 0 || cols <= 0) {
        ADD_FAILURE() << "screen test: resize to " << rows << "x" << cols;
        return;
    }
    if (rows == impl_->rows && cols == impl_->cols)
        return;
    impl_->mark_input();
    // The emulator is resized before the program hears of it, so the redraw is already interpreted
    // at the new size.
    vterm_set_size(impl_->vt, rows, cols);
    impl_->rows = rows;
    impl_->cols = cols;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // A resize does not pass through write_terminal, so the baseline is taken here, before the
    // signal. A read that handles the signal and waits again then shows one more sleep.
    impl_->snapshot();
    if (impl_->master >= 0)
        ioctl(impl_->master, TIOCSWINSZ, &ws);
    impl_->pump(0);
}

void Screen::signal(int sig) {
    impl_->mark_input();
    if (impl_->pid <= 0 || impl_->ended)
        return;
    impl_->snapshot();
    // Cleared at once, since the kernel's report of the continue may come later and a wait called
    // right after this would still return stopped.
    if (sig == SIGCONT)
        impl_->stopped = false;
    kill(impl_->pid, sig);
    impl_->pump(0);
}

void Screen::write_stdin(std::string_view bytes) {
    if (impl_->stdin_fd < 0) {
        ADD_FAILURE() << "screen test: write_stdin needs an open stdin_pipe()";
        return;
    }
    // What does not fit into the pipe now stays queued and goes out during later waits.
    impl_->to_stdin.append(bytes);
    impl_->pump(0);
}

void Screen::close_stdin() {
    impl_->stdin_close_pending = true;
    impl_->pump(0);
}

int Screen::rows() const {
    return impl_->rows;
}
int Screen::cols() const {
    return impl_->cols;
}

std::string Screen::row_full(int r) const {
    if (r < 0 || r >= impl_->rows) {
        ADD_FAILURE() << "screen test: row " << r << " is off the " << impl_->rows << "-row screen";
        return {};
    }
    // Trailing blanks are kept. Outside UTF-8 mode a cell gives exactly one byte, so a position in
    // the string is also the column.
    std::string text;
    for (int c = 0; c < impl_->cols; ++c)
        text += impl_->cell_text(r, c);
    return text;
}

std::string Screen::row(int r) const {
    return trim_right(row_full(r));
}

std::string Screen::text() const {
    std::vector<std::string> lines;
    for (int r = 0; r < impl_->rows; ++r)
        lines.push_back(row(r));
    // Only empty rows at the bottom are dropped: rows "a", "", "b", "" give "a\n\nb\n", and a
    // blank screen gives "".
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::string all;
    for (const auto &line : lines)
        all += line + "\n";
    return all;
}

// Searches rows with their trailing blanks, so text that ends in spaces can match.
bool Screen::contains(std::string_view text) const {
    for (int r = 0; r < impl_->rows; ++r)
        if (row_full(r).find(text) != std::string::npos)
            return true;
    return false;
}

CellAttr Screen::attr(int r, int c) const {
    if (!impl_->in_range(r, c)) {
        ADD_FAILURE() << "screen test: cell " << r << "," << c << " is off the " << impl_->rows
                      << "x" << impl_->cols << " screen";
        return {};
    }
    return impl_->cell_attr(r, c);
}

std::string Screen::attr_row(int r) const {
    if (r < 0 || r >= impl_->rows) {
        ADD_FAILURE() << "screen test: row " << r << " is off the " << impl_->rows << "-row screen";
        return {};
    }
    // One mark per cell, so a position in the string is the column in UTF-8 mode too. A row
    // without attributes becomes "".
    std::string marks;
    for (int c = 0; c < impl_->cols; ++c)
        marks.push_back(attr_mark(impl_->cell_attr(r, c)));
    return trim_right(marks);
}

Cursor Screen::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(impl_->vstate, &pos);
    return {pos.row, pos.col};
}

bool Screen::cursor_visible() const {
    return impl_->cursor_shown;
}
bool Screen::alt_screen() const {
    return impl_->alt;
}
int Screen::bell_count() const {
    return impl_->bells;
}
const std::string &Screen::raw_output() const {
    return impl_->raw;
}

// Before the first input event the mark is 0, and the whole output is returned.
std::string Screen::raw_since_key() const {
    return impl_->raw.substr(std::min(impl_->key_mark, impl_->raw.size()));
}

std::string Screen::dump() const {
    Cursor cur = cursor();
    std::string text = "screen " + std::to_string(impl_->rows) + "x" + std::to_string(impl_->cols) +
                       ", cursor " + std::to_string(cur.row) + "," + std::to_string(cur.col) +
                       (impl_->cursor_shown ? "" : " (hidden)") +
                       (impl_->alt ? ", alternate screen" : "") + "\n";
    for (int r = 0; r < impl_->rows; ++r) {
        std::string line;
        std::string marks;
        for (int c = 0; c < impl_->cols; ++c) {
            std::string cell = impl_->cell_text(r, c);
            // A cell shown as an escape such as \x80 takes four places, so its mark is repeated
            // for each of them to keep the row of marks aligned below it.
            std::string shown = impl_->utf8 ? cell : escape_bytes(cell);
            line += shown;
            marks.append(shown.size(), attr_mark(impl_->cell_attr(r, c)));
        }
        char num[16];
        snprintf(num, sizeof num, "%2d|", r);
        text += num + trim_right(line) + "\n";
        marks = trim_right(marks);
        if (!marks.empty())
            text += "  |" + marks + "\n";
    }
    const std::string &raw = impl_->raw;
    // With 1000 bytes of output the tail starts at 400; shorter output is shown whole.
    size_t from = raw.size() > SCR_DUMP_TAIL ? raw.size() - SCR_DUMP_TAIL : 0;
    text += "last output (" + std::to_string(raw.size() - from) + " of " +
            std::to_string(raw.size()) + " bytes): \"" + escape_bytes(raw.substr(from)) + "\"\n";
    return text;
}

// The ended child stays unreaped while this object lives, so the number cannot pass to another
// process in the meantime.
pid_t Screen::pid() const {
    return impl_->pid;
}
bool Screen::running() const {
    return impl_->pid > 0 && !impl_->ended;
}
const ExitStatus &Screen::exit_status() const {
    return impl_->status;
}

termios Screen::tty_modes() const {
    termios modes{};
    // Asked through the harness's own descriptor, so the modes can still be read after the program
    // has ended. Without a terminal the result is all zero.
    if (impl_->slave >= 0)
        tcgetattr(impl_->slave, &modes);
    return modes;
}

const std::string &Screen::tty_name() const {
    return impl_->tty_name;
}
const TempDir &Screen::home() const {
    return impl_->home;
}

} // namespace harness
