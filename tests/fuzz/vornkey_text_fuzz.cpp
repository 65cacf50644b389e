// fuzz-links: vornkey_core
// Feeds arbitrary bytes to vornkey's text reader as a whole input file, then
// writes the key file it produced into memory, checking that the sections
// never pass their capacity and that the file has exactly their bytes.
#include "base/key_codes.h"
#include "keycomp/key_text.h"
#include "keycomp/key_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static KeyCompiler kc;
    keytext_init(kc, nullptr);
    int result = keytext_read_buffer(kc, reinterpret_cast<const char *>(data), size);
    const KeySection &command = kc.sections[KEYTEXT_COMMAND];
    const KeySection &edit = kc.sections[KEYTEXT_EDIT];
    if (command.fill < 0 || command.fill > SECTION_CAPACITY || edit.fill < 0 ||
        edit.fill > SECTION_CAPACITY)
        std::abort();
    if (result == KEYTEXT_FULL && kc.error_count == 0)
        std::abort();
    if (result == KEYTEXT_FULL || kc.error_count > 0)
        return 0;

    char *buffer = nullptr;
    std::size_t buffer_size = 0;
    FILE *out = open_memstream(&buffer, &buffer_size);
    if (out == nullptr)
        return 0;
    int written = keyfile_write(out, command.bytes, command.fill, edit.bytes, edit.fill, stderr);
    std::fclose(out);
    std::size_t expected = static_cast<std::size_t>(KEY_FILE_EMPTY_SIZE + command.fill + edit.fill);
    if (written != KEYFILE_OK || buffer_size != expected)
        std::abort();
    std::free(buffer);
    return 0;
}
