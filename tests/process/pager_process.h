// Helpers shared by the process tests of the pager: the pager run to its end
// with the harness's clean environment.
#pragma once

#include "harness/process.h"

#include <string>
#include <utility>
#include <vector>

namespace pager_process {

// Runs the pager with args, the variables env on top of the clean
// environment and input as standard input; TERM is xterm, since a terminal
// without a description would add warnings.
inline harness::ProcessResult zvorn(std::vector<std::string> args, harness::EnvList env = {},
                                    harness::Stdin input = harness::stdin_null()) {
    harness::ProcessOptions o;
    o.argv = {ZVORN_BIN};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.term = "xterm";
    o.env = std::move(env);
    o.input = std::move(input);
    return harness::run(o);
}

} // namespace pager_process
