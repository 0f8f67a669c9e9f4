#pragma once

// The desktop module's contract: what the program hands the window and what
// the module gives back. The desktop is a module of its own
// (libzyphor-desktop.so, one implementation per platform: linux/), loaded
// only when the program needs it: at once for the window, on the first
// clipboard use for the command line. So `zyphor invoke` costs what its
// command costs, not the start of GTK and WebKitGTK. The program's wiring
// (src/app) decides what to load and where each service goes; the module
// only builds what it is asked for.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/app.hpp"
#include "bridge/bridge.hpp"
#include "platform/services.hpp"

namespace zyphor::platform {

// What the tray names and does with the program's reminders. The wiring
// connects it to the reminder scheduler; the window asks it on its own
// thread, and each answers from memory.
struct TrayReminders {
  // "Daily Reset in 3 h 12 min": the next timer to start or end, and when;
  // nothing while the page has not named its timers yet.
  std::function<std::optional<std::string>()> next_timer_line;
  std::function<bool()> paused;
  std::function<void()> pause_for_an_hour;
  std::function<void()> resume;
};

// How the window opens, as the launch options ask for it.
struct WindowOptions {
  bool dev = false;         // load the UI from the Vite dev server on port 1420
  bool automation = false;  // let WebKitWebDriver drive the window
  std::optional<std::filesystem::path> screenshot;  // write a PNG of the window and exit
  std::string route = "/";                          // the page to open first
  bool hidden = false;  // start in the tray without showing the window (when there is a tray)
  bool report_first_frame =
      false;  // print "first-frame" at the first frame after the load (benchmarks)
  // Whether the player turned graphics acceleration off in Settings. Read at
  // start-up on a thread of its own, so it may read a file.
  std::function<bool()> graphics_off;
  TrayReminders tray;
};

// Whether this build accepts the development switches --dev and --automation.
// The build for users (packaging/user-build.cmake) does not: loading the page
// from a development server, or letting WebDriver drive the window, are for
// the program's developers and its tests, not for a program a player runs.
#ifdef ZYPHOR_DEVELOPMENT_SWITCHES
inline constexpr bool kDevelopmentSwitches = true;
#else
inline constexpr bool kDevelopmentSwitches = false;
#endif

// The desktop services a handler reaches through the App. They start GTK
// only when first used.
struct DesktopServices {
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<Notifier> notifier;
  std::shared_ptr<UrlOpener> opener;
};

// What the desktop module offers, under the C name below.
struct DesktopEntryPoints {
  DesktopServices (*make_services)();
  // Opens the window over the dispatcher and runs until it closes; returns
  // the process exit code. The window sets and clears `app.window`.
  int (*run_window)(App& app, bridge::Dispatcher& dispatcher, const WindowOptions& options);
};
inline constexpr const char* kDesktopEntryPointsName = "zyphor_desktop_entry_points";
inline constexpr const char* kDesktopModuleFile = "libzyphor-desktop.so";

// Loads the desktop module once: beside the executable in the build tree,
// ../lib/zyphor when installed. The error says what could not be loaded.
std::expected<const DesktopEntryPoints*, std::string> load_desktop();

// For the command line: desktop services that load the module when first
// used, so a command that never touches the clipboard never loads GTK.
DesktopServices services_on_demand();

}  // namespace zyphor::platform
