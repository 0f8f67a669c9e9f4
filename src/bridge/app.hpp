#pragma once

#include <memory>

#include "api/config.hpp"
#include "core/paths.hpp"
#include "platform/services.hpp"

namespace zyphor {

namespace state {
class TimerSchedulerState;
}

// What a command handler may reach besides its arguments: the program's
// folders, the game services' settings, the desktop services, the window
// (while it is open; only the window's operations touch it, on its thread)
// and the notification scheduler's state. One App lives for the whole
// process.
struct App {
  Paths paths;
  api::ServiceConfig services;
  std::shared_ptr<platform::Clipboard> clipboard;
  std::shared_ptr<platform::Notifier> notifier;
  std::shared_ptr<platform::UrlOpener> opener;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<state::TimerSchedulerState> timers;
};

}  // namespace zyphor
