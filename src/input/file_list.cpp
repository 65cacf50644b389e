// The list of input files: a circular doubly linked list with a sentinel,
// kept in order with 1-based indexes. Opening and switching files is done
// elsewhere over this list.
#include "input/file_list.h"

#include "base/events.h"
#include "base/util.h"

#include <cstdlib>
#include <cstring>

// Keeps the input files in a ring of entries that is searched by name, walked in both directions
// and renumbered at each insertion or removal. file_list_find_or_add allocates an entry with its
// name, and file_list_remove frees both after moving current_file and previous_file off it. The
// ring's sentinel is turned into none before a walk returns it.
FileEntry *current_file = nullptr;
FileEntry *previous_file = nullptr;

namespace {

FileEntry file_list_head = {
    &file_list_head, &file_list_head, nullptr, nullptr, 0, 0, {NO_POS, 0}, -1};
int file_count = 0;

FileEntry *real_or_none(FileEntry *e) {
    return e == &file_list_head ? nullptr : e;
}

} // namespace

FileEntry *file_list_find_or_add(const char *name, FileEntry *after) {
    for (FileEntry *e = file_list_head.next; e != &file_list_head; e = e->next) {
        if (std::strcmp(e->name, name) == 0)
            return e;
    }
    FileEntry *prev = after != nullptr ? after : &file_list_head;
    FileEntry *e = static_cast<FileEntry *>(xcalloc(1, sizeof(FileEntry)));
    e->name = xstrdup(name);
    e->cache = nullptr;
    e->was_opened = 0;
    e->saved_anchor.pos = NO_POS;
    e->saved_anchor.line = 0;
    e->charset = -1;
    e->prev = prev;
    e->next = prev->next;
    prev->next->prev = e;
    prev->next = e;
    e->index = prev->index + 1;
    for (FileEntry *f = e->next; f != &file_list_head; f = f->next)
        f->index++;
    file_count++;
    return e;
}

void file_list_remove(FileEntry *entry) {
    if (entry == nullptr || entry == &file_list_head)
        return;
    if (entry == current_file) {
        if (real_or_none(entry->prev) != nullptr)
            current_file = entry->prev;
        else
            current_file = real_or_none(entry->next);
    }
    // Nothing may keep pointing at a freed entry.
    if (entry == previous_file)
        previous_file = nullptr;
    event_emit(Event::file_forgotten, EventArgs{.subject = entry});
    for (FileEntry *f = entry->next; f != &file_list_head; f = f->next)
        f->index--;
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    file_count--;
    std::free(entry->name);
    std::free(entry);
}

FileEntry *file_list_next(FileEntry *entry) {
    if (entry == nullptr)
        return real_or_none(file_list_head.next);
    return real_or_none(entry->next);
}

FileEntry *file_list_prev(FileEntry *entry) {
    if (entry == nullptr)
        return real_or_none(file_list_head.prev);
    return real_or_none(entry->prev);
}

int file_list_count() {
    return file_count;
}

const char *file_entry_name(const FileEntry *entry) {
    return entry != nullptr ? entry->name : nullptr;
}

// Unlike file_entry_name, this needs a real entry, not none.
int file_entry_index(const FileEntry *entry) {
    return entry->index;
}

void file_entry_store_anchor(FileEntry *entry, ScreenAnchor anchor) {
    entry->saved_anchor = anchor;
}

void file_entry_load_anchor(const FileEntry *entry, ScreenAnchor *anchor_ref) {
    *anchor_ref = entry->saved_anchor;
}

void file_entry_set_opened(FileEntry *entry) {
    entry->was_opened = 1;
}

int file_entry_charset(const FileEntry *entry) {
    return entry != nullptr ? entry->charset : -1;
}

void file_entry_set_charset(FileEntry *entry, int charset) {
    if (entry != nullptr)
        entry->charset = charset;
}

bool file_entry_was_opened(const FileEntry *entry) {
    return entry->was_opened != 0;
}

InputCache *file_entry_cache(const FileEntry *entry) {
    return entry->cache;
}

// The pointer held before is overwritten, not freed.
void file_entry_set_cache(FileEntry *entry, InputCache *cache) {
    entry->cache = cache;
}
