// The search history file: where it is, what a round trip keeps, its bound,
// its mode, the replacement of the whole file, the merge with what another
// run wrote, and damaged files, which are ignored.
#include "commands/history_file.h"

#include "harness/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char HEADER[] = "zvorn search history 1\n";

// A history list of its own, with the given patterns oldest first.
struct List {
    HistoryList list;
    List() {
        list.head.next = &list.head;
        list.head.prev = &list.head;
        list.head.text = nullptr;
        list.current = &list.head;
    }
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() {
        HistoryEntry *e = list.head.next;
        while (e != &list.head) {
            HistoryEntry *next = e->next;
            std::free(e->text);
            std::free(e);
            e = next;
        }
    }
    void add(const std::string &text) {
        auto *e = static_cast<HistoryEntry *>(std::calloc(1, sizeof(HistoryEntry)));
        e->text = strdup(text.c_str());
        e->next = &list.head;
        e->prev = list.head.prev;
        list.head.prev->next = e;
        list.head.prev = e;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> v;
        for (HistoryEntry *e = list.head.next; e != &list.head; e = e->next)
            v.push_back(e->text);
        return v;
    }
};

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

void set_env(const char *name, const char *value) {
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
}

TEST(HistoryFile, PathFromTheEnvironment) {
    struct Case {
        const char *named;
        const char *home;
        const char *path; // none: no history kept
    } cases[] = {
        {nullptr, "/home/u", "/home/u/.zvornhist"},
        {"/elsewhere/h", "/home/u", "/elsewhere/h"},
        {"", "/home/u", nullptr}, // empty: turned off
        {nullptr, "", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        set_env("VORNHISTFILE", c.named);
        set_env("HOME", c.home);
        char *path = history_file_path();
        EXPECT_EQ(path != nullptr ? std::string(path) : "(none)",
                  c.path != nullptr ? std::string(c.path) : "(none)");
        std::free(path);
    }
    unsetenv("VORNHISTFILE");
}

TEST(HistoryFile, RoundTripKeepsEveryByteAndTheOrder) {
    harness::TempDir dir;
    std::string path = dir.file("hist");
    std::vector<std::string> patterns = {"plain",
                                         "back\\slash",
                                         "new\nline",
                                         "\\n literal",
                                         "tab\tand \xd6\xd0 high",
                                         std::string(CMDLINE_MAX, 'x')};
    {
        List l;
        for (auto &p : patterns)
            l.add(p);
        ASSERT_EQ(history_save(&l.list, path.c_str()), 0);
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // private to the user
    List back;
    EXPECT_EQ(history_load(&back.list, path.c_str()), static_cast<int>(patterns.size()));
    EXPECT_EQ(back.texts(), patterns);
    EXPECT_EQ(back.list.current, &back.list.head);
    // Patterns the list holds already are not added twice.
    EXPECT_EQ(history_load(&back.list, path.c_str()), 0);
    EXPECT_EQ(back.texts(), patterns);
}

TEST(HistoryFile, KeepsTheLastPatternsOnly) {
    harness::TempDir dir;
    std::string path = dir.file("hist");
    List l;
    for (int i = 0; i < HISTORY_FILE_LIMIT + 50; i++)
        l.add("p" + std::to_string(i));
    ASSERT_EQ(history_save(&l.list, path.c_str()), 0);
    List back;
    EXPECT_EQ(history_load(&back.list, path.c_str()), HISTORY_FILE_LIMIT);
    auto texts = back.texts();
    EXPECT_EQ(texts.front(), "p50");
    EXPECT_EQ(texts.back(), "p" + std::to_string(HISTORY_FILE_LIMIT + 49));
}

// The file is replaced, never written in place: a reader holding the old
// file (here a second link to it) still has it whole, no temporary file is
// left behind, and a write that cannot be made leaves the old file as it was.
TEST(HistoryFile, ReplacedAsAWhole) {
    harness::TempDir dir;
    std::string path = dir.file("hist");
    std::string old = std::string(HEADER) + "old one\nold two\n";
    harness::write_file(path, old);
    chmod(path.c_str(), 0644);
    ASSERT_EQ(link(path.c_str(), dir.file("reader").c_str()), 0);
    List l;
    l.add("new");
    ASSERT_EQ(history_save(&l.list, path.c_str()), 0);
    EXPECT_EQ(harness::read_file(dir.file("reader")).value_or(""), old);
    EXPECT_EQ(harness::read_file(path).value_or(""),
              std::string(HEADER) + "old one\nold two\nnew\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u); // a new file, not the one the reader holds
    auto names = names_in(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"hist", "reader"}));

    // The folder of the file is a file: nothing can be written there.
    std::string blocker = dir.write("not-a-folder", "x");
    EXPECT_NE(history_save(&l.list, (blocker + "/hist").c_str()), 0);
    // The file's place is a folder: rename fails, the temporary file goes.
    std::string folder = dir.mkdir("folder-in-the-way");
    EXPECT_NE(history_save(&l.list, folder.c_str()), 0);
    names = names_in(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"folder-in-the-way", "hist", "not-a-folder", "reader"}));
}

// Two runs end one after the other: the second keeps what the first added.
TEST(HistoryFile, MergesWhatAnotherRunWrote) {
    harness::TempDir dir;
    std::string path = dir.file("hist");
    harness::write_file(path, std::string(HEADER) + "shared\n");
    List first, second;
    history_load(&first.list, path.c_str());
    history_load(&second.list, path.c_str());
    first.add("from first");
    second.add("from second");
    ASSERT_EQ(history_save(&first.list, path.c_str()), 0);
    ASSERT_EQ(history_save(&second.list, path.c_str()), 0);
    List back;
    history_load(&back.list, path.c_str());
    EXPECT_EQ(back.texts(), (std::vector<std::string>{"shared", "from first", "from second"}));
}

TEST(HistoryFile, DamagedFilesAreIgnored) {
    harness::TempDir dir;
    std::string path = dir.file("hist");
    std::string h = HEADER;
    const std::string cases[] = {
        "",
        "garbage\n",
        "zvorn search history 2\nx\n",     // another version
        h + "good\nno newline at the end", // cut short
        h + "good\n\nafter an empty line\n",
        h + "bad \\x escape\n",
        h + "ends in a backslash\\",
        h + std::string("nul\0byte\n", 9),
        h + std::string(CMDLINE_MAX + 1, 'y') + "\n",
        std::string("\x1f\x8b\x08\x00 binary", 12),
    };
    for (const std::string &contents : cases) {
        SCOPED_TRACE(contents);
        harness::write_file(path, contents);
        List l;
        l.add("mine");
        EXPECT_EQ(history_load(&l.list, path.c_str()), 0);
        EXPECT_EQ(l.texts(), std::vector<std::string>{"mine"});
        // Saving then replaces the damaged file with a good one.
        ASSERT_EQ(history_save(&l.list, path.c_str()), 0);
        EXPECT_EQ(harness::read_file(path).value_or(""), h + "mine\n");
    }
    // Not a regular file, or too long to be one: ignored, never waited on.
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    List l;
    EXPECT_EQ(history_load(&l.list, fifo.c_str()), 0);
    harness::write_file(path, h + std::string(200000, 'z'));
    EXPECT_EQ(history_load(&l.list, path.c_str()), 0);
    EXPECT_EQ(history_load(&l.list, dir.file("missing").c_str()), 0);
}

} // namespace
