#pragma once

#include <string>

#include "app/app.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace zyphor::commands::clipboard {

// Puts the text on the system clipboard as plain text.
Result<Unit> copy_to_clipboard(App& app, std::string text);

// What the system clipboard holds: {"picture": a PNG data URL} when it holds
// a picture, else {"text": the text}, else null.
Result<OrderedJson> read_clipboard(App& app);

}  // namespace zyphor::commands::clipboard
