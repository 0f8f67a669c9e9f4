#pragma once

// Desktop notifications for the recurring timers: the shared record of which
// timers are armed, and the scheduler that checks it every 30 seconds.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "core/codec.hpp"
#include "modules/timer.hpp"
#include "platform/services.hpp"

namespace asio {
class thread_pool;
}

namespace zyphor::state {

using modules::timer::Instant;

inline constexpr std::string_view kNotificationTitle = "Vexra Toolkit: Timer Event";
inline constexpr std::chrono::seconds kCheckPeriod{30};
// A boundary passed longer ago than this is never announced: the computer
// slept through it or the program was stopped.
inline constexpr std::int64_t kLateLimitSeconds = 120;

// "{label} is starting!", or "{label} starts in {n} minutes" for a reminder
// that many minutes ahead.
std::string notification_body(std::string_view label, std::uint32_t minutes_before = 0);

struct ScheduledTimer {
  std::string id;     // named in the log when showing fails
  std::string label;  // named in the notification
  // Kept so that an entry, once announced, moves on to its next occurrence
  // instead of falling silent until the page sends the list again.
  modules::timer::TimerSchedule schedule;
  Instant next_boundary;
  bool notified = false;
};

struct SchedulerRecord {
  bool global_enabled = false;
  // How long before each start it is announced.
  std::uint32_t minutes_before = 0;
  std::vector<ScheduledTimer> scheduled;
  // Reminders falling before this instant pass in silence ("Pause reminders
  // for 1 hour" in the tray).
  std::optional<Instant> paused_until;
  // The page's timers, for the tray's line about the next one.
  std::vector<modules::timer::TimerDefinition> followed;
};

// The one piece of state the scheduler and the notification settings command
// share; every look at it goes through one lock.
class TimerSchedulerState {
 public:
  template <class F>
  decltype(auto) with_record(F&& use) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(use)(record_);
  }

  SchedulerRecord snapshot() {
    std::lock_guard lock(mutex_);
    return record_;
  }

 private:
  std::mutex mutex_;
  SchedulerRecord record_;
};

// Applies the page's switch and arms one entry per enabled timer (in list
// order; a timer listed twice is armed twice) for its next start after the
// clock's reading. The clock is read once the lock is held, so a wait for a
// running check cannot leave the entries armed for an instant already gone.
// The switch takes effect even when a boundary fails; the armed list is then
// left as it was and the boundary's text is the error.
Result<Unit> update_notifications(TimerSchedulerState& state, bool global_enabled,
                                  const std::vector<modules::timer::TimerDefinition>& timers,
                                  const std::vector<std::string>& enabled_ids,
                                  const std::function<Instant()>& clock,
                                  std::uint32_t minutes_before = 0);

// What the notification switch and the armed timers are now, for a page that
// was loaded again while the scheduler kept running.
struct NotificationSettings {
  bool global_enabled = false;
  std::vector<std::string> enabled_ids;  // the armed timers, in the order they were armed
};
NotificationSettings current_notifications(TimerSchedulerState& state);

// One check of the scheduler at `now`: announces every armed entry whose
// announcement (its start, less the minutes before) lies in (now - 120 s,
// now], then moves each announced or missed entry on to its next start. A
// reminder ahead of time is never given once its occurrence has started.
void tick(TimerSchedulerState& state, platform::Notifier& notifier, Instant now);

// How long "Pause reminders for 1 hour" lasts.
inline constexpr std::int64_t kPauseSeconds = 3600;

// Silences reminders until `now` plus an hour; reminders due meanwhile are
// skipped, not held back.
void pause_reminders(TimerSchedulerState& state, Instant now);
void resume_reminders(TimerSchedulerState& state);
bool reminders_paused(TimerSchedulerState& state, Instant now);

// The timers whose next start or end the tray names.
void follow_timers(TimerSchedulerState& state, std::vector<modules::timer::TimerDefinition> timers);

// The tray's line: the followed timer whose next start or end comes first
// after `now`, and when ("Daily Reset in 3 h 12 min", "Arena 1v1 ends in
// 5 min"); nothing when no timer is followed or none can be computed.
std::optional<std::string> next_timer_line(TimerSchedulerState& state, Instant now);

// "3 h 12 min", "2 d 4 h", "less than a minute": the time until a boundary,
// rounded up to the minute so the line never says a timer is due early.
std::string time_until(std::int64_t seconds);

// The running scheduler: a check `period` after start, and again `period`
// after each check ends. Dropping the handle does not stop it.
class SchedulerHandle {
 public:
  struct Loop;
  explicit SchedulerHandle(std::shared_ptr<Loop> loop) : loop_(std::move(loop)) {}
  // No further checks; one already running finishes.
  void stop();

 private:
  std::shared_ptr<Loop> loop_;
};

SchedulerHandle start_scheduler(asio::thread_pool& pool, std::shared_ptr<TimerSchedulerState> state,
                                std::shared_ptr<platform::Notifier> notifier,
                                std::chrono::steady_clock::duration period = kCheckPeriod);

}  // namespace zyphor::state

namespace zyphor {

template <>
struct Schema<state::NotificationSettings> {
  using T = state::NotificationSettings;
  static constexpr std::string_view name = "NotificationSettings";
  static constexpr auto fields = std::tuple{field("global_enabled", &T::global_enabled),
                                            field("enabled_ids", &T::enabled_ids)};
};

}  // namespace zyphor
