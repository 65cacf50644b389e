// The golden-screen runner of harness/golden.h.
#include "harness/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace harness {

namespace {

// Runs a program in a terminal screen against cases kept as directories, and compares what the
// screen shows with a stored text. A case directory is first loaded into a GoldenCase, with
// placeholders expanded, key escapes decoded and the locale judged; the runner then turns that
// into screen options, types the steps and renders the result. Malformed case files are reported
// as test failures while loading goes on where it can, so a loaded case may be incomplete. One
// environment variable switches the last stage from comparing to rewriting the stored screen.
constexpr char GOLDEN_UPDATE_VARIABLE[] = "ZVORN_GOLDEN_UPDATE";

// Blank lines inside the text are kept as empty strings, but a final newline adds no extra line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The search resumes after the inserted text, so a replacement that itself contains from is not
// expanded again. from must not be empty, since an empty string matches at every position.
std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool updating() {
    const char *v = std::getenv(GOLDEN_UPDATE_VARIABLE);
    return v != nullptr && std::string(v) == "1";
}

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char &ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

} // namespace

std::vector<std::string> golden_case_names(const std::string &root) {
    std::vector<std::string> names;
    DIR *d = opendir(root.c_str());
    if (d == nullptr)
        return names;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st {};
        // An entry counts as a case only when it holds an args file; the dot test also drops "."
        // and "..".
        if (name[0] != '.' && stat((root + "/" + name + "/args").c_str(), &st) == 0)
            names.push_back(name);
    }
    closedir(d);
    // readdir gives entries in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string decode_key_escapes(const std::string &line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        // A lone backslash at the end of the line has nothing to escape and stands for itself.
        if (c != '\\' || i + 1 == line.size()) {
            out += c;
            continue;
        }
        char e = line[++i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'e':
            out += '\x1b';
            break;
        case 'x':
            // i is at the "x" here, so both digits must lie within the line. "\x1b" gives 1 * 16 +
            // 11 = 27, and i then skips the two digits.
            if (i + 2 < line.size() && hex_digit(line[i + 1]) >= 0 && hex_digit(line[i + 2]) >= 0) {
                out += static_cast<char>(hex_digit(line[i + 1]) * 16 + hex_digit(line[i + 2]));
                i += 2;
            } else {
                // Only the "\x" is dropped; the characters after it are then read as ordinary
                // text.
                ADD_FAILURE() << "bad \\x escape in keys line: " << line;
            }
            break;
        default:
            out += e; // "\\" and any other escaped character stand for themselves
            break;
        }
    }
    return out;
}

bool golden_locale_is_utf8(const EnvList &env) {
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        auto it =
            std::find_if(env.begin(), env.end(), [&](const auto &e) { return e.first == name; });
        // An empty variable counts as unset. The first non-empty one decides alone, even when a
        // later one names UTF-8.
        if (it == env.end() || it->second.empty())
            continue;
        // language_territory.codeset@modifier
        std::size_t dot = it->second.find('.');
        if (dot == std::string::npos)
            return false;
        std::string codeset = lower(it->second.substr(dot + 1));
        // Cuts the modifier: "en_US.UTF-8@euro" leaves "utf-8". Without "@", find gives npos and
        // the whole codeset stays.
        codeset = codeset.substr(0, codeset.find('@'));
        return codeset == "utf-8" || codeset == "utf8";
    }
    return false;
}

GoldenCase load_golden_case(const std::string &dir, const std::string &sample) {
    GoldenCase c;
    c.dir = dir;
    c.name = dir.substr(dir.find_last_of('/') + 1);
    std::optional<std::string> args = read_file(dir + "/args");
    if (!args) {
        ADD_FAILURE() << dir << ": no args file";
        return c;
    }
    std::size_t slash = sample.find_last_of('/');
    c.cwd = slash == std::string::npos ? "." : sample.substr(0, slash);
    std::string sample_name = slash == std::string::npos ? sample : sample.substr(slash + 1);
    std::error_code error;
    // The program runs in c.cwd, so a case path given relative to the test's own directory would
    // not resolve there.
    std::string case_path = std::filesystem::relative(dir, c.cwd, error).string();
    if (error || case_path.empty())
        case_path = dir;
    auto expand = [&](const std::string &text) {
        // @SAMPLE is replaced first, so an "@CASE" inside the sample's name would be expanded as
        // well.
        return replace_all(replace_all(text, "@SAMPLE", sample_name), "@CASE", case_path);
    };
    for (const std::string &a : lines_of(*args))
        c.args.push_back(expand(a));
    if (std::optional<std::string> keys = read_file(dir + "/keys")) {
        // Blank lines stay as empty steps, which keeps step numbers in failure messages equal to
        // line numbers in the keys file.
        for (const std::string &k : lines_of(*keys))
            c.steps.push_back(decode_key_escapes(k));
    }
    if (std::optional<std::string> env = read_file(dir + "/env")) {
        for (const std::string &line : lines_of(*env)) {
            std::size_t eq = line.find('=');
            // The first "=" splits the line, so "A=b=c" sets A to "b=c"; an empty name is refused.
            if (eq == 0 || eq == std::string::npos) {
                ADD_FAILURE() << dir << ": env lines must be \"NAME=value\": " << line;
                continue;
            }
            c.env.emplace_back(line.substr(0, eq), expand(line.substr(eq + 1)));
        }
        c.utf8 = golden_locale_is_utf8(c.env);
    }
    if (std::optional<std::string> size = read_file(dir + "/size")) {
        std::istringstream in(*size);
        if (!(in >> c.rows >> c.cols) || c.rows < 2 || c.cols < 2)
            ADD_FAILURE() << dir << ": size must be \"rows cols\"";
    }
    return c;
}

std::string golden_screen_text(const Screen &screen) {
    std::string out;
    for (int r = 0; r < screen.rows(); r++) {
        out += "|" + screen.row(r) + "\n";
        std::string marks = screen.attr_row(r);
        if (!marks.empty())
            out += ">" + marks + "\n";
    }
    return out;
}

void run_golden_case(const GoldenCase &c, const std::string &program) {
    ScreenOptions o;
    o.argv.push_back(program);
    for (const std::string &a : c.args)
        o.argv.push_back(a);
    o.rows = c.rows;
    o.cols = c.cols;
    o.cwd = c.cwd;
    o.env = c.env;
    o.utf8 = c.utf8;
    Screen screen(o);
    // The ASSERT macros return from this function on failure, so no keys are typed into a program
    // that never became idle.
    ASSERT_TRUE(screen.wait_idle());
    bool ended = false;
    for (std::size_t i = 0; i < c.steps.size(); i++) {
        if (c.steps[i].empty())
            continue;
        // Last means the last line of keys, even a blank one: with a trailing blank line, the step
        // before it goes through type.
        if (i + 1 < c.steps.size()) {
            ASSERT_TRUE(screen.type(c.steps[i])) << c.name << ": step " << i + 1;
            continue;
        }
        // The last step may end the program: then its final screen counts.
        screen.type_nowait(c.steps[i]);
        WaitResult result = screen.try_wait_idle(SCREEN_TIMEOUT);
        ended = result == WaitResult::exited;
        ASSERT_TRUE(ended || result == WaitResult::ready)
            << c.name << ": after the last step: " << result << "\n"
            << screen.dump();
    }
    std::string shown = golden_screen_text(screen);
    if (ended)
        shown += "=" + screen.wait_exit().describe() + "\n";
    std::string path = c.dir + "/screen";
    // Rewriting returns before the stored screen is read, so a new case needs no screen file yet.
    if (updating()) {
        ASSERT_TRUE(write_file(path, shown)) << "cannot write " << path;
        return;
    }
    std::optional<std::string> expected = read_file(path);
    ASSERT_TRUE(expected.has_value())
        << path << " is missing; run with " << GOLDEN_UPDATE_VARIABLE << "=1 to write it";
    EXPECT_EQ(shown, *expected) << c.name << ": the screen differs from " << path << " (run with "
                                << GOLDEN_UPDATE_VARIABLE
                                << "=1 to rewrite it after checking the change)";
}

} // namespace harness
