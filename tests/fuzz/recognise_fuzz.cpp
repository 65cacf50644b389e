// fuzz-links: zvorn_core
// Recognises arbitrary bytes as a file's start, in one piece and in pieces.
//
// Input: one byte of flags (bit 0: the file goes on after the sample), two
// bytes giving where the sample is cut into three pieces, then the sample.
//
// Properties (std::abort() when one fails):
// - the answer is the same whether the sample comes in one piece, in the
//   three pieces (cut anywhere, inside a character too) or one byte at a
//   time: a character cut between pieces is held, never lost or split;
// - once recognition says it is settled, further bytes change nothing;
// - "utf-8" is answered only for a sample that decodes, character by
//   character, as valid UTF-8 holding a byte from 0x80 up (a character left
//   unfinished at the end only when the file goes on); a sample of ASCII
//   alone is "gb18030".
#include "charset/charset.h"
#include "charset/recognise.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int HEADER = 3;

bool same(Recognition a, Recognition b) {
    return a.set == b.set && a.text == b.text;
}

Recognition in_pieces(const unsigned char *bytes, int n, int first, int second, bool cut) {
    RecognitionScan scan;
    recognise_start(&scan);
    recognise_feed(&scan, bytes, first);
    recognise_feed(&scan, bytes + first, second - first);
    recognise_feed(&scan, bytes + second, n - second);
    return recognise_finish(&scan, cut);
}

Recognition byte_by_byte(const unsigned char *bytes, int n, bool cut) {
    RecognitionScan scan;
    recognise_start(&scan);
    for (int i = 0; i < n; i++)
        recognise_feed(&scan, bytes + i, 1);
    return recognise_finish(&scan, cut);
}

// Valid UTF-8 with a byte from 0x80 up, read with the decoder the pager
// shows text with; a cut character at the end is allowed when cut.
bool decodes_as_utf8(const unsigned char *bytes, int n, bool cut) {
    bool high = false;
    for (int i = 0; i < n;) {
        if (bytes[i] < 0x80) {
            i++;
            continue;
        }
        high = true;
        int len = utf8_decode(bytes + i, n - i, nullptr);
        if (len == 0) {
            int need = utf8_sequence_bytes(bytes[i]);
            if (!cut || need == 0 || i + need <= n)
                return false;
            for (int k = 1; i + k < n; k++)
                if (!utf8_continues(bytes + i, k, bytes[i + k]))
                    return false;
            return true;
        }
        i += len;
    }
    return high;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool ready = false;
    if (!ready) {
        init_charset();
        ready = true;
    }
    if (size < HEADER || size - HEADER > static_cast<std::size_t>(RECOGNISE_BYTES))
        return 0;
    const bool cut = (data[0] & 1) != 0;
    const unsigned char *bytes = data + HEADER;
    const int n = static_cast<int>(size - HEADER);
    int first = n > 0 ? data[1] % (n + 1) : 0;
    int second = n > 0 ? data[2] % (n + 1) : 0;
    if (first > second) {
        int t = first;
        first = second;
        second = t;
    }

    Recognition whole = charset_recognise(bytes, n, cut);
    if (!same(whole, in_pieces(bytes, n, first, second, cut)) ||
        !same(whole, byte_by_byte(bytes, n, cut)))
        std::abort();

    // Settled after some bytes: the rest cannot change the answer.
    RecognitionScan scan;
    recognise_start(&scan);
    for (int i = 0; i < n; i++) {
        recognise_feed(&scan, bytes + i, 1);
        if (recognise_settled(&scan)) {
            if (!same(recognise_finish(&scan, cut), whole))
                std::abort();
            break;
        }
    }

    const bool utf8 = whole.set == charset_index("utf-8");
    if (utf8 != decodes_as_utf8(bytes, n, cut))
        std::abort();
    if (!utf8 && whole.set != charset_index("gb18030"))
        std::abort();
    return 0;
}
