// fuzz-links: zvorn_core
// Feeds arbitrary character-set definitions and VORNBINFMT values to the
// definition parser and the binary format. A definition either fails with
// one of its two errors or gives every byte a valid class; a format that
// reaches snprintf has passed the check (the sanitizers catch any other
// conversion reading a bogus argument), and no printable form passes 15
// characters.
#include "display/charset.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check_definition(const std::string &definition) {
    unsigned char classes[256];
    int result = chardef_to_classes(definition.c_str(), classes);
    if (result != CHARDEF_OK && result != CHARDEF_BAD_LETTER && result != CHARDEF_TOO_LONG)
        std::abort();
    // Without any letter but the three class letters, the only error is length.
    bool letters_ok = definition.find_first_not_of("0123456789.cb") == std::string::npos;
    if (letters_ok && result == CHARDEF_BAD_LETTER)
        std::abort();
    if (result != CHARDEF_OK)
        return;
    for (unsigned char c : classes)
        if (c != CLASS_NORMAL && c != CLASS_CONTROL && c != CLASS_BINARY)
            std::abort();
    std::memcpy(char_class, classes, sizeof classes);
}

void check_format(const std::string &binfmt) {
    set_binary_format(binfmt.c_str());
    const char *format = binary_format_text();
    if (!binary_format_is_safe(format))
        std::abort();
    // What the prefix leaves is used when it passes, else the default.
    std::string given = binfmt.empty() ? "*s<%X>" : binfmt;
    std::string rest = given[0] != '*' ? given : given.size() < 2 ? "" : given.substr(2);
    if (given != "*" && binary_format_is_safe(rest.c_str()) && rest != format)
        std::abort();
    if (!binary_format_is_safe(rest.c_str()) && std::strcmp(format, BINFMT_DEFAULT) != 0)
        std::abort();
    for (int c = 0; c < 256; c++) {
        const char *form = printable_form(c);
        if (std::strlen(form) >= static_cast<std::size_t>(PRINTABLE_BUFFER_SIZE))
            std::abort();
        if (char_class[c] == CLASS_NORMAL && (form[0] != static_cast<char>(c) || form[1] != '\0'))
            std::abort();
    }
}

} // namespace

// The input up to the first NUL is a definition, the rest a binary format.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string all(reinterpret_cast<const char *>(data), size);
    std::size_t nul = all.find('\0');
    std::string definition = all.substr(0, nul);
    std::string binfmt = nul == std::string::npos ? "" : all.substr(nul + 1);
    binfmt = binfmt.substr(0, binfmt.find('\0'));
    std::memset(char_class, CLASS_NORMAL, sizeof char_class);
    check_definition(definition);
    check_format(binfmt);
    return 0;
}
