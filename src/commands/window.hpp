#pragma once

#include "lib/app.hpp"
#include "lib/app_error.hpp"

namespace zyphor::commands::window {

// Whether the desktop draws the window's frame itself. The window is always
// frameless here, so the page draws its own title bar.
Result<bool> has_server_decorations(App& app);

}  // namespace zyphor::commands::window
