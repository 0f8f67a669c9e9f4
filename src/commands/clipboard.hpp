#pragma once

#include <string>

#include "app/app.hpp"
#include "core/app_error.hpp"

namespace zyphor::commands::clipboard {

// Puts the text on the system clipboard as plain text.
Result<Unit> copy_to_clipboard(App& app, std::string text);

}  // namespace zyphor::commands::clipboard
