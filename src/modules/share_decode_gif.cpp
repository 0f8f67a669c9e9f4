// GIF headers.

#include <fmt/format.h>

#include "modules/share_decode.hpp"

namespace zyphor::modules::share::decode {

// The logical screen, which every frame is drawn on.
std::expected<PictureInfo, std::string> inspect_gif(std::string_view bytes) {
  if (bytes.size() < 13)
    return std::unexpected(std::string("GIF: the file ends inside its header"));
  const auto little = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
  };
  PictureInfo info{Format::Gif, little(6), little(8)};
  if (auto sized = check_size(Format::Gif, info.width, info.height); !sized) {
    return std::unexpected(sized.error());
  }
  // The frame, the background and the history of which pixels were drawn,
  // then the copy of the frame.
  info.decode_bytes = per_pixel(info, 4 + 4 + 1 + 4);
  return info;
}
}  // namespace zyphor::modules::share::decode
