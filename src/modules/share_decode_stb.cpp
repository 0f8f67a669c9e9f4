// PNG, JPEG and GIF pixels, through stb_image (its implementation is in
// share_stb.cpp).

#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>

#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "modules/share_decode.hpp"

namespace zyphor::modules::share::decode {

// Decodes PNG, JPEG or GIF bytes to RGBA with stb_image and copies the pixels into an RgbaImage.
// The PictureInfo must come from inspecting the same bytes: its size allocates the result and is
// compared with what stb_image reports. Failures return a text that begins with the format's name.
std::expected<RgbaImage, std::string> decode_with_stb(std::string_view bytes,
                                                      const PictureInfo& info) {
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(fmt::format("{}: the file is too large", format_name(info.format)));
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int width = 0, height = 0, channels = 0;
  // The 4 asks for RGBA whatever the file holds; channels receives the file's own count and goes
  // unused.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(data, static_cast<int>(bytes.size()), &width, &height, &channels, 4),
      &stbi_image_free);
  if (!pixels) {
    // stb_image keeps its last reason per thread and may set none.
    const char* reason = stbi_failure_reason();
    return std::unexpected(
        fmt::format("{}: {}", format_name(info.format),
                    reason != nullptr && *reason != '\0' ? reason : "the picture data is damaged"));
  }
  // The copy below takes its length from the header's size, so a smaller stb_image buffer would be
  // read past its end.
  if (static_cast<std::uint32_t>(width) != info.width ||
      static_cast<std::uint32_t>(height) != info.height) {
    return std::unexpected(fmt::format("{}: the picture is {}×{}, not the {}×{} of its header",
                                       format_name(info.format), width, height, info.width,
                                       info.height));
  }
  RgbaImage image = blank(info.width, info.height);
  std::memcpy(image.pixels.data(), pixels.get(), image.pixels.size());
  return image;
}
}  // namespace zyphor::modules::share::decode
