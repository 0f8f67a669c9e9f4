/*
 * Carries the page's window commands to the platform window, the tray flag and the URL opener held
 * by the app. Window calls first go through one check that turns a missing window into a shell
 * error. Simple operations answer at once, while the dialogs answer later through a callback.
 */
#include "commands/window.hpp"

#include "core/logging.hpp"

namespace zyphor::commands::window {
namespace {

constexpr logging::Log log{"Zyphor_lib::commands::window"};

// The app still owns the window, so the pointer is good only while the app keeps it.
Result<platform::Window*> the_window(App& app) {
  if (!app.window) return std::unexpected(AppError::shell("no window is open"));
  return app.window.get();
}

// Runs a window operation that answers nothing.
template <class Operation>
Result<Unit> on_window(App& app, Operation operation) {
  // The operation runs only once a window is known to exist, so the lambdas below can take a plain
  // reference.
  auto window = the_window(app);
  if (!window) return std::unexpected(window.error());
  operation(**window);
  return Unit{};
}

}  // namespace

Result<bool> has_server_decorations(App&) { return false; }

// Reads a shared flag and needs no window, so it answers on the command line too.
Result<bool> has_tray(App& app) { return app.tray_shown->load(); }

Result<Unit> minimize(App& app) {
  return on_window(app, [](platform::Window& w) { w.minimize(); });
}

Result<Unit> toggle_maximize(App& app) {
  return on_window(app, [](platform::Window& w) { w.toggle_maximize(); });
}

Result<Unit> close(App& app) {
  return on_window(app, [](platform::Window& w) { w.close(); });
}

Result<bool> is_maximized(App& app) {
  // Asks for the window directly because on_window drops whatever its operation returns.
  auto window = the_window(app);
  if (!window) return std::unexpected(window.error());
  return (*window)->is_maximized();
}

Result<Unit> start_dragging(App& app) {
  return on_window(app, [](platform::Window& w) { w.start_dragging(); });
}

Result<Unit> open_url(App& app, std::string url) {
  // A missing opener becomes the same kind of outcome as a failed open, so both take the one path
  // below that logs and reports.
  auto opened = app.opener ? app.opener->open(url)
                           : platform::Outcome(std::unexpected("no URL opener is available"));
  if (!opened) {
    log.error("Failed to open {}: {}", url, opened.error());
    return std::unexpected(AppError::shell(opened.error()));
  }
  return Unit{};
}

void save_dialog(App& app, bridge::Later<std::optional<std::string>> done, std::string default_path,
                 std::vector<platform::FileFilter> filters) {
  auto window = the_window(app);
  // Without a window no dialog will ever call back, so the waiting page must be answered here.
  // Otherwise the dialog's callback takes ownership of done, which has to outlive this call.
  if (!window) return done(std::unexpected(window.error()));
  (*window)->save_dialog(
      {.default_path = std::move(default_path), .filters = std::move(filters)},
      [done = std::move(done)](std::optional<std::string> path) { done(std::move(path)); });
}

void open_dialog(App& app, bridge::Later<std::optional<std::string>> done,
                 std::vector<platform::FileFilter> filters) {
  auto window = the_window(app);
  if (!window) return done(std::unexpected(window.error()));
  (*window)->open_dialog(
      {.filters = std::move(filters)},
      [done = std::move(done)](std::optional<std::string> path) { done(std::move(path)); });
}

}  // namespace zyphor::commands::window
