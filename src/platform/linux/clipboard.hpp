#pragma once

#include "platform/services.hpp"

namespace zyphor::platform::linux_desktop {

// The desktop clipboard through GTK. Text and pictures stay on the clipboard
// for as long as the program runs, and are handed to the desktop's clipboard
// manager (where there is one) so they outlive it.
class GtkClipboard final : public Clipboard {
 public:
  Outcome write_text(std::string_view text) override;
  Outcome write_image(const RgbaImage& image) override;
  // Asks the clipboard's owner for a picture, then for a text, without
  // holding up the window: the answer is waited for here, on the calling
  // worker, for at most a few seconds. On X11 no more than the limits of
  // services.hpp is taken (x11_clipboard.hpp).
  std::expected<ClipboardContent, std::string> read() override;
};

}  // namespace zyphor::platform::linux_desktop
