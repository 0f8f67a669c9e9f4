#include "commands/window.hpp"

namespace zyphor::commands::window {

Result<bool> has_server_decorations(App&) { return false; }

}  // namespace zyphor::commands::window
