// vornkey's writer of the binary key file: the magic, the command and the
// line-edit sections with their base-64 lengths, the end letter and the
// trailer. Opening, flushing and closing the file are left to the caller.
#pragma once

#include <cstdio>

// Results of keyfile_write.
constexpr int KEYFILE_OK = 0;
constexpr int KEYFILE_TOO_BIG = 1; // a length could not be encoded; reported

// Writes the whole key file to out. A section length of KEY_LENGTH_LIMIT or
// more is reported on messages as "error: integer too big (%d > %d)" before
// its digits are written, and the bytes written so far stay in out. Write
// errors are left in out's error indicator for the caller to check.
int keyfile_write(FILE *out, const unsigned char *command, int command_length,
                  const unsigned char *edit, int edit_length, FILE *messages);
