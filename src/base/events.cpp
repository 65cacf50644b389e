// The handlers of each event, in the order registered.
#include "base/events.h"

namespace {

EventHandler handlers[EVENT_COUNT][EVENT_HANDLER_LIMIT];
int handler_count[EVENT_COUNT];

} // namespace

void event_on(Event event, EventHandler handler) {
    int e = static_cast<int>(event);
    for (int i = 0; i < handler_count[e]; i++) {
        if (handlers[e][i] == handler)
            return;
    }
    if (handler_count[e] < EVENT_HANDLER_LIMIT)
        handlers[e][handler_count[e]++] = handler;
}

void event_off(Event event, EventHandler handler) {
    int e = static_cast<int>(event);
    for (int i = 0; i < handler_count[e]; i++) {
        if (handlers[e][i] != handler)
            continue;
        for (int j = i + 1; j < handler_count[e]; j++)
            handlers[e][j - 1] = handlers[e][j];
        handler_count[e]--;
        return;
    }
}

void event_emit(Event event, const EventArgs &args) {
    int e = static_cast<int>(event);
    // A handler may register or remove others; it sees the list as it was.
    EventHandler now[EVENT_HANDLER_LIMIT];
    int n = handler_count[e];
    for (int i = 0; i < n; i++)
        now[i] = handlers[e][i];
    for (int i = 0; i < n; i++)
        now[i](args);
}
