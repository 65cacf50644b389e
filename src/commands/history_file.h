// The search history kept across runs in a file: read when a search is first
// typed, written back at the end when a search added to it. The file holds a header line
// and then one pattern a line, oldest first, with backslash and newline
// escaped ("\\", "\n"); it keeps the last HISTORY_FILE_LIMIT patterns. It is
// replaced as a whole (a new file renamed over it), created readable by its
// owner alone, and a file that is not of this form is ignored.
#pragma once

#include "commands/cmdline.h"

constexpr int HISTORY_FILE_LIMIT = 300;

// The history file: VORNHISTFILE when it is set (none when it is empty: no
// history is kept), else ".zvornhist" in the home folder; none without a
// home folder. A fresh allocation.
char *history_file_path();

// Appends the patterns of the file at path to list, oldest first, skipping
// those the list holds already; the number appended. A missing, unreadable
// or damaged file appends nothing.
int history_load(HistoryList *list, const char *path);

// Writes the history file at path: the patterns it holds now (another run
// may have added some) followed by those of list that it lacks, the last
// HISTORY_FILE_LIMIT of them. 0 when written, else the errno of the failure,
// the file at path then unchanged.
int history_save(HistoryList *list, const char *path);

// The number of entries of list.
int history_length(HistoryList *list);

// Start-up of paging: has the search history loaded from its file when the
// command line first takes a search (a run without one never reads it), and
// written back at exit when a search added to it.
void keep_search_history();
