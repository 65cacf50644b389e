// Recognising the character set of a file from its first bytes, for a UTF-8
// terminal on which no set was chosen: valid UTF-8 that holds non-ASCII text
// is "utf-8", anything else "gb18030". The caller reads the bytes and puts
// the set in use.
#pragma once

// How many bytes of a file's start recognition looks at.
constexpr int RECOGNISE_BYTES = 64 * 1024;

struct Recognition {
    int set;   // index in charset_table
    bool text; // every byte is part of a character of the set, none binary
};

// Recognises the n bytes of a file's start; cut says that the file goes on
// after them, so that a character they end inside of is no fault.
Recognition charset_recognise(const unsigned char *bytes, int n, bool cut);
