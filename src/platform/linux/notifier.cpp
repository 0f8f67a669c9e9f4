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

}  // namespace

Outcome LibnotifyNotifier::show(std::string_view title, std::string_view body) {
  std::lock_guard lock(libnotify_mutex());
  if (!notify_is_initted() && !notify_init(std::string(kApplicationName).c_str())) {
    return std::unexpected(std::string("The notification service could not be set up"));
  }
  std::unique_ptr<NotifyNotification, GObjectUnref> notification(
      notify_notification_new(std::string(title).c_str(), std::string(body).c_str(), nullptr));
  if (!notification) {
    return std::unexpected(std::string("The notification could not be created"));
  }
  GError* raw_error = nullptr;
  if (!notify_notification_show(notification.get(), &raw_error)) {
    std::unique_ptr<GError, GErrorFree> error(raw_error);
    return std::unexpected(error
                               ? std::string(error->message)
                               : std::string("The notification service refused the notification"));
  }
  return {};
}

}  // namespace zyphor::platform::linux_desktop
