// vornkey's key file writer: lays the two sections out as the pager's key
// file reader expects them. It checks each length before encoding it and
// leaves the handling of write failures to the caller, who owns the file.
#include "keycomp/key_writer.h"

#include "base/key_codes.h"

namespace {

// Writes one section: its letter, its length as two base-64 digits (low digit
// first) and its bytes; false, after the report, when the length is too big.
bool write_section(FILE *out, unsigned char letter, const unsigned char *bytes, int length,
                   FILE *messages) {
    std::fputc(letter, out);
    if (length >= KEY_LENGTH_LIMIT) {
        std::fprintf(messages, "error: integer too big (%d > %d)\n", length, KEY_LENGTH_LIMIT);
        return false;
    }
    std::fputc(length & KEY_LENGTH_DIGIT_MASK, out);
    std::fputc(length >> KEY_LENGTH_DIGIT_BITS, out);
    if (length > 0)
        std::fwrite(bytes, 1, static_cast<std::size_t>(length), out);
    return true;
}

} // namespace

int keyfile_write(FILE *out, const unsigned char *command, int command_length,
                  const unsigned char *edit, int edit_length, FILE *messages) {
    std::fwrite(KEY_FILE_MAGIC, 1, KEY_FILE_MAGIC_SIZE, out);
    if (!write_section(out, KEY_SECTION_COMMAND, command, command_length, messages))
        return KEYFILE_TOO_BIG;
    if (!write_section(out, KEY_SECTION_EDIT, edit, edit_length, messages))
        return KEYFILE_TOO_BIG;
    std::fputc(KEY_SECTION_END, out);
    std::fwrite(KEY_FILE_TRAILER, 1, KEY_FILE_TRAILER_SIZE, out);
    return KEYFILE_OK;
}
