#pragma once

#include <string_view>

#include "platform/services.hpp"

namespace zyphor::platform::linux_desktop {

// Opens addresses in the user's default browser (or mail or phone program).
// The conventional BROWSER variable, when set, names the program to use.
class DesktopOpener final : public UrlOpener {
 public:
  Outcome open(std::string_view url) override;
};

// Only these kinds of address leave the program: http, https, mailto, tel.
bool may_open_externally(std::string_view url);

}  // namespace zyphor::platform::linux_desktop
