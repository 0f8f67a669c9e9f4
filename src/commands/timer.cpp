#include "commands/timer.hpp"

#include "state/timer_state.hpp"

namespace zyphor::commands::timer {

Result<std::vector<TimerState>> timer_states(const std::vector<TimerDefinition>& timers,
                                             Instant now) {
  std::vector<TimerState> states;
  states.reserve(timers.size());
  for (const auto& timer : timers) {
    auto boundary = modules::timer::next_boundary(timer.schedule, now);
    if (!boundary) return std::unexpected(AppError::general(std::move(boundary.error())));
    states.push_back(TimerState{
        .id = timer.id,
        .next_boundary = modules::timer::to_rfc3339(boundary->next_boundary),
        .is_open = boundary->is_open,
    });
  }
  return states;
}

Result<std::vector<TimerState>> calculate_timer_states(App&, std::vector<TimerDefinition> timers) {
  return timer_states(timers, modules::timer::now_utc());
}

Result<Unit> update_notification_settings(App& app, NotificationUpdatePayload payload) {
  if (!app.timers) {
    return std::unexpected(
        AppError::general("Notifications are unavailable: the timer scheduler was not set up"));
  }
  return state::update_notifications(*app.timers, payload.global_enabled, payload.timers,
                                     payload.enabled_ids, &modules::timer::now_utc);
}

}  // namespace zyphor::commands::timer
