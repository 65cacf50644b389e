// The pager's side of the line filter: finding the filter module once and
// calling through its table.
#include "search/line_filter.h"

#include "input/paths.h"
#include "search/re2_filter.h"

#include <dlfcn.h>

namespace {

// Bytes of the memory RE2 may use for one pattern's automata.
constexpr long long FILTER_MEMORY = 64LL << 20;

const Re2FilterTable *table = nullptr;
// The module was looked for, or a table was registered.
bool table_known = false;

const Re2FilterTable *current_table() {
    if (!table_known) {
        table_known = true;
        table = line_filter_load(filter_module_path());
    }
    return table;
}

} // namespace

void line_filter_prepare() {
    current_table();
}

const Re2FilterTable *line_filter_load(const char *path) {
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return nullptr;
    auto entry = reinterpret_cast<Re2FilterEntry>(dlsym(module, RE2_FILTER_ENTRY));
    const Re2FilterTable *found = entry != nullptr ? entry(RE2_FILTER_VERSION) : nullptr;
    if (found == nullptr || found->version != RE2_FILTER_VERSION) {
        dlclose(module);
        return nullptr;
    }
    return found;
}

void line_filter_register(const Re2FilterTable *registered) {
    table = registered;
    table_known = true;
}

LineFilter *line_filter_compile(const char *pattern) {
    const Re2FilterTable *t = current_table();
    if (t == nullptr)
        return nullptr;
    return reinterpret_cast<LineFilter *>(t->compile(pattern, FILTER_MEMORY));
}

void line_filter_free(LineFilter *filter) {
    if (filter != nullptr)
        table->release(reinterpret_cast<Re2FilterPattern *>(filter));
}

long line_filter_find(const LineFilter *filter, const char *text, std::size_t n) {
    return table->find(reinterpret_cast<const Re2FilterPattern *>(filter), text, n);
}
