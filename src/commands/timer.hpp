#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/app.hpp"
#include "bridge/page_type.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"
#include "modules/timer.hpp"
#include "state/timer_state.hpp"

namespace zyphor::commands::timer {

using modules::timer::TimerDefinition;
using modules::timer::TimerState;

struct NotificationUpdatePayload {
  bool global_enabled = false;
  std::vector<TimerDefinition> timers;
  std::vector<std::string> enabled_ids;
  // Announce each start this many minutes ahead; 0 announces it as it comes.
  std::uint32_t minutes_before = 0;
};

Result<std::vector<TimerState>> calculate_timer_states(App& app,
                                                       const std::vector<TimerDefinition>& timers);
Result<Unit> update_notification_settings(App& app, const NotificationUpdatePayload& payload);

// The switch and the armed timers as the scheduler holds them now.
Result<state::NotificationSettings> get_notification_settings(App& app);

// The timers the tray's next-timer line follows.
Result<Unit> follow_timers(App& app, const std::vector<TimerDefinition>& timers);

// The Timers page's "Add to calendar" file, saved where the player chose.
Result<Unit> save_timer_calendar(App& app, const std::string& save_path,
                                 const std::string& calendar);

}  // namespace zyphor::commands::timer

namespace zyphor {

// On the page: one object type per kind, each with its "type" tag.
template <>
struct bridge::PageType<modules::timer::TimerSchedule> {
  static std::string describe(bridge::PageTypes& types) {
    const std::string name = "TimerSchedule";
    if (types.known(name)) return name;
    const std::size_t slot = types.reserve(name);
    std::string text = "export type TimerSchedule =\n";
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((text +=
        "  | ({ type: '" + std::string(modules::timer::kScheduleTags[I]) + "' } & " +
        bridge::page_type<
            std::variant_alternative_t<I, decltype(modules::timer::TimerSchedule::kind)>>(types) +
        ")\n"),
       ...);
    }
    (std::make_index_sequence<modules::timer::kScheduleTags.size()>{});
    types.define(slot, text);
    return name;
  }
};

template <>
struct Schema<commands::timer::NotificationUpdatePayload> {
  using T = commands::timer::NotificationUpdatePayload;
  static constexpr std::string_view name = "NotificationUpdatePayload";
  static constexpr auto fields = std::tuple{
      field("global_enabled", &T::global_enabled),
      field("timers", &T::timers),
      field("enabled_ids", &T::enabled_ids),
      optional_field("minutes_before", &T::minutes_before),
  };
};

}  // namespace zyphor
