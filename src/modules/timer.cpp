/*
 * Works out when a timer schedule next changes state, and reads and writes schedules as tagged
 * JSON. next_boundary hands the schedule to the function for its kind, which builds candidate
 * instants from a UTC midnight plus an offset and moves them by a day or a week to the right side
 * of now. The answer carries a flag telling whether a window is open. Shifts go through
 * add_seconds, which refuses to leave the supported calendar; callers turn that into a logged
 * error or skip the entry. Nothing is kept between calls, since now is passed in.
 */
#include "modules/timer.hpp"

#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/logging.hpp"

namespace zyphor::modules::timer {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::sys_days;

constexpr logging::Log log{"Zyphor_lib::modules::timer"};

constexpr std::int64_t kMinuteSeconds = 60;
constexpr std::int64_t kHourSeconds = 3'600;
constexpr std::int64_t kDaySeconds = 86'400;
constexpr std::int64_t kWeekSeconds = 604'800;
// 365 days, with no allowance for leap years.
constexpr std::int64_t kYearSeconds = 31'536'000;

constexpr std::string_view kDailyFailed = "Failed to compute daily boundary";
constexpr std::string_view kWeeklyFailed = "Failed to compute weekly boundary";
constexpr std::string_view kRangeFailed = "Failed to compute weekly range boundary";
constexpr std::string_view kNextRangeFailed = "Failed to compute next weekly range boundary";
// Only reachable when the answer would leave the calendar: a "windowHours" in
// the tens of millions, or a clock in the last year of 9999.
constexpr std::string_view kWeeklyMultiFailed = "Failed to compute weekly multi boundary";
constexpr std::string_view kWeeklyTimesFailed = "Failed to compute weekly times boundary";
constexpr std::string_view kDailyMultiFailed = "Failed to compute daily multi boundary";

std::unexpected<std::string> failure(std::string_view text) {
  return std::unexpected(std::string(text));
}

// floor rounds towards the past, so an instant before 1970 also lands on the midnight that begins
// its own day.
Instant midnight_of(Instant at) { return Instant{floor<days>(at.seconds), 0}; }

// Monday = 0 ... Sunday = 6.
std::int64_t weekday_index(Instant at) {
  return std::chrono::weekday{floor<days>(at.seconds)}.iso_encoding() - 1;
}

// Days from the date of `at` to the first date on or after it that falls on
// weekday `w` (1 = Monday ... 7 = Sunday, 0 = Sunday, reduced modulo 7).
std::int64_t days_ahead(std::uint32_t w, Instant at) {
  // Adding 6 keeps the sum from going negative before the last modulo. On a Wednesday (index 2), w
  // = 1 gives (1 + 6 - 2) % 7 = 5, the coming Monday, and w = 3 gives 0, today.
  return (static_cast<std::int64_t>(w % 7) + 6 - weekday_index(at)) % 7;
}

// hour:minute:00 exactly, `day_offset` days after the date of `midnight`.
std::optional<Instant> time_on(Instant midnight, std::int64_t day_offset, std::uint32_t hour,
                               std::uint32_t minute) {
  // An invalid time gives the same empty result as a date outside the calendar, so callers cannot
  // tell the two apart.
  if (hour >= 24 || minute >= 60) return std::nullopt;
  return add_seconds(midnight,
                     day_offset * kDaySeconds + hour * kHourSeconds + minute * kMinuteSeconds);
}

// The first instant strictly after `now` on weekday `w` at hour:minute.
std::optional<Instant> weekly_occurrence(std::uint32_t w, std::uint32_t hour, std::uint32_t minute,
                                         Instant now) {
  auto c = time_on(midnight_of(now), days_ahead(w, now), hour, minute);
  if (!c) return std::nullopt;
  // days_ahead is 0 when today is the wanted weekday, so the candidate may already have passed. On
  // Monday at 10:00 a Monday 09:00 schedule moves on to next week; a candidate equal to now moves
  // on too, which keeps the result strictly later.
  if (*c <= now) return add_seconds(*c, kWeekSeconds);
  return c;
}

BoundaryResult daily(const Daily& s, Instant now) {
  auto c = time_on(midnight_of(now), 0, s.hour, s.minute);
  // A time equal to now counts as passed, so asking exactly at the boundary returns tomorrow's.
  if (c && *c <= now) c = add_seconds(*c, kDaySeconds);
  if (!c) {
    log.error("{} for {}:{}", kDailyFailed, s.hour, s.minute);
    return failure(kDailyFailed);
  }
  return TimerBoundary{*c, false};
}

BoundaryResult weekly(const Weekly& s, Instant now) {
  auto c = weekly_occurrence(s.weekday, s.hour, s.minute, now);
  if (!c) {
    log.error("{} for wd={} {}:{}", kWeeklyFailed, s.weekday, s.hour, s.minute);
    return failure(kWeeklyFailed);
  }
  return TimerBoundary{*c, false};
}

// The fallback of the list kinds: a year from now, keeping now's fraction.
std::optional<Instant> a_year_after(Instant now) { return add_seconds(now, kYearSeconds); }

// Takes the smallest occurrence over the entries. An entry without one, such as hour 24, is
// skipped and does not fail the list.
template <class Entries, class Occurrence>
BoundaryResult earliest_weekly(const Entries& entries, Occurrence occurrence, Instant now,
                               std::string_view failed) {
  // An empty list, or one with nothing but invalid times, returns this fallback as its boundary. A
  // weekly occurrence is at most seven days away, so one usable entry is enough to replace it.
  auto best = a_year_after(now);
  if (!best) {
    log.error("{}", failed);
    return failure(failed);
  }
  for (const auto& entry : entries) {
    auto c = occurrence(entry);
    if (c && *c < *best) best = c;
  }
  return TimerBoundary{*best, false};
}

BoundaryResult weekly_multi(const WeeklyMulti& s, Instant now) {
  return earliest_weekly(
      s.weekdays, [&](std::uint32_t w) { return weekly_occurrence(w, s.hour, s.minute, now); }, now,
      kWeeklyMultiFailed);
}

BoundaryResult weekly_times(const WeeklyTimes& s, Instant now) {
  return earliest_weekly(
      s.times,
      [&](const WeekdayTime& t) { return weekly_occurrence(t.weekday, t.hour, t.minute, now); },
      now, kWeeklyTimesFailed);
}

// `window_hours` is passed apart so that the next start of the same list can
// be asked for by passing 0.
BoundaryResult daily_multi(const DailyMulti& s, std::uint32_t window_hours, Instant now) {
  auto best = a_year_after(now);
  if (!best) {
    log.error("{}", kDailyMultiFailed);
    return failure(kDailyMultiFailed);
  }
  // As in the weekly lists, the year-away fallback stands when no entry yields a candidate.
  TimerBoundary result{*best, false};
  const Instant today = midnight_of(now);
  for (const TimeOfDay& t : s.times) {
    auto start = time_on(today, 0, t.hour, t.minute);
    if (!start) continue;
    // The next start of this entry; an occurrence past the calendar is skipped
    // like an invalid time.
    auto next = now < *start ? start : add_seconds(*start, kDaySeconds);
    std::optional<TimerBoundary> candidate;
    if (window_hours > 0) {
      // The latest start at or before now is today's, or yesterday's if today's is still to come.
      // With a 22:00 start, a 6-hour window and now at 01:00, base is yesterday 22:00 and the end
      // is 04:00 today, so the window is open.
      auto base = now >= *start ? start : add_seconds(*start, -kDaySeconds);
      if (!base) continue;
      auto end = add_seconds(*base, static_cast<std::int64_t>(window_hours) * kHourSeconds);
      // An end outside the calendar fails the whole list, whereas an invalid start time only skips
      // its own entry.
      if (!end) {
        log.error("{} for {}:{} with a window of {} hours", kDailyMultiFailed, t.hour, t.minute,
                  window_hours);
        return failure(kDailyMultiFailed);
      }
      // The end is exclusive: at that exact instant the entry is closed and its next start becomes
      // the candidate.
      if (now < *end) candidate = TimerBoundary{*end, true};
    }
    if (!candidate) {
      if (!next) continue;
      candidate = TimerBoundary{*next, false};
    }
    if (candidate->next_boundary < result.next_boundary) result = *candidate;
  }
  return result;
}

struct RangeWindow {
  Instant opened;  // the latest opening at or before now
  Instant closes;  // the first closing after `opened`
};

std::expected<RangeWindow, std::string> range_window(const WeeklyRange& s, Instant now) {
  auto fail = [] {
    log.error("{}", kRangeFailed);
    return failure(kRangeFailed);
  };
  // This opening falls between today and six days ahead, so one later than now is moved back a
  // week to get the latest opening. For Friday 18:00 to Monday 08:00 seen on Sunday at noon,
  // days_ahead gives 5, the coming Friday, which steps back to the Friday just past.
  auto o = time_on(midnight_of(now), days_ahead(s.open_weekday, now), s.open_hour, s.open_minute);
  if (!o) return fail();
  auto opened = *o <= now ? o : add_seconds(*o, -kWeekSeconds);
  if (!opened) return fail();
  // Days are counted from the opening's date and not from now's, which makes this the first
  // closing after that opening. In the example above Monday is 3 days after Friday, so the window
  // closes on Monday at 08:00.
  auto c = time_on(midnight_of(*opened), days_ahead(s.close_weekday, *opened), s.close_hour,
                   s.close_minute);
  // A closing equal to the opening makes a window of a full week.
  if (c && *c <= *opened) c = add_seconds(*c, kWeekSeconds);
  if (!c) return fail();
  return RangeWindow{*opened, *c};
}

std::expected<Instant, std::string> next_opening(const RangeWindow& window) {
  // The opening is less than a week before now, so one week later is the first opening strictly
  // after now.
  auto next = add_seconds(window.opened, kWeekSeconds);
  if (!next) {
    log.error("{}", kNextRangeFailed);
    return failure(kNextRangeFailed);
  }
  return *next;
}

BoundaryResult weekly_range(const WeeklyRange& s, Instant now) {
  auto window = range_window(s, now);
  if (!window) return std::unexpected(std::move(window.error()));
  // At the closing instant itself the range is already closed. A full-week window never gets past
  // this line, because now is less than a week after the opening.
  if (now < window->closes) return TimerBoundary{window->closes, true};
  auto next = next_opening(*window);
  if (!next) return std::unexpected(std::move(next.error()));
  return TimerBoundary{*next, false};
}

// Joins several lambdas into one callable, so that std::visit picks the one whose parameter
// matches the schedule kind held.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

Instant Instant::from(std::chrono::system_clock::time_point when) {
  // Rounding down keeps the remainder between 0 and 999,999,999 nanoseconds even before 1970: a
  // quarter second before the epoch becomes second -1 with 750,000,000 nanoseconds.
  const auto whole = floor<std::chrono::seconds>(when);
  const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(when - whole);
  return Instant{whole, static_cast<std::uint32_t>(rest.count())};
}

Instant now_utc() { return Instant::from(std::chrono::system_clock::now()); }

std::optional<Instant> add_seconds(Instant at, std::int64_t delta) {
  std::int64_t sum = 0;
  // The sum is checked before a time is built from it, since signed overflow would be undefined
  // behaviour.
  if (__builtin_add_overflow(at.seconds.time_since_epoch().count(), delta, &sum)) {
    return std::nullopt;
  }
  const std::chrono::sys_seconds moved{std::chrono::seconds{sum}};
  // Both limits are themselves allowed. Only whole seconds are compared, and the nanoseconds are
  // carried over unchanged.
  if (moved < kEarliest || moved > kLatest) return std::nullopt;
  return Instant{moved, at.nanos};
}

std::string to_rfc3339(Instant at) {
  const sys_days date = floor<days>(at.seconds);
  const std::chrono::year_month_day ymd{date};
  const std::chrono::hh_mm_ss clock{at.seconds - date};
  std::string fraction;
  // The fraction takes the shortest of 0, 3, 6 or 9 digits that loses nothing: 500,000,000
  // nanoseconds print as .500, 250,000 as .000250 and 1,500 as .000001500.
  if (at.nanos == 0) {
  } else if (at.nanos % 1'000'000 == 0) {
    fraction = fmt::format(".{:03}", at.nanos / 1'000'000);
  } else if (at.nanos % 1'000 == 0) {
    fraction = fmt::format(".{:06}", at.nanos / 1'000);
  } else {
    fraction = fmt::format(".{:09}", at.nanos);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     fraction);
}

BoundaryResult next_boundary(const TimerSchedule& schedule, Instant now) {
  // A missing window length counts as 0 hours, which makes daily_multi report starts only.
  return std::visit(
      Overloaded{
          [&](const Daily& s) { return daily(s, now); },
          [&](const Weekly& s) { return weekly(s, now); },
          [&](const WeeklyMulti& s) { return weekly_multi(s, now); },
          [&](const WeeklyRange& s) { return weekly_range(s, now); },
          [&](const DailyMulti& s) { return daily_multi(s, s.window_hours.value_or(0), now); },
          [&](const WeeklyTimes& s) { return weekly_times(s, now); },
      },
      schedule.kind);
}

std::expected<Instant, std::string> next_start(const TimerSchedule& schedule, Instant now) {
  // A range's boundary may be a closing, so the start is taken from the window itself.
  if (const auto* range = std::get_if<WeeklyRange>(&schedule.kind)) {
    auto window = range_window(*range, now);
    if (!window) return std::unexpected(std::move(window.error()));
    // Open or closed, the next start is a week after the latest one.
    return next_opening(*window);
  }
  if (const auto* list = std::get_if<DailyMulti>(&schedule.kind)) {
    // Still checks the window's end, so this fails exactly where the
    // boundary does.
    if (auto boundary = daily_multi(*list, list->window_hours.value_or(0), now); !boundary) {
      return std::unexpected(std::move(boundary.error()));
    }
    // With a window of 0 the candidates are all starts, so an open window's end cannot be returned
    // here.
    auto start = daily_multi(*list, 0, now);
    if (!start) return std::unexpected(std::move(start.error()));
    return start->next_boundary;
  }
  // The remaining kinds have no windows, so their boundary is already the next start.
  auto boundary = next_boundary(schedule, now);
  if (!boundary) return std::unexpected(std::move(boundary.error()));
  return boundary->next_boundary;
}

std::expected<std::vector<TimerState>, std::string> timer_states(
    const std::vector<TimerDefinition>& timers, Instant now) {
  std::vector<TimerState> states;
  states.reserve(timers.size());
  for (const auto& timer : timers) {
    auto boundary = next_boundary(timer.schedule, now);
    // One failing timer fails the whole call, and the states gathered so far are dropped.
    if (!boundary) return std::unexpected(std::move(boundary.error()));
    states.push_back(TimerState{
        .id = timer.id,
        .next_boundary = to_rfc3339(boundary->next_boundary),
        .is_open = boundary->is_open,
    });
  }
  return states;
}

}  // namespace zyphor::modules::timer

namespace zyphor {

namespace {

using namespace modules::timer;

// A tag's position here is also the index of its alternative in TimerSchedule::kind, for decoding
// and encoding alike. Reordering one without the other would pair tags with the wrong kinds.
constexpr const auto& kTags = kScheduleTags;

std::string unknown_variant(std::string_view tag) {
  std::string expected;
  for (std::string_view known : kTags) {
    if (!expected.empty()) expected += ", ";
    expected += fmt::format("`{}`", known);
  }
  return fmt::format("unknown variant `{}`, expected one of {}", tag, expected);
}

template <std::size_t I>
Decoded<TimerSchedule> decode_kind(const Json& json) {
  using Kind = std::variant_alternative_t<I, decltype(TimerSchedule::kind)>;
  // The codec receives the whole object, so it sees the "type" key beside the kind's own fields.
  auto kind = Codec<Kind>::decode(json);
  if (!kind) return std::unexpected(std::move(kind.error()));
  return TimerSchedule{std::move(*kind)};
}

template <std::size_t... I>
Decoded<TimerSchedule> decode_tagged(std::size_t index, const Json& json,
                                     std::index_sequence<I...>) {
  Decoded<TimerSchedule> out = std::unexpected(std::string());
  static_cast<void>(((index == I ? (out = decode_kind<I>(json), true) : false) || ...));
  return out;
}

}  // namespace

Decoded<TimerSchedule> Codec<TimerSchedule>::decode(const Json& json) {
  if (!json.is_object()) {
    return std::unexpected(codec::invalid_type(json, "internally tagged enum TimerSchedule"));
  }
  auto tag = json.find("type");
  if (tag == json.end()) return std::unexpected(codec::missing_field("type"));
  if (!tag->is_string()) return std::unexpected(codec::invalid_type(*tag, "variant identifier"));
  const auto& name = tag->get_ref<const std::string&>();
  for (std::size_t i = 0; i < kTags.size(); ++i) {
    if (kTags[i] == name) {
      return decode_tagged(i, json, std::make_index_sequence<kTags.size()>{});
    }
  }
  return std::unexpected(unknown_variant(name));
}

OrderedJson Codec<TimerSchedule>::encode(const TimerSchedule& schedule) {
  OrderedJson out = OrderedJson::object();
  out["type"] = kTags[schedule.kind.index()];
  std::visit(
      [&](const auto& kind) {
        const OrderedJson fields = Codec<std::remove_cvref_t<decltype(kind)>>::encode(kind);
        // The fields are copied beside the tag, so a field named "type" would overwrite it.
        for (const auto& item : fields.items()) out[item.key()] = item.value();
      },
      schedule.kind);
  return out;
}

}  // namespace zyphor
