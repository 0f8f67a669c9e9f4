#include "platform/linux/single_instance.hpp"

#include <filesystem>
#include <system_error>

#include "core/identity.hpp"
#include "core/logging.hpp"

// Last: Xlib's macros (None, Status...) would break the headers above.
#include <gdk/gdkx.h>

namespace zyphor::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

constexpr logging::Log log{"Zyphor_lib::platform::window"};

// Brings the window to the front. A start from the desktop's launcher hands
// over its startup notice, whose time GTK uses; a start from a terminal has
// none, and the window manager would refuse to raise a window for an old
// time, so the request carries the display's current time: the user has just
// asked for the window by starting the program.
void present(GtkWindow* window) {
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface != nullptr && GDK_IS_X11_WINDOW(surface) &&
      gdk_x11_display_get_startup_notification_id(gdk_window_get_display(surface)) == nullptr) {
    time = gdk_x11_get_server_time(surface);
  }
  gtk_window_present_with_time(window, time);
}

void on_activate(GApplication*, gpointer window) {
  log.info("The program was started again: bringing its window to the front");
  present(GTK_WINDOW(window));
}

}  // namespace

std::optional<std::string> instance_id(const Paths& paths, const WindowOptions& options) {
  if (options.screenshot || options.automation || options.dev || options.report_first_frame) {
    return std::nullopt;
  }
  const auto& data_dir = paths.app_data_dir();
  if (!data_dir) return std::nullopt;
  // The same folder by any of its spellings (a trailing slash, a link) is the
  // same program; the folder need not exist yet.
  std::error_code error;
  fs::path folder = fs::weakly_canonical(*data_dir, error);
  if (error) folder = data_dir->lexically_normal();
  const std::string text = folder.string();
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(),
                                                static_cast<gssize>(text.size()));
  // The bus discourages "-" in names: the identifier's become "_".
  std::string id(identity::kIdentifier);
  for (char& c : id) {
    if (c == '-') c = '_';
  }
  id += ".data_" + std::string(digest, 16);
  g_free(digest);
  return id;
}

SingleInstance::SingleInstance(const Paths& paths, const WindowOptions& options) {
  auto id = instance_id(paths, options);
  if (!id || !g_application_id_is_valid(id->c_str())) return;
  application_ = gtk_application_new(id->c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
    log.warn(
        "Cannot tell whether the program is already running, so it opens a window of its "
        "own: {}",
        error->message);
    g_error_free(error);
    return;
  }
  if (!g_application_get_is_remote(G_APPLICATION(application_))) {
    // Without a session bus the registration succeeds, alone.
    role_ = g_application_get_dbus_connection(G_APPLICATION(application_)) != nullptr ? Role::First
                                                                                      : Role::Alone;
    return;
  }
  // The request is sent without waiting for an answer; it must leave before
  // this process ends. If it cannot, a window of this start's own is better
  // than none.
  g_application_activate(G_APPLICATION(application_));
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
  if (bus != nullptr && !g_dbus_connection_flush_sync(bus, nullptr, &error)) {
    log.warn("Could not ask the running program to show its window, so this one opens its own: {}",
             error->message);
    g_error_free(error);
    return;
  }
  role_ = Role::Second;
}

// A registered application keeps its name on the bus until the process ends;
// GLib offers no way to give it back early but the end of g_application_run.
SingleInstance::~SingleInstance() {
  if (application_ != nullptr && !g_application_get_is_registered(G_APPLICATION(application_))) {
    g_object_unref(application_);
  }
}

void SingleInstance::show_on_second_start(GtkWindow* window) {
  if (role_ != Role::First) return;
  g_signal_connect(application_, "activate", G_CALLBACK(&on_activate), window);
}

}  // namespace zyphor::platform::linux_desktop
