// Tags: looking a tag up in a tags file (the tag, the file that defines it,
// a line number or a pattern locator) and finding the defining line in the
// current file. Opening the tag's file and moving the view are left to the
// callers (start-up and option -t).
#pragma once

#include "base/types.h"

#include <cstdio>

// Room of the line buffer: a tags line is read in parts of at most
// TAG_LINE_SIZE - 1 bytes, and every part counts as a line.
constexpr int TAG_LINE_SIZE = 200;

// The tags file; "tags" (in the current directory) until set_tags_path.
extern const char *tags_path;

// The tag named by option -t at start-up, or none. Start-up then goes to the
// tag instead of opening files, and a short first screen is painted whole.
extern const char *initial_tag;

// Results of the last lookup. The file and the pattern point into the line
// buffer and stay valid until the next lookup; the file is none after a
// failed lookup, the pattern none when the locator is a line number.
// found_tag_line is 0 when a pattern is used (and when the locator was the
// number 0, which points nowhere).
extern const char *found_tag_file;
extern const char *found_tag_pattern;
extern int found_tag_line;

// Makes an owned copy of path the tags file.
void set_tags_path(const char *path);

// Finds the first line of the tags file that defines tag and sets the
// found_tag fields. Shows "No tags file" or "No such tag in tags file" and
// leaves found_tag_file none when there is none; an interrupt or suspend
// stops the reading quietly, with found_tag_file none.
void tag_lookup(const char *tag);

// The reading part of tag_lookup, on an open stream and without messages:
// 1 when a line of the stream defines tag (the found_tag fields are set),
// else 0 (found_tag_file is none), also when an interrupt or suspend is
// pending.
int tag_lookup_stream(FILE *stream, const char *tag);

// In the current file, the start of the line the last lookup points to:
// the line of found_tag_line, or the first line that begins with
// found_tag_pattern (scanning enters the lines' numbers in the line-number
// table while option -n is on). NO_POS with "Tag not found" when there is no
// such line, and NO_POS without a message when an interrupt or suspend
// stopped the scan.
FilePos tag_position();
