// PNG headers.

#include <algorithm>

#include <fmt/format.h>

#include "modules/share_decode.hpp"

namespace zyphor::modules::share::decode {

// IHDR: width, height, bit depth and colour type, right after the signature.
std::expected<PictureInfo, std::string> inspect_png(std::string_view bytes) {
  if (bytes.size() < 33)
    return std::unexpected(std::string("PNG: the file ends inside its header"));
  if (bytes.substr(12, 4) != "IHDR") {
    return std::unexpected(std::string("PNG: the file does not begin with its header chunk"));
  }
  PictureInfo info{Format::Png, big_endian(bytes, 16, 4), big_endian(bytes, 20, 4)};
  if (auto sized = check_size(Format::Png, info.width, info.height); !sized) {
    return std::unexpected(sized.error());
  }
  // stb_image copies an empty IDAT chunk that comes before any picture data
  // from a null pointer (found by the picture fuzz target): no encoder
  // writes one, and such a file is refused here rather than read that way.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = big_endian(bytes, at, 4);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "IDAT") {
      if (length == 0) {
        return std::unexpected(
            std::string("PNG: an empty IDAT chunk comes before the picture data"));
      }
      break;
    }
    if (type == "IEND") break;
    at += std::size_t{12} + length;
  }
  const std::uint64_t depth = static_cast<std::uint8_t>(bytes[24]);
  std::uint64_t channels = 0;
  switch (static_cast<std::uint8_t>(bytes[25])) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 4;  // the palette's colours, with transparency
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return std::unexpected(fmt::format("PNG: unknown colour type {}",
                                         static_cast<int>(static_cast<std::uint8_t>(bytes[25]))));
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) {
    return std::unexpected(fmt::format("PNG: unknown bit depth {}", depth));
  }
  // The inflated rows and the unfiltered picture at their sample size, held
  // together; then the unfiltered picture and its RGBA (and, for 16 bits,
  // 8-bit) conversion; then the result and the copy made of it.
  const std::uint64_t sample_bytes = depth == 16 ? 2 : 1;
  const std::uint64_t rows = per_pixel(info, channels * sample_bytes) + info.height;
  const std::uint64_t unfiltered = per_pixel(info, channels * sample_bytes);
  const std::uint64_t converted = per_pixel(info, 4 * sample_bytes);
  info.decode_bytes = bytes.size() + std::max({rows + unfiltered, unfiltered + converted,
                                               converted + per_pixel(info, 4)});
  return info;
}
}  // namespace zyphor::modules::share::decode
