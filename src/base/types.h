// The types and constants that modules of every layer share: file
// positions, screen anchors, message arguments, the attributes of a formed
// row and the results of reads. State lives with the module that owns it.
#pragma once

#include <cstdint>

// A byte offset in the current input.
using FilePos = std::int64_t;
constexpr FilePos NO_POS = -1;

// A file position and the 1-based screen line on which it is to appear
// (negative lines count from the bottom, as option -j does).
struct ScreenAnchor {
    FilePos pos = NO_POS;
    int line = 0;
};

struct FileEntry;  // input/file_list.h
struct InputCache; // input/cache.h

// Result of the cache's byte reads at either end of the data, or after a
// read was broken off.
constexpr int END_OF_INPUT = -1;

// One argument of a message format: "%s" takes text, "%d" takes number.
union MsgArg {
    const char *text;
    std::int32_t number;
};

// Attribute codes of a formed screen line.
constexpr int ATTR_NORMAL = 0;
constexpr int ATTR_UNDERLINE = 1;
constexpr int ATTR_BOLD = 2;
constexpr int ATTR_BLINK = 3;
constexpr int ATTR_INVISIBLE = 4;
constexpr int ATTR_STANDOUT = 5;
// A byte of a colour sequence (option -R): sent to the terminal as it is,
// takes no column; only line formation stores it.
constexpr int ATTR_SGR = 6;
// A byte of a hyperlink (option -R): sent to the terminal as it is, takes no
// column; the painter ends an open link at the end of the row.
constexpr int ATTR_LINK = 7;

// A formed screen row as line formation hands it to the painter: length
// bytes, each with its ATTR_ code; a backspace byte moves the cursor back one
// column. Borrowed: valid until the next line is formed.
struct FormedRow {
    const unsigned char *chars;
    const unsigned char *attrs;
    int length;
};

// Results of interruptible reads.
constexpr int READ_FAILED = -1;
constexpr int READ_INTERRUPTED = -2;
