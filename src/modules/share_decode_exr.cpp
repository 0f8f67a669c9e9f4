// OpenEXR, read from memory; linear light is clamped to 8 bits.

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include <fmt/format.h>

#include <IexBaseExc.h>
#include <ImfArray.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include "modules/share_decode.hpp"

namespace zyphor::modules::share::decode {
namespace {

class MemoryStream final : public Imf::IStream {
 public:
  explicit MemoryStream(std::string_view bytes) : Imf::IStream("picture"), bytes_(bytes) {}

  bool read(char c[], int n) override {
    // A file may seek anywhere (its offset tables say where its pieces are):
    // the position is checked on its own, so a huge one cannot wrap around.
    if (n < 0 || position_ > bytes_.size() ||
        static_cast<std::uint64_t>(n) > bytes_.size() - position_) {
      throw Iex::InputExc("the OpenEXR file ends too early");
    }
    std::memcpy(c, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += static_cast<std::uint64_t>(n);
    return position_ < bytes_.size();
  }
  std::uint64_t tellg() override { return position_; }
  void seekg(std::uint64_t position) override { position_ = position; }

 private:
  std::string_view bytes_;
  std::uint64_t position_ = 0;
};

// Linear light in 0..1 to 8 bits, rounded; out-of-range values and NaN are
// clamped (NaN to 0).
std::uint8_t to_byte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

}  // namespace

// The data window of the file's header.
std::expected<PictureInfo, std::string> inspect_exr(std::string_view bytes) {
  try {
    MemoryStream stream(bytes);
    Imf::RgbaInputFile input(stream, 0);
    const auto& window = input.dataWindow();
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::uint32_t>::max() ||
        height > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(fmt::format("OpenEXR: invalid data window {}×{}", width, height));
    }
    PictureInfo info{Format::OpenExr, static_cast<std::uint32_t>(width),
                     static_cast<std::uint32_t>(height)};
    // Four half floats per pixel, then the RGBA result.
    info.decode_bytes = per_pixel(info, 8 + 4);
    return info;
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("OpenEXR: {}", error.what()));
  }
}

std::expected<RgbaImage, std::string> decode_exr(std::string_view bytes) {
  try {
    MemoryStream stream(bytes);
    // Decoded on the command's own thread; no pool of OpenEXR workers.
    Imf::RgbaInputFile input(stream, 0);
    const auto& window = input.dataWindow();
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    Imf::Array2D<Imf::Rgba> pixels(height, width);
    input.setFrameBuffer(&pixels[0][0] - window.min.x - std::ptrdiff_t{window.min.y} * width, 1,
                         static_cast<std::size_t>(width));
    input.readPixels(window.min.y, window.max.y);

    RgbaImage image = blank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    std::uint8_t* out = image.pixels.data();
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        const Imf::Rgba& pixel = pixels[y][x];
        *out++ = to_byte(pixel.r);
        *out++ = to_byte(pixel.g);
        *out++ = to_byte(pixel.b);
        *out++ = to_byte(pixel.a);
      }
    }
    return image;
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("OpenEXR: {}", error.what()));
  }
}
}  // namespace zyphor::modules::share::decode
