// Helpers of the unit tests that work on files and the file list: a fresh
// directory made the working directory, a file's whole contents, and the
// names on the pager's file list.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness/process.h"
#include "input/file_list.h"

namespace test_files {

// Makes a fresh directory named prefix plus six random characters and makes
// it the working directory: dir gets its path, old_cwd the directory left.
// A failure is fatal to the test (wrap the call in ASSERT_NO_FATAL_FAILURE).
inline void enter_new_dir(const std::string &prefix, std::string &dir, char (&old_cwd)[4096]) {
    std::string tmpl = prefix + "XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    ASSERT_EQ(getcwd(old_cwd, sizeof old_cwd), old_cwd);
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

// The whole contents of the file at path; "<missing>" when it cannot be opened.
inline std::string read_all(const std::string &path) {
    return harness::read_file(path).value_or("<missing>");
}

// The names on the file list in order; each entry's index is checked on the way.
inline std::vector<std::string> names() {
    std::vector<std::string> v;
    for (FileEntry *e = file_list_next(nullptr); e != nullptr; e = file_list_next(e)) {
        EXPECT_EQ(file_entry_index(e), static_cast<int>(v.size()) + 1);
        v.push_back(file_entry_name(e));
    }
    return v;
}

// Empties the file list, with no current and no previous file.
inline void clear_list() {
    while (file_list_next(nullptr) != nullptr)
        file_list_remove(file_list_next(nullptr));
    current_file = nullptr;
    previous_file = nullptr;
}

} // namespace test_files
