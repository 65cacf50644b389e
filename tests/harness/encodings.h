// Test text in other encodings, made from UTF-8 with the C library's iconv:
// fixtures of GB2312, GBK and GB18030 files are converted, never typed as
// bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <iconv.h>
#include <string>

namespace harness {

// utf8 converted to the encoding named to (as iconv names it); a failed
// conversion fails the test and gives what was converted.
inline std::string encode(const std::string &utf8, const char *to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no converter to " << to;
        return "";
    }
    std::string out(utf8.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(utf8.data());
    std::size_t left = utf8.size();
    char *dst = out.data();
    std::size_t room = out.size();
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1))
        ADD_FAILURE() << "cannot convert to " << to << ": " << utf8;
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

} // namespace harness
