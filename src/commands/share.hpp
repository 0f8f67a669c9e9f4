#pragma once

#include <string>

#include "bridge/app.hpp"
#include "core/app_error.hpp"

// Share cards for the Share dialog: a preview as a data URL, a PNG file at a
// path the user chose, or a picture on the clipboard. Each call downloads
// the face picture and renders the card again. `name` is part of the
// commands' arguments but does not appear on the card.
namespace zyphor::commands::share {

Result<std::string> generate_share_image(App& app, const std::string& plan_id,
                                         const std::string& name, const std::string& picture_url);
Result<Unit> save_share_image(App& app, const std::string& plan_id, const std::string& name,
                              const std::string& picture_url, std::string save_path);
Result<Unit> copy_share_image(App& app, const std::string& plan_id, const std::string& name,
                              const std::string& picture_url);

}  // namespace zyphor::commands::share
