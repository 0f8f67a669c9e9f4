#pragma once

// The desktop services the native side uses, behind small interfaces so the
// commands never see a toolkit. platform/linux implements them with GTK and
// libnotify; tests hand in their own.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zyphor::platform {

// Width × height pixels, four bytes each (R, G, B, A), rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

using Outcome = std::expected<void, std::string>;

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Outcome write_text(std::string_view text) = 0;
  virtual Outcome write_image(const RgbaImage& image) = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Outcome show(std::string_view title, std::string_view body) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual Outcome open(std::string_view url) = 0;
};

}  // namespace zyphor::platform
