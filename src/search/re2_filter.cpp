// The RE2 side of the line filter, the code of the module zvorn-re2.so
// (search/re2_filter.h).
//
// The pattern rewritten for RE2. The basic expression is read as the system
// reads it: "\(" "\)" "\|" "\{m,n\}" "\+" "\?" are operators, "*" at the
// start of an expression (the pattern's start, after "\(", "\|" or an
// anchor) is a literal, "^" anchors only first in an expression and "$"
// only last (before "\)", "\|" or the end). Each atom becomes an RE2 atom
// whose bytes are at least those it matches:
// - a bracket expression, ".", "\w", "\W", "\s" and "\S" become the class of
//   the single bytes that the system's own regexec, given the atom alone,
//   matches (so classes, equivalence classes and ranges mean what they mean
//   in the locale), newline left out; in a multibyte locale any run of one
//   to four bytes with the high bit set is allowed too, for the characters
//   beyond ASCII;
// - the word boundaries become RE2's "\b" and "\B" ("\<" and "\>" the wider
//   "\b") in a single-byte locale, and nothing (always true) in a multibyte
//   one, where the system's word characters go beyond ASCII;
// - "\`" and "\'" (start and end of the text tested) become "^" and "$",
//   which RE2 reads at line boundaries.
// Repetitions stack by grouping X.
#include "search/re2_filter.h"

#include "search/bracket_expression.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <re2/re2.h>
#include <regex.h>
#include <string>

struct Re2FilterPattern {
    std::unique_ptr<re2::RE2> re;
};

namespace {

// Any character beyond ASCII in a multibyte locale.
const char *const HIGH_CHARACTER = "[\\x80-\\xff]{1,4}";

void add_byte(std::string *out, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    *out += "\\x";
    *out += hex[c >> 4];
    *out += hex[c & 15];
}

// The class of the single bytes (newline aside) that regexec matches with
// the atom `atom` (a bracket expression or an escape) compiled alone; false
// when it does not compile.
bool atom_class(const std::string &atom, bool multibyte, std::string *out) {
    regex_t re;
    if (regcomp(&re, atom.c_str(), REG_NOSUB) != 0)
        return false;
    std::string cls;
    int top = multibyte ? 0x7f : 0xff;
    for (int c = 1; c <= top; c++) {
        if (c == '\n')
            continue;
        char text[2] = {static_cast<char>(c), '\0'};
        if (regexec(&re, text, 0, nullptr, 0) == 0)
            add_byte(&cls, static_cast<unsigned char>(c));
    }
    regfree(&re);
    std::string one = cls.empty() ? "[^\\x00-\\xff]" : "[" + cls + "]";
    if (multibyte)
        *out = "(" + one + "|" + HIGH_CHARACTER + ")";
    else
        *out = one;
    return true;
}

// The end of the bracket expression that begins at p ('['): the byte after
// its closing ']', or nullptr when it has none or holds a collating element
// (which may stand for more than one character).
const char *bracket_end(const char *p) {
    bool collating = false;
    const char *end = bracket_expression_end(p, &collating);
    return collating ? nullptr : end;
}

// The rewriting. Each piece of the output is kept as a list of atoms per
// branch so that a repetition can wrap the atom before it.
class Rewriter {
  public:
    Rewriter(const char *pattern, bool multibyte, bool wide_words)
        : p_(pattern), mb_(multibyte), wide_words_(wide_words) {}

    bool run(std::string *out) {
        if (!expression(0))
            return false;
        if (*p_ != '\0')
            return false;
        *out = result_;
        return true;
    }

  private:
    const char *p_;
    bool mb_;
    bool wide_words_;
    std::string result_;

    // One branch-list (alternatives separated by "\|") up to "\)" (depth >
    // 0) or the end; appends its rewriting to result_.
    // Each alternative is a group of its own when there are several: RE2
    // (of Debian 12) loses matches when it factors a common prefix of bytes
    // beyond ASCII out of bare alternatives in Latin-1 text.
    bool expression(int depth) {
        std::string alternatives;
        bool several = false;
        for (;;) {
            std::string branch_out;
            if (!branch(depth, &branch_out))
                return false;
            if (p_[0] == '\\' && p_[1] == '|') {
                p_ += 2;
                alternatives += "(" + branch_out + ")|";
                several = true;
                continue;
            }
            result_ += several ? alternatives + "(" + branch_out + ")" : branch_out;
            return true;
        }
    }

    bool branch(int depth, std::string *out) {
        std::string last;       // the atom that a repetition would apply to
        bool have_last = false; // false at the expression's start and after an anchor
        bool first = true;
        for (;;) {
            char c = *p_;
            if (c == '\0')
                break;
            if (c == '\\' && (p_[1] == '|' || p_[1] == ')'))
                break;
            // Repetition operators.
            const char *rep = nullptr;
            std::string rep_text;
            if (c == '*') {
                rep = p_ + 1;
                rep_text = "*";
            } else if (c == '\\' && (p_[1] == '+' || p_[1] == '?')) {
                rep = p_ + 2;
                rep_text = p_[1];
            } else if (c == '\\' && p_[1] == '{') {
                const char *q = p_ + 2;
                long lo = -1, hi = -1;
                bool comma = false;
                if (std::isdigit(static_cast<unsigned char>(*q))) {
                    lo = std::strtol(q, const_cast<char **>(&q), 10);
                }
                if (*q == ',') {
                    comma = true;
                    q++;
                    if (std::isdigit(static_cast<unsigned char>(*q)))
                        hi = std::strtol(q, const_cast<char **>(&q), 10);
                }
                if (q[0] != '\\' || q[1] != '}')
                    return false;
                if (lo < 0)
                    lo = 0;
                if (lo > 1000 || hi > 1000)
                    return false;
                rep = q + 2;
                rep_text = "{" + std::to_string(lo);
                if (comma)
                    rep_text += "," + (hi >= 0 ? std::to_string(hi) : std::string());
                rep_text += "}";
            }
            if (rep != nullptr) {
                if (have_last) {
                    last = "(" + last + ")" + rep_text;
                    p_ = rep;
                    first = false;
                    continue;
                }
                if (c != '*')
                    return rep_text == "+" || rep_text == "?"
                               ? literal(c == '\\' ? p_[1] : c, 2, &last, &have_last, out)
                               : false;
                // A "*" with nothing before it is a literal.
                if (!literal('*', 1, &last, &have_last, out))
                    return false;
                first = false;
                continue;
            }
            // Anchors.
            if (c == '^' && first) {
                flush(&last, &have_last, out);
                *out += '^';
                p_++;
                first = false;
                have_last = false;
                continue;
            }
            if (c == '$' && (p_[1] == '\0' || (p_[1] == '\\' && (p_[2] == '|' || p_[2] == ')')))) {
                flush(&last, &have_last, out);
                *out += '$';
                p_++;
                first = false;
                continue;
            }
            first = false;
            if (c == '\\') {
                char e = p_[1];
                if (e == '\0')
                    return false;
                if (e == '(') {
                    flush(&last, &have_last, out);
                    p_ += 2;
                    std::string saved;
                    saved.swap(result_);
                    if (!expression(depth + 1))
                        return false;
                    if (p_[0] != '\\' || p_[1] != ')')
                        return false;
                    p_ += 2;
                    last = "(" + result_ + ")";
                    result_.swap(saved);
                    have_last = true;
                    continue;
                }
                if (e >= '1' && e <= '9')
                    return false; // a back reference
                if (e == 'b' || e == 'B' || e == '<' || e == '>' || e == '`' || e == '\'') {
                    flush(&last, &have_last, out);
                    if (e == '`')
                        *out += '^';
                    else if (e == '\'')
                        *out += '$';
                    else if (!wide_words_)
                        *out += e == 'B' ? "\\B" : "\\b";
                    p_ += 2;
                    continue;
                }
                if (e == 'w' || e == 'W' || e == 's' || e == 'S') {
                    flush(&last, &have_last, out);
                    if (!atom_class(std::string("\\") + e, mb_, &last))
                        return false;
                    have_last = true;
                    p_ += 2;
                    continue;
                }
                if (std::isalnum(static_cast<unsigned char>(e)) ||
                    static_cast<unsigned char>(e) >= 0x80)
                    return false; // an escape whose meaning is not known here
                if (e == '{' || e == '}')
                    return false;
                if (!literal(e, 2, &last, &have_last, out))
                    return false;
                continue;
            }
            if (c == '[') {
                const char *end = bracket_end(p_);
                if (end == nullptr)
                    return false;
                flush(&last, &have_last, out);
                if (!atom_class(std::string(p_, end), mb_, &last))
                    return false;
                have_last = true;
                p_ = end;
                continue;
            }
            if (c == '.') {
                flush(&last, &have_last, out);
                last = mb_ ? std::string("([^\\n]|") + HIGH_CHARACTER + ")" : "[^\\n]";
                have_last = true;
                p_++;
                continue;
            }
            if (!literal(c, 1, &last, &have_last, out))
                return false;
        }
        flush(&last, &have_last, out);
        (void)depth;
        return true;
    }

    // The atom before goes out; the byte c (taking `width` pattern bytes)
    // becomes the atom.
    bool literal(char c, int width, std::string *last, bool *have_last, std::string *out) {
        auto u = static_cast<unsigned char>(c);
        if (mb_ && u >= 0x80)
            return false;
        if (u == '\n')
            return false;
        flush(last, have_last, out);
        last->clear();
        add_byte(last, u);
        *have_last = true;
        p_ += width;
        return true;
    }

    void flush(std::string *last, bool *have_last, std::string *out) {
        if (*have_last)
            *out += *last;
        last->clear();
        *have_last = false;
    }
};

// The RE2 form of pattern, for the current locale; false when it has none.
bool rewrite(const char *pattern, std::string *out) {
    bool multibyte = MB_CUR_MAX > 1;
    // Of the multibyte encodings only UTF-8 keeps every byte of a character
    // beyond ASCII above 0x7f, which the rewriting relies on.
    if (multibyte && std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        return false;
    // RE2's word characters are ASCII's; a single-byte locale with word
    // characters beyond them is read as a multibyte one is, with the word
    // boundaries dropped.
    bool wide_words = multibyte;
    for (int c = 0x80; c <= 0xff && !wide_words; c++)
        wide_words = std::isalnum(c) != 0;
    Rewriter rewriter(pattern, multibyte, wide_words);
    return rewriter.run(out);
}

Re2FilterPattern *compile(const char *pattern, long long max_memory) {
    try {
        std::string syntax;
        if (!rewrite(pattern, &syntax))
            return nullptr;
        re2::RE2::Options options;
        options.set_encoding(re2::RE2::Options::EncodingLatin1);
        options.set_posix_syntax(true);
        options.set_longest_match(true);
        options.set_perl_classes(true);
        options.set_word_boundary(true);
        options.set_one_line(false);
        options.set_dot_nl(false);
        options.set_log_errors(false);
        options.set_max_mem(max_memory);
        auto *filter = new Re2FilterPattern{std::make_unique<re2::RE2>(syntax, options)};
        if (!filter->re->ok()) {
            delete filter;
            return nullptr;
        }
        return filter;
    } catch (...) {
        // Memory ran out: the search goes on without the filter.
        return nullptr;
    }
}

void release(Re2FilterPattern *pattern) {
    delete pattern;
}

long find(const Re2FilterPattern *pattern, const char *text, std::size_t n) {
    re2::StringPiece input(text, n);
    re2::StringPiece match;
    // RE2 reports no error here; an allocation that fails must still not
    // leave the module: the text is then a candidate for regexec.
    try {
        if (!pattern->re->Match(input, 0, n, re2::RE2::UNANCHORED, &match, 1))
            return -1;
    } catch (...) {
        return 0; // a match cannot be ruled out: let regexec read the text
    }
    return static_cast<long>(match.data() - text);
}

const Re2FilterTable table = {RE2_FILTER_VERSION, compile, release, find};

} // namespace

// The module's only exported symbol.
__attribute__((visibility("default"))) const Re2FilterTable *
zvorn_re2_filter_table(unsigned version) {
    return version == RE2_FILTER_VERSION ? &table : nullptr;
}
