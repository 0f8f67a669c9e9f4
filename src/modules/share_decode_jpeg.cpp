// JPEG headers, and the Huffman tables stb_image would trust.

#include <algorithm>

#include <fmt/format.h>

#include "modules/share_decode.hpp"

namespace zyphor::modules::share::decode {
namespace {

// stb_image, as Debian ships it, builds each Huffman table from the code
// counts its DHT segment declares without checking that they add up to at
// most 256, and then writes past the table: a picture could overwrite the
// rest of the decoder's state, its function pointers included (found by the
// picture fuzz target). So every place where stb_image could read a DHT
// segment is checked first, read the way it reads it: segments by their
// lengths, anything between them passed over up to the next 0xFF, bytes
// past the end read as zeros, and within a scan's data every 0xFF that is
// not a stuffed zero or a restart taken for a marker.
std::expected<void, std::string> check_huffman_tables(std::string_view bytes) {
  const std::size_t size = bytes.size();
  const auto byte = [&](std::size_t at) -> std::uint8_t {
    return at < size ? static_cast<std::uint8_t>(bytes[at]) : 0;
  };
  const auto standalone = [](std::uint8_t marker) {
    return marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7);
  };
  std::size_t at = 2;
  while (at + 1 < size) {
    if (byte(at) != 0xff) {
      ++at;
      continue;
    }
    std::size_t m = at + 1;
    while (m < size && byte(m) == 0xff) ++m;  // fill bytes
    if (m >= size) return {};
    const std::uint8_t marker = byte(m);
    if (marker == 0xd9) return {};
    if (standalone(marker)) {
      at = m + 1;
      continue;
    }
    const std::size_t length = std::size_t{byte(m + 1)} << 8 | byte(m + 2);
    if (marker == 0xc4) {
      std::int64_t left = static_cast<std::int64_t>(length) - 2;
      for (std::size_t table = m + 3; left > 0 && table < size;) {
        const std::uint8_t kind = byte(table);
        if (kind >> 4 > 1 || (kind & 15) > 3) break;  // stb_image refuses the segment
        std::size_t codes = 0;
        for (std::size_t i = 1; i <= 16; ++i) codes += byte(table + i);
        if (codes > 256) {
          return std::unexpected(
              fmt::format("JPEG: a Huffman table declares {} codes, more than 256", codes));
        }
        table += 17 + codes;
        left -= static_cast<std::int64_t>(17 + codes);
      }
    }
    at = m + 1 + length;
    if (marker == 0xda) {
      while (at + 1 < size && !(byte(at) == 0xff && byte(at + 1) != 0x00 &&
                                !(byte(at + 1) >= 0xd0 && byte(at + 1) <= 0xd7))) {
        ++at;
      }
    }
  }
  return {};
}

}  // namespace

// The frame header (SOFn) gives the size, the components and whether the
// picture is progressive, which keeps every coefficient until the end.
std::expected<PictureInfo, std::string> inspect_jpeg(std::string_view bytes) {
  if (auto tables = check_huffman_tables(bytes); !tables) return std::unexpected(tables.error());
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[at]) != 0xff) {
      return std::unexpected(fmt::format("JPEG: no marker at byte {}", at));
    }
    const auto marker = static_cast<std::uint8_t>(bytes[at + 1]);
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
      continue;
    }
    if (marker == 0xda || marker == 0xd9) break;  // the image data, or the end, before a frame
    const std::size_t length = big_endian(bytes, at + 2, 2);
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (length < 8 || at + 2 + length > bytes.size()) break;
      PictureInfo info{Format::Jpeg, big_endian(bytes, at + 7, 2), big_endian(bytes, at + 5, 2)};
      if (auto sized = check_size(Format::Jpeg, info.width, info.height); !sized) {
        return std::unexpected(sized.error());
      }
      const std::uint64_t components = static_cast<std::uint8_t>(bytes[at + 9]);
      const bool progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
      // Each component's plane (rounded up to whole blocks), its coefficients
      // when progressive, and the RGBA result; then the result and its copy.
      const PictureInfo padded{Format::Jpeg, (info.width + 15) / 16 * 16,
                               (info.height + 15) / 16 * 16};
      const std::uint64_t planes = per_pixel(padded, components * (progressive ? 3 : 1));
      info.decode_bytes = std::max(planes + per_pixel(info, 4), per_pixel(info, 8));
      return info;
    }
    at += 2 + length;
  }
  return std::unexpected(std::string("JPEG: the file has no frame header"));
}
}  // namespace zyphor::modules::share::decode
