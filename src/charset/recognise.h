// Recognising the character set of a file from its first bytes, for a UTF-8
// terminal on which no set was chosen: valid UTF-8 that holds non-ASCII text
// is "utf-8", anything else "gb18030". The caller reads the bytes, in one
// piece or in several, and puts the set in use.
#pragma once

// How many bytes of a file's start recognition looks at.
constexpr int RECOGNISE_BYTES = 64 * 1024;

struct Recognition {
    int set;   // index in charset_table
    bool text; // every byte is part of a character of the set, none binary
};

// The bytes a character may need beyond those it has: a character cut
// between two pieces is held until the next one.
constexpr int RECOGNISE_HELD_MAX = 4;

// One reading of the sample as UTF-8 or as GB18030, piece by piece.
struct RecognitionPass {
    unsigned char classes[256]; // the set's classes, for its binary bytes
    bool skip;                  // printable ASCII, tab and line ends are text in the set
    bool alive;                 // every byte so far belongs to a character
    bool high;                  // a byte from 0x80 up was seen (the UTF-8 reading)
    bool binary;                // a binary byte of the set was seen (the UTF-8 reading)
    unsigned char held[RECOGNISE_HELD_MAX];
    int held_count; // the start of a character the last piece ended inside of
};

struct RecognitionScan {
    RecognitionPass utf8;
    RecognitionPass gb;
};

void recognise_start(RecognitionScan *scan);

// Reads the next n bytes of the sample.
void recognise_feed(RecognitionScan *scan, const unsigned char *bytes, int n);

// True when more bytes cannot change the answer.
bool recognise_settled(const RecognitionScan *scan);

// The answer for the bytes fed; cut says that the file goes on after them,
// so that a character they end inside of is no fault.
Recognition recognise_finish(const RecognitionScan *scan, bool cut);

// Recognises the n bytes of a file's start in one piece.
Recognition charset_recognise(const unsigned char *bytes, int n, bool cut);
