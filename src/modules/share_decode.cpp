// Face pictures arrive in whatever format the picture host serves; the
// format is taken from the leading bytes, never from the URL. Each format's
// reader is in its own share_decode_*.cpp.

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "modules/share_decode.hpp"

namespace zyphor::modules::share {
namespace decode {

// Turns picture bytes into RGBA pixels within a memory budget. The leading bytes select a format,
// that format's inspector reads the header into a PictureInfo with the size and a memory estimate,
// and decode_picture compares the estimate with the budget before it calls a pixel decoder.
// card_cost extends the estimate to drawing and encoding a card. The helpers at the top serve the
// format readers too, and nothing here keeps state between calls.
std::string_view format_name(Format format) {
  switch (format) {
    case Format::Png:
      return "PNG";
    case Format::Jpeg:
      return "JPEG";
    case Format::Gif:
      return "GIF";
    case Format::WebP:
      return "WebP";
    case Format::Tiff:
      return "TIFF";
    case Format::OpenExr:
      return "OpenEXR";
  }
  return "picture";
}

// No bounds are checked: the caller makes sure that at + count lies within bytes. With more than
// four bytes the first ones would be shifted out. The bytes 01 2C give 1 << 8 | 0x2C = 300.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::expected<void, std::string> check_size(Format format, std::uint64_t width,
                                            std::uint64_t height) {
  if (width == 0 || height == 0) {
    return std::unexpected(
        fmt::format("{}: the picture has no pixels ({}×{})", format_name(format), width, height));
  }
  return {};
}

// Width is widened before multiplying, since 40000×40000×4 is 6.4 billion and does not fit 32
// bits. Rows have no padding, which the decoders' whole-buffer copies rely on.
RgbaImage blank(std::uint32_t width, std::uint32_t height) {
  return RgbaImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
}

std::uint64_t per_pixel(const PictureInfo& info, std::uint64_t bytes) {
  // Far past any budget, and small enough that sums of a few cannot wrap.
  constexpr std::uint64_t kCountless = std::uint64_t{1} << 40;
  // The product of two 32-bit sizes fits in 64 bits. The cap is applied before multiplying by
  // bytes, so 17 bytes per pixel give at most 17 × 2^40.
  return std::min(std::uint64_t{info.width} * info.height, kCountless) * bytes;
}

}  // namespace decode

using namespace decode;

namespace {

// substr clamps to the input's length, so input shorter than the magic compares unequal.
bool starts_with(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

std::optional<Format> sniff(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return Format::Png;
  if (starts_with(bytes, "\xff\xd8\xff"sv)) return Format::Jpeg;
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return Format::Gif;
  // substr throws when its start is past the end, so the length test must come first.
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) {
    return Format::WebP;
  }
  // Both byte orders of classic TIFF, then of BigTIFF. The sv suffix keeps the zero bytes, where a
  // plain C string would end.
  if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv) ||
      starts_with(bytes, "II+\0"sv) || starts_with(bytes, "MM\0+"sv)) {
    return Format::Tiff;
  }
  if (starts_with(bytes, "\x76\x2f\x31\x01"sv)) return Format::OpenExr;
  return std::nullopt;
}

}  // namespace

std::expected<PictureInfo, std::string> inspect_picture(std::string_view bytes) {
  auto format = sniff(bytes);
  if (!format) {
    return std::unexpected(std::string(
        "The image format could not be determined (not PNG, JPEG, GIF, WebP, TIFF or OpenEXR)"));
  }
  switch (*format) {
    case Format::Png:
      return inspect_png(bytes);
    case Format::Jpeg:
      return inspect_jpeg(bytes);
    case Format::Gif:
      return inspect_gif(bytes);
    case Format::WebP:
      return inspect_webp(bytes);
    case Format::Tiff:
      return inspect_tiff(bytes);
    case Format::OpenExr:
      return inspect_exr(bytes);
  }
  return std::unexpected(std::string("The image format could not be determined"));
}

std::uint64_t card_cost(const PictureInfo& picture) {
  const std::uint64_t width = std::max(picture.width, kMinCardWidth);
  const std::uint64_t height = std::uint64_t{picture.height} + kFooterHeight;
  const std::uint64_t card = std::min(width * height, std::uint64_t{1} << 40) * 4;
  // Drawing: the picture and the card. Encoding: the card and its filtered
  // rows, then the rows and their compressed form (at worst a little larger),
  // then that and the file.
  const std::uint64_t drawing = per_pixel(picture, 4) + card;
  // A card of 1000×1000 pixels takes 4,000,000 bytes, so this is 2 × 4,001,000 + 62,500 =
  // 8,064,500.
  const std::uint64_t encoding = 2 * (card + height) + card / 64;
  // The phases follow one another, so the largest counts, not their sum.
  return std::max({picture.decode_bytes, drawing, encoding});
}

std::expected<RgbaImage, std::string> decode_picture(std::string_view bytes, std::uint64_t budget) {
  auto info = inspect_picture(bytes);
  if (!info) return std::unexpected(info.error());
  if (info->decode_bytes > budget) {
    return std::unexpected(
        fmt::format("Memory limit exceeded: decoding a {}×{} picture needs more than {} bytes",
                    info->width, info->height, budget));
  }
  // Starts as an error with an empty text, so a format that no case handles ends in the
  // damaged-data message below.
  std::expected<RgbaImage, std::string> decoded = std::unexpected(std::string());
  switch (info->format) {
    case Format::Png:
    case Format::Jpeg:
    case Format::Gif:
      decoded = decode_with_stb(bytes, *info);
      break;
    case Format::WebP:
      decoded = decode_webp(bytes, *info);
      break;
    case Format::Tiff:
      decoded = decode_tiff(bytes, *info);
      break;
    case Format::OpenExr:
      decoded = decode_exr(bytes);
      break;
  }
  // Every failure names its reason, even where a decoder gave none.
  if (!decoded && decoded.error().empty()) {
    decoded =
        std::unexpected(fmt::format("{}: the picture data is damaged", format_name(info->format)));
  }
  return decoded;
}

}  // namespace zyphor::modules::share
