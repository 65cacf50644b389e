// The file list: order, uniqueness, indexes, removal.
#include "input/file_list.h"

#include "base/events.h"
#include "unit/test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using test_files::clear_list;
using test_files::names;

namespace {

TEST(FileList, EmptyListWalksToNone) {
    clear_list();
    // A null entry stands for the position outside the list: next gives the first entry and prev
    // the last, so with no entries both give null.
    EXPECT_EQ(file_list_next(nullptr), nullptr);
    EXPECT_EQ(file_list_prev(nullptr), nullptr);
    EXPECT_EQ(file_list_count(), 0);
    EXPECT_EQ(file_entry_name(nullptr), nullptr);
}

TEST(FileList, DuplicatesAreNotAddedAndOrderIsKept) {
    clear_list();
    FileEntry *a = file_list_find_or_add("a", nullptr);
    FileEntry *b = file_list_find_or_add("b", a);
    // Passing b as the insertion point does not move "a": a known name returns its existing entry
    // in its old place.
    FileEntry *a2 = file_list_find_or_add("a", b);
    EXPECT_EQ(a, a2);
    // Names are compared as written, not as resolved paths, so "./a" becomes a third entry beside
    // "a".
    file_list_find_or_add("./a", b);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "./a"}));
    EXPECT_EQ(file_list_count(), 3);
    EXPECT_EQ(file_entry_was_opened(a), 0);
    ScreenAnchor anchor{};
    file_entry_load_anchor(a, &anchor);
    EXPECT_EQ(anchor.pos, NO_POS);
}

TEST(FileList, InsertAfterCurrentRenumbers) {
    clear_list();
    FileEntry *after = nullptr;
    // Each returned entry is the insertion point for the next name, which yields the order 1, 2,
    // 3, 4.
    for (const char *n : {"1", "2", "3", "4"})
        after = file_list_find_or_add(n, after);
    FileEntry *second = file_list_next(file_list_next(nullptr));
    FileEntry *fresh = file_list_find_or_add("new", second);
    // Indexes start at 1: "new" goes in after "2" and takes 3, pushing "3" to 4 and "4" to 5.
    EXPECT_EQ(file_entry_index(fresh), 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"1", "2", "new", "3", "4"}));
    EXPECT_EQ(file_entry_index(file_list_prev(nullptr)), 5);
}

TEST(FileList, RemovingTheCurrentFirstEntry) {
    clear_list();
    FileEntry *a = file_list_find_or_add("a", nullptr);
    FileEntry *b = file_list_find_or_add("b", a);
    file_list_find_or_add("c", b);
    current_file = a;
    // Both globals point at the entry to be removed: current_file must move on to b, as a has no
    // predecessor, while previous_file becomes null.
    previous_file = a;
    file_list_remove(a);
    EXPECT_EQ(current_file, b);
    EXPECT_EQ(file_entry_index(b), 1);
    EXPECT_EQ(file_list_count(), 2);
    EXPECT_EQ(previous_file, nullptr);
}

const FileEntry *forgotten = nullptr;
void remember_forgotten(const EventArgs &args) {
    forgotten = static_cast<const FileEntry *>(args.subject);
}

TEST(FileList, RemovalTellsTheForgetHook) {
    clear_list();
    FileEntry *a = file_list_find_or_add("a", nullptr);
    FileEntry *b = file_list_find_or_add("b", a);
    current_file = b;
    event_on(Event::file_forgotten, remember_forgotten);
    file_list_remove(b);
    event_off(Event::file_forgotten, remember_forgotten);
    // Only the addresses are compared, since b has already been removed and must not be
    // dereferenced.
    EXPECT_EQ(forgotten, b);
    // With no entry after b, the current file falls back to the one before it.
    EXPECT_EQ(current_file, a);
}

} // namespace
