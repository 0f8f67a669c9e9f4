#pragma once

#include "lib/app.hpp"
#include "lib/logging.hpp"

namespace zyphor::startup {

// Resolves the per-user folders, starts logging and brings up the desktop
// services, in that order. Shared by the window and the command line.
App make_app(logging::Console console);

}  // namespace zyphor::startup
