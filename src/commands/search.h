// Pattern search and highlighting as the commands see them: a search for the
// n-th qualifying line from the screen that moves the view to it, the
// undo-hilite toggle, the repainting of the rows that show highlighted
// text, and the reactions to changes of options -g and -i. The matcher
// (match.h) does the reading and matching; the highlight list is
// highlight.h's.
#pragma once

// Searches for the count-th line qualifying under flags (FIND_ bits) from
// the screen, with pattern as the new previous pattern (none or empty: the
// previous one). 0: found, the view has moved; a positive number: the input
// ended first with that many matches missing; -1: an error (shown) or an
// interrupt (not shown).
int search_pattern(int flags, const char *pattern, int count);

// The search that moves the view while its pattern is typed (option -A).
// typed_search_begin: a search in the direction of flags begins to be typed
// (nothing happens without the option, or on a blank screen). After each
// edit typed_search_update shows the first line from the search's start that
// qualifies under flags, its matches highlighted; a pattern that is empty,
// does not compile yet or finds nothing shows the view the search started
// from. typed_search_abandon (ESC, the interrupt key, erasing past the
// start) shows that view again and puts the previous pattern back;
// typed_search_finish (RETURN, before search_pattern runs as usual) lets
// that search start where the typed one did, so that it finds the same line
// for a count of one and the view need not move.
void typed_search_begin(int flags);
bool typed_search_active();
void typed_search_update(const char *text, int flags);
void typed_search_abandon();
void typed_search_finish(const char *text, int flags);

// The undo-hilite command: "No previous regular expression" without a
// pattern, else hides or shows the highlights again.
void toggle_highlights();

// Whether the highlights are shown on the rows repainted.
enum class HighlightView { hidden, shown };

// Repaints every screen row that shows part of a highlighted range; with
// HighlightView::hidden without the highlighting (nothing when it is hidden
// already).
void repaint_highlighted_rows(HighlightView view);

// The action of option -i when its value changed: a pattern holding an
// upper-case letter is released, otherwise only its folding follows -i.
void forget_pattern();

// After a real change of option -g or -i: the list is recomputed for the
// screen and painted.
void highlight_option_changed();

// Registers the reactions to options that govern highlighting with the
// option module; called once before the first command.
void search_install_hooks();
