#pragma once

// Starting the desktop program: the window, the web view, the private origin
// and the desktop services. The desktop is a module of its own
// (libzyphor-desktop.so, one implementation per platform: linux/), loaded
// only when the program needs it: at once for the window, on the first
// clipboard use for the command line. So `zyphor invoke` costs what its
// command costs, not the start of GTK and WebKitGTK.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "app/app.hpp"
#include "app/bridge.hpp"

namespace zyphor::platform {

struct LaunchOptions {
  bool dev = false;         // load the UI from the Vite dev server on port 1420
  bool automation = false;  // let WebKitWebDriver drive the window
  std::optional<std::filesystem::path> screenshot;  // write a PNG of the window and exit
  std::string route = "/";                          // the page to open first
  bool report_first_frame =
      false;  // print "first-frame" at the first frame after the load (benchmarks)
  // Print the help, or the version, and exit.
  bool help = false;
  bool version = false;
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

// zyphor [--dev] [--automation] [--screenshot FILE] [--route PATH] [--report-first-frame]
//        [--help] [--version]
// Without the development switches, --dev and --automation are refused.
std::expected<LaunchOptions, std::string> parse_launch_options(
    std::span<char*> args, bool development_switches = kDevelopmentSwitches);

// What `zyphor --help` prints: the usage line first (also shown with an
// unknown option), then one line for each option this build accepts and for
// `invoke`.
std::string launch_help(bool development_switches = kDevelopmentSwitches);
// The usage line alone.
std::string launch_usage();

// What the desktop module offers, under the C name below.
struct DesktopEntryPoints {
  // Gives the App the desktop services: notifications, the URL opener and
  // the clipboard. They start GTK only when first used.
  void (*attach_services)(App& app);
  // Opens the window over the dispatcher and runs until it closes; returns
  // the process exit code.
  int (*run)(App& app, bridge::Dispatcher& dispatcher, const LaunchOptions& options);
};
inline constexpr const char* kDesktopEntryPointsName = "zyphor_desktop_entry_points";
inline constexpr const char* kDesktopModuleFile = "libzyphor-desktop.so";

// Loads the desktop module once: beside the executable in the build tree,
// ../lib/zyphor when installed. The error says what could not be loaded.
std::expected<const DesktopEntryPoints*, std::string> load_desktop();

// For the command line: desktop services that load the module when first
// used, so a command that never touches the clipboard never loads GTK.
void attach_services_on_demand(App& app);

}  // namespace zyphor::platform
