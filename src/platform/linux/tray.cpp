/*
 * Loads the indicator library at run time, builds a GTK menu and attaches both to an icon whose
 * texts follow the reminder callbacks. Construction goes in stages, and a failed stage logs its
 * reason and leaves an inert object without an indicator. After that the GLib main loop drives
 * everything: menu clicks, a repeating timer that refreshes the texts, and a bus watch that tracks
 * whether a tray host exists. The watch also publishes the icon's visibility through the App's
 * shared flag. The callbacks carry a raw pointer to the object, so it must stay at one address and
 * undo its registrations when it goes.
 */
#include "platform/linux/tray.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

#include "core/identity.hpp"
#include "core/logging.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

constexpr logging::Log log{"Zyphor_lib::platform::tray"};

constexpr const char* kLibrary = "libayatana-appindicator3.so.1";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kIconName = "zyphor";
constexpr const char* kNoTimerYet = "Timers are loading…";
constexpr guint kRefreshSeconds = 5;

// The library's C interface, as its stable ABI has it (the enums are ints):
// declared here so that building needs no development package of it.
struct AppIndicatorApi {
  using New = void* (*)(const gchar* id, const gchar* icon_name, int category);
  using SetStatus = void (*)(void* indicator, int status);
  using SetMenu = void (*)(void* indicator, GtkMenu* menu);
  using SetTitle = void (*)(void* indicator, const gchar* title);
  using SetIconThemePath = void (*)(void* indicator, const gchar* path);
  static constexpr int kCategoryApplicationStatus = 0;
  static constexpr int kStatusActive = 1;

  New create = nullptr;
  SetStatus set_status = nullptr;
  SetMenu set_menu = nullptr;
  SetTitle set_title = nullptr;
  SetIconThemePath set_icon_theme_path = nullptr;
};

// One table for the process, filled by the constructor. Its entries may be called only once an
// indicator exists, since that proves each of them was resolved.
AppIndicatorApi& api() {
  static AppIndicatorApi functions;
  return functions;
}

// The function type is deduced from the table field, so a field declared with the wrong signature
// would compile and fail only when called.
template <class F>
bool resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

// The swapped connection passes `data` as the callback's first argument, which is why the handlers
// take a single pointer. A null callback makes an entry that does nothing when chosen. The menu
// takes ownership of the item.
GtkWidget* add_item(GtkWidget* menu, const char* label, GCallback on_activate, gpointer data) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  if (on_activate != nullptr) g_signal_connect_swapped(item, "activate", on_activate, data);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void add_separator(GtkWidget* menu) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

}  // namespace

// The reminder callbacks may be empty and get harmless defaults here, so later code calls them
// unchecked. The two actions get none and must be set, as calling an empty std::function throws.
Tray::Tray(App& app, Actions actions, TrayReminders reminders)
    : app_(app), actions_(std::move(actions)), reminders_(std::move(reminders)) {
  // A window opened without a scheduler has nothing to name or pause.
  if (!reminders_.next_timer_line)
    reminders_.next_timer_line = [] { return std::optional<std::string>(); };
  if (!reminders_.paused) reminders_.paused = [] { return false; };
  if (!reminders_.pause_for_an_hour) reminders_.pause_for_an_hour = [] {};
  if (!reminders_.resume) reminders_.resume = [] {};
  // RTLD_NOW makes a library with unresolved functions fail here rather than at a later call, and
  // RTLD_LOCAL keeps its symbols out of the global scope, so they are reached through this handle.
  library_ = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    const char* reason = dlerror();
    log.warn("No tray icon: {} could not be loaded ({})", kLibrary, reason ? reason : "unknown");
    return;
  }
  auto& f = api();
  if (!resolve(library_, "app_indicator_new", f.create) ||
      !resolve(library_, "app_indicator_set_status", f.set_status) ||
      !resolve(library_, "app_indicator_set_menu", f.set_menu) ||
      !resolve(library_, "app_indicator_set_title", f.set_title) ||
      !resolve(library_, "app_indicator_set_icon_theme_path", f.set_icon_theme_path)) {
    log.warn("No tray icon: {} lacks the functions the tray needs", kLibrary);
    return;
  }

  menu_ = gtk_menu_new();
  // A new widget has a floating reference; sinking it makes this object an owner, which the
  // destructor's unref relies on even when no indicator was created.
  g_object_ref_sink(menu_);
  add_item(menu_, "Open Vexra Toolkit",
           G_CALLBACK(+[](gpointer self) { static_cast<Tray*>(self)->actions_.open(); }), this);
  next_timer_ = add_item(menu_, kNoTimerYet, nullptr, nullptr);
  gtk_widget_set_sensitive(next_timer_, FALSE);
  add_separator(menu_);
  pause_ = add_item(menu_, "Pause reminders for 1 hour", G_CALLBACK(+[](gpointer data) {
                      auto* self = static_cast<Tray*>(data);
                      auto& reminders = self->reminders_;
                      // Decided by the state at the moment of the click, not by the label, which
                      // can lag behind by up to one refresh interval.
                      if (reminders.paused()) {
                        reminders.resume();
                        log.info("Reminders resumed from the tray");
                      } else {
                        reminders.pause_for_an_hour();
                        log.info("Reminders paused for an hour from the tray");
                      }
                      // Updates the label at once instead of at the next timer tick.
                      self->refresh();
                    }),
                    this);
  add_separator(menu_);
  add_item(menu_, "Quit",
           G_CALLBACK(+[](gpointer self) { static_cast<Tray*>(self)->actions_.quit(); }), this);
  gtk_widget_show_all(menu_);

  indicator_ = f.create(std::string(identity::kIdentifier).c_str(), kIconName,
                        AppIndicatorApi::kCategoryApplicationStatus);
  if (indicator_ == nullptr) {
    log.warn("No tray icon: the indicator could not be created");
    return;
  }
  // In the build tree the icon is not installed in the icon theme yet.
  if (const auto& resources = app_.paths.resource_dir(); resources) {
    const auto icons = *resources / "icons";
    // With an error code, a missing or unreadable path counts as "no icon file" instead of
    // throwing out of the constructor.
    std::error_code error;
    if (std::filesystem::is_regular_file(icons / "zyphor.svg", error)) {
      f.set_icon_theme_path(indicator_, icons.c_str());
    }
  }
  f.set_menu(indicator_, GTK_MENU(menu_));
  f.set_status(indicator_, AppIndicatorApi::kStatusActive);
  // Needs the indicator and both changing menu entries in place, so it comes after they are
  // created.
  refresh();
  // The line counts in minutes; a look every few seconds keeps it on the
  // minute, and names the timers soon after the page hands them over.
  minute_ = g_timeout_add_seconds(
      kRefreshSeconds,
      +[](gpointer self) -> gboolean {
        static_cast<Tray*>(self)->refresh();
        return G_SOURCE_CONTINUE;
      },
      this);
  // GLib reports the current state soon after the watch starts, as appeared or vanished, so a
  // desktop without a tray is noticed too. Until then the icon counts as not shown.
  watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                            &Tray::on_watcher_appeared, &Tray::on_watcher_vanished, this, nullptr);
}

Tray::~Tray() {
  *app_.tray_shown = false;
  // The watch and the timer hold a raw pointer to this object, so they are ended before its parts
  // are released. Ids and pointers that are still zero or null belong to stages the constructor
  // never reached.
  if (watch_ != 0) g_bus_unwatch_name(watch_);
  if (minute_ != 0) g_source_remove(minute_);
  if (indicator_ != nullptr) g_object_unref(indicator_);
  if (menu_ != nullptr) g_object_unref(menu_);
  // The library stays loaded: GLib keeps its types registered for the
  // process's life.
}

void Tray::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  // Set before available() is asked, because that reads it.
  tray->host_present_ = true;
  *tray->app_.tray_shown = tray->available();
  log.info("The tray icon is shown by the desktop's tray");
}

void Tray::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  tray->host_present_ = false;
  *tray->app_.tray_shown = false;
  // A host that comes and goes is reported as missing only the first time, though the shared flag
  // is cleared each time.
  if (!tray->told_no_host_) {
    tray->told_no_host_ = true;
    log.info("No tray on this desktop: closing the window ends the program");
  }
}

// Runs on every timer tick and after a click on the pause entry; without an indicator it does
// nothing.
void Tray::refresh() {
  if (indicator_ == nullptr) return;
  std::string line = reminders_.next_timer_line().value_or(kNoTimerYet);
  const bool paused = reminders_.paused();
  // Unchanged text is not sent again to the menu or the indicator. On the first call line_ is
  // empty, so even the placeholder "Timers are loading…" differs from it and becomes the title.
  if (line != line_) {
    line_ = line;
    gtk_menu_item_set_label(GTK_MENU_ITEM(next_timer_), line_.c_str());
    // Tray hosts show the title as the icon's tooltip.
    api().set_title(indicator_, line_.c_str());
  }
  gtk_menu_item_set_label(GTK_MENU_ITEM(pause_),
                          paused ? "Resume reminders" : "Pause reminders for 1 hour");
}

}  // namespace zyphor::platform::linux_desktop
