#pragma once

#include "app/app.hpp"
#include "core/app_error.hpp"
#include "modules/settings.hpp"

namespace zyphor::commands::settings {

Result<modules::settings::AppSettings> get_settings(App& app);
Result<Unit> update_settings(App& app, modules::settings::AppSettings settings);

}  // namespace zyphor::commands::settings
