// The prompt language: the three prompt templates, the status template and
// the editor template, and the expander that turns a template into the text
// of the bottom line, of the "=" command or of the editor command.
#pragma once

// Which prompt option -m chooses: prompt_templates[options.prompt_length].
constexpr int PROMPT_SHORT = 0;
constexpr int PROMPT_MEDIUM = 1;
constexpr int PROMPT_LONG = 2;
constexpr int PROMPT_TEMPLATE_COUNT = 3;

// Size of the buffer that receives every prompt and status expansion, and
// the offset a copied name (%f, %x, %E) never reaches.
constexpr int PROMPT_BUFFER_SIZE = 256;
constexpr int PROMPT_NAME_LIMIT = 250;

// The built-in templates.
extern const char *const PROMPT_DEFAULT_SHORT;
extern const char *const PROMPT_DEFAULT_MEDIUM;
extern const char *const PROMPT_DEFAULT_LONG;
extern const char *const PROMPT_DEFAULT_STATUS;

// The templates in use: owned copies, made by set_default_prompts and
// replaced by set_prompt_template. Read them; never free or store into them.
extern char *prompt_templates[PROMPT_TEMPLATE_COUNT];
extern char *status_template;

// Copies the four built-in templates; called once at start-up before the
// options are parsed.
void set_default_prompts();

// The text of option -P: a first character "=" sets the status template,
// "M" the long prompt, "m" the medium prompt, each with the rest of the text;
// any other text is the short prompt whole. The old copy is freed. None does
// nothing.
void set_prompt_template(const char *text);

// The prompt template of the current -m value, or none when it has none.
const char *current_prompt_template();

// Expands a template into the prompt buffer. Returns "" for an empty
// template, none when the expansion produced no character, else the text;
// with width above 0 only the last width characters of a longer text (the
// beginning is cut, never inside a double-byte pair). The text stays valid
// until the next expansion. Clears file_just_opened.
const char *expand_prompt(const char *templ, int width);

// The bottom-line prompt: the template chosen by option -m, cut to the
// screen width less the standout cookies and 2. None when it is empty or
// produced nothing: the command loop then shows its default prompt ":".
const char *command_prompt();

// The text of the "=" command; "" (never none) when nothing was produced.
const char *status_text();

// The command line of the editor command: edit_template expanded, with the
// current file's name quoted for the shell as one literal word. The text is
// built whole (never cut) and is meant for the shell escape, which hands a
// command to "SHELL -c" as one single-quoted word when SHELL is set, so one
// level of quoting keeps the name literal through both shells. Valid until
// the next call; "" (never none) when nothing was produced.
const char *editor_command_text();

// Where a quoted name stands: as a shell word of its own, or inside a
// double-quoted text.
enum class QuoteFor { shell_word, double_quoted };

// The name quoted as one literal shell word ('...' with each ' written as
// '\''); for QuoteFor::double_quoted also escaped for the inside of a
// double-quoted text ($ ` " and \ preceded by \). Returns a fresh copy from
// xcalloc; the caller frees it.
char *shell_quote_name(const char *name, QuoteFor where);

// The editor of "%E": VISUAL, else EDITOR, else "vi"; and the template of
// the edit command: VORNEDIT, else the default. Set at start-up.
extern const char *editor_program;
extern const char *edit_template;
