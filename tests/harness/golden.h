// Golden screens: whole-screen expectations kept as files, one directory per
// case, so that a case reads without reading test code:
//
//   <case>/args    the program's arguments, one per line; "@SAMPLE" stands
//                  for the sample document, "@CASE" for the case directory.
//                  The program runs in the sample document's directory and
//                  is given the sample's name alone, and the case directory
//                  as a path relative to there, so that the prompt shows the
//                  same names wherever the repository is
//   <case>/keys    optional: keys to type, one step per line (each step is
//                  typed, then the program is waited for until it is idle);
//                  escapes \n \r \t \e \\ and \xNN, an empty line types nothing
//   <case>/size    optional: "rows cols" (default "24 80")
//   <case>/env     optional: environment variables, one "NAME=value" a line,
//                  with @SAMPLE and @CASE replaced as in args. When the
//                  locale they choose (the first set of LC_ALL, LC_CTYPE,
//                  LANG) is a UTF-8 one, the terminal is a UTF-8 terminal
//                  (see ScreenOptions::utf8); otherwise, as without the
//                  file, each cell holds the byte the program wrote
//   <case>/screen  the expected screen: per row a line "|" + its text
//                  (trailing blanks removed), followed, when the row has any
//                  attribute, by a line ">" + its attribute marks (see
//                  Screen::attr_row: b bold, u underline, s standout, ...);
//                  when the last step ended the program, a last line "=" +
//                  how it ended ("=exit 0"). A step before the last that
//                  ends the program fails the case
//
// A case whose screen differs fails with both screens shown. With the
// environment variable ZVORN_GOLDEN_UPDATE set to 1 the screen files are
// written from what the program shows instead (review the diff, then commit).
#pragma once

#include "harness/screen.h"

#include <string>
#include <vector>

namespace harness {

struct GoldenCase {
    std::string name;               // the directory's name
    std::string dir;                // its path
    std::string cwd;                // where the program runs: the sample's directory
    std::vector<std::string> args;  // with @SAMPLE and @CASE replaced
    std::vector<std::string> steps; // keys of each step, escapes decoded
    EnvList env;                    // from the env file
    bool utf8 = false;              // the env file chooses a UTF-8 locale
    int rows = 24;
    int cols = 80;
};

// The case directories under root, sorted by name (none when root is missing).
std::vector<std::string> golden_case_names(const std::string &root);

// Reads the case dir; sample is the path of the sample document, whose
// directory the case runs in and whose name @SAMPLE stands for. A
// malformed case fails the test.
GoldenCase load_golden_case(const std::string &dir, const std::string &sample);

// A screen in the format of the screen files.
std::string golden_screen_text(const Screen &screen);

// Decodes the escapes of a keys line.
std::string decode_key_escapes(const std::string &line);

// Whether the locale of env (the first set of LC_ALL, LC_CTYPE, LANG) has the
// UTF-8 encoding: "C.UTF-8", "en_US.utf8" yes; "C", "zh_CN.GB2312", none no.
bool golden_locale_is_utf8(const EnvList &env);

// Runs program (argv[0]) with the case's arguments in a terminal of the
// case's size, types each step and compares the screen with the case's
// screen file, or rewrites that file when ZVORN_GOLDEN_UPDATE=1.
void run_golden_case(const GoldenCase &c, const std::string &program);

} // namespace harness
