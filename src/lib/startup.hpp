#pragma once

#include "lib/app.hpp"
#include "lib/logging.hpp"

namespace zyphor::startup {

// Resolves the per-user folders and starts logging: the first step of every
// start, shared by the window and the command line.
App make_app(logging::Console console);

// The set-up step, once the command table is installed: creates the
// notification scheduler's state with notifications off and nothing armed.
void setup(App& app);

}  // namespace zyphor::startup
