/*
 * Turns the command line into window options or one error text, and writes the help that describes
 * them. The arguments are read once from left to right and the first bad one ends the reading, so
 * main gets either complete Options or a message. The help and version switches only set flags
 * here; printing and exiting are left to main.
 */
#include "app/launch_options.hpp"

#include <string_view>

namespace zyphor::launch {

std::expected<Options, std::string> parse(std::span<char*> args, bool development_switches) {
  Options options;
  platform::WindowOptions& window = options.window;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Advances the loop's own index, so the loop then steps past the value. With "--route
    // /timers", i goes from 0 to 1 here and the loop ends at 2; a lone "--route" gives "--route
    // needs a value".
    auto value = [&]() -> std::expected<std::string, std::string> {
      if (i + 1 >= args.size()) return std::unexpected(std::string(arg) + " needs a value");
      return std::string(args[++i]);
    };
    // Must come before the matching below, which would otherwise accept both switches in every
    // build.
    if ((arg == "--dev" || arg == "--automation") && !development_switches) {
      return std::unexpected(std::string(arg) +
                             " is a development switch, which this build does not accept");
    }
    if (arg == "--dev") {
      window.dev = true;
    } else if (arg == "--hidden") {
      window.hidden = true;
    } else if (arg == "--report-first-frame") {
      window.report_first_frame = true;
    } else if (arg == "--automation") {
      window.automation = true;
    } else if (arg == "--screenshot") {
      auto file = value();
      if (!file) return std::unexpected(file.error());
      window.screenshot = *file;
    } else if (arg == "--help" || arg == "-h") {
      // Reading goes on after this, so --help followed by an unknown option still ends in the
      // error.
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--route") {
      auto route = value();
      if (!route) return std::unexpected(route.error());
      // The route always begins with a slash: "timers" becomes "/timers", and an empty value
      // becomes "/".
      window.route = route->starts_with('/') ? *route : "/" + *route;
    } else {
      return std::unexpected("unknown option " + std::string(arg));
    }
  }
  return options;
}

std::string usage() {
  return "usage: zyphor [OPTION]... | zyphor invoke COMMAND [JSON-OBJECT] | zyphor --help";
}

std::string help(bool development_switches) {
  // Empty when the switches are refused, so the help lists them only where parse accepts them.
  const std::string development =
      development_switches
          ? "  --dev                        load the interface from the Vite dev server on port "
            "1420\n"
            "  --automation                 let WebKitWebDriver drive the window\n"
          : "";
  return usage() +
         "\n"
         "Opens the Vexra Toolkit window; started again, brings the open window to the front.\n"
         "\n"
         "  --route PATH                 open this page first, for example /timers\n"
         "  --hidden                     start in the tray, without the window (as at login);\n"
         "                               without a tray the window opens\n"
         "  --screenshot FILE            write a PNG of the window once the page has settled, "
         "then exit\n" +
         development +
         "  --report-first-frame         print first-frame once the page has drawn its first "
         "frame\n"
         "  -h, --help                   print this help and exit\n"
         "  --version                    print the version and exit\n"
         "  invoke COMMAND [JSON-OBJECT] run one command without the window and print its JSON "
         "result\n";
}

}  // namespace zyphor::launch
