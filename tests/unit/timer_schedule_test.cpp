/*
 * Checks timer schedules against fixed instants, so no result depends on the current time. JSON is
 * decoded by schedule(), passed with an instant to next_boundary or next_start, and the answer
 * compared as RFC 3339 text in UTC. A boundary is the next moment at which a schedule opens or
 * closes, while a start is the next opening only. The last tests cover the instants themselves:
 * how fractions are written and where the calendar ends.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/timer.hpp"
#include "support/log_capture.hpp"

namespace zyphor::modules::timer {
namespace {

using namespace std::chrono;

// Whole seconds and nanoseconds are kept apart, so a case can set the fraction without touching
// the calendar arithmetic.
Instant utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0, std::uint32_t nanos = 0) {
  return Instant{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s},
                 nanos};
}

// Wednesday 17 December 2025, 10:00 UTC.
const Instant kWednesday10 = utc(2025, 12, 17, 10, 0);

// Uses EXPECT because an ASSERT cannot return from a function that yields a value. When decoding
// fails, the failure is recorded and a default schedule is returned. Values such as hour 24 must
// decode here, since their handling is tested later in the boundary calculation.
TimerSchedule schedule(const std::string& json) {
  auto decoded = decode<TimerSchedule>(Json::parse(json));
  EXPECT_TRUE(decoded.has_value()) << json << ": " << decoded.error();
  return decoded.value_or(TimerSchedule{});
}

// When open is true, the boundary is the end of a window that contains now. When it is false, the
// boundary is a coming start or a plain time.
struct BoundaryCase {
  std::string what;
  std::string schedule;
  Instant now;
  std::string boundary;
  bool open;
};

// The trace names the row in a failure. A failed ASSERT leaves this helper, so the remaining rows
// of the table are not run.
void expect_boundaries(const std::vector<BoundaryCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = next_boundary(schedule(c.schedule), c.now);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(to_rfc3339(result->next_boundary), c.boundary);
    EXPECT_EQ(result->is_open, c.open);
  }
}

TEST(TimerBoundary, WorkedValuesOnAWednesdayMorning) {
  // Weekdays count from Monday as 1, so this Wednesday is 3. Wednesday 09:00 passed an hour ago
  // and moves seven days, to the 24th. The 22-hour window shows why yesterday counts too: it
  // opened on Tuesday at 22:00 and ends on Wednesday at 20:00, which is still ahead at 10:00, so
  // that end is the boundary and the schedule is open.
  expect_boundaries({
      {"daily 21:00", R"({"type":"daily","hour":21,"minute":0})", kWednesday10,
       "2025-12-17T21:00:00+00:00", false},
      {"weekly Sunday 21:00", R"({"type":"weekly","weekday":7,"hour":21,"minute":0})", kWednesday10,
       "2025-12-21T21:00:00+00:00", false},
      {"weekly Wednesday 09:00 has passed", R"({"type":"weekly","weekday":3,"hour":9,"minute":0})",
       kWednesday10, "2025-12-24T09:00:00+00:00", false},
      {"weekly-multi Friday and Saturday 20:30",
       R"({"type":"weekly-multi","weekdays":[5,6],"hour":20,"minute":30})", kWednesday10,
       "2025-12-19T20:30:00+00:00", false},
      {"daily-multi window that began Tuesday 22:00",
       R"({"type":"daily-multi","times":[{"hour":22,"minute":0}],"windowHours":22})", kWednesday10,
       "2025-12-17T20:00:00+00:00", true},
      {"weekly-range Monday 01:00 to Friday 13:00",
       R"({"type":"weekly-range","openWeekday":1,"openHour":1,"openMinute":0,"closeWeekday":5,"closeHour":13,"closeMinute":0})",
       kWednesday10, "2025-12-19T13:00:00+00:00", true},
      {"weekly-range Saturday 20:00 to Monday 04:00",
       R"({"type":"weekly-range","openWeekday":6,"openHour":20,"openMinute":0,"closeWeekday":1,"closeHour":4,"closeMinute":0})",
       kWednesday10, "2025-12-20T20:00:00+00:00", false},
  });
}

TEST(TimerBoundary, EdgesOfEachKind) {
  // Open for 22 hours from 22:00, which leaves it closed between 20:00 and 22:00 each day.
  const std::string arena =
      R"({"type":"daily-multi","times":[{"hour":22,"minute":0}],"windowHours":22})";
  // Open for 108 hours, from Monday 01:00 to Friday 13:00.
  const std::string seats =
      R"({"type":"weekly-range","openWeekday":1,"openHour":1,"openMinute":0,"closeWeekday":5,"closeHour":13,"closeMinute":0})";
  // A time equal to now has passed, so a window includes its opening instant and excludes its
  // closing one. Lists skip invalid entries, and with none left the answer is now plus a year,
  // fraction included, whereas a computed time has no fraction. With starts at 9:00 and 11:00 and
  // three-hour windows, at 10:00 the first ends at 12:00 but the second starts at 11:00. The
  // earlier moment wins and brings its own flag, false, although the first window is open. A range
  // whose close equals its opening lasts seven days, not zero.
  expect_boundaries({
      {"a daily boundary equal to now is past", R"({"type":"daily","hour":21,"minute":0})",
       utc(2025, 12, 17, 21, 0), "2025-12-18T21:00:00+00:00", false},
      {"one nanosecond before a daily boundary", R"({"type":"daily","hour":21,"minute":0})",
       utc(2025, 12, 17, 20, 59, 59, 999'999'999), "2025-12-17T21:00:00+00:00", false},
      {"weekly on its own weekday before the time",
       R"({"type":"weekly","weekday":3,"hour":11,"minute":0})", kWednesday10,
       "2025-12-17T11:00:00+00:00", false},
      {"weekly on its own weekday at the time",
       R"({"type":"weekly","weekday":3,"hour":10,"minute":0})", kWednesday10,
       "2025-12-24T10:00:00+00:00", false},
      {"weekday 0 is Sunday", R"({"type":"weekly","weekday":0,"hour":21,"minute":0})", kWednesday10,
       "2025-12-21T21:00:00+00:00", false},
      {"weekday 8 wraps to Monday", R"({"type":"weekly","weekday":8,"hour":0,"minute":0})",
       kWednesday10, "2025-12-22T00:00:00+00:00", false},
      {"weekly-multi takes the earliest, weekday 0 and 7 alike",
       R"({"type":"weekly-multi","weekdays":[7,0,6],"hour":1,"minute":5})", kWednesday10,
       "2025-12-20T01:05:00+00:00", false},
      {"weekly-multi with no weekdays falls back to a year ahead, keeping the fraction",
       R"({"type":"weekly-multi","weekdays":[],"hour":20,"minute":30})",
       utc(2025, 12, 17, 10, 0, 0, 500'000'000), "2026-12-17T10:00:00.500+00:00", false},
      {"weekly-multi with hour 24 is skipped, not an error",
       R"({"type":"weekly-multi","weekdays":[5],"hour":24,"minute":0})", kWednesday10,
       "2026-12-17T10:00:00+00:00", false},
      {"weekly-times skips an invalid entry and takes the earliest",
       R"({"type":"weekly-times","times":[{"weekday":7,"hour":25,"minute":0},{"weekday":7,"hour":0,"minute":30},{"weekday":6,"hour":12,"minute":30}]})",
       kWednesday10, "2025-12-20T12:30:00+00:00", false},
      {"weekly-times with no entries", R"({"type":"weekly-times","times":[]})",
       utc(2025, 12, 17, 10, 0, 0, 7), "2026-12-17T10:00:00.000000007+00:00", false},
      {"computed occurrences drop now's fraction", R"({"type":"daily","hour":21,"minute":0})",
       utc(2025, 12, 17, 10, 0, 0, 123'456'789), "2025-12-17T21:00:00+00:00", false},
      {"window before the day's start at 21:00", arena, utc(2025, 12, 17, 21, 0),
       "2025-12-17T22:00:00+00:00", false},
      {"window open at 23:00 until tomorrow 20:00", arena, utc(2025, 12, 17, 23, 0),
       "2025-12-18T20:00:00+00:00", true},
      {"window closed exactly at 20:00", arena, utc(2025, 12, 17, 20, 0),
       "2025-12-17T22:00:00+00:00", false},
      {"daily-multi without a window is a list of daily times",
       R"({"type":"daily-multi","times":[{"hour":22,"minute":0},{"hour":9,"minute":0}]})",
       kWednesday10, "2025-12-17T22:00:00+00:00", false},
      {"daily-multi with a null window",
       R"({"type":"daily-multi","times":[{"hour":9,"minute":0}],"windowHours":null})", kWednesday10,
       "2025-12-18T09:00:00+00:00", false},
      {"the open flag belongs to the entry that gave the boundary",
       R"({"type":"daily-multi","times":[{"hour":9,"minute":0},{"hour":11,"minute":0}],"windowHours":3})",
       kWednesday10, "2025-12-17T11:00:00+00:00", false},
      {"the open flag of an earlier window end",
       R"({"type":"daily-multi","times":[{"hour":9,"minute":0},{"hour":11,"minute":0}],"windowHours":1})",
       utc(2025, 12, 17, 9, 30), "2025-12-17T10:00:00+00:00", true},
      {"range before it opens on Monday", seats, utc(2025, 12, 15, 0, 30),
       "2025-12-15T01:00:00+00:00", false},
      {"range at its opening instant", seats, utc(2025, 12, 15, 1, 0), "2025-12-19T13:00:00+00:00",
       true},
      {"range at its closing instant", seats, utc(2025, 12, 19, 13, 0), "2025-12-22T01:00:00+00:00",
       false},
      {"range across the week end, Sunday noon",
       R"({"type":"weekly-range","openWeekday":6,"openHour":20,"openMinute":0,"closeWeekday":1,"closeHour":4,"closeMinute":0})",
       utc(2025, 12, 21, 12, 0), "2025-12-22T04:00:00+00:00", true},
      {"range closing when it opens lasts a full week",
       R"({"type":"weekly-range","openWeekday":1,"openHour":1,"openMinute":0,"closeWeekday":1,"closeHour":1,"closeMinute":0})",
       kWednesday10, "2025-12-22T01:00:00+00:00", true},
  });
}

// A schedule with a single time fails on an impossible hour or minute, unlike the lists above,
// which skip it. A range fails if either end is impossible, even when the other is valid.
TEST(TimerBoundary, ReportsAndLogsTimesThatDoNotExist) {
  // The returned error is the short text, while the logged line may add the values that caused it,
  // such as 24:0.
  struct Case {
    std::string schedule;
    Instant now;
    std::string error;
    std::string line;
  };
  const std::string target = "[Zyphor_lib::modules::timer][ERROR] ";
  const std::vector<Case> cases = {
      {R"({"type":"daily","hour":24,"minute":0})", kWednesday10, "Failed to compute daily boundary",
       "Failed to compute daily boundary for 24:0"},
      {R"({"type":"daily","hour":7,"minute":60})", kWednesday10, "Failed to compute daily boundary",
       "Failed to compute daily boundary for 7:60"},
      {R"({"type":"weekly","weekday":3,"hour":9,"minute":75})", kWednesday10,
       "Failed to compute weekly boundary", "Failed to compute weekly boundary for wd=3 9:75"},
      {R"({"type":"weekly-range","openWeekday":1,"openHour":30,"openMinute":0,"closeWeekday":5,"closeHour":13,"closeMinute":0})",
       kWednesday10, "Failed to compute weekly range boundary",
       "Failed to compute weekly range boundary"},
      {R"({"type":"weekly-range","openWeekday":1,"openHour":1,"openMinute":0,"closeWeekday":5,"closeHour":13,"closeMinute":99})",
       kWednesday10, "Failed to compute weekly range boundary",
       "Failed to compute weekly range boundary"},
      // The last Friday of the calendar: the window has closed and the next
      // opening would fall in the year 10000.
      {R"({"type":"weekly-range","openWeekday":5,"openHour":1,"openMinute":0,"closeWeekday":5,"closeHour":2,"closeMinute":0})",
       utc(9999, 12, 31, 12, 0), "Failed to compute next weekly range boundary",
       "Failed to compute next weekly range boundary"},
      // A window of half a million years ends outside the calendar.
      {R"({"type":"daily-multi","times":[{"hour":22,"minute":0}],"windowHours":4294967295})",
       kWednesday10, "Failed to compute daily multi boundary",
       "Failed to compute daily multi boundary for 22:0 with a window of 4294967295 hours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schedule);
    // A fresh capture for each case keeps lines of earlier cases out of the comparison.
    testing::LogCapture log;
    auto result = next_boundary(schedule(c.schedule), c.now);
    // This has to stop the test, because error() may be read only when there is no value.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    // Exactly one line is expected. It is compared before next_start runs, so it can come only
    // from next_boundary.
    EXPECT_EQ(log.lines(), std::vector<std::string>{target + c.line});
    // Arming a notification fails the same way.
    EXPECT_EQ(next_start(schedule(c.schedule), c.now).error(), c.error);
  }
}

// For an open window, next_boundary gives the closing time, but next_start has to give the
// following opening. On Wednesday at 10:00 the 22-hour window closes at 20:00, yet its next start
// is 22:00. At 23:00 that start has passed too, and the answer moves to Thursday 22:00.
TEST(TimerBoundary, NextStartLooksPastAnOpenWindow) {
  const auto arena =
      schedule(R"({"type":"daily-multi","times":[{"hour":22,"minute":0}],"windowHours":22})");
  const auto seats = schedule(
      R"({"type":"weekly-range","openWeekday":1,"openHour":1,"openMinute":0,"closeWeekday":5,"closeHour":13,"closeMinute":0})");
  struct Case {
    std::string what;
    TimerSchedule schedule;
    Instant now;
    std::string start;
  };
  // When nothing is open, the next start is simply the next boundary, as in the closed cases and
  // the plain daily time.
  const std::vector<Case> cases = {
      {"arena open in the morning", arena, kWednesday10, "2025-12-17T22:00:00+00:00"},
      {"arena open late at night", arena, utc(2025, 12, 17, 23, 0), "2025-12-18T22:00:00+00:00"},
      {"arena closed", arena, utc(2025, 12, 17, 21, 0), "2025-12-17T22:00:00+00:00"},
      {"seats open", seats, kWednesday10, "2025-12-22T01:00:00+00:00"},
      {"seats closed", seats, utc(2025, 12, 20, 9, 0), "2025-12-22T01:00:00+00:00"},
      {"seats before Monday's opening", seats, utc(2025, 12, 15, 0, 30),
       "2025-12-15T01:00:00+00:00"},
      {"a daily time is its own start", schedule(R"({"type":"daily","hour":21,"minute":0})"),
       kWednesday10, "2025-12-17T21:00:00+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto start = next_start(c.schedule, c.now);
    ASSERT_TRUE(start.has_value()) << start.error();
    EXPECT_EQ(to_rfc3339(*start), c.start);
  }
}

// The fraction has zero, three, six or nine digits, whichever is the shortest that loses nothing.
// 120,000 nanoseconds need six, giving .000120 with its last zero kept, and a single nanosecond
// needs all nine.
TEST(TimerInstant, Rfc3339WritesTheFewestExactFractionDigits) {
  const Instant base = utc(2025, 12, 14, 21, 0);
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {
      {0, "2025-12-14T21:00:00+00:00"},
      {500'000'000, "2025-12-14T21:00:00.500+00:00"},
      {1'000'000, "2025-12-14T21:00:00.001+00:00"},
      {120'000, "2025-12-14T21:00:00.000120+00:00"},
      {999'999'000, "2025-12-14T21:00:00.999999+00:00"},
      {1, "2025-12-14T21:00:00.000000001+00:00"},
      {123'456'789, "2025-12-14T21:00:00.123456789+00:00"},
  };
  for (const auto& [nanos, text] : cases) {
    EXPECT_EQ(to_rfc3339(Instant{base.seconds, nanos}), text);
  }
  // Years below 1000 are padded to four digits, as RFC 3339 requires.
  EXPECT_EQ(to_rfc3339(utc(999, 1, 2, 3, 4, 5)), "0999-01-02T03:04:05+00:00");
  // The last nanosecond of year 9999 must be written as it is, not rounded up into a fifth year
  // digit.
  EXPECT_EQ(to_rfc3339(utc(9999, 12, 31, 23, 59, 59, 999'999'999)),
            "9999-12-31T23:59:59.999999999+00:00");
}

TEST(TimerInstant, KeepsTheClocksNanosecondsAndStaysInsideTheCalendar) {
  // The seconds count from the Unix epoch and give 21:00 on 14 December 2025. The 42 nanoseconds
  // must survive the conversion.
  const auto when = system_clock::time_point{} + seconds{1'765'746'000} + nanoseconds{42};
  EXPECT_EQ(to_rfc3339(Instant::from(when)), "2025-12-14T21:00:00.000000042+00:00");

  // The limit applies to whole seconds: the latest second may carry a fraction, and adding zero
  // returns it unchanged, but one second more gives no value.
  const Instant last{kLatest, 5};
  EXPECT_FALSE(add_seconds(last, 1).has_value());
  EXPECT_EQ(add_seconds(last, 0), last);
  EXPECT_FALSE(add_seconds(Instant{kEarliest, 0}, -1).has_value());
  // A sum too large for 64 bits must be refused as well, not wrap round to an instant that looks
  // valid.
  EXPECT_FALSE(add_seconds(kWednesday10, std::numeric_limits<std::int64_t>::max()).has_value());
  // Negative amounts are allowed inside the calendar: 86,400 seconds back is the same time on
  // Tuesday.
  EXPECT_EQ(add_seconds(kWednesday10, -86'400), utc(2025, 12, 16, 10, 0));
}

}  // namespace
}  // namespace zyphor::modules::timer
