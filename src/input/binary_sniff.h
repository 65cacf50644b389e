// The test of whether a file looks binary.
#pragma once

// 1 when the first bytes (at most 64) of a seekable descriptor hold a binary
// character of the current character set; 0 for pipes and empty files. The
// descriptor is left after the bytes read.
int looks_binary(int fd);

constexpr int BINARY_TEST_BYTES = 64;
