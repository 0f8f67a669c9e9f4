#pragma once

#include "bridge/app.hpp"
#include "core/app_error.hpp"
#include "modules/settings.hpp"

namespace zyphor::commands::settings {

Result<modules::settings::LoadedSettings> get_settings(App& app);
Result<Unit> update_settings(App& app, const modules::settings::AppSettings& settings);

// The Timers page's reminders, kept beside the settings in config.toml.
Result<modules::settings::LoadedReminders> get_reminder_settings(App& app);
Result<Unit> update_reminder_settings(App& app,
                                      const modules::settings::ReminderSettings& reminders);

}  // namespace zyphor::commands::settings
