// Helpers shared by the pager's screen tests: the pager started in a Screen
// and waited for until it first asks for a key, files of numbered lines
// ("line 1", "line 2", ...) so that rows say where they came from, and the
// line number read back from a row.
#pragma once

#include "harness/screen.h"

#include <memory>
#include <string>
#include <vector>

namespace pager_screen {

// The pseudo-terminal's own erase and kill characters.
inline constexpr char ERASE[] = "\x7f";
inline constexpr char KILL[] = "\x15";

// The lines "<word> from" to "<word> to", each ended by a newline.
inline std::string numbered_range(int from, int to, const std::string &word = "line") {
    std::string s;
    for (int i = from; i <= to; i++)
        s += word + " " + std::to_string(i) + "\n";
    return s;
}

// The lines "<word> 1" to "<word> count".
inline std::string numbered_lines(int count, const std::string &word = "line") {
    return numbered_range(1, count, word);
}

// The number on the top row when it reads "<word> N"; 0 otherwise.
inline int top_line(const harness::Screen &s, const std::string &word = "line") {
    std::string text = s.row(0);
    if (text.rfind(word + " ", 0) != 0)
        return 0;
    return std::stoi(text.substr(word.size() + 1));
}

// The 0-based row showing exactly text (trailing blanks removed), or -1.
inline int row_showing(const harness::Screen &s, const std::string &text) {
    for (int r = 0; r < s.rows(); r++)
        if (s.row(r) == text)
            return r;
    return -1;
}

// A row of a chopped line that goes on past the right edge: its text up to
// the last column, which shows the marker ">" instead.
inline std::string chopped_row(const std::string &text) {
    return text.substr(0, text.size() - 1) + ">";
}

// How many times the byte c occurs in s.
inline int count_bytes(const std::string &s, char c) {
    int n = 0;
    for (char x : s)
        n += x == c;
    return n;
}

// Options that run the pager with args in a terminal of rows and cols, in the
// working directory cwd ("" is the temporary HOME).
inline harness::ScreenOptions pager_options(const std::vector<std::string> &args,
                                            const std::string &cwd, int rows = 24, int cols = 80) {
    harness::ScreenOptions o;
    o.argv.push_back(ZVORN_BIN);
    for (const std::string &a : args)
        o.argv.push_back(a);
    o.rows = rows;
    o.cols = cols;
    o.cwd = cwd;
    return o;
}

// Starts the program and waits until it is idle, waiting for its first key.
inline std::unique_ptr<harness::Screen> start_screen(const harness::ScreenOptions &o) {
    auto s = std::make_unique<harness::Screen>(o);
    s->wait_idle();
    return s;
}

// The pager with args, started as pager_options describes.
inline std::unique_ptr<harness::Screen> start_pager(const std::vector<std::string> &args,
                                                    const std::string &cwd, int rows = 24,
                                                    int cols = 80) {
    return start_screen(pager_options(args, cwd, rows, cols));
}

} // namespace pager_screen
