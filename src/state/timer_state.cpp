#include "state/timer_state.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>
#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include "core/logging.hpp"

namespace zyphor::state {
namespace {

constexpr logging::Log log{"Zyphor_lib::state::timer_state"};

// Stands in when the program was started without a notification service, so
// that every due timer still leaves its line in the log.
class MissingNotifier final : public platform::Notifier {
 public:
  platform::Outcome show(std::string_view, std::string_view) override {
    return std::unexpected(std::string("no notification service is available"));
  }
};

bool is_enabled(const std::vector<std::string>& enabled_ids, const std::string& id) {
  return std::find(enabled_ids.begin(), enabled_ids.end(), id) != enabled_ids.end();
}

// Moves an entry on to its next start after `from` and arms it again. Should
// that start lie outside the calendar the entry stays spent.
void advance(ScheduledTimer& entry, Instant from) {
  auto next = modules::timer::next_start(entry.schedule, from);
  if (!next) {
    entry.notified = true;
    log.error("Failed to move timer {} on to its next occurrence: {}", entry.id, next.error());
    return;
  }
  entry.next_boundary = *next;
  entry.notified = false;
}

}  // namespace

std::string notification_body(std::string_view label, std::uint32_t minutes_before) {
  if (minutes_before == 0) return fmt::format("{} is starting!", label);
  return fmt::format("{} starts in {} minutes", label, minutes_before);
}

Result<Unit> update_notifications(TimerSchedulerState& state, bool global_enabled,
                                  const std::vector<modules::timer::TimerDefinition>& timers,
                                  const std::vector<std::string>& enabled_ids,
                                  const std::function<Instant()>& clock,
                                  std::uint32_t minutes_before) {
  return state.with_record([&](SchedulerRecord& record) -> Result<Unit> {
    record.global_enabled = global_enabled;
    record.minutes_before = minutes_before;
    const Instant now = clock();
    std::vector<ScheduledTimer> armed;
    for (const auto& timer : timers) {
      if (!is_enabled(enabled_ids, timer.id)) continue;
      // A window that is open now ends at its boundary, yet the notification
      // announces a start: arm for the next start instead.
      auto start = modules::timer::next_start(timer.schedule, now);
      if (!start) return std::unexpected(AppError::general(std::move(start.error())));
      armed.push_back(ScheduledTimer{
          .id = timer.id,
          .label = timer.label,
          .schedule = timer.schedule,
          .next_boundary = *start,
          .notified = false,
      });
    }
    record.scheduled = std::move(armed);
    return Unit{};
  });
}

void tick(TimerSchedulerState& state, platform::Notifier& notifier, Instant now) {
  state.with_record([&](SchedulerRecord& record) {
    if (!record.global_enabled) return;
    // Near the start of the calendar nothing can be late.
    const auto late = modules::timer::add_seconds(now, -kLateLimitSeconds);
    const auto lead = -static_cast<std::int64_t>(record.minutes_before) * 60;
    const bool paused = record.paused_until && now < *record.paused_until;
    for (ScheduledTimer& entry : record.scheduled) {
      if (entry.notified) continue;
      // Before the start of the calendar nothing can be announced ahead.
      const auto due = modules::timer::add_seconds(entry.next_boundary, lead);
      if (!due || *due > now) continue;
      const bool started = record.minutes_before > 0 && entry.next_boundary <= now;
      if (paused || started || (late && *due <= *late)) {
        // Missed while the computer slept or the program stood still, or a
        // reminder whose occurrence has begun: not announced, but armed for
        // the next occurrence after this one so the timer does not fall
        // silent.
        advance(entry, std::max(now, entry.next_boundary));
        continue;
      }
      entry.notified = true;
      auto shown =
          notifier.show(kNotificationTitle, notification_body(entry.label, record.minutes_before));
      if (!shown) {
        log.error("Failed to show notification for timer {}: {}", entry.id, shown.error());
      }
      // No retry of a failed notification; the next occurrence is counted
      // from the one just announced, so no occurrence is skipped.
      advance(entry, entry.next_boundary);
    }
  });
}

void pause_reminders(TimerSchedulerState& state, Instant now) {
  state.with_record([&](SchedulerRecord& record) {
    record.paused_until = modules::timer::add_seconds(now, kPauseSeconds);
  });
}

void resume_reminders(TimerSchedulerState& state) {
  state.with_record([](SchedulerRecord& record) { record.paused_until.reset(); });
}

bool reminders_paused(TimerSchedulerState& state, Instant now) {
  return state.with_record(
      [&](SchedulerRecord& record) { return record.paused_until && now < *record.paused_until; });
}

void follow_timers(TimerSchedulerState& state,
                   std::vector<modules::timer::TimerDefinition> timers) {
  state.with_record([&](SchedulerRecord& record) { record.followed = std::move(timers); });
}

std::string time_until(std::int64_t seconds) {
  if (seconds < 60) return "less than a minute";
  const std::int64_t minutes = (seconds + 59) / 60;
  const std::int64_t days = minutes / 1440;
  const std::int64_t hours = minutes % 1440 / 60;
  if (days > 0)
    return hours > 0 ? fmt::format("{} d {} h", days, hours) : fmt::format("{} d", days);
  if (hours > 0) {
    return minutes % 60 > 0 ? fmt::format("{} h {} min", hours, minutes % 60)
                            : fmt::format("{} h", hours);
  }
  return fmt::format("{} min", minutes);
}

std::optional<std::string> next_timer_line(TimerSchedulerState& state, Instant now) {
  const auto timers = state.with_record([](SchedulerRecord& record) { return record.followed; });
  const modules::timer::TimerDefinition* first = nullptr;
  modules::timer::TimerBoundary soonest;
  for (const auto& timer : timers) {
    auto boundary = modules::timer::next_boundary(timer.schedule, now);
    if (!boundary) continue;
    if (first == nullptr || boundary->next_boundary < soonest.next_boundary) {
      first = &timer;
      soonest = *boundary;
    }
  }
  if (first == nullptr) return std::nullopt;
  const auto seconds = (soonest.next_boundary.seconds - now.seconds).count();
  return fmt::format("{} {}{}", first->label, soonest.is_open ? "ends in " : "in ",
                     time_until(seconds));
}

struct SchedulerHandle::Loop : std::enable_shared_from_this<Loop> {
  Loop(asio::thread_pool& pool, std::shared_ptr<TimerSchedulerState> state,
       std::shared_ptr<platform::Notifier> notifier, std::chrono::steady_clock::duration period)
      : strand(asio::make_strand(pool)),
        timer(strand),
        state(std::move(state)),
        notifier(std::move(notifier)),
        period(period) {}

  void wait() {
    timer.expires_after(period);
    timer.async_wait([self = shared_from_this()](std::error_code error) {
      if (error || self->stopped) return;
      self->check();
      self->wait();
    });
  }

  void check() {
    try {
      tick(*state, *notifier, modules::timer::now_utc());
    } catch (const std::exception& error) {
      // The scheduler lives as long as the program; one bad check must not
      // end it.
      log.error("Timer check failed: {}", error.what());
    }
  }

  asio::strand<asio::thread_pool::executor_type> strand;
  asio::steady_timer timer;  // used on the strand only
  std::shared_ptr<TimerSchedulerState> state;
  std::shared_ptr<platform::Notifier> notifier;
  std::chrono::steady_clock::duration period;
  bool stopped = false;  // used on the strand only
};

NotificationSettings current_notifications(TimerSchedulerState& state) {
  return state.with_record([](const SchedulerRecord& record) {
    NotificationSettings settings{.global_enabled = record.global_enabled};
    for (const auto& timer : record.scheduled) settings.enabled_ids.push_back(timer.id);
    return settings;
  });
}

void SchedulerHandle::stop() {
  asio::post(loop_->strand, [loop = loop_] {
    loop->stopped = true;
    loop->timer.cancel();
  });
}

SchedulerHandle start_scheduler(asio::thread_pool& pool, std::shared_ptr<TimerSchedulerState> state,
                                std::shared_ptr<platform::Notifier> notifier,
                                std::chrono::steady_clock::duration period) {
  if (!state) throw std::invalid_argument("The timer scheduler was started without its state");
  if (!notifier) notifier = std::make_shared<MissingNotifier>();
  auto loop =
      std::make_shared<SchedulerHandle::Loop>(pool, std::move(state), std::move(notifier), period);
  asio::post(loop->strand, [loop] { loop->wait(); });
  return SchedulerHandle(loop);
}

}  // namespace zyphor::state
