/*
 * Computes timer states, saves calendar files and passes notification changes to the scheduler
 * held by the app. The calculation and the calendar file need no app state. The other commands
 * first fetch the scheduler through one helper and return its error when there is none.
 */
#include "commands/timer.hpp"

#include "modules/calendar.hpp"
#include "modules/settings.hpp"
#include "state/timer_state.hpp"

namespace zyphor::commands::timer {

Result<std::vector<TimerState>> calculate_timer_states(App&,
                                                       const std::vector<TimerDefinition>& timers) {
  // The clock is read once, so all timers are measured against the same moment.
  auto states = modules::timer::timer_states(timers, modules::timer::now_utc());
  if (!states) return std::unexpected(AppError::general(std::move(states.error())));
  return std::move(*states);
}

Result<Unit> save_timer_calendar(App&, const std::string& save_path, const std::string& calendar) {
  return modules::calendar::save_calendar(save_path, calendar);
}

namespace {

// The pointer is borrowed: the app keeps ownership, and callers must not delete it.
Result<state::TimerSchedulerState*> scheduler_state(App& app) {
  if (!app.timers) {
    return std::unexpected(
        AppError::general("Notifications are unavailable: the timer scheduler was not set up"));
  }
  return app.timers.get();
}

}  // namespace

Result<state::NotificationSettings> get_notification_settings(App& app) {
  auto timers = scheduler_state(app);
  if (!timers) return std::unexpected(timers.error());
  return state::current_notifications(**timers);
}

Result<Unit> update_notification_settings(App& app, const NotificationUpdatePayload& payload) {
  auto timers = scheduler_state(app);
  if (!timers) return std::unexpected(timers.error());
  // Checked before the scheduler is touched, so a refused lead time leaves its switch and armed
  // timers as they were.
  if (auto lead = modules::settings::check_reminders({.minutes_before = payload.minutes_before});
      !lead) {
    return std::unexpected(AppError::general(lead.error()));
  }
  // The clock goes in as a function, not as a time already read.
  return state::update_notifications(**timers, payload.global_enabled, payload.timers,
                                     payload.enabled_ids, &modules::timer::now_utc,
                                     payload.minutes_before);
}

Result<Unit> follow_timers(App& app, const std::vector<TimerDefinition>& timers) {
  auto state = scheduler_state(app);
  if (!state) return std::unexpected(state.error());
  state::follow_timers(**state, timers);
  return Unit{};
}

}  // namespace zyphor::commands::timer
