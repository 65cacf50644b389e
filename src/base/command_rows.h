// The pager's commands, one row each: the action code, its names in the
// key-binding language, its default keys, and how the command loop carries
// it out; and the line-editing actions with their names and keys. Every
// reader takes only its own columns: vornkey its name tables, the pager's
// key tables the built-in tables, the command loop its dispatch rows. The
// last column names functions of the command loop alone, and nothing else
// expands it, so vornkey shares no code with the pager. Header only; it
// holds no code.
#pragma once

#include "base/key_codes.h"

// One default key: its bytes, and the extra string pushed back as typed
// input when the key is used (none for most).
struct DefaultKey {
    const char *keys = nullptr;
    const char *extra = nullptr;
};
#define KEY(...)                                                                                   \
    DefaultKey {                                                                                   \
        __VA_ARGS__                                                                                \
    }

// The most default keys and names a row has.
constexpr int ROW_KEYS_MAX = 10;
constexpr int ROW_NAMES_MAX = 2;

// ZVORN_COMMAND_ROWS(ROW) calls ROW(code, names, keys, loop) for each
// command, each argument but the code in parentheses:
//   names ("name", "alias"): the names in the key-binding language, () when
//         it has none (it cannot be bound from a text file);
//   keys  (KEY("k"), KEY("{", "{}")): its built-in keys, in the notation of
//         C strings (\x1b is ESC, \x02 is ^B);
//   loop  (.takes = ..., .run = ...): the designated initializers of its row
//         in the command loop (what it takes, its prompt and history, the
//         functions that run it); () for a command that only rings the bell.
// The order of the rows is the stored order of the built-in command table.
// clang-format off
#define ZVORN_COMMAND_ROWS(ROW)                                                                    \
    /* Moving */                                                                                   \
    ROW(CMD_FORW_LINE, ("forw-line"),                                                              \
        (KEY("\r"), KEY("\n"), KEY("e"), KEY("j"), KEY("\x05"), KEY("\x0e")),                     \
        (.takes = Takes::nothing, .prepared = true, .run = forw_line))                             \
    ROW(CMD_BACK_LINE, ("back-line"),                                                              \
        (KEY("k"), KEY("y"), KEY("\x19"), KEY("\x0b"), KEY("\x10")),                               \
        (.takes = Takes::nothing, .prepared = true, .run = back_line))                             \
    ROW(CMD_FORW_LINE_FORCE, ("forw-line-force"), (KEY("J")),                                      \
        (.takes = Takes::nothing, .prepared = true, .run = forw_line_force))                       \
    ROW(CMD_BACK_LINE_FORCE, ("back-line-force"), (KEY("K"), KEY("Y")),                            \
        (.takes = Takes::nothing, .prepared = true, .run = back_line_force))                       \
    ROW(CMD_FORW_SCROLL, ("forw-scroll"), (KEY("d"), KEY("\x04")),                                 \
        (.takes = Takes::nothing, .prepared = true, .run = forw_scroll))                           \
    ROW(CMD_BACK_SCROLL, ("back-scroll"), (KEY("u"), KEY("\x15")),                                 \
        (.takes = Takes::nothing, .prepared = true, .run = back_scroll))                           \
    ROW(CMD_FORW_SCREEN, ("forw-screen"), (KEY(" "), KEY("f"), KEY("\x06"), KEY("\x16")),          \
        (.takes = Takes::nothing, .prepared = true, .run = forw_screen))                           \
    ROW(CMD_BACK_SCREEN, ("back-screen"), (KEY("b"), KEY("\x02"), KEY("\x1bv")),                   \
        (.takes = Takes::nothing, .prepared = true, .run = back_screen))                           \
    ROW(CMD_FORW_WINDOW, ("forw-window"), (KEY("z")),                                              \
        (.takes = Takes::nothing, .prepared = true, .run = forw_window))                           \
    ROW(CMD_BACK_WINDOW, ("back-window"), (KEY("w")),                                              \
        (.takes = Takes::nothing, .prepared = true, .run = back_window))                           \
    ROW(CMD_FORW_FOREVER, ("forw-forever"), (KEY("F")),                                            \
        (.takes = Takes::nothing, .prepared = true, .run = forw_forever))                          \
    ROW(CMD_FLUSH_REPAINT, ("flush-repaint", "repaint-flush"), (KEY("R")),                         \
        (.takes = Takes::nothing, .prepared = true, .run = flush_repaint))                         \
    ROW(CMD_REPAINT, ("repaint"), (KEY("r"), KEY("\x12"), KEY("\x0c")),                            \
        (.takes = Takes::nothing, .prepared = true, .run = repaint))                               \
    ROW(CMD_RIGHT_SCROLL, ("right-scroll"),                                                        \
        (KEY("\x1b)"), KEY("\x1b[C"), KEY("\x1bOC")),                                              \
        (.takes = Takes::nothing, .prepared = true, .run = right_scroll))                          \
    ROW(CMD_LEFT_SCROLL, ("left-scroll"),                                                          \
        (KEY("\x1b("), KEY("\x1b[D"), KEY("\x1bOD")),                                              \
        (.takes = Takes::nothing, .prepared = true, .run = left_scroll))                           \
    ROW(CMD_MOUSE, (), (KEY("\x1b[<")),                                                            \
        (.takes = Takes::nothing, .run = mouse))                                                   \
    /* Jumping */                                                                                  \
    ROW(CMD_GOTO_LINE, ("goto-line"),                                                              \
        (KEY("g"), KEY("<"), KEY("\x1b<"), KEY("\x1b[H"), KEY("\x1bOH"), KEY("\x1b[1~"),           \
         KEY("\x1b[7~")),                                                                          \
        (.takes = Takes::nothing, .prepared = true, .run = goto_line))                             \
    ROW(CMD_GOTO_END, ("goto-end", "end"),                                                         \
        (KEY("G"), KEY("\x1b>"), KEY(">"), KEY("\x1b[F"), KEY("\x1bOF"), KEY("\x1b[4~"),           \
         KEY("\x1b[8~")),                                                                          \
        (.takes = Takes::nothing, .prepared = true, .run = goto_end))                              \
    ROW(CMD_PERCENT, ("percent"), (KEY("p"), KEY("%")),                                            \
        (.takes = Takes::nothing, .prepared = true, .run = percent))                               \
    ROW(CMD_GOTO_BYTE, (), (KEY("P")),                                                             \
        (.takes = Takes::nothing, .prepared = true, .run = goto_byte))                             \
    ROW(CMD_DIGIT, (),                                                                             \
        (KEY("0"), KEY("1"), KEY("2"), KEY("3"), KEY("4"), KEY("5"), KEY("6"), KEY("7"),           \
         KEY("8"), KEY("9")),                                                                      \
        (.takes = Takes::text, .prompt = ":", .pending_key = digit_pending_key))                   \
    /* Searching */                                                                                \
    ROW(CMD_FORW_SEARCH, ("forw-search"), (KEY("/"), KEY("\x1b/", "*")),                           \
        (.takes = Takes::text, .run = forw_search, .pending_key = search_pending_key,              \
         .finish = finish_search))                                                                 \
    ROW(CMD_BACK_SEARCH, ("back-search"), (KEY("?"), KEY("\x1b?", "*")),                           \
        (.takes = Takes::text, .run = back_search, .pending_key = search_pending_key,              \
         .finish = finish_search))                                                                 \
    ROW(CMD_REPEAT_SEARCH, ("repeat-search"), (KEY("n")),                                          \
        (.takes = Takes::nothing, .run = repeat_search))                                           \
    ROW(CMD_REPEAT_SEARCH_ALL, ("repeat-search-all"), (KEY("\x1bn")),                              \
        (.takes = Takes::nothing, .run = repeat_search_all))                                       \
    ROW(CMD_REVERSE_SEARCH, ("reverse-search"), (KEY("N")),                                        \
        (.takes = Takes::nothing, .run = reverse_search))                                          \
    ROW(CMD_REVERSE_SEARCH_ALL, ("reverse-search-all"), (KEY("\x1bN")),                            \
        (.takes = Takes::nothing, .run = reverse_search_all))                                      \
    ROW(CMD_UNDO_HILITE, ("undo-hilite"), (KEY("\x1bu")),                                          \
        (.takes = Takes::nothing, .run = undo_hilite))                                             \
    /* Marks and brackets */                                                                       \
    ROW(CMD_SET_MARK, ("set-mark"), (KEY("m")),                                                    \
        (.takes = Takes::one_key, .prompt = "mark: ", .take_key = set_mark_key))                   \
    ROW(CMD_GOTO_MARK, ("goto-mark"), (KEY("'"), KEY("\x18\x18")),                                 \
        (.takes = Takes::one_key, .prompt = "goto mark: ", .take_key = goto_mark_key))             \
    ROW(CMD_FORW_BRACKET, ("forw-bracket"),                                                        \
        (KEY("{", "{}"), KEY("(", "()"), KEY("[", "[]"), KEY("\x1b\x06")),                         \
        (.takes = Takes::text, .prompt = "Brackets: ", .pending_key = bracket_pending_key,         \
         .finish = finish_forw_bracket))                                                           \
    ROW(CMD_BACK_BRACKET, ("back-bracket"),                                                        \
        (KEY("}", "{}"), KEY(")", "()"), KEY("]", "[]"), KEY("\x1b\x02")),                         \
        (.takes = Takes::text, .prompt = "Brackets: ", .pending_key = bracket_pending_key,         \
         .finish = finish_back_bracket))                                                           \
    /* Files */                                                                                    \
    ROW(CMD_EXAMINE, ("examine"), (KEY("E"), KEY(":e"), KEY("\x18\x16")),                          \
        (.takes = Takes::text, .prompt = "Examine: ", .history = &examine_history,                 \
         .finish = finish_examine))                                                                \
    ROW(CMD_NEXT_FILE, ("next-file"), (KEY(":n")),                                                 \
        (.takes = Takes::nothing, .run = next_file))                                               \
    ROW(CMD_PREV_FILE, ("prev-file"), (KEY(":p")),                                                 \
        (.takes = Takes::nothing, .run = prev_file))                                               \
    ROW(CMD_INDEX_FILE, ("index-file"), (KEY(":x")),                                               \
        (.takes = Takes::nothing, .run = index_file))                                              \
    ROW(CMD_FIRST_CMD, ("first-cmd", "firstcmd"), (KEY("+")),                                      \
        (.takes = Takes::text, .prompt = "+", .finish = finish_first_cmd))                         \
    /* Options and information */                                                                  \
    ROW(CMD_TOGGLE_OPTION, ("toggle-option", "toggle-flag"),                                       \
        (KEY("-"), KEY(":t", "t"), KEY("s", "o")),                                                 \
        (.takes = Takes::text, .run = toggle_option, .pending_key = option_pending_key,            \
         .finish = finish_toggle_option))                                                          \
    ROW(CMD_DISPLAY_OPTION, ("display-option", "display-flag"), (KEY("_")),                        \
        (.takes = Takes::one_key, .prompt = "_", .take_key = display_option_key))                  \
    ROW(CMD_STATUS, ("status"), (KEY("="), KEY("\x07"), KEY(":f")),                                \
        (.takes = Takes::nothing, .prepared = true, .run = status))                                \
    ROW(CMD_VERSION, ("version"), (KEY("V")),                                                      \
        (.takes = Takes::nothing, .prepared = true, .run = version))                               \
    /* Shell, pipe, editor and help */                                                             \
    ROW(CMD_PIPE, ("pipe"), (KEY("|")),                                                            \
        (.takes = Takes::one_key, .prompt = "|mark: ", .take_key = pipe_mark_key,                  \
         .finish = finish_pipe))                                                                   \
    ROW(CMD_VISUAL, ("visual"), (KEY("v")),                                                        \
        (.takes = Takes::nothing, .run = visual))                                                  \
    ROW(CMD_SHELL, ("shell"), (KEY("!")),                                                          \
        (.takes = Takes::text, .prompt = "!", .history = &shell_history, .finish = finish_shell))  \
    ROW(CMD_HELP, ("help"), (KEY("H"), KEY("h")),                                                  \
        (.takes = Takes::nothing, .run = help))                                                    \
    /* Leaving, and the codes that do nothing or ring the bell */                                  \
    ROW(CMD_QUIT, ("quit"), (KEY("q"), KEY(":q"), KEY(":Q"), KEY("ZZ")),                           \
        (.takes = Takes::nothing, .run = quit))                                                    \
    ROW(CMD_NOACTION, ("noaction"), (), (.takes = Takes::nothing, .run = no_action))               \
    ROW(CMD_DEBUG, ("debug"), (), ())                                                              \
    ROW(CMD_INVALID, ("invalid"), (), ())
// clang-format on

// ZVORN_EDIT_ROWS(ROW) calls ROW(code, names, keys) for each line-editing
// action, with the columns of the command rows; the command line carries
// them out by their codes. Keys written "\x1b" "b" keep the letter out of
// the escape.
// clang-format off
#define ZVORN_EDIT_ROWS(ROW)                                                                       \
    ROW(EDIT_FORW_COMPLETE, ("forw-complete"), (KEY("\t")))                                        \
    ROW(EDIT_BACK_COMPLETE, ("back-complete"), (KEY("\x0f"), KEY("\x1b\t")))                      \
    ROW(EDIT_EXPAND, ("expand"), (KEY("\x0c")))                                                    \
    ROW(EDIT_LITERAL, ("literal"), (KEY("\x16"), KEY("\x01")))                                     \
    ROW(EDIT_RIGHT, ("right"), (KEY("\x1bl")))                                                     \
    ROW(EDIT_LEFT, ("left"), (KEY("\x1bh")))                                                       \
    ROW(EDIT_WORD_RIGHT, ("word-right"), (KEY("\x1b" "b")))                                        \
    ROW(EDIT_WORD_LEFT, ("word-left"), (KEY("\x1bw")))                                             \
    ROW(EDIT_INSERT, ("insert"), (KEY("\x1bi")))                                                   \
    ROW(EDIT_DELETE, ("delete"), (KEY("\x1bx")))                                                   \
    ROW(EDIT_WORD_DELETE, ("word-delete"), (KEY("\x1bX")))                                         \
    ROW(EDIT_WORD_BACKSPACE, ("word-backspace"), (KEY("\x1b\x08")))                                \
    ROW(EDIT_HOME, ("home"), (KEY("\x1b" "0")))                                                    \
    ROW(EDIT_END, ("end"), (KEY("\x1b$")))                                                         \
    ROW(EDIT_UP, ("up"), (KEY("\x1bk")))                                                           \
    ROW(EDIT_DOWN, ("down"), (KEY("\x1bj")))                                                       \
    ROW(EDIT_MOUSE, (), (KEY("\x1b[<")))                                                           \
    /* The terminal's erase and kill keys are tested before any table. */                         \
    ROW(EDIT_BACKSPACE, ("backspace"), ())                                                         \
    ROW(EDIT_KILL_LINE, ("kill-line"), ())                                                         \
    ROW(CMD_INVALID, ("invalid"), ())
// clang-format on

// Removes one pair of parentheses around a column.
#define ZVORN_COLUMN(...) __VA_ARGS__

// The names and the default keys of each command and line-editing action,
// as constant data.
struct CommandNames {
    int code;
    const char *names[ROW_NAMES_MAX];
};
struct CommandKeys {
    int code;
    DefaultKey keys[ROW_KEYS_MAX];
};
#define ZVORN_NAMES_OF_ROW(code, names, ...) CommandNames{code, {ZVORN_COLUMN names}},
#define ZVORN_KEYS_OF_ROW(code, names, keys, ...) CommandKeys{code, {ZVORN_COLUMN keys}},
inline constexpr CommandNames COMMAND_NAMES[] = {ZVORN_COMMAND_ROWS(ZVORN_NAMES_OF_ROW)};
inline constexpr CommandKeys COMMAND_KEYS[] = {ZVORN_COMMAND_ROWS(ZVORN_KEYS_OF_ROW)};
inline constexpr CommandNames EDIT_NAMES[] = {ZVORN_EDIT_ROWS(ZVORN_NAMES_OF_ROW)};
inline constexpr CommandKeys EDIT_KEYS[] = {ZVORN_EDIT_ROWS(ZVORN_KEYS_OF_ROW)};
#undef ZVORN_NAMES_OF_ROW
#undef ZVORN_KEYS_OF_ROW
