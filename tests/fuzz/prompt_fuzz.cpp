// fuzz-links: zvorn_core
// Feeds arbitrary templates to the prompt expander and arbitrary names to the
// editor command: the prompt text never passes its buffer or the width asked
// for, and a quoted name always reads back, through one or two levels of
// shell quoting, as exactly the name.
#include "base/types.h"
#include "base/util.h"
#include "input/file_list.h"
#include "prompt/prompt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Undoes one level of double quoting (\ before $ ` " \ only).
std::string undo_double_quotes(const std::string &s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size() &&
            (s[i + 1] == '$' || s[i + 1] == '`' || s[i + 1] == '"' || s[i + 1] == '\\'))
            i++;
        else if (s[i] == '"' || s[i] == '$' || s[i] == '`')
            std::abort(); // would end or expand inside the double quotes
        out += s[i];
    }
    return out;
}

// Reads one shell word made of '...' runs and \ escapes; aborts on anything else.
std::string read_shell_word(const std::string &s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\'') {
            std::size_t end = s.find('\'', i + 1);
            if (end == std::string::npos)
                std::abort();
            out += s.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[i + 1];
            i += 2;
        } else {
            std::abort();
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool ready = false;
    if (!ready) {
        set_default_prompts();
        FileEntry *first = file_list_find_or_add("first", nullptr);
        file_list_find_or_add("second", first);
        current_file = first;
        ready = true;
    }
    if (size == 0)
        return 0;
    int width = data[0] % 64;
    // The template runs to the first NUL; what follows is a file name.
    std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string templ = rest.substr(0, rest.find('\0'));
    std::string name = rest.find('\0') == std::string::npos ? "" : rest.substr(rest.find('\0') + 1);
    name = name.substr(0, name.find('\0'));

    const char *p = expand_prompt(templ.c_str(), width);
    if (p != nullptr) {
        std::size_t len = std::strlen(p);
        if (len >= static_cast<std::size_t>(PROMPT_BUFFER_SIZE))
            std::abort();
        if (width > 0 && len > static_cast<std::size_t>(width))
            std::abort();
        // Only a cut that would split the one double-byte pair left is empty.
        if (len == 0 && !templ.empty() && width == 0)
            std::abort();
    } else if (templ.empty()) {
        std::abort(); // an empty template is the empty text, not none
    }

    edit_template = templ.c_str();
    const char *e = editor_command_text();
    if (e == nullptr)
        std::abort();
    edit_template = "%E ?lm+%lm. %f";

    for (int level = 0; level < 2; level++) {
        char *q = shell_quote_name(name.c_str(),
                                   level == 1 ? QuoteFor::double_quoted : QuoteFor::shell_word);
        std::string quoted(q);
        std::free(q);
        if (level == 1)
            quoted = undo_double_quotes(quoted);
        if (read_shell_word(quoted) != name)
            std::abort();
    }
    return 0;
}
