// The named events through which a lower layer tells the layers above what
// happened without calling up into them: the layer that owns the event
// emits it, the layers that care register a handler. This header includes
// nothing of the pager's.
#pragma once

enum class Event {
    // The current file is about to be closed while paging
    // (subject: its FileEntry): the view remembers where it stood.
    file_leaving,
    // A file has been opened while paging: what was computed for the
    // view of the last one (rows, line numbers, highlights) is forgotten.
    file_opened,
    // A file entry leaves the list (subject: the FileEntry) and is freed
    // after the handlers ran.
    file_forgotten,
    // The view is about to leave the place it shows (a jump, another file).
    place_left,
    // A fault of the terminal description to show (text: the format,
    // subject: its MsgArg).
    terminal_warning,
    // An option that decides the highlighting is about to change, and has
    // changed and run its routine (number: the option's table letter).
    option_changing,
    option_changed,
};
constexpr int EVENT_COUNT = static_cast<int>(Event::option_changed) + 1;

struct EventArgs {
    const void *subject = nullptr;
    const char *text = nullptr;
    int number = 0;
};

using EventHandler = void (*)(const EventArgs &args);

// At most EVENT_HANDLER_LIMIT handlers for each event; a further one, or
// one registered twice, is ignored.
constexpr int EVENT_HANDLER_LIMIT = 8;

// Adds handler to those run by event_emit(event), in the order registered.
void event_on(Event event, EventHandler handler);

// Removes handler from the event's handlers; nothing for one not registered.
void event_off(Event event, EventHandler handler);

// Runs every handler of event with args.
void event_emit(Event event, const EventArgs &args = EventArgs{});
