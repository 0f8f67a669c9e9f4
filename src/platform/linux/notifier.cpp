/*
 * Builds a libnotify notification for each call, adds a button when there is a handler for it and
 * the service supports actions, and shows it. Calls are serialized by one process-wide lock, while
 * a second lock in the object guards only the stored handler. Each button gets its own copy of
 * that handler, so replacing the handler later does not change notifications already on screen.
 */
#include "platform/linux/notifier.hpp"

#include <memory>
#include <mutex>
#include <string>

#include <libnotify/notify.h>

namespace zyphor::platform::linux_desktop {
namespace {

// libnotify keeps one process-wide connection to the service and is not
// meant to be driven from several threads at once.
std::mutex& libnotify_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
  void operator()(NotifyNotification* notification) const { g_object_unref(notification); }
};

// Asks the service anew on each call. The caller owns both the list and its strings, so both are
// freed here.
bool offers_actions() {
  GList* caps = notify_get_server_caps();
  bool found = false;
  for (GList* cap = caps; cap != nullptr; cap = cap->next) {
    if (std::string_view(static_cast<const char*>(cap->data)) == "actions") found = true;
  }
  g_list_free_full(caps, g_free);
  return found;
}

// The button's handler, kept with the notification until the service closes it.
struct OpenTimers {
  std::function<void()> open;
};

void on_action(NotifyNotification*, char*, gpointer data) {
  auto* action = static_cast<OpenTimers*>(data);
  if (action->open) action->open();
}

}  // namespace

void LibnotifyNotifier::on_open_timers(std::function<void()> open) {
  std::lock_guard lock(mutex_);
  open_timers_ = std::move(open);
}

Outcome LibnotifyNotifier::show(std::string_view title, std::string_view body) {
  // Held for the whole call, setup included, so two threads cannot both find libnotify
  // uninitialized. The handler's lock is taken inside this one; taking them the other way round
  // elsewhere could deadlock.
  std::lock_guard lock(libnotify_mutex());
  if (!notify_is_initted() && !notify_init(std::string(kApplicationName).c_str())) {
    return std::unexpected(std::string("The notification service could not be set up"));
  }
  std::unique_ptr<NotifyNotification, GObjectUnref> notification(
      notify_notification_new(std::string(title).c_str(), std::string(body).c_str(), nullptr));
  if (!notification) {
    return std::unexpected(std::string("The notification could not be created"));
  }
  std::function<void()> open_timers;
  {
    std::lock_guard own(mutex_);
    open_timers = open_timers_;
  }
  // The service is only asked when a handler exists. The result is kept because the handler is
  // moved away below, and the failure path still has to know whether a button was added.
  const bool with_button = open_timers && offers_actions();
  if (with_button) {
    notify_notification_add_action(notification.get(), kOpenTimersAction, kOpenTimersLabel,
                                   &on_action, new OpenTimers{std::move(open_timers)},
                                   [](gpointer data) { delete static_cast<OpenTimers*>(data); });
    // The button answers only while the notification lives: it is let go
    // when the service closes it.
    g_signal_connect(
        g_object_ref(notification.get()), "closed",
        G_CALLBACK(+[](NotifyNotification* closed, gpointer) { g_object_unref(closed); }), nullptr);
  }
  GError* raw_error = nullptr;
  if (!notify_notification_show(notification.get(), &raw_error)) {
    // A notification that was never shown gets no "closed" signal to drop the extra reference
    // taken for the button, so it is dropped here; the unique_ptr still releases its own.
    if (with_button) g_object_unref(notification.get());
    std::unique_ptr<GError, GErrorFree> error(raw_error);
    return std::unexpected(error
                               ? std::string(error->message)
                               : std::string("The notification service refused the notification"));
  }
  return {};
}

}  // namespace zyphor::platform::linux_desktop
