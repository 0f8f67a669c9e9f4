#pragma once

#include <atomic>
#include <memory>

#include "api/config.hpp"
#include "core/paths.hpp"
#include "modules/image_cache.hpp"
#include "platform/services.hpp"

namespace zyphor {

namespace state {
class TimerSchedulerState;
}

// What a command handler may reach besides its arguments: the program's
// folders, the game services' settings, the desktop services, the window
// (while it is open; only the window's operations touch it, on its thread)
// the notification scheduler's state and the image cache's bookkeeping. One
// App lives for the whole process.
struct App {
  Paths paths;
  api::ServiceConfig services;
  std::shared_ptr<platform::Clipboard> clipboard;
  std::shared_ptr<platform::Notifier> notifier;
  std::shared_ptr<platform::UrlOpener> opener;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<state::TimerSchedulerState> timers;
  // Whether the desktop's tray shows the program's icon (so that closing the
  // window may leave the program running): kept by the tray, asked anywhere.
  std::shared_ptr<std::atomic<bool>> tray_shown = std::make_shared<std::atomic<bool>>(false);
  // Whether closing the window leaves the program in the tray: the Settings
  // page's choice, read as the program starts and kept by every read and
  // save of the settings, so the window's close asks memory, not the file.
  std::shared_ptr<std::atomic<bool>> keep_running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<modules::image_cache::ImageCache> image_cache =
      std::make_shared<modules::image_cache::ImageCache>();
};

}  // namespace zyphor
