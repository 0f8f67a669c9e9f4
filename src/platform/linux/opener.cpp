/*
 * Hands an address to another program once its scheme has passed a short allow list. A non-empty
 * BROWSER variable takes precedence for every allowed scheme, mailto and tel included; otherwise
 * GIO picks the desktop's default handler. Success means the launch was accepted, not that the
 * page opened.
 */
#include "platform/linux/opener.hpp"

#include <cctype>
#include <string>

#include <gio/gio.h>

namespace zyphor::platform::linux_desktop {

bool may_open_externally(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

Outcome DesktopOpener::open(std::string_view url) {
  if (!may_open_externally(url)) {
    return std::unexpected("only http, https, mailto and tel addresses can be opened: " +
                           std::string(url));
  }
  const std::string address(url);
  GError* error = nullptr;
  const char* browser = g_getenv("BROWSER");
  if (browser != nullptr && *browser != '\0') {
    // No shell: the address is one argument and cannot become a command.
    const char* argv[] = {browser, address.c_str(), nullptr};
    // The whole variable is taken as one program name, so a value with arguments in it is not
    // split.
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                       nullptr, nullptr, &error)) {
      std::string reason = error->message;
      g_error_free(error);
      return std::unexpected(reason);
    }
    return {};
  }
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string reason = error->message;
    g_error_free(error);
    return std::unexpected(reason);
  }
  return {};
}

}  // namespace zyphor::platform::linux_desktop
