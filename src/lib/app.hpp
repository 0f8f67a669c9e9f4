#pragma once

#include <memory>

#include "lib/paths.hpp"
#include "platform/services.hpp"

namespace zyphor {

// What a command handler may reach besides its arguments: the program's
// folders and the desktop services. One App lives for the whole process.
struct App {
  Paths paths;
  std::shared_ptr<platform::Clipboard> clipboard;
  std::shared_ptr<platform::Notifier> notifier;
  std::shared_ptr<platform::UrlOpener> opener;
};

}  // namespace zyphor
