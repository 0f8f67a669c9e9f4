/*
 * Loads and saves settings and reminders through modules::settings under the app's paths. The
 * settings calls also copy the keep-running choice into a flag held by the app, so both must keep
 * file and flag in step.
 */
#include "commands/settings.hpp"

#include "modules/autostart.hpp"

namespace zyphor::commands::settings {

Result<modules::settings::LoadedSettings> get_settings(App& app) {
  auto loaded = modules::settings::load_settings_for_page(app.paths);
  // A failed load leaves the flag at its former value.
  if (loaded) app.keep_running->store(loaded->general.keep_running);
  return loaded;
}

Result<Unit> update_settings(App& app, const modules::settings::AppSettings& settings) {
  auto saved = modules::settings::save_settings(app.paths, settings);
  // Stopping here keeps the flag and the login entry from getting ahead of the file.
  if (!saved) return saved;
  app.keep_running->store(settings.general.keep_running);
  // The file and the flag have already changed, so an error here does not undo them.
  return modules::autostart::set_start_at_login(app.paths, settings.general.start_at_login,
                                                modules::autostart::running_program());
}

Result<modules::settings::LoadedReminders> get_reminder_settings(App& app) {
  return modules::settings::load_reminders(app.paths);
}

Result<Unit> update_reminder_settings(App& app,
                                      const modules::settings::ReminderSettings& reminders) {
  return modules::settings::save_reminders(app.paths, reminders);
}

}  // namespace zyphor::commands::settings
