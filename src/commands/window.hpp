#pragma once

// The window's own operations, as the page's title bar, links and dialogs
// use them. They run on the window's thread; without a window (the command
// line) they fail with a window shell error.

#include <optional>
#include <string>
#include <vector>

#include "bridge/app.hpp"
#include "bridge/bridge.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace zyphor::commands::window {

// Whether the desktop draws the window's frame itself. The window is always
// frameless here, so the page draws its own title bar.
Result<bool> has_server_decorations(App& app);

// Whether the desktop's tray shows the program's icon (closing the window may
// then leave the program running).
Result<bool> has_tray(App& app);

Result<Unit> minimize(App& app);
Result<Unit> toggle_maximize(App& app);
Result<Unit> close(App& app);
Result<bool> is_maximized(App& app);
Result<Unit> start_dragging(App& app);

// Opens an http, https, mailto or tel address in the user's browser.
Result<Unit> open_url(App& app, std::string url);

// The native save dialog; answers the chosen path, or null when cancelled.
void save_dialog(App& app, bridge::Later<std::optional<std::string>> done, std::string default_path,
                 std::vector<platform::FileFilter> filters);
// The native dialog for opening a file; answers its path, or null when cancelled.
void open_dialog(App& app, bridge::Later<std::optional<std::string>> done,
                 std::vector<platform::FileFilter> filters);

}  // namespace zyphor::commands::window

namespace zyphor {

template <>
struct Schema<platform::FileFilter> {
  using T = platform::FileFilter;
  static constexpr std::string_view name = "FileFilter";
  static constexpr auto fields =
      std::tuple{field("name", &T::name), field("extensions", &T::extensions)};
};

}  // namespace zyphor
