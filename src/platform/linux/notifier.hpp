#pragma once

#include <string_view>

#include "platform/services.hpp"

namespace zyphor::platform::linux_desktop {

// Desktop notifications through the freedesktop notification service
// (libnotify over the session bus): a title and a body, nothing else.
class LibnotifyNotifier final : public Notifier {
 public:
  // The name the notification service shows as the sender.
  static constexpr std::string_view kApplicationName = "Vexra Toolkit";

  Outcome show(std::string_view title, std::string_view body) override;
};

}  // namespace zyphor::platform::linux_desktop
