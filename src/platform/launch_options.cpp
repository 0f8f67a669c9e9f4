/*
 * Turns the command-line arguments into a LaunchOptions in one pass from left to right, stopping
 * with an error text at the first argument it cannot use.
 */
#include "platform/desktop.hpp"

#include <string_view>

namespace zyphor::platform {

std::expected<LaunchOptions, std::string> parse_launch_options(std::span<char*> args) {
  LaunchOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Moves i on to the argument it returns, so the loop does not read a value as the next option.
    auto value = [&]() -> std::expected<std::string, std::string> {
      if (i + 1 >= args.size()) return std::unexpected(std::string(arg) + " needs a value");
      return std::string(args[++i]);
    };
    if (arg == "--dev") {
      options.dev = true;
    } else if (arg == "--report-first-frame") {
      options.report_first_frame = true;
    } else if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--screenshot") {
      auto file = value();
      if (!file) return std::unexpected(file.error());
      options.screenshot = *file;
    } else if (arg == "--route") {
      auto route = value();
      if (!route) return std::unexpected(route.error());
      // "timers" becomes "/timers", "/timers" stays as it is, and an empty value becomes "/".
      options.route = route->starts_with('/') ? *route : "/" + *route;
    } else {
      return std::unexpected("unknown option " + std::string(arg));
    }
  }
  return options;
}

}  // namespace zyphor::platform
