#pragma once

// The tray icon, through the desktop's StatusNotifierItem protocol with
// libayatana-appindicator3, the library GTK 3 programs use for it. It is
// loaded when the window opens, not linked: a desktop without it (or without
// a tray at all) still runs the program, and the log says so once.
//
// Its menu opens the window, names the next timer to start or end, pauses
// the reminders for an hour and quits. Whether a tray host is there decides
// whether closing the window may leave the program running.

#include <atomic>
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "bridge/app.hpp"
#include "platform/desktop/module.hpp"

namespace zyphor::platform::linux_desktop {

class Tray {
 public:
  struct Actions {
    std::function<void()> open;  // show the window where it was
    std::function<void()> quit;  // end the program
  };

  Tray(App& app, Actions actions, TrayReminders reminders);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  // A tray host (a StatusNotifierWatcher on the session bus) shows the icon.
  // App::tray_shown follows it for the other threads.
  bool available() const { return indicator_ != nullptr && host_present_; }

  // The next-timer line and the pause entry as they are now.
  void refresh();

 private:
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);

  App& app_;
  Actions actions_;
  TrayReminders reminders_;
  void* library_ = nullptr;
  void* indicator_ = nullptr;  // AppIndicator*
  GtkWidget* menu_ = nullptr;
  GtkWidget* next_timer_ = nullptr;
  GtkWidget* pause_ = nullptr;
  guint watch_ = 0;
  guint minute_ = 0;
  std::atomic<bool> host_present_ = false;
  bool told_no_host_ = false;
  std::string line_;
};

}  // namespace zyphor::platform::linux_desktop
