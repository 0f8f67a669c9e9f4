#pragma once

// Starting the desktop program: the window, the web view, the private origin
// and the desktop services. One implementation per platform (linux/).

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
};

// zyphor [--dev] [--automation] [--screenshot FILE] [--route PATH] [--report-first-frame]
std::expected<LaunchOptions, std::string> parse_launch_options(std::span<char*> args);

// Gives the App the desktop services: notifications, the URL opener and the
// clipboard. They start GTK only when first used, so the command line works
// without a display.
void attach_services(App& app);

// Opens the window over the dispatcher and runs until it closes; returns the
// process exit code.
int run_desktop(App& app, bridge::Dispatcher& dispatcher, const LaunchOptions& options);

}  // namespace zyphor::platform
