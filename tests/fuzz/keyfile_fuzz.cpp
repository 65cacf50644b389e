// fuzz-links: zvorn_core
// Feeds arbitrary bytes to the binary key file reader, then looks up key
// sequences taken from the same bytes in the command and edit lists and
// decodes them as line-editing keys. An unusable file must change no lookup;
// every extra string handed out must end inside its table (the sanitizers
// catch a read past it).
#include "base/key_codes.h"
#include "commands/key_tables.h"

#include "terminal/pushback.h"
#include "terminal/tty.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Sequences looked up per input, and the bytes each one takes at most.
constexpr int FUZZ_SEQUENCES = 16;

int checked_lookup(int (*lookup)(const unsigned char *, const unsigned char **),
                   const unsigned char *sequence) {
    const unsigned char *extra = nullptr;
    int code = lookup(sequence, &extra);
    // Reading the extra string up to its NUL must stay inside the table.
    if (extra != nullptr && (code == CMD_UNBOUND ||
                             std::strlen(reinterpret_cast<const char *>(extra)) > KEY_LENGTH_LIMIT))
        std::abort();
    // A file may store any seven-bit code.
    if (code < 0 || code > ACTION_CODE_MASK)
        std::abort();
    return code;
}

// The i-th sequence: up to KEY_SEQUENCE_LIMIT bytes of the input from a
// place the input chooses, without NULs.
int make_sequence(const std::uint8_t *data, std::size_t size, int i, unsigned char *out) {
    int length = 0;
    out[0] = 0;
    if (size == 0)
        return 0; // the empty sequence, which the caller still reads
    std::size_t at = (static_cast<std::size_t>(i) * 7919u + data[i % size]) % size;
    int want = 1 + data[(at + 1) % size] % KEY_SEQUENCE_LIMIT;
    while (length < want && at < size) {
        if (data[at] != 0)
            out[length++] = data[at];
        at++;
    }
    out[length] = 0;
    return length;
}

void drain() {
    while (pushback_pending())
        next_key();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    erase_key = 0x7F;
    kill_key = 0x15;
    forget_key_tables();
    add_default_key_tables();

    unsigned char sequences[FUZZ_SEQUENCES][KEY_SEQUENCE_LIMIT + 1];
    int before[FUZZ_SEQUENCES][2];
    for (int i = 0; i < FUZZ_SEQUENCES; i++) {
        make_sequence(data, size, i, sequences[i]);
        before[i][0] = checked_lookup(lookup_command, sequences[i]);
        before[i][1] = checked_lookup(lookup_edit_key, sequences[i]);
    }

    int n = size > static_cast<std::size_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(size);
    int result = load_key_bytes(data, n);
    if (result != 0 && result != -1)
        std::abort();

    for (int i = 0; i < FUZZ_SEQUENCES; i++) {
        int command = checked_lookup(lookup_command, sequences[i]);
        int edit = checked_lookup(lookup_edit_key, sequences[i]);
        if (result == -1 && (command != before[i][0] || edit != before[i][1]))
            std::abort();

        // Decode the sequence as typed keys: enough keys are pushed back that
        // the decoder never has to wait for the keyboard.
        int length = static_cast<int>(std::strlen(reinterpret_cast<char *>(sequences[i])));
        if (length == 0)
            continue;
        for (int k = length; k < KEY_SEQUENCE_LIMIT; k++)
            unget_key('x');
        for (int k = length - 1; k >= 1; k--)
            unget_key(sequences[i][k]);
        int code = decode_edit_key(sequences[i][0], i % 8);
        if (code < 0 || code > ACTION_CODE_MASK)
            std::abort();
        drain();
    }
    forget_key_tables();
    return 0;
}
