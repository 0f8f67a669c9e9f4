#pragma once

// Recurring game events and the arithmetic that places them in time. Every
// value is UTC: "today" is the UTC date of the instant asked about and an hour
// of 21 means 21:00 UTC. Nothing here reads the clock; callers read it once
// per request and pass the same instant for every timer.

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/codec.hpp"

namespace zyphor::modules::timer {

// A UTC instant to the nanosecond. Whole seconds and the sub-second part are
// kept apart so the calendar reaches far beyond the 292 years that a single
// 64-bit nanosecond count covers; comparisons are exact.
struct Instant {
  std::chrono::sys_seconds seconds{};
  std::uint32_t nanos = 0;  // always below 1,000,000,000

  auto operator<=>(const Instant&) const = default;

  static Instant from(std::chrono::system_clock::time_point when);
};

// The system's wall clock, read once.
Instant now_utc();

// The calendar an instant may lie in: the years 0000 to 9999, which is what
// RFC 3339 text can carry.
inline constexpr std::chrono::sys_seconds kEarliest{
    std::chrono::sys_days{std::chrono::year{0} / 1 / 1}.time_since_epoch()};
inline constexpr std::chrono::sys_seconds kLatest{
    std::chrono::sys_days{std::chrono::year{9999} / 12 / 31}.time_since_epoch() +
    std::chrono::seconds{86'399}};

// `at` moved by a number of seconds, or nothing when the result would leave
// the calendar above.
std::optional<Instant> add_seconds(Instant at, std::int64_t delta);

// "2025-12-14T21:00:00+00:00"; a fraction only when the sub-second part is not
// zero, with 3, 6 or 9 digits, whichever is the fewest that are exact.
std::string to_rfc3339(Instant at);

// ---- the timer format the Timers page sends ---------------------------------

struct TimeOfDay {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  bool operator==(const TimeOfDay&) const = default;
};

struct WeekdayTime {
  std::uint32_t weekday = 0;  // 1 = Monday ... 7 = Sunday; 0 is Sunday too
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  bool operator==(const WeekdayTime&) const = default;
};

struct Daily {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  bool operator==(const Daily&) const = default;
};

struct Weekly {
  std::uint32_t weekday = 0;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  bool operator==(const Weekly&) const = default;
};

struct WeeklyMulti {
  std::vector<std::uint32_t> weekdays;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  bool operator==(const WeeklyMulti&) const = default;
};

struct WeeklyRange {
  std::uint32_t open_weekday = 0;
  std::uint32_t open_hour = 0;
  std::uint32_t open_minute = 0;
  std::uint32_t close_weekday = 0;
  std::uint32_t close_hour = 0;
  std::uint32_t close_minute = 0;
  bool operator==(const WeeklyRange&) const = default;
};

struct DailyMulti {
  std::vector<TimeOfDay> times;
  std::optional<std::uint32_t> window_hours;  // hours the event stays open after each start
  bool operator==(const DailyMulti&) const = default;
};

struct WeeklyTimes {
  std::vector<WeekdayTime> times;
  bool operator==(const WeeklyTimes&) const = default;
};

// Tagged by "type" in JSON; the alternatives are in the order of their tags.
struct TimerSchedule {
  std::variant<Daily, Weekly, WeeklyMulti, WeeklyRange, DailyMulti, WeeklyTimes> kind;
  bool operator==(const TimerSchedule&) const = default;
};

inline constexpr std::array<std::string_view, 6> kScheduleTags = {
    "daily", "weekly", "weekly-multi", "weekly-range", "daily-multi", "weekly-times",
};
static_assert(kScheduleTags.size() == std::variant_size_v<decltype(TimerSchedule::kind)>);

struct TimerDefinition {
  std::string id;
  std::string label;
  std::string short_label;  // carried for the page; unused here
  std::string icon;         // carried for the page; unused here
  TimerSchedule schedule;
  bool operator==(const TimerDefinition&) const = default;
};

// ---- boundaries ------------------------------------------------------------

struct TimerBoundary {
  Instant next_boundary;
  bool is_open = false;
  bool operator==(const TimerBoundary&) const = default;
};

// The error text is one of the fixed "Failed to compute ..." texts; it has
// already been logged under Zyphor_lib::modules::timer.
using BoundaryResult = std::expected<TimerBoundary, std::string>;

// The next time the schedule changes state strictly after `now` (a start, or
// the end of a window that is open at `now`) and whether it is open at `now`.
BoundaryResult next_boundary(const TimerSchedule& schedule, Instant now);

// The next start strictly after `now`. It differs from `next_boundary` only
// for a schedule with windows: while one is open the boundary is its end, but
// a notification announces a start. Fails exactly where `next_boundary` does.
std::expected<Instant, std::string> next_start(const TimerSchedule& schedule, Instant now);

// One timer as the Timers page counts down to it.
struct TimerState {
  std::string id;
  std::string next_boundary;  // RFC 3339, UTC
  bool is_open = false;
  bool operator==(const TimerState&) const = default;
};

// Every timer's next boundary at `now`, in the order given; the first timer
// whose boundary cannot be computed fails the whole list with its reason.
std::expected<std::vector<TimerState>, std::string> timer_states(
    const std::vector<TimerDefinition>& timers, Instant now);

}  // namespace zyphor::modules::timer

namespace zyphor {

template <>
struct Schema<modules::timer::TimeOfDay> {
  using T = modules::timer::TimeOfDay;
  static constexpr std::string_view name = "TimeOfDay";
  static constexpr auto fields = std::tuple{field("hour", &T::hour), field("minute", &T::minute)};
};

template <>
struct Schema<modules::timer::WeekdayTime> {
  using T = modules::timer::WeekdayTime;
  static constexpr std::string_view name = "WeekdayTime";
  static constexpr auto fields = std::tuple{field("weekday", &T::weekday), field("hour", &T::hour),
                                            field("minute", &T::minute)};
};

template <>
struct Schema<modules::timer::Daily> {
  using T = modules::timer::Daily;
  static constexpr std::string_view name = "Daily";
  static constexpr auto fields = std::tuple{field("hour", &T::hour), field("minute", &T::minute)};
};

template <>
struct Schema<modules::timer::Weekly> {
  using T = modules::timer::Weekly;
  static constexpr std::string_view name = "Weekly";
  static constexpr auto fields = std::tuple{field("weekday", &T::weekday), field("hour", &T::hour),
                                            field("minute", &T::minute)};
};

template <>
struct Schema<modules::timer::WeeklyMulti> {
  using T = modules::timer::WeeklyMulti;
  static constexpr std::string_view name = "WeeklyMulti";
  static constexpr auto fields = std::tuple{field("weekdays", &T::weekdays),
                                            field("hour", &T::hour), field("minute", &T::minute)};
};

template <>
struct Schema<modules::timer::WeeklyRange> {
  using T = modules::timer::WeeklyRange;
  static constexpr std::string_view name = "WeeklyRange";
  static constexpr auto fields = std::tuple{
      field("openWeekday", &T::open_weekday), field("openHour", &T::open_hour),
      field("openMinute", &T::open_minute),   field("closeWeekday", &T::close_weekday),
      field("closeHour", &T::close_hour),     field("closeMinute", &T::close_minute),
  };
};

template <>
struct Schema<modules::timer::DailyMulti> {
  using T = modules::timer::DailyMulti;
  static constexpr std::string_view name = "DailyMulti";
  static constexpr auto fields =
      std::tuple{field("times", &T::times), optional_field("windowHours", &T::window_hours)};
};

template <>
struct Schema<modules::timer::WeeklyTimes> {
  using T = modules::timer::WeeklyTimes;
  static constexpr std::string_view name = "WeeklyTimes";
  static constexpr auto fields = std::tuple{field("times", &T::times)};
};

// {"type": "<tag>", ...the kind's own fields...}. Failures read like the
// messages of an internally tagged enum: "missing field `type`",
// "unknown variant `hourly`, expected one of `daily`, ...".
template <>
struct Codec<modules::timer::TimerSchedule> {
  static Decoded<modules::timer::TimerSchedule> decode(const Json& json);
  static OrderedJson encode(const modules::timer::TimerSchedule& schedule);
};

template <>
struct Schema<modules::timer::TimerDefinition> {
  using T = modules::timer::TimerDefinition;
  static constexpr std::string_view name = "TimerDefinition";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("label", &T::label),
      field("shortLabel", &T::short_label),
      field("icon", &T::icon),
      field("schedule", &T::schedule),
  };
};

template <>
struct Schema<modules::timer::TimerState> {
  using T = modules::timer::TimerState;
  static constexpr std::string_view name = "TimerState";
  static constexpr auto fields = std::tuple{
      field("id", &T::id), field("nextBoundary", &T::next_boundary), field("isOpen", &T::is_open)};
};

}  // namespace zyphor
