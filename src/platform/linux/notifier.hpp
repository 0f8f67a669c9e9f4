#pragma once

#include <functional>
#include <mutex>
#include <string_view>

#include "platform/services.hpp"

namespace zyphor::platform::linux_desktop {

// Desktop notifications through the freedesktop notification service
// (libnotify over the session bus): a title and a body, and an "Open Timers"
// button where the service offers buttons and the window can answer it.
class LibnotifyNotifier final : public Notifier {
 public:
  // The name the notification service shows as the sender.
  static constexpr std::string_view kApplicationName = "Vexra Toolkit";
  static constexpr const char* kOpenTimersAction = "open-timers";
  static constexpr const char* kOpenTimersLabel = "Open Timers";

  Outcome show(std::string_view title, std::string_view body) override;

  // What "Open Timers" does; run on the main loop. Empty: no button.
  void on_open_timers(std::function<void()> open);

 private:
  std::mutex mutex_;
  std::function<void()> open_timers_;
};

}  // namespace zyphor::platform::linux_desktop
