/*
 * Tests the timer notification scheduler with a clock handed in as a parameter, so that nearly all
 * cases run on fixed December 2025 instants without waiting. A test arms timers through
 * update_notifications, calls tick with chosen instants in rising order, and then compares what
 * the recording notifier received with the occurrences still armed in the state. Both sides
 * matter: a tick may show a notification, and it also moves a passed boundary on, so the outcome
 * of one tick depends on the ticks before it. One test runs the real scheduler on a thread pool,
 * which is why the notifier locks its list. The last tests cover the pause and the line of text
 * that names the next timer event.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <asio/thread_pool.hpp>

#include "commands/timer.hpp"
#include "state/timer_state.hpp"
#include "support/log_capture.hpp"

namespace zyphor::state {
namespace {

using namespace std::chrono;
using modules::timer::TimerDefinition;
using modules::timer::to_rfc3339;

// Nanoseconds are handed to Instant apart from the whole seconds, which lets a test stand one
// nanosecond before a boundary, as 20:59:59 with 999,999,999 does for 21:00.
Instant utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0, std::uint32_t nanos = 0) {
  return Instant{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s},
                 nanos};
}

// Wednesday 17 December 2025, 10:00 UTC.
const Instant kWednesday10 = utc(2025, 12, 17, 10, 0);

// The defaulted comparison lets a test check a whole list of notifications, title and body, in one
// EXPECT_EQ.
struct Shown {
  std::string title;
  std::string body;
  bool operator==(const Shown&) const = default;
};

// Stands in for the desktop's notifier. The mutex guards shown_, because the worker pool test has
// show running on a pool thread while the test thread reads the list. fail_with writes failure_
// without the lock, so call it before anything can call show from another thread.
class RecordingNotifier final : public platform::Notifier {
 public:
  // The notification is recorded before the failure is returned, so shown() counts attempts and
  // not successes. LogsAFailedNotificationAndMovesOn relies on this to prove that there was
  // exactly one attempt.
  platform::Outcome show(std::string_view title, std::string_view body) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({std::string(title), std::string(body)});
    changed_.notify_all();
    if (!failure_.empty()) return std::unexpected(failure_);
    return {};
  }
  void fail_with(std::string text) { failure_ = std::move(text); }
  // Returns a copy made under the lock, so a caller can walk through it while further
  // notifications arrive.
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // Takes no lock of its own: shown() takes it, and locking the non-recursive mutex here as well
  // would deadlock.
  std::vector<std::string> bodies() {
    std::vector<std::string> out;
    for (const auto& s : shown()) out.push_back(s.body);
    return out;
  }
  // Returns true once at least count notifications were recorded, and false if the limit passes
  // first. The predicate is checked before sleeping, so a notification that came before the call
  // is not missed, and a spurious wakeup does not end the wait.
  bool wait_for(std::size_t count, steady_clock::duration limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return shown_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Shown> shown_;
  // An empty text means that show succeeds.
  std::string failure_;
};

// Builds a definition from the JSON form of its schedule, so the tests go through the same
// decoding as outside data. A schedule that does not decode is reported with its text, and a
// default schedule takes its place so that the function can still return.
TimerDefinition timer(std::string id, std::string label, const std::string& schedule) {
  auto decoded = decode<modules::timer::TimerSchedule>(Json::parse(schedule));
  EXPECT_TRUE(decoded.has_value()) << schedule;
  return TimerDefinition{.id = std::move(id),
                         .label = std::move(label),
                         .short_label = "short",
                         .icon = "bi-icon",
                         .schedule = decoded.value_or(modules::timer::TimerSchedule{})};
}

// At kWednesday10 the next start is eleven hours away, on the same day.
const TimerDefinition kDaily =
    timer("daily-reset", "Daily Reset", R"({"type":"daily","hour":21,"minute":0})");
// The window opens at 22:00 and lasts 22 hours, so it closes at 20:00 the next day and stays shut
// for two hours. On Wednesday at 10:00 it is still open from Tuesday evening.
const TimerDefinition kArena =
    timer("arena-1v1", "Arena 1v1",
          R"({"type":"daily-multi","times":[{"hour":22,"minute":0}],"windowHours":22})");
// Weekdays count from Monday as 1: the window runs from Monday 01:00 to Friday 13:00. Wednesday 17
// December lies inside it, and the next opening is Monday 22 December.
const TimerDefinition kSeats = timer(
    "fireworks-seats", "Fireworks – Seats (Bidding)",
    R"({"type":"weekly-range","openWeekday":1,"openHour":1,"openMinute":0,"closeWeekday":5,"closeHour":13,"closeMinute":0})");
// Weekday 7 is Sunday, here 21 December, with two starts twelve hours apart.
const TimerDefinition kMirage = timer(
    "mirage-boat", "Mirage Boat",
    R"({"type":"weekly-times","times":[{"weekday":7,"hour":11,"minute":0},{"weekday":7,"hour":23,"minute":0}]})");
// Hour 24 passes the decoding and fails only when a boundary is computed from it. The tests need
// exactly this: a definition that can be handed over but not armed.
const TimerDefinition kBroken =
    timer("broken", "Broken", R"({"type":"daily","hour":24,"minute":0})");

// Makes a clock that stands still. The instant is captured by value, so the clock stays valid
// after the argument is gone.
auto fixed(Instant now) {
  return [now] { return now; };
}

// Leaves the lead time at its default, which announces a timer at its start. Tests of earlier
// reminders call update_notifications themselves.
Result<Unit> arm(TimerSchedulerState& state, bool enabled,
                 const std::vector<TimerDefinition>& timers, const std::vector<std::string>& ids,
                 Instant now = kWednesday10) {
  return update_notifications(state, enabled, timers, ids, fixed(now));
}

// Gives each armed entry as its id and its next boundary in text form, in the order of the state's
// list, so a failed comparison prints readable dates.
std::vector<std::pair<std::string, std::string>> armed(TimerSchedulerState& state) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : state.snapshot().scheduled) {
    out.emplace_back(entry.id, to_rfc3339(entry.next_boundary));
  }
  return out;
}

TEST(NotificationSettings, ArmsEnabledTimersInListOrderForTheirNextStart) {
  TimerSchedulerState state;
  // The result follows the order of the timers and not that of the ids. An id that matches no
  // timer is passed over without an error.
  ASSERT_TRUE(arm(state, true, {kSeats, kDaily, kArena, kMirage, kDaily},
                  {"daily-reset", "arena-1v1", "fireworks-seats", "no-such-timer"}));
  const auto record = state.snapshot();
  EXPECT_TRUE(record.global_enabled);
  // The arena's and the seats' windows are open: they are armed for their
  // next start, not for the end of the window. A timer listed twice is armed
  // twice; the mirage boat is not enabled.
  EXPECT_EQ(armed(state), (std::vector<std::pair<std::string, std::string>>{
                              {"fireworks-seats", "2025-12-22T01:00:00+00:00"},
                              {"daily-reset", "2025-12-17T21:00:00+00:00"},
                              {"arena-1v1", "2025-12-17T22:00:00+00:00"},
                              {"daily-reset", "2025-12-17T21:00:00+00:00"},
                          }));
  // Arming leaves the flag unset, since nothing has been announced for these occurrences yet.
  for (const auto& entry : record.scheduled) EXPECT_FALSE(entry.notified);
  EXPECT_EQ(record.scheduled[0].label, "Fireworks – Seats (Bidding)");

  // A later update replaces the list.
  ASSERT_TRUE(arm(state, true, {kSeats, kDaily}, {}));
  // Both timers were handed over, but no id was enabled, so nothing stays armed.
  EXPECT_TRUE(state.snapshot().scheduled.empty());
}

TEST(NotificationSettings, AFailedUpdateKeepsTheOldListButTakesTheNewSwitch) {
  TimerSchedulerState state;
  // The list is built even with the switch off. That gives the failing update below an old list to
  // keep.
  ASSERT_TRUE(arm(state, false, {kDaily}, {"daily-reset"}));
  testing::LogCapture log;
  // The mirage boat could be armed and comes first, but the broken timer behind it fails the whole
  // update. No part of the new list may be taken over.
  auto failed = arm(state, true, {kMirage, kBroken}, {"mirage-boat", "broken"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "General application error: Failed to compute daily boundary");
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "[Zyphor_lib::modules::timer][ERROR] Failed to compute daily boundary for 24:0"});
  EXPECT_TRUE(state.snapshot().global_enabled);
  EXPECT_EQ(armed(state), (std::vector<std::pair<std::string, std::string>>{
                              {"daily-reset", "2025-12-17T21:00:00+00:00"}}));

  RecordingNotifier notifier;
  // Shows both halves at work: the daily reset survives from the first update, and it is announced
  // because the failed update did turn the switch on.
  tick(state, notifier, utc(2025, 12, 17, 21, 0, 10));
  EXPECT_EQ(notifier.bodies(), std::vector<std::string>{"Daily Reset is starting!"});
}

TEST(NotificationScheduler, ShowsABoundaryOnlyWithinTwoMinutesOfIt) {
  struct Case {
    std::string what;
    Instant now;
    bool shown;
  };
  // The cases mark out a half-open range: a boundary is shown from 0 seconds late up to, but not
  // including, 120 seconds late.
  const std::vector<Case> cases = {
      {"a nanosecond early", utc(2025, 12, 17, 20, 59, 59, 999'999'999), false},
      {"exactly due", utc(2025, 12, 17, 21, 0), true},
      {"119 seconds late", utc(2025, 12, 17, 21, 1, 59), true},
      {"just under 120 seconds late", utc(2025, 12, 17, 21, 1, 59, 999'999'999), true},
      {"120 seconds late", utc(2025, 12, 17, 21, 2, 0), false},
      {"an hour late", utc(2025, 12, 17, 22, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh state, because a tick that finds the boundary passed moves it on to
    // the next day.
    TimerSchedulerState state;
    ASSERT_TRUE(arm(state, true, {kDaily}, {"daily-reset"}));
    RecordingNotifier notifier;
    tick(state, notifier, c.now);
    if (c.shown) {
      EXPECT_EQ(notifier.shown(),
                (std::vector<Shown>{{"Vexra Toolkit: Timer Event", "Daily Reset is starting!"}}));
    } else {
      EXPECT_TRUE(notifier.shown().empty());
    }
    // Shown or missed, a passed boundary gives way to the next day's; one not
    // yet due stays where it was.
    const bool passed = c.now >= utc(2025, 12, 17, 21, 0);
    EXPECT_EQ(armed(state)[0].second,
              passed ? "2025-12-18T21:00:00+00:00" : "2025-12-17T21:00:00+00:00");
    // The flag is clear again after a shown boundary too, because the entry now stands for an
    // occurrence that has not been announced.
    EXPECT_FALSE(state.snapshot().scheduled[0].notified);
  }
}

TEST(NotificationScheduler, ShowsNothingWhileSwitchedOff) {
  TimerSchedulerState state;
  // Both timers are armed, so only the switch keeps the two ticks below silent. Each of them falls
  // 30 seconds after a start.
  ASSERT_TRUE(arm(state, false, {kDaily, kMirage}, {"daily-reset", "mirage-boat"}));
  RecordingNotifier notifier;
  tick(state, notifier, utc(2025, 12, 17, 21, 0, 30));
  tick(state, notifier, utc(2025, 12, 21, 11, 0, 30));
  EXPECT_TRUE(notifier.shown().empty());

  // The reverse case: the switch is on, but no id is enabled, so there is nothing to announce.
  ASSERT_TRUE(arm(state, true, {kDaily}, {}));
  tick(state, notifier, utc(2025, 12, 17, 21, 0, 30));
  EXPECT_TRUE(notifier.shown().empty());
}

TEST(NotificationScheduler, AnnouncesEveryOccurrenceOfAnArmedTimer) {
  TimerSchedulerState state;
  ASSERT_TRUE(arm(state, true, {kDaily, kMirage}, {"daily-reset", "mirage-boat"}));
  RecordingNotifier notifier;
  // Checks every 30 seconds around each boundary: each occurrence once.
  for (const Instant at :
       {utc(2025, 12, 17, 21, 0, 10), utc(2025, 12, 17, 21, 0, 40), utc(2025, 12, 17, 21, 1, 10),
        utc(2025, 12, 18, 21, 0, 25), utc(2025, 12, 18, 21, 0, 55), utc(2025, 12, 21, 11, 0, 5),
        utc(2025, 12, 21, 21, 0, 5), utc(2025, 12, 21, 23, 0, 5)}) {
    // The check at 21:00:10 shows the reset and moves it to 18 December, so those at 21:00:40 and
    // 21:01:10 find nothing due, though both still lie within two minutes of the start.
    tick(state, notifier, at);
  }
  EXPECT_EQ(notifier.bodies(),
            (std::vector<std::string>{"Daily Reset is starting!", "Daily Reset is starting!",
                                      "Mirage Boat is starting!", "Daily Reset is starting!",
                                      "Mirage Boat is starting!"}));
  // The last check, on Sunday at 23:00:05, used up the boat's second start of the week, so its
  // next one is the following Sunday at 11:00.
  EXPECT_EQ(armed(state), (std::vector<std::pair<std::string, std::string>>{
                              {"daily-reset", "2025-12-22T21:00:00+00:00"},
                              {"mirage-boat", "2025-12-28T11:00:00+00:00"},
                          }));
}

TEST(NotificationScheduler, AnnouncesAnOpenWindowAtItsNextStart) {
  TimerSchedulerState state;
  ASSERT_TRUE(arm(state, true, {kArena, kSeats}, {"arena-1v1", "fireworks-seats"}));
  RecordingNotifier notifier;
  tick(state, notifier, utc(2025, 12, 17, 20, 0, 30));  // the arena's window closes
  EXPECT_TRUE(notifier.shown().empty());
  tick(state, notifier, utc(2025, 12, 17, 22, 0, 30));  // the arena starts again
  // The arena was moved to Thursday 22:00 by the tick before. This tick comes 15 hours after that
  // start, and the next one also comes long after the arena's armed start, so both pass it over
  // and the arena is announced only once.
  tick(state, notifier, utc(2025, 12, 19, 13, 0, 30));  // the seats' window closes
  tick(state, notifier, utc(2025, 12, 22, 1, 0, 30));   // the seats open again
  EXPECT_EQ(notifier.bodies(),
            (std::vector<std::string>{"Arena 1v1 is starting!",
                                      "Fireworks – Seats (Bidding) is starting!"}));
}

// Reminders ahead of time: the decision of each check, with the clock as a
// parameter. The daily reset starts at 21:00; it is armed at 10:00.
TEST(NotificationScheduler, RemindsAheadOfEachStartOnceAndNeverAfterItBegan) {
  // One row is one state armed at armed_at and then checked at each instant in turn. The checks
  // must be in rising order, since each continues from what the one before left armed.
  struct Case {
    std::string what;
    // Moves the reminder and not the occurrence: with 5, a start at 21:00 is announced from 20:55,
    // while the armed boundary still reads 21:00.
    std::uint32_t minutes_before;
    std::vector<std::string> enabled;
    Instant armed_at;
    std::vector<Instant> checks;
    std::vector<std::string> bodies;
    // Empty when nothing is expected to be armed at all.
    std::string next;  // the occurrence armed after the checks
  };
  const std::string kAtStart = "Daily Reset is starting!";
  const std::vector<Case> cases = {
      {"at the start, as before",
       0,
       {"daily-reset"},
       kWednesday10,
       {utc(2025, 12, 17, 20, 55, 10), utc(2025, 12, 17, 21, 0, 10)},
       {kAtStart},
       "2025-12-18T21:00:00+00:00"},
      {"five minutes ahead, checked twice in the minute",
       5,
       {"daily-reset"},
       kWednesday10,
       {utc(2025, 12, 17, 20, 54, 50), utc(2025, 12, 17, 20, 55, 20), utc(2025, 12, 17, 20, 55, 50),
        utc(2025, 12, 17, 21, 0, 20)},
       {"Daily Reset starts in 5 minutes"},
       "2025-12-18T21:00:00+00:00"},
      {"thirty minutes ahead, two days running",
       30,
       {"daily-reset"},
       kWednesday10,
       {utc(2025, 12, 17, 20, 30, 5), utc(2025, 12, 18, 20, 30, 5)},
       {"Daily Reset starts in 30 minutes", "Daily Reset starts in 30 minutes"},
       "2025-12-19T21:00:00+00:00"},
      {"its bell switched off", 5, {}, kWednesday10, {utc(2025, 12, 17, 20, 55, 5)}, {}, ""},
      {"armed after the reminder's time, before the start",
       30,
       {"daily-reset"},
       utc(2025, 12, 17, 20, 50),
       {utc(2025, 12, 17, 20, 50, 30), utc(2025, 12, 17, 21, 0, 5)},
       {},
       "2025-12-18T21:00:00+00:00"},
      {"an occurrence already started when checked",
       5,
       {"daily-reset"},
       kWednesday10,
       {utc(2025, 12, 17, 21, 0, 30)},
       {},
       "2025-12-18T21:00:00+00:00"},
      {"asleep across the reminder and the start",
       10,
       {"daily-reset"},
       kWednesday10,
       {utc(2025, 12, 17, 20, 40), utc(2025, 12, 17, 23, 0), utc(2025, 12, 18, 20, 50, 30)},
       {"Daily Reset starts in 10 minutes"},
       "2025-12-19T21:00:00+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TimerSchedulerState state;
    // Called directly, because arm has no parameter for the lead time.
    ASSERT_TRUE(update_notifications(state, true, {kDaily}, c.enabled, fixed(c.armed_at),
                                     c.minutes_before));
    RecordingNotifier notifier;
    // In the row of thirty minutes the check at 20:30:05 announces the 21:00 start and at once
    // arms the next day's, so the second row entry, a day later, has its own reminder to show. In
    // the row with the sleep, 20:40 is ten minutes too early, 23:00 is past the start and shows
    // nothing, and 20:50:30 the next day is on time.
    for (const Instant at : c.checks) tick(state, notifier, at);
    EXPECT_EQ(notifier.bodies(), c.bodies);
    for (const auto& shown : notifier.shown()) EXPECT_EQ(shown.title, "Vexra Toolkit: Timer Event");
    // Nothing is armed in this case, so the first element must not be read.
    if (c.next.empty()) {
      EXPECT_TRUE(armed(state).empty());
    } else {
      EXPECT_EQ(armed(state)[0].second, c.next);
    }
  }
}

TEST(NotificationSettings, RefusesALeadTimeThePageDoesNotOffer) {
  // Shared with the App, so the test can look at the same state that the command changes.
  auto state = std::make_shared<TimerSchedulerState>();
  App app{.paths = Paths::under("/nonexistent"), .timers = state};
  commands::timer::NotificationUpdatePayload payload{.global_enabled = true,
                                                     .timers = {kDaily},
                                                     .enabled_ids = {"daily-reset"},
                                                     .minutes_before = 7};
  // The lead time is refused before anything is armed, as the empty list below confirms.
  auto refused = commands::timer::update_notification_settings(app, payload);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "General application error: minutes_before must be 0, 5, 10, 15 or 30, not 7");
  EXPECT_TRUE(armed(*state).empty());
  // Only the lead time changes, so the accepted call proves that nothing else in the payload was
  // the reason for the refusal.
  payload.minutes_before = 15;
  ASSERT_TRUE(commands::timer::update_notification_settings(app, payload));
  EXPECT_EQ(state->snapshot().minutes_before, 15u);
}

TEST(NotificationScheduler, LogsAFailedNotificationAndMovesOn) {
  TimerSchedulerState state;
  ASSERT_TRUE(arm(state, true, {kDaily}, {"daily-reset"}));
  RecordingNotifier notifier;
  notifier.fail_with("The name org.freedesktop.Notifications is not owned");
  testing::LogCapture log;
  tick(state, notifier, utc(2025, 12, 17, 21, 0, 10));
  // The failed attempt moved the boundary on just as a successful one does. This tick is still
  // within two minutes of the start, and finds nothing due.
  tick(state, notifier, utc(2025, 12, 17, 21, 0, 40));  // no retry
  EXPECT_EQ(notifier.shown().size(), 1u);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[Zyphor_lib::state::timer_state][ERROR] Failed to show "
                                     "notification for timer daily-reset: The name "
                                     "org.freedesktop.Notifications is not owned"});
  EXPECT_EQ(armed(state)[0].second, "2025-12-18T21:00:00+00:00");
}

TEST(NotificationScheduler, ATimerWithNoTimesIsArmedAYearAhead) {
  TimerSchedulerState state;
  const auto empty =
      timer("empty", "Empty", R"({"type":"weekly-multi","weekdays":[],"hour":1,"minute":0})");
  // The quarter second checks that the fallback of one year keeps the fraction of the clock's time
  // instead of cutting it to whole seconds.
  ASSERT_TRUE(arm(state, true, {empty}, {"empty"}, utc(2025, 12, 17, 10, 0, 0, 250'000'000)));
  EXPECT_EQ(armed(state)[0].second, "2026-12-17T10:00:00.250+00:00");
  RecordingNotifier notifier;
  // A day later the placeholder boundary is still far ahead, so nothing is shown.
  tick(state, notifier, utc(2025, 12, 18, 10, 0));
  EXPECT_TRUE(notifier.shown().empty());
}

TEST(NotificationScheduler, RunsChecksOnTheWorkerPoolUntilStopped) {
  auto state = std::make_shared<TimerSchedulerState>();
  auto notifier = std::make_shared<RecordingNotifier>();
  // Writes the record directly, because update_notifications would arm the timer for its next
  // 21:00. A boundary of now is due at the first check.
  state->with_record([](SchedulerRecord& record) {
    record.global_enabled = true;
    record.scheduled.push_back(ScheduledTimer{.id = "daily-reset",
                                              .label = "Daily Reset",
                                              .schedule = kDaily.schedule,
                                              .next_boundary = modules::timer::now_utc()});
  });
  asio::thread_pool pool(2);
  SchedulerHandle scheduler = start_scheduler(pool, state, notifier, milliseconds(20));
  // The limit only keeps a broken scheduler from hanging the test. A working one is expected to
  // return far sooner, since checks come every 20 milliseconds.
  ASSERT_TRUE(notifier->wait_for(1, seconds(10)));
  EXPECT_EQ(notifier->shown(),
            (std::vector<Shown>{{"Vexra Toolkit: Timer Event", "Daily Reset is starting!"}}));
  // The lock is free between checks: the page's update goes through.
  ASSERT_TRUE(update_notifications(*state, false, {}, {}, &modules::timer::now_utc));
  // Stopping has to come before the join: join waits for the pool's outstanding work, and a
  // scheduler that goes on checking would keep supplying it.
  scheduler.stop();
  pool.join();
  EXPECT_FALSE(state->snapshot().global_enabled);
}

TEST(NotificationScheduler, APauseSilencesRemindersForAnHourWithoutHoldingThemBack) {
  TimerSchedulerState state;
  ASSERT_TRUE(arm(state, true, {kDaily}, {"daily-reset"}));
  RecordingNotifier notifier;
  // Pausing at 20:30 covers the time up to, but not including, 21:30, as the two checks below show
  // at the second.
  pause_reminders(state, utc(2025, 12, 17, 20, 30));
  EXPECT_TRUE(reminders_paused(state, utc(2025, 12, 17, 21, 29, 59)));
  EXPECT_FALSE(reminders_paused(state, utc(2025, 12, 17, 21, 30)));
  // Due within the hour: passed over, and the next day's comes as usual.
  tick(state, notifier, utc(2025, 12, 17, 21, 0, 10));
  // The pause is over by now, but the 21:00 start was already passed over and is not made up for.
  tick(state, notifier, utc(2025, 12, 17, 21, 30, 10));
  tick(state, notifier, utc(2025, 12, 18, 21, 0, 10));
  EXPECT_EQ(notifier.bodies(), std::vector<std::string>{"Daily Reset is starting!"});

  // Resumed early, the next start is announced.
  pause_reminders(state, utc(2025, 12, 19, 20, 30));
  resume_reminders(state);
  EXPECT_FALSE(reminders_paused(state, utc(2025, 12, 19, 20, 31)));
  tick(state, notifier, utc(2025, 12, 19, 21, 0, 10));
  // The count includes the notification of 18 December, so the second one is the start on the
  // 19th.
  EXPECT_EQ(notifier.bodies().size(), 2u);
}

TEST(TrayLine, NamesTheTimerThatStartsOrEndsFirst) {
  TimerSchedulerState state;
  // With no timers followed there is no line at all, rather than an empty text.
  EXPECT_EQ(next_timer_line(state, kWednesday10), std::nullopt);
  follow_timers(state, {kDaily, kBroken, kMirage});
  // Wednesday 10:00: the daily reset at 21:00 comes first; the broken timer
  // is passed over.
  EXPECT_EQ(next_timer_line(state, kWednesday10), "Daily Reset in 11 h");
  // Replaces the followed list. At the time below, the arena's end is 3 h 12 min and just under 30
  // seconds away, which rounds up to 13 minutes, and it comes before the daily reset at 21:00.
  follow_timers(state, {kDaily, kArena, kSeats});
  // The arena's window (open since Tuesday 22:00) ends at 20:00.
  EXPECT_EQ(next_timer_line(state, utc(2025, 12, 17, 16, 47, 30, 500)),
            "Arena 1v1 ends in 3 h 13 min");
}

TEST(TrayLine, CountsUpToTheMinute) {
  // A started minute counts as a whole one: 61 seconds give 2 min, while 11,520 seconds are
  // exactly 3 h 12 min. In the last row the 3,599 seconds beyond six days round up to 60 minutes,
  // which must carry into 1 h. Parts that are zero are left out.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "less than a minute"},
      {59, "less than a minute"},
      {60, "1 min"},
      {61, "2 min"},
      {3600, "1 h"},
      {3601, "1 h 1 min"},
      {11'520, "3 h 12 min"},
      {86'400, "1 d"},
      {90'000, "1 d 1 h"},
      {6 * 86'400 + 3599, "6 d 1 h"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(time_until(seconds), text) << seconds;
}

}  // namespace
}  // namespace zyphor::state
