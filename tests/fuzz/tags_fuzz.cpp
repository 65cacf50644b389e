// fuzz-links: zvorn_core
// Feeds arbitrary tags files and tags to the tags reader: it never reads or
// writes outside its line buffer, a found tag always has a file name without
// blanks and a line number or a pattern, and it finds a tag exactly when some
// part of the file, read as the reader reads it, names the tag with a file
// and a locator after it.
#include "search/tags.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The parts the reader sees: pieces of at most TAG_LINE_SIZE - 1 bytes that
// end at a newline, each taken up to its first NUL.
struct Expected {
    bool found = false;
    std::string file;
};

Expected expected_lookup(const std::string &text, const std::string &tag) {
    Expected e;
    std::size_t at = 0;
    const std::size_t limit = TAG_LINE_SIZE - 1;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && end - at < limit) {
            if (text[end++] == '\n')
                break;
        }
        std::string part = text.substr(at, end - at);
        at = end;
        part = part.substr(0, part.find('\0'));
        if (!part.empty() && part.back() == '\n')
            part.pop_back();
        if (part.compare(0, tag.size(), tag) != 0 || part.size() <= tag.size() ||
            (part[tag.size()] != ' ' && part[tag.size()] != '\t'))
            continue;
        std::size_t f = part.find_first_not_of(" \t", tag.size());
        if (f == std::string::npos)
            continue;
        std::size_t f_end = part.find_first_of(" \t", f);
        if (f_end == std::string::npos)
            continue;
        if (part.find_first_not_of(" \t", f_end) == std::string::npos)
            continue;
        e.found = true;
        e.file = part.substr(f, f_end - f);
        return e;
    }
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte is the tag's length; the tag follows, then the file.
    std::size_t tag_length = data[0] % 16;
    if (tag_length > size - 1)
        tag_length = size - 1;
    std::string tag(reinterpret_cast<const char *>(data + 1), tag_length);
    tag = tag.substr(0, tag.find('\0'));
    std::string text(reinterpret_cast<const char *>(data + 1 + tag_length), size - 1 - tag_length);
    Expected e = expected_lookup(text, tag);
    if (text.empty())
        text = " "; // fmemopen needs a buffer; a blank line defines no tag
    FILE *stream = fmemopen(text.data(), text.size(), "r");
    if (stream == nullptr)
        return 0;
    int found = tag_lookup_stream(stream, tag.c_str());
    std::fclose(stream);

    if (found != (e.found ? 1 : 0))
        std::abort();
    if (!found) {
        if (found_tag_file != nullptr)
            std::abort();
        return 0;
    }
    if (found_tag_file == nullptr || e.file != found_tag_file)
        std::abort();
    std::size_t file_length = std::strlen(found_tag_file);
    if (file_length == 0 || file_length >= TAG_LINE_SIZE ||
        std::strpbrk(found_tag_file, " \t\n") != nullptr)
        std::abort();
    if (found_tag_pattern != nullptr) {
        if (found_tag_line != 0 || std::strlen(found_tag_pattern) >= TAG_LINE_SIZE ||
            std::strchr(found_tag_pattern, '\n') != nullptr)
            std::abort();
    }
    return 0;
}
