// vornkey's key file writer: the exact layout, the base-64 lengths at their
// edges, and the refusal of a length that cannot be encoded.
#include "base/key_codes.h"
#include "keycomp/key_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Each test gets one of these from write_key_file, which runs keyfile_write on two in-memory
// streams and returns its result code, the bytes it wrote and its messages, so no test touches the
// disk.
struct Written {
    int result = KEYFILE_OK;
    std::string file;
    std::string messages;
};

// Writes sections of the given contents into memory.
Written write_key_file(const std::string &command, const std::string &edit) {
    char *out_buffer = nullptr, *msg_buffer = nullptr;
    std::size_t out_size = 0, msg_size = 0;
    FILE *out = open_memstream(&out_buffer, &out_size);
    FILE *messages = open_memstream(&msg_buffer, &msg_size);
    Written w;
    w.result = keyfile_write(out, reinterpret_cast<const unsigned char *>(command.data()),
                             static_cast<int>(command.size()),
                             reinterpret_cast<const unsigned char *>(edit.data()),
                             static_cast<int>(edit.size()), messages);
    // Both streams must be closed before their buffers are read: open_memstream sets the pointer
    // and size only on a flush or close. The buffers then belong to the caller, hence the frees
    // below.
    std::fclose(out);
    std::fclose(messages);
    w.file.assign(out_buffer, out_size);
    w.messages.assign(msg_buffer, msg_size);
    std::free(out_buffer);
    std::free(msg_buffer);
    return w;
}

// The explicit length keeps the leading NUL, which would otherwise end the literal at once and
// leave an empty string.
const std::string MAGIC("\0M+G", 4);

TEST(KeyWriter, EmptySectionsGiveFourteenBytes) {
    Written w = write_key_file("", "");
    EXPECT_EQ(w.result, KEYFILE_OK);
    // 4 bytes of magic, 3 for each empty section (tag and two zero digits) and 4 for the end mark
    // make 14.
    EXPECT_EQ(w.file, MAGIC + std::string("c\0\0e\0\0xEnd", 10));
    EXPECT_EQ(w.file.size(), static_cast<std::size_t>(KEY_FILE_EMPTY_SIZE));
}

TEST(KeyWriter, LayoutAndLengthDigits) {
    struct Case {
        std::size_t length;
        char low, high;
    };
    // The low digit comes first: 500 is 7 * 64 + 52, so it is stored as 52, 7. 4095 fills both
    // digits.
    const Case cases[] = {{1, 1, 0},  {63, 63, 0},  {64, 0, 1},
                          {70, 6, 1}, {500, 52, 7}, {4095, 63, 63}};
    for (const Case &c : cases) {
        std::string command(c.length, 'k');
        Written w = write_key_file(command, "ed");
        EXPECT_EQ(w.result, KEYFILE_OK) << c.length;
        EXPECT_EQ(w.messages, "");
        EXPECT_EQ(w.file, MAGIC + "c" + c.low + c.high + command + "e" + std::string("\2\0", 2) +
                              "ed" + "xEnd")
            << c.length;
    }
}

TEST(KeyWriter, LengthTooBigIsRefusedBeforeItsDigits) {
    // 4096 is 64 * 64, the first length that two base-64 digits cannot hold.
    Written command = write_key_file(std::string(4096, 'k'), "");
    EXPECT_EQ(command.result, KEYFILE_TOO_BIG);
    EXPECT_EQ(command.messages, "error: integer too big (4096 > 4096)\n");
    EXPECT_EQ(command.file, MAGIC + "c");

    Written edit = write_key_file("ab", std::string(5000, 'e'));
    EXPECT_EQ(edit.result, KEYFILE_TOO_BIG);
    EXPECT_EQ(edit.messages, "error: integer too big (5000 > 4096)\n");
    // The command section is already written whole when the edit length is refused, so the output
    // stops just after the edit tag.
    EXPECT_EQ(edit.file, MAGIC + "c" + std::string("\2\0", 2) + "ab" + "e");
}

} // namespace
