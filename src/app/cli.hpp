#pragma once

#include <span>

#include "app/startup.hpp"

namespace zyphor::cli {

// `zyphor invoke <command> [json-object]`: runs one command through the same
// dispatcher as the window. The JSON result goes to standard output (exit 0);
// a failure's one message string goes to standard error (exit 1). Log lines
// go to standard error and the log file, so standard output holds the result
// alone.
int run_invoke(startup::Program& program, std::span<char*> args);

}  // namespace zyphor::cli
