#pragma once

#include <string>
#include <vector>

#include "lib/app.hpp"
#include "lib/app_error.hpp"
#include "lib/codec.hpp"
#include "modules/timer.hpp"

namespace zyphor::commands::timer {

using modules::timer::Instant;
using modules::timer::TimerDefinition;

// One timer as the Timers page counts down to it.
struct TimerState {
  std::string id;
  std::string next_boundary;  // RFC 3339, UTC
  bool is_open = false;
  bool operator==(const TimerState&) const = default;
};

struct NotificationUpdatePayload {
  bool global_enabled = false;
  std::vector<TimerDefinition> timers;
  std::vector<std::string> enabled_ids;
};

// Every timer's next boundary at `now`, in the order given; the first timer
// whose boundary cannot be computed fails the whole list.
Result<std::vector<TimerState>> timer_states(const std::vector<TimerDefinition>& timers,
                                             Instant now);

Result<std::vector<TimerState>> calculate_timer_states(App& app,
                                                       std::vector<TimerDefinition> timers);
Result<Unit> update_notification_settings(App& app, NotificationUpdatePayload payload);

}  // namespace zyphor::commands::timer

namespace zyphor {

template <>
struct Schema<commands::timer::TimerState> {
  using T = commands::timer::TimerState;
  static constexpr std::string_view name = "TimerState";
  static constexpr auto fields = std::tuple{
      field("id", &T::id), field("nextBoundary", &T::next_boundary), field("isOpen", &T::is_open)};
};

template <>
struct Schema<commands::timer::NotificationUpdatePayload> {
  using T = commands::timer::NotificationUpdatePayload;
  static constexpr std::string_view name = "NotificationUpdatePayload";
  static constexpr auto fields = std::tuple{
      field("global_enabled", &T::global_enabled),
      field("timers", &T::timers),
      field("enabled_ids", &T::enabled_ids),
  };
};

}  // namespace zyphor
