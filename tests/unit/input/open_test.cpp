// Opening files: the moves over the list with entries that fail, examine,
// the binary question, the every-file command, positions past 4 GiB and the
// log file question.
#include "input/open.h"

#include "base/types.h"
#include "base/util.h"
#include "charset/charset.h"
#include "commands/option_commands.h"
#include "input/cache.h"
#include "input/file_list.h"
#include "input/log_file.h"
#include "terminal/keyboard.h"
#include "terminal/output.h"
#include "terminal/pushback.h"

#include "unit/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using test_files::names;
using test_files::read_all;

namespace {

std::string name_of(const FileEntry *e) {
    return e != nullptr ? file_entry_name(e) : "<none>";
}

void write_file(const std::string &path, const std::string &bytes) {
    ASSERT_TRUE(harness::write_file(path, bytes)) << path;
}

// The bytes of the current input from its start, read through the cache.
std::string current_text() {
    std::string r;
    if (cache_seek(0) != 0)
        return "<seek failed>";
    int c;
    while ((c = cache_next_char()) != END_OF_INPUT)
        r.push_back(static_cast<char>(c));
    return r;
}

// The tests run as paging does, with messages as plain lines so
// that none waits for a key; keys for questions come from a pipe.
class Opening : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test_files::enter_new_dir("/tmp/zvorn-open-", dir, old_cwd));
        for (const char *v : {"SHELL", "VORNOPEN", "VORNCLOSE", "VORNCHARSET", "VORNCHARDEF"})
            unsetenv(v);
        setenv("LC_ALL", "C", 1);
        init_charset();
        set_option_defaults();
        output_is_terminal = 1;
        output_started = 1;
        set_plain_messages(true);
        log_reset();
        set_every_file_command(nullptr);
        for (const char *n : {"a", "b", "c", "d"})
            write_file(path(n), std::string("text of ") + n + "\n");
        ASSERT_EQ(pipe(keys), 0);
        saved_keyboard = keyboard_fd;
        keyboard_fd = keys[0];
    }
    void TearDown() override {
        open_file_entry(nullptr);
        while (file_list_next(nullptr) != nullptr)
            file_list_remove(file_list_next(nullptr));
        previous_file = nullptr;
        while (pushback_pending())
            next_key();
        keyboard_fd = saved_keyboard;
        close(keys[0]);
        close(keys[1]);
        set_every_file_command(nullptr);
        EXPECT_EQ(chdir(old_cwd), 0);
        std::string rm = "chmod -R u+rwx '" + dir + "'; rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    void list(std::vector<std::string> v) {
        FileEntry *after = nullptr;
        for (auto &n : v)
            after = file_list_find_or_add(n.c_str(), after);
    }
    void type_keys(const std::string &k) {
        ASSERT_EQ(write(keys[1], k.data(), k.size()), static_cast<ssize_t>(k.size()));
    }
    std::string dir;
    char old_cwd[4096];
    int keys[2];
    int saved_keyboard = 0;
};

TEST_F(Opening, MovesOverTheListSkipAndRemoveFailures) {
    list({"missing1", "a", "missing2", "b", "dir", "c"});
    mkdir(path("dir").c_str(), 0755);
    ASSERT_EQ(open_first_file(), 0);
    EXPECT_EQ(name_of(current_file), "a");
    EXPECT_EQ(current_text(), "text of a\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "missing2", "b", "dir", "c"}));
    EXPECT_EQ(previous_file, nullptr);

    // missing2 fails on the way: a is opened again, then b.
    ASSERT_EQ(open_next_file(1), 0);
    EXPECT_EQ(name_of(current_file), "b");
    EXPECT_EQ(name_of(previous_file), "a");
    EXPECT_EQ(current_text(), "text of b\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "dir", "c"}));

    ASSERT_EQ(open_next_file(1), 0); // past the directory
    EXPECT_EQ(name_of(current_file), "c");
    EXPECT_EQ(name_of(previous_file), "b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));

    EXPECT_EQ(open_next_file(1), 1);
    EXPECT_EQ(name_of(current_file), "c");
    EXPECT_EQ(open_prev_file(3), 1);
    ASSERT_EQ(open_prev_file(2), 0);
    EXPECT_EQ(name_of(current_file), "a");
    EXPECT_EQ(name_of(previous_file), "c");
    EXPECT_EQ(open_prev_file(1), 1);

    ASSERT_EQ(open_file_at_index(2), 0);
    EXPECT_EQ(name_of(current_file), "b");
    EXPECT_EQ(open_file_at_index(4), 1);
    EXPECT_EQ(open_file_at_index(0), 1);
    EXPECT_EQ(name_of(current_file), "b");

    ASSERT_EQ(open_last_file(), 0);
    EXPECT_EQ(name_of(current_file), "c");
    // open_last_file passed through no file: the previous file stays.
    EXPECT_EQ(name_of(previous_file), "a");
    ASSERT_EQ(open_first_file(), 0);
    EXPECT_EQ(name_of(current_file), "a");

    // Opening the current file again does nothing.
    ASSERT_EQ(open_file_at_index(3), 0);
    FileEntry *c = current_file;
    EXPECT_EQ(open_file_entry(c), 0);
    EXPECT_EQ(current_file, c);
    EXPECT_EQ(name_of(previous_file), "a");
}

TEST_F(Opening, NothingOpensAtAll) {
    list({"m1", "m2"});
    EXPECT_EQ(open_first_file(), 1);
    EXPECT_EQ(current_file, nullptr);
    EXPECT_EQ(file_list_count(), 0);
    list({"m3"});
    EXPECT_EQ(open_last_file(), 1);
    EXPECT_EQ(open_next_file(1), 1);
}

TEST_F(Opening, FileByNameJoinsAfterTheCurrentFile) {
    list({"a", "b"});
    ASSERT_EQ(open_first_file(), 0);
    ASSERT_EQ(open_file_by_name("c"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(name_of(previous_file), "a");
    EXPECT_EQ(open_file_by_name("nonexistent"), 1);
    EXPECT_EQ(name_of(current_file), "c");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "b"}));
    ASSERT_EQ(open_file_by_name(nullptr), 0);
    EXPECT_EQ(current_file, nullptr);
}

// A file that is gone is refused before the file shown is left, so the
// file shown stays even when it is gone too: its descriptor still reads.
TEST_F(Opening, StaysWhenTheOldFileIsGoneToo) {
    list({"a", "b", "c"});
    ASSERT_EQ(open_file_at_index(2), 0);
    ASSERT_EQ(unlink(path("b").c_str()), 0);
    EXPECT_EQ(open_file_by_name("missing"), 1);
    EXPECT_EQ(name_of(current_file), "b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(cache_seek(0), 0);
    EXPECT_EQ(cache_next_char(), 't');
}

TEST_F(Opening, Examine) {
    list({"x"});
    write_file(path("x"), "x\n");
    ASSERT_EQ(open_first_file(), 0);
    // Doubled and trailing blanks make no names; nob does not exist.
    EXPECT_EQ(examine_names("  a  nob c  "), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"x", "a", "c"}));
    EXPECT_EQ(name_of(current_file), "a");
    EXPECT_EQ(name_of(previous_file), "x");

    // A name already in the list is opened in place.
    EXPECT_EQ(examine_names("x"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"x", "a", "c"}));
    EXPECT_EQ(name_of(current_file), "x");
    EXPECT_EQ(name_of(previous_file), "a");

    // Patterns go through the shell; "%" names the current file.
    write_file(path("p1.txt"), "1");
    write_file(path("p2.txt"), "2");
    EXPECT_EQ(examine_names("*.txt"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"x", "p1.txt", "p2.txt", "a", "c"}));
    EXPECT_EQ(name_of(current_file), "p1.txt");
    EXPECT_EQ(name_of(previous_file), "x");

    EXPECT_EQ(examine_names("nothing1 nothing2"), 1);
    EXPECT_EQ(name_of(current_file), "p1.txt");
    EXPECT_EQ(examine_names("   "), 1);
    EXPECT_EQ(examine_names(""), 1);
    EXPECT_EQ(name_of(current_file), "p1.txt");
    EXPECT_EQ(names(), (std::vector<std::string>{"x", "p1.txt", "p2.txt", "a", "c"}));
}

TEST_F(Opening, BinaryQuestion) {
    write_file(path("bin"), std::string("\x01\x02 binary"));
    list({"a", "bin"});
    ASSERT_EQ(open_first_file(), 0);
    type_keys("n");
    EXPECT_EQ(open_next_file(1), 1);
    EXPECT_EQ(name_of(current_file), "a");
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));

    list({"a", "bin"});
    type_keys("Y");
    ASSERT_EQ(open_next_file(1), 0);
    EXPECT_EQ(name_of(current_file), "bin");
    EXPECT_EQ(current_text(), std::string("\x01\x02 binary"));
    // Asked only the first time: a question would take the waiting "n".
    ASSERT_EQ(open_prev_file(1), 0);
    type_keys("n");
    ASSERT_EQ(open_next_file(1), 0);
    EXPECT_EQ(name_of(current_file), "bin");

    // Never asked with -f.
    write_file(path("bin2"), std::string("\x03"));
    options.open_any_file = 1;
    ASSERT_EQ(open_file_by_name("bin2"), 0);
    options.open_any_file = 0;
    EXPECT_EQ(name_of(current_file), "bin2");
    char spare[4];
    int fl = fcntl(keys[0], F_GETFL);
    fcntl(keys[0], F_SETFL, fl | O_NONBLOCK);
    EXPECT_EQ(read(keys[0], spare, sizeof spare), 1) << "the key was taken by a question";
    fcntl(keys[0], F_SETFL, fl);
}

// What the command loop does before it reads a key.
void take_every_file_command() {
    if (open_take_file_shown())
        queue_every_file_command();
}

TEST_F(Opening, EveryFileCommandRunsOnceOnTheFileShown) {
    set_every_file_command("zq");
    list({"a", "missing", "b"});
    ASSERT_EQ(open_first_file(), 0);
    ASSERT_EQ(open_next_file(1), 0); // opens a again on the way, then b
    EXPECT_FALSE(pushback_pending());
    take_every_file_command();
    ASSERT_TRUE(pushback_pending());
    EXPECT_EQ(next_key(), 'z');
    EXPECT_EQ(next_key(), 'q');
    EXPECT_FALSE(pushback_pending());
    take_every_file_command();
    EXPECT_FALSE(pushback_pending());

    // Many openings before a key is read push it once.
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(open_file_at_index(i % 2 + 1), 0);
    take_every_file_command();
    std::string pushed;
    while (pushback_pending())
        pushed.push_back(static_cast<char>(next_key()));
    EXPECT_EQ(pushed, "zq");

    // Never when copying to standard output.
    output_is_terminal = 0;
    ASSERT_EQ(open_file_at_index(1), 0);
    output_is_terminal = 1;
    take_every_file_command();
    EXPECT_FALSE(pushback_pending());
}

// An every-file command that no longer fits beside keys already waiting is
// skipped with a message instead of overflowing the pushback buffer.
TEST_F(Opening, EveryFileCommandThatCannotFitIsSkipped) {
    std::string command(PUSHBACK_SIZE, 'j');
    set_every_file_command(command.c_str());
    list({"a"});
    ASSERT_EQ(open_first_file(), 0);
    unget_key('x');
    testing::internal::CaptureStderr();
    take_every_file_command();
    out_flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Command is too long\n");
    EXPECT_EQ(next_key(), 'x');
    EXPECT_FALSE(pushback_pending());
}

// An unseekable input opened by name keeps its cache between openings; when
// a later opening fails and its entry goes, the cache goes with it (the
// sanitizer build's leak check sees the difference).
TEST_F(Opening, RemovedEntryReleasesTheCacheItKept) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    int writer = open(path("fifo").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "x\n", 2), 2);
    options.open_any_file = 1;
    list({"fifo", "a"});
    ASSERT_EQ(open_first_file(), 0);
    ASSERT_EQ(cache_input_flags() & CACHE_SEEKABLE, 0);
    EXPECT_EQ(cache_next_char(), 'x');
    ASSERT_EQ(open_next_file(1), 0);
    ASSERT_NE(file_entry_cache(file_list_next(nullptr)), nullptr);
    close(writer);
    ASSERT_EQ(unlink(path("fifo").c_str()), 0);
    EXPECT_NE(open_file_at_index(1), 0);
    EXPECT_EQ(file_list_count(), 1);
    EXPECT_STREQ(file_entry_name(current_file), "a");
}

TEST_F(Opening, SparseFileBeyondFourGiB) {
    const FilePos size = (FilePos{1} << 32) + 4100;
    const FilePos mark = (FilePos{1} << 32) - 3; // straddles 2^32
    int fd = open(path("big").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    ASSERT_EQ(pwrite(fd, "MARK-4G", 7, mark), 7);
    ASSERT_EQ(pwrite(fd, "END", 3, size - 3), 3);
    close(fd);
    list({"big"});
    options.open_any_file = 1; // zeros are binary characters
    ASSERT_EQ(open_first_file(), 0);
    EXPECT_EQ(cache_length(), size);
    ASSERT_EQ(cache_seek(mark), 0);
    std::string got;
    for (int i = 0; i < 7; i++)
        got.push_back(static_cast<char>(cache_next_char()));
    EXPECT_EQ(got, "MARK-4G");
    EXPECT_EQ(cache_tell(), mark + 7);
    ASSERT_EQ(cache_seek_end(), 0);
    EXPECT_EQ(cache_tell(), size);
    EXPECT_EQ(cache_prev_char(), 'D');
    EXPECT_EQ(cache_seek(size + 1), 1);
    ASSERT_EQ(cache_seek(FilePos{1} << 32), 0);
    EXPECT_EQ(cache_next_char(), 'K');
}

constexpr int RETAINED_MAX = 16;
InputCache *retained_caches[RETAINED_MAX];
int retained_count = 0;

// The log file of piped input: descriptor 0 becomes a pipe for these tests.
class LogFile : public Opening {
  protected:
    void SetUp() override {
        Opening::SetUp();
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        saved_stdin = dup(0);
        ASSERT_EQ(dup2(p[0], 0), 0);
        close(p[0]);
        data_writer = p[1];
        list({"-"});
        ASSERT_EQ(open_first_file(), 0);
        ASSERT_EQ(cache_input_flags() & CACHE_SEEKABLE, 0);
    }
    void TearDown() override {
        log_reset();
        if (data_writer >= 0)
            close(data_writer);
        // Standard input keeps its cache when it is closed, and removing its
        // entry (which only these tests do) does not free it: keep it
        // reachable for the leak checker.
        open_file_entry(nullptr);
        for (FileEntry *e = file_list_next(nullptr); e != nullptr; e = file_list_next(e)) {
            if (std::strcmp(file_entry_name(e), "-") == 0 && retained_count < RETAINED_MAX)
                retained_caches[retained_count++] = file_entry_cache(e);
        }
        Opening::TearDown();
        dup2(saved_stdin, 0);
        close(saved_stdin);
    }
    int saved_stdin = -1;
    int data_writer = -1;
};

TEST_F(LogFile, NewFileIsCreatedAndFilled) {
    std::string log = path("new.log");
    create_log_file(log.c_str());
    ASSERT_TRUE(log_is_open());
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(
        st.st_mode & 0777, 0644u & ~[] {
            mode_t m = umask(0);
            umask(m);
            return m;
        }());
    ASSERT_EQ(write(data_writer, "piped data\n", 11), 11);
    close(data_writer);
    data_writer = -1;
    log_finish();
    EXPECT_FALSE(log_is_open());
    EXPECT_EQ(read_all(log), "piped data\n");
}

TEST_F(LogFile, Answers) {
    struct Case {
        const char *keys;
        const char *before;
        const char *after;
        bool logging;
    } cases[] = {
        {"O", "old", "", true},     {"o", "old", "", true},
        {"A", "old", "old", true},  {"d", "old", "old", false},
        {"D", "old", "old", false}, {"x?a", "old", "old", true}, // other keys ask again
    };
    for (auto &c : cases) {
        std::string log = path("exists.log");
        write_file(log, c.before);
        type_keys(c.keys);
        create_log_file(log.c_str());
        EXPECT_EQ(log_is_open(), c.logging) << c.keys;
        if (log_is_open()) {
            log_write(reinterpret_cast<const unsigned char *>("+"), 1);
            log_reset();
        }
        EXPECT_EQ(read_all(log), std::string(c.after) + (c.logging ? "+" : "")) << c.keys;
    }
    // With -O an existing file is overwritten without a question.
    log_set_overwrite_without_asking(true);
    write_file(path("o.log"), "old");
    create_log_file(path("o.log").c_str());
    EXPECT_TRUE(log_is_open());
    EXPECT_EQ(read_all(path("o.log")), "");
    log_set_overwrite_without_asking(false);
}

// Existence is a matter of the name, not of reading: an unreadable file is
// asked about, and a named pipe neither blocks the question nor the answer.
TEST_F(LogFile, ExistingFilesThatCannotBeRead) {
    std::string locked = path("locked.log");
    write_file(locked, "keep");
    chmod(locked.c_str(), 0200);
    type_keys("d");
    create_log_file(locked.c_str());
    EXPECT_FALSE(log_is_open());
    chmod(locked.c_str(), 0600);
    EXPECT_EQ(read_all(locked), "keep");

    std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    type_keys("d");
    create_log_file(fifo.c_str());
    EXPECT_FALSE(log_is_open());
    type_keys("a");
    create_log_file(fifo.c_str()); // no reader: refused, not waited for
    EXPECT_FALSE(log_is_open());
    type_keys("O");
    create_log_file(fifo.c_str());
    EXPECT_FALSE(log_is_open());
}

TEST_F(LogFile, SeekableInputsAreNotLogged) {
    list({"a"});
    ASSERT_EQ(open_file_by_name("a"), 0);
    create_log_file(path("never.log").c_str());
    EXPECT_FALSE(log_is_open());
    EXPECT_EQ(access(path("never.log").c_str(), F_OK), -1);
}

} // namespace
