// The ordered list of input files, each named once, with the current and the
// previous file. The list owns its entries and their names.
#pragma once

#include "base/types.h"

struct FileEntry {
    FileEntry *next;
    FileEntry *prev;
    char *name;        // owned; compared byte for byte
    InputCache *cache; // none until first opened and after a close that frees it
    int index;         // 1-based; the sentinel has 0
    int was_opened;
    ScreenAnchor saved_anchor;
    int charset; // the set the file is shown in (charset_table index), -1 not yet known
};

extern FileEntry *current_file;
extern FileEntry *previous_file;

// The entry named name; when there is none, a new entry directly behind
// after (at the front when after is none).
FileEntry *file_list_find_or_add(const char *name, FileEntry *after);

// Unlinks and frees an entry; clears previous_file and tells the marks when
// they refer to it. An attached cache is not freed.
void file_list_remove(FileEntry *entry);

FileEntry *file_list_next(FileEntry *entry); // first for none; none after the last
FileEntry *file_list_prev(FileEntry *entry); // last for none; none before the first
int file_list_count();
const char *file_entry_name(const FileEntry *entry); // none for none
int file_entry_index(const FileEntry *entry);
void file_entry_store_anchor(FileEntry *entry, ScreenAnchor anchor);
void file_entry_load_anchor(const FileEntry *entry, ScreenAnchor *anchor_ref);
void file_entry_set_opened(FileEntry *entry);
bool file_entry_was_opened(const FileEntry *entry);
InputCache *file_entry_cache(const FileEntry *entry);
int file_entry_charset(const FileEntry *entry); // -1 for none or not yet known
void file_entry_set_charset(FileEntry *entry, int charset);
void file_entry_set_cache(FileEntry *entry, InputCache *cache);

// Every entry about to be freed is the subject of Event::file_forgotten, so
// that records that refer to it (marks) can forget it.
